#pragma once
// Arithmetic of the live display: the per-channel trace of the last P
// values, its points in a plot rectangle, the autoscale of a live strip.
// Plain C++; the display thread owns its traces.

#include "chart/KxChartLayout.h"
#include "chart/KxTraceRender.h"

#include <vector>

struct KxPoint {
    int x;
    int y;
    bool operator==(const KxPoint& o) const { return x == o.x && y == o.y; }
};

// The newest P values of one channel, oldest first. Appending m values
// drops the m oldest (the trace scrolls left); starts as P zeros.
class CLiveTrace {
public:
    explicit CLiveTrace(int points = 0) { Reset(points); }
    void Reset(int points);
    int Points() const { return m_nPoints; }
    void Append(const float* values, int m);
    // The P values, oldest first (valid until the next Append).
    const float* Values() const { return m_af.data() + m_nHead; }
    // Values appended since the start (the newest is number Total() - 1).
    long long Total() const { return m_nTotal; }
    void GetRange(float& lo, float& hi) const;

private:
    int m_nPoints = 0;
    int m_nHead = 0;
    long long m_nTotal = 0;
    std::vector<float> m_af; // every value stored twice, P apart, so the window is contiguous
};

// Lays out scans that arrive in packets at the recording's own pace: the
// display advances `rate` scans a second and trails the stored count by at
// most a packet, so a packet every 100 ms is drawn over the next 100 ms
// instead of as one jump. The delay is the largest packet seen, at most a
// quarter of a second of scans; a source that delivers scan by scan is
// shown at once.
class CLivePacer {
public:
    explicit CLivePacer(int rate = 1000, int stored = 0) { Reset(rate, stored); }
    void Reset(int rate, int stored);
    // The scans to show at `seconds` (any steady clock) with `stored` scans
    // in the block: never more than stored, never fewer than the last answer.
    int Target(int stored, double seconds);
    int Delay() const { return m_nDelay; }

private:
    double m_dRate = 1000;
    int m_nMaxDelay = 250;
    int m_nLastStored = 0;
    double m_dTime = 0; // of the last answer
    double m_dShown = 0;
    int m_nDelay = 0;
    bool m_bArrived = false;
};

// Points of the values v[0 .. P) in the plot rectangle: value i at
// (left + i * width / P, top + (max - v) * height / (max - min)), truncated
// and kept within top + 1 .. bottom - 1. A point equal to the one before is
// dropped, and the points of one pixel column are reduced to the first, the
// two extremes and the last, which draws the same pixels.
void KxLivePoints(const float* v, int P, const KxRect& plot, float max, float min, std::vector<KxPoint>& out);

// The same trace when there are at least two values per pixel column, as
// the vertical span each column's polyline covers (joined to the last value
// of the column before): the pixels of the polyline, found with one
// vectorised pass instead of a point per value. NaN values are skipped.
//
// The columns are tied to the values' numbers, not to their places in the
// window: value number s (of `total` appended, v[0] being number total - P)
// falls into bin floor(s * width / P), and the newest bin is the plot's last
// column. Scrolling then moves the picture by whole columns, so a frame can
// keep the last one's columns and draw only those from `from` to `to`
// (exclusive; -1: the last column). With total = P this is value i at
// column i * width / P, as KxLivePoints places it.
void KxLiveSpans(const float* v, int P, const KxRect& plot, float max, float min, std::vector<KxSpan>& out,
    long long total = -1, int from = 0, int to = -1);

// Plot column (0 = the plot's left one) of v[index] under that mapping;
// negative when its bin has scrolled off the left.
int KxLiveColumn(int P, int width, long long total, int index);
// Whole columns the picture moves between two totals.
long long KxLiveShift(int P, int width, long long before, long long after);

// True when KxLiveSpans should draw the trace (two values or more per column).
inline bool KxLiveDense(int P, const KxRect& plot)
{
    return plot.Width() > 0 && P >= 2 * plot.Width();
}

// Live autoscale of a strip from its trace: the values' range, widened to
// centre +/- span / 2 when narrower than the minimum span.
void KxLiveAutoscale(float lo, float hi, float minSpan, float& max, float& min);

// Where the three scale labels of a live strip go (maximum, middle, minimum:
// tops of 15-pixel rows at the strip's top + 10, half of (height - 30)
// lower, and (height - 30) rounded down to even lower), and which of them
// are drawn: in a strip too thin for three the middle one is dropped, and
// in one too thin for two the minimum as well.
enum { kKxScaleLabelHeight = 15 };
void KxScaleLabelPlaces(const KxRect& strip, int ys[3], bool shown[3]);
