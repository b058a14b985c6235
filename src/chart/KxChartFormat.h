#pragma once
// Texts of the chart's read-outs and labels.

#include <string>

// Display time read-out: "%6.3fs" above 0.1 s, else "%6.0fms" of the
// milliseconds. The comparison is made on the stored float, so 0.1f (a hair
// above 0.1) reads in seconds.
std::string KxDisplayTimeText(float displayTime);

// Times of the read-outs and time labels: format 0 is the clock,
// "%d:%d:%d.%03d" (hours, minutes, seconds, milliseconds); format 1 is
// seconds, "%10.5f".
std::string KxTimeText(double t, int format);

// Scale labels of the live display, "%4.2f".
std::string KxScaleText(double v);

// Value read-outs, "%6.3f".
std::string KxValueText(double v);
