#include "chart/KxLivePlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(LiveTrace, ScrollsLeftByWhatArrives)
{
    CLiveTrace t(5);
    auto values = [&] { return std::vector<float>(t.Values(), t.Values() + t.Points()); };
    EXPECT_EQ(values(), (std::vector<float> {0, 0, 0, 0, 0}));
    const float a[] = {1, 2, 3};
    t.Append(a, 3);
    EXPECT_EQ(values(), (std::vector<float> {0, 0, 1, 2, 3}));
    const float b[] = {4, 5, 6, 7};
    t.Append(b, 4);
    EXPECT_EQ(values(), (std::vector<float> {3, 4, 5, 6, 7}));
    const float c[] = {10, 11, 12, 13, 14, 15, 16};
    t.Append(c, 7); // more than the trace holds: the newest P stay
    EXPECT_EQ(values(), (std::vector<float> {12, 13, 14, 15, 16}));
    float lo = 0, hi = 0;
    t.GetRange(lo, hi);
    EXPECT_EQ(lo, 12);
    EXPECT_EQ(hi, 16);
}

TEST(LivePoints, MapsClampsAndDropsRepeats)
{
    const KxRect plot {50, 41, 150, 81}; // 100 x 40
    // One value per column: x = left + i * width / P, y from the range.
    std::vector<float> v {0, 1, -1, 2, -2, 0, 0, 0, 0, 0};
    std::vector<KxPoint> pts;
    KxLivePoints(v.data(), 10, plot, 1, -1, pts);
    ASSERT_GE(pts.size(), 5u);
    EXPECT_EQ(pts[0], (KxPoint {50, 61}));
    EXPECT_EQ(pts[1], (KxPoint {60, 42})); // 1 is the top: top + 0, kept at top + 1
    EXPECT_EQ(pts[2], (KxPoint {70, 80})); // bottom - 1
    EXPECT_EQ(pts[3], (KxPoint {80, 42})); // beyond the range: clamped
    EXPECT_EQ(pts[4], (KxPoint {90, 80}));
    EXPECT_EQ(pts.size(), 10u);

    // Ten values per column: a flat signal is one point per column, a noisy
    // one at most four (entry, both extremes, exit) with its extremes kept.
    std::vector<float> flat(1000, 0.5f);
    KxLivePoints(flat.data(), 1000, plot, 1, -1, pts);
    EXPECT_EQ(pts.size(), 100u);
    std::vector<float> noisy(1000);
    for (int i = 0; i < 1000; ++i)
        noisy[static_cast<size_t>(i)] = (i * 7919 % 13) / 6.5f - 1.0f;
    KxLivePoints(noisy.data(), 1000, plot, 1, -1, pts);
    EXPECT_LE(pts.size(), 400u);
    int top = 1000, bottom = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            EXPECT_FALSE(pts[i] == pts[i - 1]);
        }
        if (pts[i].x == 50) {
            top = std::min(top, pts[i].y);
            bottom = std::max(bottom, pts[i].y);
        }
    }
    // Column 0 holds the values 0, 2, 4 .. 12 of 13 steps: 0.846 and -1.
    EXPECT_EQ(top, 44);
    EXPECT_EQ(bottom, 80);

    // A flat range divides by nothing.
    KxLivePoints(v.data(), 10, plot, 2, 2, pts);
    EXPECT_EQ(pts.size(), 10u);
}

