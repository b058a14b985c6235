#pragma once
// The USB unit whose identity cannot be read has lost its firmware's command
// file: the user is asked, and on Yes the maker's file from the update
// folder (the update check puts it there) is downloaded again. CUsbLink plugs
// this into identification.
//
// Threads: the thread identifying the unit (a discovery's helper thread
// while the UI thread paints); the questions go through the messenger.

#include <string>

class CUsbUnit;

// <program folder>/update/name.
std::string UpdateFilePath(const std::string& name);
// Asks first; true when the file was downloaded.
bool UsbRedownloadCommandFile(CUsbUnit& unit);
