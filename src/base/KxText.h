#pragma once
// Small text helpers shared by the file formats.

#include <string>

// Truncates toward zero to three decimals: trunc(v * 1000) * 0.001, the rounding
// the calibration and function-scaling code applies. A value that already has
// three decimals (within float precision) keeps them, so rounding is stable.
float KxRound3(double value);

// Replaces every occurrence of from with to.
std::string KxReplaceAll(std::string text, char from, char to);

// True when text ends with suffix (byte comparison).
bool KxEndsWith(const std::string& text, const std::string& suffix);
