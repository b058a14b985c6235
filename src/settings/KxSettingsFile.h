#pragma once
// Settings files (.kxs) as files: where they live, their header, creating a
// new one and rewriting one so that a failed write leaves the old file whole.
// For the UI thread (they touch the program folder and g_strProgramDir).

#include <cstdio>
#include <string>
#include <vector>

// The version the program writes.
constexpr int kSettingsFileVersion = 5;

// Path of a settings file name: every settings command works in the program
// folder, so a relative name is taken there; an absolute name as given.
std::string KxSettingsPath(const std::string& name);

// Reads the header ("version count"); returns how many of the two were read.
// A number too large for an int reads as the nearest int.
int KxReadSettingsHeader(FILE* file, int& version, int& count);

// The header as written: "%d \n %d \n" with version 5 and the count.
std::string KxSettingsHeader(int count);

// A new settings file: the header with one experiment, the default record.
std::string KxNewSettingsFileText();

// Replaces the file at path with text, all or nothing (CKxSafeFile). False,
// with the old file untouched, when any step fails or the old file is
// read-only.
bool KxReplaceFile(const std::string& path, const std::string& text);

// Creates path holding text; false when the file exists or cannot be written
// (an existing file is never truncated).
bool KxCreateNewFile(const std::string& path, const std::string& text);

// Names of the program folder's files ending in extension (".kxs", any
// letter case), sorted.
std::vector<std::string> KxListProgramFiles(const std::string& extension);

// The Load dialog's "New": the edit text up to its first ".", blanks around
// it trimmed, with extension appended, created in the program folder holding
// text.
enum class KxNewFileResult { NoName, Exists, Created, Failed };
KxNewFileResult KxCreateNamedFile(
    const std::string& editText, const std::string& extension, const std::string& text, std::string& name);
