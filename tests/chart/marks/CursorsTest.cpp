/*
 * Drives the chart's two movable cursors over a plotted window and checks what each command leaves
 * in the graphs, the readout, the document and the global region flag. The first tests need no
 * fixture: they check time formatting and the mapping from a window position to a block and
 * sample. The rest start from one plotted block, centre or move the cursors, and then compare
 * results. Positions count from the window's left edge, and times add the window's displayStart to
 * them. Position 0 also means out of use, so a cursor there is hidden.
 */
#include "MarksFixture.h"

#include "chart/KxChartFormat.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <gtest/gtest.h>

namespace {
// A 10 s recording at 1000/s showing its first 10 s (10000 samples).
class Cursors : public ::testing::Test, public CMarksFixture {
protected:
    // The block must exist before the window is plotted. One position equals one sample here, so
    // at 1000/s position 3300 lies 3.3 s into the window.
    void SetUp() override
    {
        AddBlock(0.0, 10.0);
        m_doc.m_fDisplayTime = 10.0f;
        PlotWindow(10000);
    }
    const CGraphCursor& Cursor(int graph, int index)
    {
        return m_graphs[static_cast<size_t>(graph)].Cursors().Item(index);
    }
};
} // namespace

TEST(CursorTimeFormats, ClockAndSecondsInReadoutsAndMarks)
{
    // The clock pads milliseconds to three digits while the mark string does not: 3725.0625 s is 1
    // h 2 min 5.0625 s, giving 5.062 and 5.62. The seconds form is ten characters wide with five
    // decimals.
    struct Case {
        double t;
        const char* clock;
        const char* seconds;
        const char* mark; // the Marks list's time string: fields unpadded
    } cases[] = {
        {3725.0625, "1:2:5.062", "3725.06250", "1:2:5.62"},
        {59.9996, "0:0:59.999", "  59.99960", "0:0:59.999"}, // milliseconds truncated, never 1000
        {0.0, "0:0:0.000", "   0.00000", "0:0:0.0"},
        {86399.5, "23:59:59.500", "86399.50000", "23:59:59.500"},
        // 1.25 s as a float block start and sample time sum it: a hair below.
        {-1.1920929e-07 + 1.25, "0:0:1.250", "   1.25000", "0:0:1.250"},
        {static_cast<double>(13.244f) + 5000 / 1000.0 - static_cast<double>(13.244f), "0:0:5.000", "   5.00000",
            "0:0:5.0"},
    };
    // Truncation needs a small tolerance: the row a hair below 1.25 s must still give 250 ms,
    // while 59.9996 s, 0.4 ms short of a minute, must stay at 59.999.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(KxTimeText(c.t, 0), c.clock);
        EXPECT_EQ(KxTimeText(c.t, 1), c.seconds);
        CComment mark("x", 0, 0, c.t);
        EXPECT_EQ(mark.GetTimeString(), c.mark);
    }
}

// A difference of cursor times can be negative: one sign, before the clock.
TEST(CursorTimeFormats, NegativeTimesCarryOneSign)
{
    EXPECT_EQ(KxTimeText(-8.72, 0), "-0:0:8.720");
    // The magnitude is truncated and the sign put in front, so 5.0625 s gives 062 here too, not
    // 063.
    EXPECT_EQ(KxTimeText(-3725.0625, 0), "-1:2:5.062");
    // In the seconds form the sign takes one of the ten characters, which leaves two leading
    // spaces.
    EXPECT_EQ(KxTimeText(-8.54, 1), "  -8.54000");
}

// Where a window over two blocks shows which block's sample: the second at
// half the display rate, so each of its samples covers two positions.
TEST(CursorWindowSamples, PositionsMapToTheBlockAndSampleShown)
{
    KxCursorWindow w;
    int block = -1, sample = -1;
    // A window without pieces has no sample to name, so the lookup fails instead of falling back
    // to a default.
    EXPECT_FALSE(KxSampleAtPosition(w, 10, block, sample));
    KxWindowPiece first;
    first.block = 0;
    first.firstSample = 100;
    first.rowOffset = 0;
    first.shareCount = 200;
    KxWindowPiece second;
    second.block = 1;
    second.firstSample = 0;
    // The pieces adjoin: the first fills positions 0 to 199, and this one 200 to 499. With factor
    // 2 its 300 positions span samples 0 to 149, so position 202 is (202 - 200) / 2 = sample 1.
    second.rowOffset = 200;
    second.shareCount = 300;
    second.factor = 2.0;
    w.pieces = {first, second};
    struct Case {
        int position, block, sample;
    } cases[] = {{0, 0, 100}, {199, 0, 299}, {200, 1, 0}, {201, 1, 0}, {202, 1, 1}, {499, 1, 149},
        {650, 1, 149}, {-3, 0, 100}};
    // Positions outside the window are clamped, not refused: 650 gives the last sample shown, 149
    // of block 1, and -3 the first, 100 of block 0.
    for (const Case& c : cases) {
        ASSERT_TRUE(KxSampleAtPosition(w, c.position, block, sample));
        EXPECT_EQ(block, c.block) << c.position;
        EXPECT_EQ(sample, c.sample) << c.position;
    }
}

