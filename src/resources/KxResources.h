#pragma once
// The compiled-in icons and pictures. Static libraries must register their
// resources explicitly; calling this more than once is harmless.
void KxInitResources();

#include <string>

// Writes the help pages into folder (the program folder's "help"), those
// not there yet: a page the user or an installer put there stays. Returns
// false, with the reason, when a page could not be written.
bool KxInstallHelpPages(const std::string& folder, std::string& error);
