#include "MarksFixture.h"

#include "base/KxGlobals.h"

#include <gtest/gtest.h>

#include <set>

namespace {
class MarkSlots : public ::testing::Test, public CMarksFixture {
protected:
    MarkSlots()
        : CMarksFixture(100, 4)
    {
    }
    void SetUp() override { AddBlock(0.0, 100.0); }

    // Mark cursor X positions on the last graph that are in use.
    std::multiset<double> MarkCursorsShown()
    {
        std::multiset<double> xs;
        for (int i = kKxFirstMarkCursor; i < kKxFirstSeparatorCursor; ++i) {
            const CGraphCursor& c = m_graphs[15].Cursors().Item(i);
            if (c.GetVisible())
                xs.insert(c.GetXPosition());
        }
        return xs;
    }

    int m_aBoundaries[16] = {25, 50, 75, 100};
    KxMarkFrame Frame() const
    {
        KxMarkFrame f;
        f.clientWidth = 825;
        f.top = 30;
        f.area = 600;
        f.boundaries = m_aBoundaries;
        f.channels = 4;
        return f;
    }
};
} // namespace

TEST_F(MarkSlots, SixtyMarksGetFiftyLabelsAndTheRestNoCursor)
{
    for (int i = 0; i < 60; ++i)
        AddMark(0, 100 + 10 * i);
    int next = m_marks.PlaceMarks(0, 50, 1000, 0); // window of samples 50 .. 1050
    EXPECT_EQ(next, 50);
    EXPECT_TRUE(m_marks.MarksShown());
    for (int s = 0; s < 50; ++s) {
        ASSERT_TRUE(m_marks.IsUsed(s));
        EXPECT_EQ(m_marks.Slot(s).m_nComment, s);
        EXPECT_EQ(m_marks.Slot(s).m_nPosition, 100 * (50 + 10 * s) / 1000);
    }
    std::multiset<double> shown = MarkCursorsShown();
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(*shown.begin(), 50);
    EXPECT_EQ(*shown.rbegin(), 540); // the 50th mark; marks 51 .. 60 have none
}

TEST_F(MarkSlots, OnlyMarksOfTheBlockInsideTheWindowArePlaced)
{
    int second = AddBlock(100.0, 10.0);
    AddMark(0, 40); // before the window
    AddMark(0, 60);
    AddMark(second, 70); // another block
    AddMark(0, 1050); // the window's last sample is still in it
    AddMark(0, 1051);
    EXPECT_EQ(m_marks.PlaceMarks(0, 0, 100, 5), 7);
    ASSERT_TRUE(m_marks.IsUsed(5));
    int next = m_marks.PlaceMarks(0, 50, 1000, 0);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(m_marks.Slot(0).m_nComment, 1);
    EXPECT_EQ(m_marks.Slot(1).m_nComment, 3);
    EXPECT_EQ(m_marks.Slot(1).m_nPosition, 100);
    EXPECT_FALSE(m_marks.IsUsed(2));
    EXPECT_FALSE(m_marks.IsUsed(5)); // the earlier placement's slots are freed
    EXPECT_EQ(MarkCursorsShown(), (std::multiset<double> {10, 1000}));
}

TEST_F(MarkSlots, BlocksOfAWindowFillConsecutiveSlotsAtTheirRowOffsets)
{
    int second = AddBlock(100.0, 10.0);
    AddMark(0, 9950);
    AddMark(second, 20);
    // The window's last 100 samples of block 0, then block 1 from its start.
    KxMarkWindow first {9900, 100, 0, 1.0, 400};
    KxMarkWindow next {0, 300, 100, 1.0, 400};
    int slot = m_marks.PlaceMarks(0, first, 0);
    slot = m_marks.PlaceMarks(second, next, slot);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(m_marks.Slot(0).m_nPosition, 12); // 50 of 400
    EXPECT_EQ(m_marks.Slot(1).m_nPosition, 30); // 120 of 400
    EXPECT_EQ(MarkCursorsShown(), (std::multiset<double> {50, 120}));
}