TEST_F(Cursors, TwoCursorsCentredAtAThirdAndTwoThirds)
{
    m_cursors.OnCursorsCenter(m_window);
    // The thirds are 33 % and 66 % of the window's samples, so 10000 gives 3300 and 6600, not 3333
    // and 6667.
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 3300);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 6600);
    // A cursor is one position repeated on every graph, so a move that skipped a graph would leave
    // them out of step.
    for (int g = 0; g < kKxChartGraphs; ++g) {
        EXPECT_EQ(Cursor(g, 1).GetXPosition(), 3300);
        EXPECT_TRUE(Cursor(g, 2).GetVisible() && Cursor(g, 2).GetEnabled());
    }
    EXPECT_TRUE(g_bRegionSelected);
    const KxCursorReadout& r = m_cursors.Readout();
    EXPECT_EQ(r.timeCaption, "T2-T1=");
    EXPECT_EQ(r.valueCaption, "V2-V1=");
    EXPECT_EQ(r.timeText, "0:0:3.300");
    ASSERT_EQ(r.channels, 4);
    // Channel k holds (k + 1) times the sample number, so the difference over 3300 samples is 3300
    // on the first channel and four times that on the last.
    EXPECT_EQ(r.values[0], KxFormat("%6.3f", 3300.0));
    EXPECT_EQ(r.values[3], KxFormat("%6.3f", 4 * 3300.0));
    EXPECT_EQ(m_doc.m_nCursor1Sample, 3300);
    EXPECT_EQ(m_doc.m_nCursor2Sample, 6600);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor1Time, 3.3f);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor2Time, 6.6f);
}

TEST_F(Cursors, CursorOneDraggedRightOfCursorTwoStillReadsRightMinusLeft)
{
    m_window.displayStart = 2.0; // the window starts 2 s into the block
    m_cursors.OnCursorsCenter(m_window);
    // Only the position matters here; the change to cursor 1 below works out the readout and the
    // document's fields from both positions.
    m_cursors.SetCursorPosition(2, 600);
    m_cursors.OnGraphCursorChange(1, 733, m_window);
    const KxCursorReadout& r = m_cursors.Readout();
    EXPECT_EQ(m_cursors.GetActiveCursor(), 1);
    EXPECT_EQ(r.timeCaption, "T2-T1=");
    EXPECT_EQ(r.timeText, "0:0:0.133");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r.values[static_cast<size_t>(k)], KxFormat("%6.3f", (k + 1) * 133.0)) << k;
    // The document's cursor 1 is the left one, whichever was dragged. Its sample counts from the
    // window's edge, but its time includes displayStart: 2.0 + 600 / 1000 = 2.6 s.
    EXPECT_EQ(m_doc.m_nCursor1Sample, 600);
    EXPECT_EQ(m_doc.m_nCursor2Sample, 733);
    EXPECT_LT(m_doc.m_fCursor1Time, m_doc.m_fCursor2Time);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor1Time, 2.6f);

    // Clicking switches the readout from clock to seconds and rewrites the same difference at
    // once, with no cursor moved.
    m_cursors.OnTimeReadoutClicked(m_window);
    EXPECT_EQ(m_cursors.Readout().timeText, "   0.13300");
}

TEST_F(Cursors, OneCursorAfterTwoTakesCursorTwoOutOfUse)
{
    m_window.displayStart = 1.5;
    m_cursors.OnCursorsCenter(m_window);
    ASSERT_TRUE(g_bRegionSelected);
    m_cursors.OnOneCursor(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 5000);
    for (int g = 0; g < kKxChartGraphs; ++g) {
        EXPECT_EQ(Cursor(g, 2).GetXPosition(), 0);
        EXPECT_FALSE(Cursor(g, 2).GetVisible());
        EXPECT_FALSE(Cursor(g, 2).GetEnabled());
    }
    EXPECT_FALSE(g_bRegionSelected);
    const KxCursorReadout& r = m_cursors.Readout();
    EXPECT_EQ(r.timeCaption, "Time =");
    EXPECT_EQ(r.valueCaption, "Value=");
    EXPECT_EQ(r.timeText, "0:0:6.500");
    // The value follows the position in the plotted window, 2 * 5000, although the time shown is
    // 1.5 + 5 = 6.5 s.
    EXPECT_EQ(r.values[1], KxFormat("%6.3f", 2 * 5000.0));
    EXPECT_EQ(m_doc.m_nCursor1Sample, 5000);
    // With one cursor, the document keeps sample 1 and the window's start time for cursor 2, not
    // the 0 that its position holds.
    EXPECT_EQ(m_doc.m_nCursor2Sample, 1);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor1Time, 6.5f);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor2Time, 1.5f);
    EXPECT_FLOAT_EQ(m_doc.m_fLeftTime, 1.5f);
}

