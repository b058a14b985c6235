#include "chart/KxTraceRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Replacing one frame of a curve by the next must leave the picture a full
// compose of the new frame leaves, whether the frames differ in a few pixels
// (only those written) or in most (the box composed): for spans that overlap,
// nest, part, meet, vanish or appear in a column, reach past the surface, in
// the same or another colour, over a background that differs in every pixel.
TEST(TraceRender, ReplacingSpansEqualsComposingTheNewFrame)
{
    const int w = 70, h = 9, stride = 72;
    std::vector<uint32_t> back(static_cast<size_t>(stride * h));
    for (size_t i = 0; i < back.size(); ++i)
        back[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    uint32_t seed = 5;
    auto next = [&](int m) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(m));
    };
    // Random spans, one per column at most, some past the edges; each
    // column of `from` changed with one chance in `change`.
    auto spansOf = [&](const std::vector<KxSpan>& from, int change) {
        std::vector<KxSpan> spans;
        for (int x = -2; x < w + 2; ++x) {
            auto kept = std::find_if(from.begin(), from.end(), [x](const KxSpan& s) { return s.x == x; });
            if (next(change) != 0) {
                if (kept != from.end())
                    spans.push_back(*kept);
                continue;
            }
            if (next(4) == 0)
                continue;
            int a = next(h + 4) - 2, b = next(h + 4) - 2;
            spans.push_back({x, std::min(a, b), std::max(a, b)});
        }
        return spans;
    };
    // The last two are not in order, or twice in a column (the later wins).
    const std::vector<std::vector<KxSpan>> fixed {{}, {{0, 0, h - 1}, {w - 1, 3, 3}}, {{5, 2, 6}}, {{5, 3, 4}},
        {{5, 7, 8}}, {{5, 0, 1}}, {{6, 1, 2}, {5, 2, 3}}, {{5, 2, 6}, {5, 4, 4}}};
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    auto picture = [&](const std::vector<KxSpan>& spans, uint32_t pixel) {
        std::vector<uint32_t> bits(back.size(), 0xDEADBEEFu);
        KxPixelSurface s {bits.data(), w, h, stride};
        KxComposeSpans(s, back.data(), {0, 0, w, h}, spans, pixel);
        return bits;
    };
    for (int round = 0; round < 600; ++round) {
        const bool random = round >= 128;
        const auto old = random ? spansOf({}, 1) : fixed[static_cast<size_t>(round / 16 % 8)];
        const auto now = random ? spansOf(old, 1 + round % 12) : fixed[static_cast<size_t>(round / 2 % 8)];
        const uint32_t oldPixel = red, pixel = round % 2 ? blue : red;
        // The box of both frames, as a painter keeps it.
        KxPixelRect box = KxSpanBounds(old), b = KxSpanBounds(now);
        if (box.Width() <= 0)
            box = b;
        else if (b.Width() > 0)
            box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                std::max(box.bottom, b.bottom)};
        std::vector<uint32_t> bits = picture(old, oldPixel);
        KxPixelSurface s {bits.data(), w, h, stride};
        KxReplaceSpans(s, back.data(), box, old, oldPixel, now, pixel);
        // Past the surface's width nothing is written.
        ASSERT_EQ(bits, picture(now, pixel)) << "round " << round;
    }
}

namespace {
// Noisy counts over the whole converter range, 0 and 65535 included.
std::vector<uint16_t> NoisyCounts(int n)
{
    std::vector<uint16_t> c(static_cast<size_t>(n));
    uint32_t seed = 777;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double v = 32768 + 30000 * std::sin(i * 0.003) + static_cast<double>((seed >> 8) % 8000) - 4000;
        c[static_cast<size_t>(i)] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
    c[static_cast<size_t>(n / 3)] = 0;
    c[static_cast<size_t>(n / 2)] = 65535;
    return c;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// Columns found on counts and calibrated at their ends must be the columns of
// the calibrated values, bit for bit: rising and falling calibrations (the
// ends swap), a flat one, and curves sparser than, about as dense as and far
// denser than the area's columns, also reaching past either side of it.
TEST(TraceRender, ColumnsOfCountsAreTheColumnsOfTheirValues)
{
    struct Calibration {
        float scale, offset;
    };
    const Calibration calibrations[] = {{10.0f / 8192.0f, -5.0f}, {-10.0f / 65535.0f, 5.0f},
        {-2.4414062e-3f, 1.0f}, {0.0f, 3.0f}, {-0.0f, 0.0f}, {0.37f, -12000.5f}};
    struct Window {
        int n;
        double xMin, xMax;
    };
    const Window windows[] = {{60, 0, 59}, {150, 0, 149}, {250, 0, 249}, {100000, 0, 99999},
        {100000, 20000, 60000}, {5000, -1000, 4000}, {5000, 2000, 7000}, {9, 0, 8}};
    for (const Window& w : windows) {
        std::vector<uint16_t> counts = NoisyCounts(w.n);
        CAxisMap mx = KxColumnMap(w.xMin, w.xMax, kArea);
        for (const Calibration& cal : calibrations) {
            std::vector<float> values(counts.size());
            for (size_t i = 0; i < counts.size(); ++i)
                values[i] = static_cast<float>(counts[i]) * cal.scale + cal.offset;
            KxColumnValues want, got, copied;
            KxColumnRanges(values.data(), w.n, mx, kArea, want);
            KxColumnRangesOfCounts(counts.data(), w.n, cal.scale, cal.offset, mx, kArea, got);
            // The form that copies the counts as it reads them.
            std::vector<uint16_t> copy(counts.size(), 0xABCD);
            KxCopyColumnRangesOfCounts(
                counts.data(), w.n, copy.data(), cal.scale, cal.offset, mx, kArea, copied);
            SCOPED_TRACE(testing::Message()
                << "n " << w.n << " x " << w.xMin << ".." << w.xMax << " scale " << cal.scale);
            ASSERT_EQ(copy, counts);
            for (const KxColumnValues* g : {&got, &copied}) {
                ASSERT_EQ(g->first, want.first);
                ASSERT_EQ(g->lo.size(), want.lo.size());
                for (size_t i = 0; i < want.lo.size(); ++i) {
                    ASSERT_TRUE(SameBits(g->lo[i], want.lo[i]) && SameBits(g->hi[i], want.hi[i]))
                        << "column " << i << ": " << g->lo[i] << ".." << g->hi[i] << " against " << want.lo[i]
                        << ".." << want.hi[i];
                }
            }
        }
    }
}

// The vector pass over counts: every length about the group size, and the
// converter's extremes (the lanes compare signed, the counts are not).
TEST(TraceRender, MinMaxOfCountsOverEveryShortLength)
{
    std::vector<uint16_t> c = NoisyCounts(200);
    for (int start : {0, 1, 7}) {
        for (int n = 0; n <= 40; ++n) {
            uint16_t lo = 0, hi = 0;
            KxMinMaxCounts(c.data() + start, n, lo, hi);
            if (n == 0) {
                EXPECT_GT(lo, hi);
                continue;
            }
            auto [mn, mx] = std::minmax_element(c.begin() + start, c.begin() + start + n);
            EXPECT_EQ(lo, *mn) << start << " " << n;
            EXPECT_EQ(hi, *mx) << start << " " << n;
        }
    }
    const std::vector<uint16_t> extremes {32768, 65535, 32767, 0, 40000, 1, 65534, 32768, 100};
    uint16_t lo = 1, hi = 0;
    KxMinMaxCounts(extremes.data(), static_cast<int>(extremes.size()), lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 65535);
}
