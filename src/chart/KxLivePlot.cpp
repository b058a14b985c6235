/*
 * Buffers live values, paces how many scans are shown and turns a trace into pixel geometry.
 * Appended values land in a ring whose contiguous window is what the drawing routines take as v,
 * and its lowest and highest values suit the autoscale, which gives the max and min they scale by.
 * KxLivePoints and KxLiveSpans share ClampRow, so both keep to the same rows. The spans, the
 * column lookup and the shift must go on using the same floor-divided bins, or kept columns and
 * newly drawn ones would no longer line up.
 */
#include "chart/KxLivePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void CLiveTrace::Reset(int points)
{
    m_nPoints = std::max(0, points);
    m_nHead = 0;
    m_nTotal = 0;
    m_af.assign(static_cast<size_t>(m_nPoints) * 2, 0.0f);
}

void CLiveTrace::Append(const float* values, int m)
{
    if (m_nPoints == 0 || m <= 0)
        return;
    // Counts skipped values too, because the bins go by value number: with 4 points and 6 values,
    // the total rises by 6 and the last 4 are stored.
    m_nTotal += m;
    if (m > m_nPoints) {
        values += m - m_nPoints;
        m = m_nPoints;
    }
    // Slot s holds the value at position s and s + P; the window starts at head.
    for (int i = 0; i < m; ++i) {
        // With 4 points, head 3 and 2 values, slots 3 and 0 are written along with copies 7 and 4;
        // head becomes 1 and the window is slots 1 to 4, newest last.
        int s = m_nHead + i;
        if (s >= m_nPoints)
            s -= m_nPoints;
        m_af[static_cast<size_t>(s)] = values[i];
        m_af[static_cast<size_t>(s + m_nPoints)] = values[i];
    }
    m_nHead += m;
    if (m_nHead >= m_nPoints)
        m_nHead -= m_nPoints;
}

void CLiveTrace::GetRange(float& lo, float& hi) const
{
    const float* v = Values();
    float mn = INFINITY;
    float mx = -INFINITY;
    for (int i = 0; i < m_nPoints; ++i) {
        mn = v[i] < mn ? v[i] : mn;
        mx = v[i] > mx ? v[i] : mx;
    }
    // No points, or nothing but NaN, leaves the infinities crossed; the range is then 0 to 0.
    if (!(mn <= mx)) {
        mn = mx = 0.0f;
    }
    lo = mn;
    hi = mx;
}

void CLivePacer::Reset(int rate, int stored)
{
    m_dRate = std::max(1, rate);
    m_nMaxDelay = std::max(1, rate / 4);
    m_nLastStored = stored;
    m_dTime = 0;
    m_dShown = stored;
    m_nDelay = 0;
    m_bArrived = false;
}

int CLivePacer::Target(int stored, double seconds)
{
    if (stored < m_nLastStored) // a new count: follow it from here
        Reset(static_cast<int>(m_dRate), stored);
    if (stored > m_nLastStored) {
        // The delay only grows until the next Reset. At 1000 scans a second, a first packet of 100
        // gives 100, so 50 ms later 50 scans are shown; a packet of 400 is capped at 250.
        m_nDelay = std::min(m_nMaxDelay, std::max(m_nDelay, stored - m_nLastStored));
        m_nLastStored = stored;
        // The clock starts at the first arrival, otherwise all the time before it would count as
        // progress.
        if (!m_bArrived)
            m_dTime = seconds;
        m_bArrived = true;
    }
    if (!m_bArrived)
        return static_cast<int>(m_dShown);
    // At the recording's pace from where it was, never more than the delay
    // behind nor ahead of what is stored.
    m_dShown += std::max(0.0, seconds - m_dTime) * m_dRate;
    m_dTime = std::max(m_dTime, seconds);
    m_dShown
        = std::min(static_cast<double>(stored), std::max(m_dShown, static_cast<double>(stored - m_nDelay)));
    return static_cast<int>(std::lround(m_dShown));
}

namespace {
int ClampRow(double y, const KxRect& r)
{
    double lo = r.top + 1;
    double hi = r.bottom - 1;
    // Comparing before the cast keeps huge values from overflowing the int.
    if (!(y >= lo)) // NaN goes to the top row as well
        return static_cast<int>(y > hi ? hi : lo);
    if (y > hi)
        return static_cast<int>(hi);
    return static_cast<int>(y);
}
} // namespace

void KxLivePoints(const float* v, int P, const KxRect& plot, float max, float min, std::vector<KxPoint>& out)
{
    out.clear();
    if (P <= 0)
        return;
    const int64_t width = plot.Width();
    const double height = plot.Height();
    double range = static_cast<double>(max) - min;
    if (range == 0 || !std::isfinite(range))
        range = 1; // a flat range draws its value in the middle rather than dividing by 0

    // The column being gathered: its first point, extremes (in order) and last.
    bool open = false;
    int cx = 0;
    KxPoint first {0, 0}, last {0, 0};
    int loY = 0, hiY = 0, loAt = 0, hiAt = 0, count = 0;
    auto push = [&](KxPoint p) {
        if (out.empty() || !(out.back() == p))
            out.push_back(p);
    };
    auto flush = [&]() {
        if (!open)
            return;
        push(first);
        // Extremes go out in the order the values reached them, so the line runs through the
        // column as the trace did.
        KxPoint a {cx, loAt <= hiAt ? loY : hiY};
        KxPoint b {cx, loAt <= hiAt ? hiY : loY};
        if (count > 1) {
            push(a);
            push(b);
            push(last);
        }
    };
    for (int i = 0; i < P; ++i) {
        int x = static_cast<int>(plot.left + static_cast<int64_t>(i) * width / P);
        int y = ClampRow(plot.top + (static_cast<double>(max) - v[i]) * height / range, plot);
        if (!open || x != cx) {
            flush();
            open = true;
            cx = x;
            first = last = {x, y};
            loY = hiY = y;
            loAt = hiAt = count = 0;
        }
        if (y < loY) {
            loY = y;
            loAt = count;
        }
        if (y > hiY) {
            hiY = y;
            hiAt = count;
        }
        last = {x, y};
        ++count;
    }
    // No later column follows to push out the last one.
    flush();
}

