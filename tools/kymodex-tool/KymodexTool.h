#pragma once
// The commands of kymodex-tool, callable without a process so tests can use
// them directly.

#include <cstdio>
#include <string>
#include <vector>

enum { kToolOk = 0, kToolBadFile = 1, kToolUsage = 2 };

// Runs one command line (without the program name); output goes to out,
// errors to err. Returns the exit code.
int RunKymodexTool(const std::vector<std::string>& args, FILE* out, FILE* err);
