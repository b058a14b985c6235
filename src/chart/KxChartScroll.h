#pragma once
// The chart's horizontal scroll bar: a range of 0 .. 32000 over the part of
// the recording that can be the left edge of the window (0 .. total -
// display time). Times are seconds of recorded time, blocks end to end.

enum { kKxScrollRange = 32000 };

enum class KxScrollAction { LineLeft, LineRight, PageLeft, PageRight, Thumb, ToStart, ToEnd };

// Seconds per scroll unit; 0 when the recording is not longer than the window.
double KxScrollUnit(double total, double displayTime);

// The left edge after a scroll action (thumb: position in scroll units),
// kept within 0 .. total - display time.
double KxScrollLeftEdge(KxScrollAction action, double left, double displayTime, double total, int thumb);

// Scroll position showing a left edge: left / unit, truncated, within the range.
int KxScrollPosition(double left, double total, double displayTime);

// The left edge after the display time changed from oldTime to newTime
// around the window's centre, kept within 0 .. total - newTime (0 when the
// recording is shorter than the window).
double KxZoomLeftEdge(double left, double oldTime, double newTime, double total);

// The display time after halving (factor below 1) or doubling: at least ten
// and at most 100000 samples at rate, as the document's own halving and
// doubling keep it, and a doubling no longer than a recording of total
// seconds (when there is one).
float KxZoomDisplayTime(float displayTime, double factor, int rate, double total);