TEST_F(MarkSlots, LabelPlacementByStripAndPercentage)
{
    struct Case {
        int strip;
        int labelY;
        int labelPos;
        int top;
    } cases[] = {
        {-1, 0, 100, 630}, // below the strips
        {-1, 0, 50, 330}, {0, 50, 0, 92}, // half way down strip 0: 12 % of 600, less 10
        {2, 0, 0, 320}, // top of strip 2
        {2, 100, 0, 470}, {7, 50, 20, 150}, // a strip not shown: by the percentage of the area
    };
    AddMark(0, 500, "hello");
    m_marks.PlaceMarks(0, 0, 1000, 0);
    for (const Case& c : cases) {
        CComment& m = m_doc.m_comments[0];
        m.m_nLabelStrip = c.strip;
        m.m_nLabelY = c.labelY;
        m.m_nLabelPos = c.labelPos;
        KxRect r = m_marks.LabelRect(0, Frame());
        EXPECT_EQ(r.top, c.top) << c.strip << " " << c.labelY;
        EXPECT_EQ(r.left, 50 * 800 / 100 + 10);
        EXPECT_EQ(r.Width(), 5 * 5 + 20);
        EXPECT_EQ(r.Height(), 15);
    }
    EXPECT_EQ(m_marks.LabelRect(1, Frame()), KxRect()); // a free slot
}

TEST_F(MarkSlots, DraggingALabelBetweenStrips)
{
    AddMark(0, 500, "drag me");
    m_marks.PlaceMarks(0, 0, 1000, 0);
    m_marks.PlaceLabels(Frame());
    ASSERT_EQ(m_marks.Slot(0).m_rect.top, 630);
    const CComment& m = m_doc.m_comments[0];

    // Into strip 1 (25 .. 50 % of the area), at 35 %.
    ASSERT_TRUE(m_marks.DropLabel(0, 230, Frame()));
    EXPECT_EQ(m.m_nLabelStrip, 1);
    EXPECT_EQ(m.m_nLabelY, 40);
    EXPECT_EQ(m_marks.Slot(0).m_rect.top, 230);
    EXPECT_TRUE(m_doc.IsModified());

    // Up into strip 0: the label lands where it was dropped (to a percent).
    ASSERT_TRUE(m_marks.DropLabel(0, 100, Frame()));
    EXPECT_EQ(m.m_nLabelStrip, 0);
    EXPECT_EQ(m.m_nLabelY, 52);
    EXPECT_EQ(m_marks.Slot(0).m_rect.top, 98);
    EXPECT_EQ(m_marks.Slot(0).m_rect.left, 50 * 800 / 100 + 10); // only moved vertically

    // Dropped where it is: nothing changes, so nothing drifts.
    EXPECT_FALSE(m_marks.DropLabel(0, 98, Frame()));
    EXPECT_EQ(m.m_nLabelY, 52);

    // The label follows its strip when the strip grows.
    m_aBoundaries[0] = 50;
    m_aBoundaries[1] = 60;
    m_marks.PlaceLabels(Frame());
    EXPECT_EQ(m_marks.Slot(0).m_rect.top, 176);

    // Above or below the strips it stays on the first or last strip.
    ASSERT_TRUE(m_marks.DropLabel(0, -40, Frame()));
    EXPECT_EQ(m.m_nLabelStrip, 0);
    EXPECT_EQ(m.m_nLabelY, 2);
    ASSERT_TRUE(m_marks.DropLabel(0, 2000, Frame()));
    EXPECT_EQ(m.m_nLabelStrip, 3);
    EXPECT_EQ(m.m_nLabelY, 100);
    EXPECT_EQ(m_marks.Slot(0).m_rect.top, 620);
}

TEST_F(MarkSlots, DraggingALabelAtTheTopOfTheAreaIsSafe)
{
    AddMark(0, 500);
    m_doc.m_comments[0].m_nLabelPos = 0; // a label at the very top
    m_marks.PlaceMarks(0, 0, 1000, 0);
    m_marks.PlaceLabels(Frame());
    ASSERT_EQ(m_marks.Slot(0).m_rect.top, 30);
    ASSERT_TRUE(m_marks.DropLabel(0, 500, Frame()));
    EXPECT_EQ(m_doc.m_comments[0].m_nLabelStrip, 3);
}

TEST_F(MarkSlots, HitTestFindsUsedLabelsOnly)
{
    AddMark(0, 500, "abc");
    m_marks.PlaceMarks(0, 0, 1000, 0);
    m_marks.PlaceLabels(Frame());
    const KxRect r = m_marks.Slot(0).m_rect;
    EXPECT_EQ(m_marks.HitTest(r.left + 1, r.top + 1), 0);
    EXPECT_EQ(m_marks.HitTest(r.right, r.top + 1), -1);
    EXPECT_EQ(m_marks.HitTest(5, 5), -1);
}

