#pragma once
// The diagnostic log "ostrand.log" in the program folder. Its first line is
// the run marker (2 while running, 0 after an orderly exit). Every line is
// appended by opening, writing and closing the file, so a crash loses nothing
// that was written; a log that cannot be opened drops the line silently.
// Callable from any thread.

#include <string>

void WriteLogLine(const std::string& text);
void WriteLogF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Truncates the log and writes text as its whole content (start-up, exit).
void RewriteLog(const std::string& text);
// The run marker at the head of the log; 0 when the file is missing or its
// first token is not a number.
int ReadRunMarker();
std::string KxLogPath();
