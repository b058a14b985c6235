#include "analysis/CAnalysisStretch.h"
#include "analysis/CFindRules.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// Ten seconds of a 1 Hz sine at 1000 samples/s (peaks at 250 + 1000 k,
// troughs at 750 + 1000 k), two marks, a stretch of three seconds from 1 s
// with the cursors at 1.1 s and 1.2 s.
struct SineFixture {
    SineFixture()
    {
        for (int i = 0; i < 10000; ++i)
            signal.push_back(static_cast<float>(std::sin(2.0 * M_PI * i / 1000.0)));
        ctx.nSamples = 10000;
        ctx.nRate = 1000;
        ctx.marks = {{4200, "drug A"}, {6100, "wash"}};
        ctx.read = [this](int, int first, int count, std::vector<float>& out) {
            out.assign(signal.begin() + first, signal.begin() + first + count);
        };
        stretch.SetBlock(10000, 1000, 0.0);
        stretch.SetCount(3000);
        stretch.SetFirst(1000);
        stretch.SetCursor(1, 100);
        stretch.SetCursor(2, 200);
    }
    int A1() const { return stretch.First() + stretch.Cursor1(); }
    int A2() const { return stretch.First() + stretch.Cursor2(); }

    std::vector<float> signal;
    KxFindContext ctx;
    CAnalysisStretch stretch;
};

struct FindCase {
    const char* name;
    int kind1;
    const char* value1;
    float offset1;
    int kind2;
    const char* value2;
    float offset2;
    int first, a1, a2; // afterwards
    bool moved;
};
} // namespace

TEST(FindRules, EachRuleMovesTheCursorsWhereItSays)
{
    const FindCase cases[] = {
        // Started inside a peak: the next peak, not the one the cursor is in.
        {"next max, cur1 + 0.1 s", kFindNextMax, "0", 0, kFindCur1, "0", 0.1f, 800, 2250, 2350, true},
        {"next min from inside no trough", kFindCur1, "0", 0, kFindNextMin, "0", 0, 1000, 1100, 1750, true},
        // The stretch starts at 1 s: no trough before 1.2 s lies in it.
        {"prev min finds nothing, nothing moves", kFindCur1, "0", 0, kFindPrevMin, "0", 0, 1000, 1100, 1200,
            false},
        {"prev max inside a peak with none before stays", kFindCur2, "0", 0, kFindPrevMax, "0", 0, 1000, 1200,
            1200, true},
        // Block End adds no offset; the cursors end at the stretch's edges.
        {"block start + 2 s, block end", kFindBlockStart, "0", 2.0f, kFindBlockEnd, "0", 5.0f, 4500, 4500,
            7499, true},
        {"comment of this block", kFindCur1, "0", 0, kFindComment, "wash", 0.0f, 2100, 2100, 5099, true},
        {"comment not found: block start + offset", kFindComment, "nothing", 0.5f, kFindComment, "drug", 0,
            850, 850, 3849, true},
        {"already above the level stays", kFindDataAbove, "0.5", 0, kFindDataBelow, "-0.5", 0, 1000, 1100,
            1584, true},
        {"a level that is not a number finds nothing", kFindDataAbove, "1e", 0, kFindDataBelow, "x", 0, 1000,
            1100, 1200, false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        SineFixture f;
        CFindRules rules;
        rules.m_nFindKind1 = c.kind1;
        rules.m_strFindValue1 = c.value1;
        rules.m_fFindOffset1 = c.offset1;
        rules.m_nFindKind2 = c.kind2;
        rules.m_strFindValue2 = c.value2;
        rules.m_fFindOffset2 = c.offset2;
        EXPECT_EQ(rules.FindNext(f.stretch, f.ctx), c.moved);
        EXPECT_EQ(f.stretch.First(), c.first);
        EXPECT_EQ(f.A1(), c.a1);
        EXPECT_EQ(f.A2(), c.a2);
    }
}

TEST(FindRules, PeakSearchesOverShortSignals)
{
    // Equal extremes: the first met in the search direction wins.
    const float d[] = {0, 5, 5, 0, 0, 4, 0, 0};
    EXPECT_EQ(CFindRules::PeakSearch(d, 8, 0, true, true, 50, 1), 1);
    EXPECT_EQ(CFindRules::PeakSearch(d, 8, 1, true, true, 50, 1), 5);
    EXPECT_EQ(CFindRules::PeakSearch(d, 8, 7, false, true, 50, 1), 5);
    EXPECT_EQ(CFindRules::PeakSearch(d, 8, 6, true, true, 50, 1), 6); // none after
    const float t[] = {5, 2, 5, 5, -3, -3, 5, 5};
    EXPECT_EQ(CFindRules::PeakSearch(t, 8, 0, true, false, 50, 1), 4);
    EXPECT_EQ(CFindRules::PeakSearch(t, 8, 7, false, false, 50, 1), 5);
    // Inside the trough with none after: its lowest sample past the start.
    const float u[] = {5, -1, -3, -2, 5};
    EXPECT_EQ(CFindRules::PeakSearch(u, 5, 1, true, false, 50, 1), 2);
    EXPECT_EQ(CFindRules::PeakSearch(d, 0, 0, true, true, 50, 1), 0);
    // A flat signal has no events.
    const float flat[] = {2, 2, 2, 2};
    EXPECT_EQ(CFindRules::PeakSearch(flat, 4, 1, true, true, 50, 1), 1);
}

TEST(FindRules, LevelTextsMustBeNumbers)
{
    double v = -1;
    EXPECT_TRUE(CFindRules::ParseLevel(" 2.5 ", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_TRUE(CFindRules::ParseLevel("-1e-3", v));
    EXPECT_EQ(v, -1e-3);
    for (const char* bad : {"", " ", "abc", "1,5", "2.5x", "nan", "inf", "1e999"})
        EXPECT_FALSE(CFindRules::ParseLevel(bad, v)) << bad;
}

// Auto Find from peak to peak with cursor 2 a tenth of a second after: one
// step per peak while the stretch can re-centre, then it stops by itself.
TEST(FindRules, AutoFindWalksThePeaksAndStopsWhenNothingMoves)
{
    SineFixture f;
    CFindRules rules;
    rules.m_nFindKind1 = kFindNextMax;
    rules.m_nFindKind2 = kFindCur1;
    rules.m_fFindOffset2 = 0.1f;
    rules.m_nRepeatCount = 3;
    std::vector<std::pair<int, int>> lines;
    auto onStep = [&] { lines.emplace_back(f.A1(), f.A2()); };
    EXPECT_EQ(rules.AutoFind(f.stretch, f.ctx, onStep), 3);
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>> {{2250, 2350}, {3250, 3350}, {4250, 4350}}));

    rules.m_nRepeatCount = 0;
    EXPECT_EQ(rules.AutoFind(f.stretch, f.ctx, onStep), 0);

    lines.clear();
    rules.m_nRepeatUntil = kRepeatBlockEnd;
    int steps = rules.AutoFind(f.stretch, f.ctx, onStep);
    ASSERT_GE(steps, 4);
    EXPECT_LT(steps, 10);
    EXPECT_EQ(lines[0], std::make_pair(5250, 5350));
    EXPECT_EQ(lines[3], std::make_pair(8250, 8350));
}