TEST_F(Cursors, ReadoutTimeIsTheCursorsOwnSample)
{
    // 0.02 s is a hair below 0.02 as a float; the read-out still shows the
    // time of sample 20, not of 19.
    m_cursors.OnOneCursor(m_window);
    m_cursors.OnGraphCursorChange(1, 20, m_window);
    ASSERT_LT(m_doc.m_fCursor1Time, 0.02);
    EXPECT_EQ(m_cursors.Readout().timeText, "0:0:0.020");
}

TEST_F(Cursors, KeyboardStepsWithEachModifier)
{
    // A step is 1 sample plain, 6 with Shift and 11 with Ctrl: from 5000, Ctrl and Left give 4989.
    struct Case {
        KxCursorKey key;
        int shift;
        int expected;
    } cases[] = {
        {KxCursorKey::Left, 0, 4999},
        {KxCursorKey::Right, 0, 5001},
        {KxCursorKey::Left, 1, 4994}, // Shift
        {KxCursorKey::Right, 1, 5006},
        {KxCursorKey::Left, 2, 4989}, // Ctrl
        {KxCursorKey::Right, 2, 5011},
        {KxCursorKey::Other, 2, 5000},
    };
    for (const Case& c : cases) {
        // Centring again puts the cursor back at 5000, so the steps of earlier rows don't add up.
        m_cursors.OnOneCursor(m_window);
        bool moved = m_cursors.OnKeyDown(c.key, c.shift, m_window);
        EXPECT_EQ(moved, c.key != KxCursorKey::Other);
        EXPECT_EQ(m_cursors.GetCursorPosition(1), c.expected) << c.shift;
        EXPECT_EQ(m_doc.m_nCursor1Sample, c.expected);
        EXPECT_EQ(Cursor(15, 1).GetXPosition(), c.expected);
    }
}

TEST_F(Cursors, UpSwapsTheActiveCursorOnlyWithARegion)
{
    m_cursors.OnOneCursor(m_window);
    m_cursors.OnKeyDown(KxCursorKey::Up, 0, m_window);
    EXPECT_EQ(m_cursors.GetActiveCursor(), 1); // no region: always cursor 1

    m_cursors.OnCursorsCenter(m_window);
    m_cursors.OnKeyDown(KxCursorKey::Up, 0, m_window);
    EXPECT_EQ(m_cursors.GetActiveCursor(), 2);
    // Shift moves the active cursor by 6, from 6600 to 6606, and leaves the other where it was.
    m_cursors.OnKeyDown(KxCursorKey::Right, 1, m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 3300);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 6606);
    m_cursors.OnKeyDown(KxCursorKey::Up, 0, m_window);
    EXPECT_EQ(m_cursors.GetActiveCursor(), 1);
}

TEST_F(Cursors, KeysMoveTheActiveCursorAfterTheCursorsCrossed)
{
    m_cursors.OnCursorsCenter(m_window);
    m_cursors.OnGraphCursorChange(1, 7000, m_window); // now right of cursor 2
    ASSERT_EQ(m_doc.m_nCursor1Sample, 6600); // the left one
    // The step must start from the active cursor's own position. Starting from the document's
    // cursor 1, now the left one at 6600, would give 6601 instead of 7001.
    m_cursors.OnKeyDown(KxCursorKey::Right, 0, m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 7001);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 6600);
    EXPECT_EQ(m_doc.m_nCursor1Sample, 6600);
    EXPECT_EQ(m_doc.m_nCursor2Sample, 7001);
}