namespace {
long long FloorDiv(long long a, long long b)
{
    // Division truncates toward zero, so -1 / 4 gives 0 and must become -1; value numbers are
    // negative while total is below P.
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long long CeilDiv(long long a, long long b)
{
    return -FloorDiv(-a, b);
}
} // namespace

int KxLiveColumn(int P, int width, long long total, int index)
{
    if (P <= 0 || width <= 0)
        return -1;
    // With P 8, width 4 and total 10, the anchor is 4 and index 0 has bin 1, hence column 0; at
    // total 9 its bin is 0, hence -1.
    const long long anchor = FloorDiv((total - 1) * width, P);
    const long long bin = FloorDiv((total - P + index) * width, P);
    return static_cast<int>(std::max<long long>(-1, width - 1 - (anchor - bin)));
}

long long KxLiveShift(int P, int width, long long before, long long after)
{
    if (P <= 0 || width <= 0)
        return 0;
    return FloorDiv((after - 1) * width, P) - FloorDiv((before - 1) * width, P);
}

void KxLiveSpans(const float* v, int P, const KxRect& plot, float max, float min, std::vector<KxSpan>& out,
    long long total, int from, int to)
{
    out.clear();
    const int width = plot.Width();
    if (P <= 0 || width <= 0 || plot.Height() <= 0)
        return;
    if (total < 0)
        total = P;
    if (to < 0 || to > width)
        to = width;
    from = std::max(0, from);
    if (from >= to)
        return;
    const double height = plot.Height();
    double range = static_cast<double>(max) - min;
    if (range == 0 || !std::isfinite(range))
        range = 1;
    const double scale = height / range;
    auto row
        = [&](float value) { return ClampRow(plot.top + (static_cast<double>(max) - value) * scale, plot); };
    out.reserve(static_cast<size_t>(to - from));
    // Column c holds bin firstBin + c: the values s with
    // ceil(b P / width) <= s < ceil((b + 1) P / width), of those still in v.
    const long long first = total - P;
    // For the same numbers firstBin is 1, and column 0 takes values 2 and 3.
    const long long firstBin = FloorDiv((total - 1) * width, P) - (width - 1);
    auto firstOf = [&](long long bin) { return std::max(first, CeilDiv(bin * P, width)); };
    bool havePrevious = false;
    int previous = 0;
    // The column before `from` only for the join to it.
    const int start = std::max(0, from - 1);
    long long a = firstOf(firstBin + start);
    for (int c = start; c < to; ++c) {
        const long long b = std::min(total, firstOf(firstBin + c + 1));
        // With fewer values than columns some bins are empty; they give no span and leave the join
        // untouched.
        if (a >= b)
            continue;
        float lo = 0, hi = 0;
        KxMinMax(v + (a - first), static_cast<int>(b - a), lo, hi);
        const float last = v[b - 1 - first];
        a = b;
        if (!(lo <= hi)) {
            havePrevious = false;
            continue;
        }
        int y0 = row(hi);
        int y1 = row(lo);
        if (havePrevious) {
            y0 = std::min(y0, previous);
            y1 = std::max(y1, previous);
        }
        // A NaN at the column's end breaks the join to the next column, even though this one is
        // drawn.
        havePrevious = !std::isnan(last);
        previous = havePrevious ? row(last) : 0;
        if (c >= from)
            out.push_back({plot.left + c, y0, y1});
    }
}

void KxLiveAutoscale(float lo, float hi, float minSpan, float& max, float& min)
{
    // For 1 to 2 with a minimum span of 4, the centre 1.5 gives -0.5 to 3.5.
    if (hi - lo < minSpan) {
        float centre = (hi + lo) / 2;
        hi = centre + minSpan / 2;
        lo = centre - minSpan / 2;
    }
    max = hi;
    min = lo;
}

void KxScaleLabelPlaces(const KxRect& strip, int ys[3], bool shown[3])
{
    const int h = strip.Height();
    ys[0] = strip.top + 10;
    ys[1] = ys[0] + (h - 30) / 2;
    ys[2] = ys[0] + (h - 30) / 2 * 2;
    shown[0] = true;
    // Height 60 puts the labels 15 rows apart and shows all three; height 50 gives offsets 10 and
    // 20, dropping the middle; height 45 gives 7 and 14, leaving only the maximum.
    shown[1] = ys[1] - ys[0] >= kKxScaleLabelHeight;
    shown[2] = ys[2] - ys[0] >= kKxScaleLabelHeight;
}
