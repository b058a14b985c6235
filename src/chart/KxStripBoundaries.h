#pragma once
// The strip boundaries of the chart view and the rules of the boundary slide
// beside the strips. Boundary k is the bottom of strip k in percent of the
// strip area (cumulative, the last used one is 100); slide pointer k (1-based)
// stands for boundary k - 1, so n strips have n - 1 pointers. Strips never
// get thinner than 4 % while a pointer is dragged.

#include <array>

enum { kKxMaxStrips = 16, kKxMinStrip = 4 };

// Equal strips: b[k] = truncate(100 (k + 1) / n), the last one 100.
void KxEqualStrips(int* boundaries, int n);

// True when n boundaries rise strictly from above 0 to exactly 100, the only
// layout that gives every shown strip a height and fills the strip area.
bool KxStripBoundariesUsable(const int* boundaries, int n);

// Slide pointer values, 1-based (index 0 unused).
using KxPointerValues = std::array<double, kKxMaxStrips>;

// Pointer k of n strips dragged to value (from its value in p): applies the
// drag rules to p, pushing the neighbours it meets, and returns the value the
// dragged pointer keeps.
double KxDragPointer(KxPointerValues& p, int n, int k, double value);

// A finished drag: b[k - 1] := pointer k for k = 1 .. n - 1 (truncated), and
// the last boundary b[n - 1] := 100.
void KxCommitPointers(const KxPointerValues& p, int n, int* boundaries);