TEST_F(Cursors, KeysKeepTheCursorInsideTheWindow)
{
    m_cursors.OnOneCursor(m_window);
    m_cursors.OnGraphCursorChange(1, 3, m_window);
    // 3 - 11 would be -8, so the cursor stops at 0. That position hides it, but the next step
    // right shows it again.
    m_cursors.OnKeyDown(KxCursorKey::Left, 2, m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 0);
    EXPECT_FALSE(Cursor(0, 1).GetVisible()); // at 0: out of use
    EXPECT_EQ(m_doc.m_nCursor1Sample, 0);
    m_cursors.OnKeyDown(KxCursorKey::Right, 0, m_window);
    EXPECT_TRUE(Cursor(0, 1).GetVisible());

    m_cursors.OnGraphCursorChange(1, 9995, m_window);
    // 9995 + 11 would pass the end, so the cursor stops at 9999, the last of the window's 10000
    // positions.
    m_cursors.OnKeyDown(KxCursorKey::Right, 2, m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 9999);
}

TEST_F(Cursors, HideCursorsClearsTheRegion)
{
    m_cursors.OnCursorsCenter(m_window);
    m_marks.PlaceMarks(0, 0, 10000, 0);
    // A mark cursor is set by hand so that hiding has more to clear than the two movable cursors.
    m_cursors.SetMarkCursor(0, 120, true);
    m_cursors.HideCursors(m_window);
    for (int index : {1, 2, 3, 52}) {
        EXPECT_EQ(Cursor(4, index).GetXPosition(), 0) << index;
        EXPECT_FALSE(Cursor(4, index).GetVisible()) << index;
    }
    EXPECT_FALSE(g_bRegionSelected);
    EXPECT_EQ(m_cursors.Readout().timeText, "0:0:0.000");
}

TEST_F(Cursors, CommandsWriteTheirLogLines)
{
    m_cursors.OnCursorsCenter(m_window);
    m_cursors.OnOneCursor(m_window);
    m_cursors.HideCursors(m_window);
    std::string log = KxReadFile(m_dir.File("ostrand.log"));
    // The last line belongs to no command called above; it is logged by the update they lead to.
    // Only presence is checked, not order.
    for (const char* line : {"Entering OnCursorsCenter\n", "Entering CKymaView OnOneCursor\n",
             "Entering OnCursorsHide\n", "Entering CursorsChange\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(Cursors, NothingChangesWithoutABlock)
{
    // SetUp has already given this test's own fixture a block, so a second one without any is
    // needed. The region flag is global and shared by both.
    CMarksFixture empty;
    empty.m_cursors.OnCursorsCenter(empty.m_window);
    EXPECT_TRUE(empty.m_readouts.empty());
    EXPECT_EQ(empty.m_doc.m_nCursor1Sample, 0);
    EXPECT_FALSE(g_bRegionSelected);
}

TEST_F(Cursors, RedrawKeepsTheCursorsOnTheScreen)
{
    m_doc.m_fDisplayTime = 2.0f;
    PlotWindow(2000);
    m_cursors.OnCursorsCenter(m_window);
    ASSERT_EQ(m_cursors.GetCursorPosition(1), 660);

    // Scrolled 3.25 s on: same place in the window, times moved with it.
    m_window.displayStart = 3.25;
    m_cursors.PlaceAfterRedraw(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 660);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 1320);
    // The position stays and the time is derived from it: 3.25 + 660 / 1000 = 3.91 s.
    EXPECT_FLOAT_EQ(m_doc.m_fCursor1Time, 3.91f);
    EXPECT_FLOAT_EQ(m_doc.m_fCursor2Time, 4.57f);

    // Redrawing the same window again and again never moves them.
    m_window.displayStart = 7.123;
    // Working each position out again from its float time could lose a sample per redraw through
    // truncation; twenty rounds would show that drift.
    for (int i = 0; i < 20; ++i)
        m_cursors.PlaceAfterRedraw(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 660);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 1320);

    // A shorter window keeps them inside it.
    PlotWindow(1000);
    m_cursors.PlaceAfterRedraw(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 660);
    // 1320 lies beyond the 1000 positions now shown, so cursor 2 goes to the last one, while 660
    // still fits.
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 999);

    // Times moved by another window are followed.
    m_doc.m_fCursor1Time = 7.5f;
    m_doc.m_fCursor2Time = 7.6f;
    // Times that differ from those the cursors last stored win over the kept positions: 7.5 -
    // 7.123 = 0.377 s, which is position 377.
    m_cursors.PlaceAfterRedraw(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 377);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 477);

    // Cursors out of use stay out of use.
    m_cursors.HideCursors(m_window);
    m_window.displayStart = 1.0;
    // Being out of use takes precedence over the stored times, so scrolling can't bring a hidden
    // cursor back.
    m_cursors.PlaceAfterRedraw(m_window);
    EXPECT_EQ(m_cursors.GetCursorPosition(1), 0);
    EXPECT_EQ(m_cursors.GetCursorPosition(2), 0);
}