// Dense traces are drawn as spans; they must cover exactly the pixels of the
// reduced polyline: each column's points, joined to the last point before.
TEST(LivePoints, SpansOfADenseTraceAreThePolylinesPixels)
{
    const KxRect plot {50, 41, 150, 121};
    for (int P : {200, 1000, 4999}) {
        std::vector<float> v(static_cast<size_t>(P));
        for (int i = 0; i < P; ++i)
            v[static_cast<size_t>(i)]
                = static_cast<float>(std::sin(i * 0.05) * 1.3 + ((i * 7919) % 17) / 40.0);
        ASSERT_TRUE(KxLiveDense(P, plot));
        std::vector<KxPoint> pts;
        std::vector<KxSpan> spans;
        KxLivePoints(v.data(), P, plot, 1, -1, pts);
        KxLiveSpans(v.data(), P, plot, 1, -1, spans);
        std::vector<KxSpan> expected;
        int previous = -1;
        for (size_t i = 0; i < pts.size();) {
            int x = pts[i].x;
            int lo = pts[i].y, hi = pts[i].y;
            size_t j = i;
            for (; j < pts.size() && pts[j].x == x; ++j) {
                lo = std::min(lo, pts[j].y);
                hi = std::max(hi, pts[j].y);
            }
            if (previous >= 0) {
                lo = std::min(lo, previous);
                hi = std::max(hi, previous);
            }
            previous = pts[j - 1].y;
            expected.push_back({x, lo, hi});
            i = j;
        }
        ASSERT_EQ(spans.size(), expected.size()) << P;
        for (size_t c = 0; c < spans.size(); ++c) {
            EXPECT_EQ(spans[c].x, expected[c].x) << P << " column " << c;
            EXPECT_EQ(spans[c].y0, expected[c].y0) << P << " column " << c;
            EXPECT_EQ(spans[c].y1, expected[c].y1) << P << " column " << c;
        }
    }
    EXPECT_FALSE(KxLiveDense(199, plot));
}

// A picture kept from the last frame, moved left by the columns the trace
// scrolled and redrawn only where new values fell (and in its left column),
// is the picture a whole redraw gives: whatever the packet sizes, with NaN
// gaps, and when a packet is more than a screen.
TEST(LivePoints, ScrolledColumnsMatchAWholeRedraw)
{
    const KxRect plot {3, 2, 103, 42};
    const int W = plot.Width();
    struct Case {
        int P;
        std::vector<int> packets;
    };
    const Case cases[] = {
        {200, {1, 1, 3, 7, 2, 2, 2, 50, 1, 199, 5}},
        {1000, {10, 10, 125, 3, 999, 1000, 4, 37, 37, 37}},
        {4999, {125, 125, 13, 2, 5000, 1, 77}},
    };
    auto render = [&](KxPixelSurface& surface, const CLiveTrace& t, int P, int from, int to) {
        std::vector<KxSpan> spans;
        KxLiveSpans(t.Values(), P, plot, 1, -1, spans, t.Total(), from, to);
        KxComposeSpansOn(surface, 0xFFFFFFFFu, {plot.left + from, plot.top, plot.left + to, plot.bottom},
            spans, 0xFF000080u);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.P);
        ASSERT_TRUE(KxLiveDense(c.P, plot));
        const int stride = plot.right + 2;
        std::vector<uint32_t> kept(static_cast<size_t>(stride * (plot.bottom + 1)), 0);
        std::vector<uint32_t> whole(kept.size(), 0);
        KxPixelSurface sk {kept.data(), stride, plot.bottom + 1, stride};
        KxPixelSurface sw {whole.data(), stride, plot.bottom + 1, stride};
        CLiveTrace trace(c.P);
        render(sk, trace, c.P, 0, W);
        long long n = 0;
        for (int m : c.packets) {
            std::vector<float> v(static_cast<size_t>(m));
            for (int i = 0; i < m; ++i, ++n)
                v[static_cast<size_t>(i)] = (n / 40) % 9 == 4
                    ? NAN
                    : static_cast<float>(std::sin(n * 0.013) * 0.9 + ((n * 7919) % 23) / 60.0 - 0.2);
            const long long before = trace.Total();
            trace.Append(v.data(), m);
            const long long d = KxLiveShift(c.P, W, before, trace.Total());
            if (d < W - 2) {
                for (int y = plot.top; y < plot.bottom; ++y) {
                    uint32_t* row = kept.data() + y * stride + plot.left;
                    std::memmove(row, row + d, static_cast<size_t>(W - d) * 4);
                }
                render(sk, trace, c.P, std::max(1, W - 1 - static_cast<int>(d)), W);
                render(sk, trace, c.P, 0, 1);
            } else {
                render(sk, trace, c.P, 0, W);
            }
            render(sw, trace, c.P, 0, W);
            int differ = 0;
            for (int y = plot.top; y < plot.bottom; ++y)
                for (int x = plot.left; x < plot.right; ++x)
                    differ += kept[static_cast<size_t>(y * stride + x)]
                        != whole[static_cast<size_t>(y * stride + x)];
            ASSERT_EQ(differ, 0) << "after " << n << " values (packet " << m << ")";
        }
    }
}

