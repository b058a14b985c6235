#include "chart/KxTraceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {
// Plot area 100 columns x 50 rows at (10, 5).
const KxPixelRect kArea {10, 5, 110, 55};

std::map<int, KxSpan> ByColumn(const std::vector<KxSpan>& spans)
{
    std::map<int, KxSpan> m;
    for (const KxSpan& s : spans)
        m[s.x] = s;
    return m;
}
} // namespace

TEST(TraceRender, EnvelopeOnlyAboveTwoSamplesPerColumn)
{
    EXPECT_FALSE(KxUseEnvelope(0, 200, 100));
    EXPECT_TRUE(KxUseEnvelope(0, 201, 100));
    EXPECT_FALSE(KxUseEnvelope(0, 1000, 0));
}

// Every column's span must cover exactly the rows its own samples map to,
// joined to the last sample of the column before; checked against a plain
// per-sample mapping of a noisy signal much longer than the area is wide.
TEST(TraceRender, ColumnSpansMatchPerSampleMapping)
{
    const int n = 100000;
    std::vector<float> y(n);
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        y[i] = static_cast<float>(3 * std::sin(i * 0.001) + ((seed >> 8) % 1000) / 1000.0 - 0.5);
    }
    CAxisMap mx = KxColumnMap(0, n - 1, kArea);
    CAxisMap my = KxRowMap(-5, 5, kArea);
    std::vector<KxSpan> spans;
    KxColumnEnvelope(y.data(), n, mx, my, kArea, spans);
    ASSERT_EQ(spans.size(), 100u);

    std::map<int, std::pair<int, int>> rows; // column -> (min row, max row)
    std::map<int, int> lastRow;
    for (int i = 0; i < n; ++i) {
        int c = static_cast<int>(std::floor(mx.ToPixel(i) + 0.5));
        int r = static_cast<int>(std::floor(my.ToPixel(y[i]) + 0.5));
        auto it = rows.find(c);
        if (it == rows.end())
            rows[c] = {r, r};
        else
            it->second = {std::min(it->second.first, r), std::max(it->second.second, r)};
        lastRow[c] = r;
    }
    auto got = ByColumn(spans);
    for (auto& [c, mm] : rows) {
        int lo = mm.first;
        int hi = mm.second;
        if (lastRow.count(c - 1)) {
            lo = std::min(lo, lastRow[c - 1]);
            hi = std::max(hi, lastRow[c - 1]);
        }
        ASSERT_TRUE(got.count(c)) << "column " << c;
        EXPECT_EQ(got[c].y0, lo) << "column " << c;
        EXPECT_EQ(got[c].y1, hi) << "column " << c;
    }
}

TEST(TraceRender, EdgeCasesOfTheEnvelope)
{
    std::vector<KxSpan> spans;
    CAxisMap my = KxRowMap(-5, 5, kArea);
    // A flat signal is one row; a step joins both levels in its column.
    {
        std::vector<float> y(1000, 0.0f);
        for (int i = 500; i < 1000; ++i)
            y[i] = 4.0f;
        KxColumnEnvelope(y.data(), 1000, KxColumnMap(0, 999, kArea), my, kArea, spans);
        auto m = ByColumn(spans);
        int zero = static_cast<int>(std::floor(my.ToPixel(0) + 0.5));
        int four = static_cast<int>(std::floor(my.ToPixel(4) + 0.5));
        EXPECT_EQ(m[12].y0, zero);
        EXPECT_EQ(m[12].y1, zero);
        int stepColumn = static_cast<int>(std::floor(KxColumnMap(0, 999, kArea).ToPixel(500) + 0.5));
        EXPECT_EQ(m[stepColumn].y0, four);
        EXPECT_EQ(m[stepColumn].y1, zero);
        EXPECT_EQ(m[108].y0, four);
        EXPECT_EQ(m[108].y1, four);
    }
    // NaN samples leave a gap; values beyond the range are clipped, and a
    // column wholly beyond it gets no span.
    {
        std::vector<float> y(1000, 1.0f);
        for (int i = 300; i < 400; ++i)
            y[i] = NAN;
        for (int i = 600; i < 700; ++i)
            y[i] = 1e30f;
        for (int i = 700; i < 750; ++i)
            y[i] = -INFINITY;
        KxColumnEnvelope(y.data(), 1000, KxColumnMap(0, 999, kArea), my, kArea, spans);
        auto m = ByColumn(spans);
        EXPECT_EQ(m.count(45), 0u); // inside the NaN run
        EXPECT_EQ(m.count(75), 0u); // wholly above the range
        EXPECT_EQ(m.count(81), 0u); // wholly below it
        EXPECT_EQ(m.count(90), 1u); // back in range
        for (const KxSpan& s : spans) {
            EXPECT_GE(s.y0, kArea.top);
            EXPECT_LT(s.y1, kArea.bottom);
        }
    }
    // An X range starting before the data leaves the first columns empty.
    {
        std::vector<float> y(1000, 0.0f);
        KxColumnEnvelope(y.data(), 1000, KxColumnMap(-1000, 999, kArea), my, kArea, spans);
        ASSERT_FALSE(spans.empty());
        EXPECT_GE(spans.front().x, 59);
        EXPECT_EQ(spans.back().x, 109);
    }
    KxColumnEnvelope(nullptr, 0, KxColumnMap(0, 1, kArea), my, kArea, spans);
    EXPECT_TRUE(spans.empty());
}

// A signal a little above the Y range (its pixel row above the area, but not
// beyond the top of the image) is clipped at the top of the area, where it
// leaves; it does not draw its columns down to the bottom.
TEST(TraceRender, ValuesJustAboveTheRangeClipAtTheTop)
{
    std::vector<float> y(1000);
    for (int i = 0; i < 1000; ++i)
        y[i] = i % 2 ? 5.5f : 0.0f;
    CAxisMap mx = KxColumnMap(0, 999, kArea);
    CAxisMap my = KxRowMap(-5, 5, kArea);
    ASSERT_GT(my.ToPixel(5.5), 0.0);
    ASSERT_LT(my.ToPixel(5.5), kArea.top - 1.0);
    std::vector<KxSpan> spans;
    KxColumnEnvelope(y.data(), 1000, mx, my, kArea, spans);
    ASSERT_EQ(spans.size(), 100u);
    int zero = static_cast<int>(std::floor(my.ToPixel(0) + 0.5));
    for (const KxSpan& s : spans) {
        EXPECT_EQ(s.y0, kArea.top) << "column " << s.x;
        EXPECT_EQ(s.y1, zero) << "column " << s.x;
    }
}

TEST(TraceRender, FillSpansPaintsColumnsWithinTheSurface)
{
    std::vector<uint32_t> bits(20 * 10, 0);
    KxPixelSurface s {bits.data(), 20, 10, 20};
    std::vector<KxSpan> spans {{3, 2, 4}, {19, -5, 100}, {25, 0, 3}};
    KxFillSpans(s, spans, 0xFF0000FFu);
    int painted = 0;
    for (uint32_t p : bits)
        painted += p != 0;
    EXPECT_EQ(painted, 3 + 10);
    EXPECT_EQ(bits[3 * 20 + 3], 0xFF0000FFu);
    EXPECT_EQ(bits[5 * 20 + 3], 0u);
}
