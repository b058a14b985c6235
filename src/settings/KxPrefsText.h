#pragma once
// Numbers as the Preferences pages show and read them: "C" locale, the
// framework's range messages, and conversions that never overflow.

#include <string>

// The framework's standard range messages of a page field.
std::string KxIntRangeMessage(int low, int high);
std::string KxRealRangeMessage(const char* low, const char* high);
extern const char kKxEnterInteger[]; // "Please enter an integer."
extern const char kKxEnterNumber[]; // "Please enter a number."

// value truncated toward zero and kept inside int (NaN gives 0).
int KxTruncToInt(double value);

// A field's text as a number: surrounding blanks allowed, nothing else.
bool KxParseInt(const std::string& text, int& value);
bool KxParseFloat(const std::string& text, float& value);
// A float as an edit shows it: up to six significant digits ("%.6g").
std::string KxFloatText(double value);