// The newest value is always in the plot's last column, and a value's
// column moves by exactly the shift the picture moves by.
TEST(LivePoints, ColumnsFollowTheValuesByWholeShifts)
{
    const int P = 1000, W = 300;
    for (long long total : {1000LL, 1001LL, 1003LL, 123457LL}) {
        EXPECT_EQ(KxLiveColumn(P, W, total, P - 1), W - 1) << total;
        for (int step : {1, 3, 4, 250}) {
            const long long d = KxLiveShift(P, W, total, total + step);
            for (int i : {step + 5, 500, P - 1})
                EXPECT_EQ(KxLiveColumn(P, W, total + step, i - step), KxLiveColumn(P, W, total, i) - d)
                    << total << " + " << step << ", value " << i;
        }
    }
}

TEST(LivePoints, AutoscaleKeepsTheMinimumSpan)
{
    float max = 0, min = 0;
    KxLiveAutoscale(1.0f, 1.05f, 0.2f, max, min);
    EXPECT_FLOAT_EQ(max, 1.125f);
    EXPECT_FLOAT_EQ(min, 0.925f);
    KxLiveAutoscale(-3, 4, 0.2f, max, min);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(min, -3);
}

// Scale labels of live strips: three where they fit, the middle one dropped
// in a strip of sixteen on a screen, the minimum too in one thinner still.
TEST(LiveScaleLabels, ThinStripsDropLabelsThatWouldOverlap)
{
    struct Case {
        int height;
        int ys[3];
        bool shown[3];
    } cases[] = {
        {150, {40, 100, 160}, {true, true, true}},
        {60, {40, 55, 70}, {true, true, true}},
        {54, {40, 52, 64}, {true, false, true}},
        {40, {40, 45, 50}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        int ys[3] = {};
        bool shown[3] = {};
        KxScaleLabelPlaces(KxRect::Sized(0, 30, 900, c.height), ys, shown);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ys[i], c.ys[i]) << i;
            EXPECT_EQ(shown[i], c.shown[i]) << i;
        }
        // No two labels drawn overlap.
        for (int i = 0; i < 3; ++i) {
            for (int j = i + 1; j < 3; ++j) {
                if (shown[i] && shown[j]) {
                    EXPECT_GE(ys[j] - ys[i], kKxScaleLabelHeight) << i << " " << j;
                }
            }
        }
    }
}

// Packets of 100 scans every 100 ms at 1000 /s are laid out over the next
// 100 ms, at most one packet late; a packet that comes late stalls the
// display only until it comes, and it goes on at its pace; a source delivering scan by scan is followed at
// once; a burst larger than a quarter of a second waits no longer than that;
// the answer never goes back nor beyond what is stored.
TEST(LivePacer, LaysEachPacketOutAtTheRecordingsPace)
{
    struct Step {
        int stored;
        double seconds;
        int shown;
    };
    struct Case {
        const char* name;
        int rate;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases {
        {"packets of 100 at 1000 /s", 1000,
            {{0, 0.00, 0}, {100, 0.10, 0}, {100, 0.12, 20}, {100, 0.15, 50}, {100, 0.199, 99},
                {100, 0.25, 100}, {200, 0.26, 110}, {200, 0.32, 170}, {300, 0.36, 210}, {300, 0.41, 260}}},
        {"a late packet waits at what is stored", 1000,
            {{100, 0.10, 0}, {100, 0.30, 100}, {200, 0.31, 110}, {200, 0.36, 160}}},
        {"scan by scan", 1000, {{1, 0.001, 0}, {2, 0.002, 1}, {3, 0.003, 2}, {3, 0.004, 3}}},
        {"a burst waits a quarter of a second at most", 200,
            {{1000, 1.0, 950}, {1000, 1.1, 970}, {1000, 1.5, 1000}, {1010, 1.5, 1000}, {1010, 1.6, 1010}}},
        {"a smaller packet after a larger one keeps the delay", 1000,
            {{200, 0.2, 0}, {200, 0.3, 100}, {250, 0.35, 150}, {250, 0.40, 200}}},
        {"a count started again is followed from there", 1000,
            {{100, 0.1, 0}, {100, 0.3, 100}, {10, 0.31, 10}, {20, 0.32, 10}, {20, 0.33, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLivePacer pacer(c.rate, 0);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.seconds);
            EXPECT_EQ(pacer.Target(s.stored, s.seconds), s.shown);
        }
    }
}