TEST_F(MarkSlots, ResetMarksPutsUsedLabelsBackBelowTheStrips)
{
    AddMark(0, 500);
    AddMark(0, 5000); // outside the window: no slot
    for (CComment& c : m_doc.m_comments) {
        c.m_nLabelStrip = 2;
        c.m_nLabelPos = 40;
    }
    m_marks.PlaceMarks(0, 0, 1000, 0);
    m_marks.ResetMarks();
    EXPECT_EQ(m_doc.m_comments[0].m_nLabelStrip, -1);
    EXPECT_EQ(m_doc.m_comments[0].m_nLabelPos, 100);
    EXPECT_EQ(m_doc.m_comments[1].m_nLabelStrip, 2);
    EXPECT_EQ(m_doc.m_comments[1].m_nLabelPos, 40);
}

TEST_F(MarkSlots, ReviewMarkIsInsertedInTimeOrder)
{
    AddMark(0, 100, "first");
    AddMark(0, 300, "third");
    m_doc.m_nCursor1Sample = 150; // cursor 1, 0.5 s into a window starting at 0.5 s
    m_window.rate = 100;
    m_window.displayStart = 0.5;
    int i = KxAddReviewMark(m_doc, "second", m_window);
    ASSERT_EQ(i, 1);
    const CComment& c = m_doc.m_comments[1];
    EXPECT_EQ(c.GetText(), "second");
    EXPECT_EQ(c.m_nBlock, 0);
    EXPECT_EQ(c.m_nSample, 200);
    EXPECT_DOUBLE_EQ(c.m_dTime, 2.0);
    EXPECT_EQ(c.m_nLabelStrip, -1);
    EXPECT_EQ(c.m_nLabelPos, 100);
    EXPECT_EQ(c.m_nLabelHeight, 15);
    EXPECT_EQ(c.m_nLabelWidth, 5 * 6 + 20);
    EXPECT_EQ(m_doc.m_comments[2].GetText(), "third");

    // A time a float holds a hair low still finds its own sample.
    m_doc.m_nCursor1Sample = 5;
    m_window.displayStart = 0.0;
    KxAddReviewMark(m_doc, "early", m_window);
    EXPECT_EQ(m_doc.m_comments[0].m_nSample, 5);

    // At the time of an existing mark it goes before it.
    m_window.displayStart = 0.5;
    m_doc.m_nCursor1Sample = 50;
    EXPECT_EQ(KxAddReviewMark(m_doc, "also first", m_window), 1);
}

TEST_F(MarkSlots, ReviewMarksLandInTheBlockOfTheCursor)
{
    int second = AddBlock(500.0, 10.0);
    m_window.displayStart = 500.0;
    m_doc.m_nCursor1Sample = 250;
    ASSERT_EQ(KxAddReviewMark(m_doc, "", m_window), 0); // the only mark
    EXPECT_EQ(m_doc.m_comments[0].m_nBlock, second);
    EXPECT_EQ(m_doc.m_comments[0].m_nSample, 250);
    EXPECT_EQ(m_doc.GetCurrentBlockIndex(), second);

    CKymaDoc empty;
    EXPECT_EQ(KxAddReviewMark(empty, "nothing recorded", m_window), -1);
    EXPECT_TRUE(empty.m_comments.empty());
}

TEST(LiveMark, SampleIsTheMeanOfClockAndCount)
{
    struct Case {
        double now;
        double start;
        int rate;
        int received;
        int sample;
    } cases[] = {
        {110.0, 100.0, 100, 990, 995}, // the clock says 1000, 990 have arrived
        {100.5, 100.0, 1000, 500, 500}, {100.0, 100.0, 200, 3, 1}, // truncated
        {99.0, 100.0, 100, 0, 0}, // a clock behind the block start: never before it
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxLiveMarkSample(c.now, c.start, c.rate, c.received), c.sample) << c.now;
}

TEST_F(MarkSlots, LiveMarkIsAppendedAtItsSample)
{
    CBlock& b = m_doc.m_blocks[0];
    b.m_fStartTime = 20.0f;
    b.m_nSamples.store(990);
    AddMark(0, 99999, "later in the list");
    int i = KxAddLiveMark(m_doc, "live", 30.0);
    ASSERT_EQ(i, 1);
    const CComment& c = m_doc.m_comments[1];
    EXPECT_EQ(c.m_nSample, 995);
    EXPECT_DOUBLE_EQ(c.m_dTime, 29.95);
    EXPECT_EQ(c.m_nBlock, 0);
    EXPECT_EQ(c.GetText(), "live");
}
