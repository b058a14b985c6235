/*
 * Tests the logic behind the marks list without any widgets: rows, selection, editing, deletion
 * and the outcome of closing. An editor works directly on m_doc; edits reach it at once, while
 * deletions are only flagged until Ok removes them or Cancel takes them back. Ok also gets the
 * displayed time, from which it computes the left edge for a requested jump. Answers to the delete
 * question must be given to m_messenger before Delete is called.
 */
#include "MarksFixture.h"

#include "chart/CMarksEditor.h"
#include "base/KxGlobals.h"

#include <gtest/gtest.h>

namespace {
class MarksEditor : public ::testing::Test, public CMarksFixture {
protected:
    MarksEditor()
        : CMarksFixture(100, 4)
    {
    }
    void SetUp() override
    {
        AddBlock(0.0, 100.0);
        // Set on the block itself after AddBlock, and on one channel only, so a row showing "ECG"
        // must have looked up channel index 1.
        m_doc.m_blocks[0].GetChannel(1).SetTitle("ECG");
        for (int i = 0; i < 4; ++i)
            AddMark(0, 100 * (i + 1), "mark " + std::to_string(i));
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CComment& c : m_doc.m_comments)
            texts.push_back(c.GetText());
        return texts;
    }
    CRecordingMessenger m_messenger;
};
} // namespace

TEST_F(MarksEditor, RowsShowTimeTextAndTheChannelOfTheLabelsStrip)
{
    // Strip 1 selects channel index 1. Mark 1 is at sample 200, where the fixture's ramp holds (1
    // + 1) * 200 = 400, the value expected below.
    m_doc.m_comments[1].m_nLabelStrip = 1;
    m_doc.m_comments[1].m_nLabelY = 50;
    m_doc.m_comments[2].m_nLabelStrip = 9; // a strip the block has no channel for
    CMarksEditor editor(m_doc);
    ASSERT_EQ(editor.RowCount(), 4);
    EXPECT_EQ(editor.Selected(), 0);
    EXPECT_EQ(editor.EditText(), "mark 0");
    EXPECT_EQ(editor.Row(0).time, "0:0:1.0");
    EXPECT_EQ(editor.Row(0).text, "mark 0");
    EXPECT_EQ(editor.Row(0).channel, "");
    EXPECT_EQ(editor.Row(0).value, "");
    EXPECT_EQ(editor.Row(1).channel, "ECG");
    EXPECT_EQ(editor.Row(1).value, "400.00000"); // channel 2's raw ramp is 2 x sample
    EXPECT_EQ(editor.Row(2).channel, "");
}

TEST_F(MarksEditor, TwoAdjacentMarksDeletedOnOk)
{
    // One queued answer for each Delete below.
    m_messenger.Answer(KxAnswer::Ok);
    m_messenger.Answer(KxAnswer::Ok);
    CMarksEditor editor(m_doc);
    editor.ClickRow(1);
    ASSERT_TRUE(editor.Delete());
    EXPECT_EQ(editor.Row(1).text, "");
    // -2 flags the mark as deleted; it stays in m_comments until Ok, so the row numbers do not
    // move.
    EXPECT_EQ(m_doc.m_comments[1].m_nLabelStrip, -2);
    editor.ClickRow(2);
    ASSERT_TRUE(editor.Delete());
    EXPECT_EQ(m_messenger.Count("Delete Current Mark ?"), 2);
    KxMarksOutcome out = editor.Ok(10.0f);
    EXPECT_TRUE(out.removed);
    EXPECT_TRUE(out.changed);
    EXPECT_FALSE(out.goTo);
    EXPECT_EQ(Texts(), (std::vector<std::string> {"mark 0", "mark 3"}));
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(MarksEditor, DeleteAnsweredCancelKeepsTheMark)
{
    m_messenger.Answer(KxAnswer::Cancel);
    CMarksEditor editor(m_doc);
    EXPECT_FALSE(editor.Delete());
    EXPECT_EQ(editor.Row(0).text, "mark 0");
    KxMarksOutcome out = editor.Ok(10.0f);
    // A refused deletion leaves nothing to report, and the document must not be marked as modified
    // either.
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(Texts().size(), 4u);
    EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(MarksEditor, CancelTakesDeletionsBackButKeepsEdits)
{
    // A strip other than the usual -1 shows that Cancel restores the saved value and not a
    // default.
    m_doc.m_comments[2].m_nLabelStrip = 3;
    m_messenger.SetDefaultAnswer(KxAnswer::Ok);
    CMarksEditor editor(m_doc);
    editor.ClickRow(2);
    EXPECT_EQ(editor.EditText(), "mark 2");
    editor.SetEditText("renamed");
    editor.Edit();
    EXPECT_EQ(m_doc.m_comments[2].GetText(), "renamed"); // at once
    // The width is 5 per character plus 20, so the seven letters of "renamed" give 55.
    EXPECT_EQ(m_doc.m_comments[2].m_nLabelWidth, 5 * 7 + 20);
    // After the first call the strip already holds -2. If the second call saved that value, Cancel
    // would bring back -2 instead of 3 and the mark would stay flagged.
    editor.Delete();
    editor.Delete(); // twice: the strip before the first is what comes back
    editor.ClickRow(0);
    editor.Delete();
    editor.Cancel();
    EXPECT_EQ(Texts(), (std::vector<std::string> {"mark 0", "mark 1", "renamed", "mark 3"}));
    EXPECT_EQ(m_doc.m_comments[2].m_nLabelStrip, 3);
    EXPECT_EQ(m_doc.m_comments[0].m_nLabelStrip, -1);
}

TEST_F(MarksEditor, GoToCentresTheMarkInRecordedTime)
{
    // The first block ends at 100 s, so 400 s of the time base were not recorded. Without that
    // gap, recorded time and time base would agree and the test could not tell them apart.
    int second = AddBlock(500.0, 10.0);
    AddMark(second, 500, "in block 2"); // 505 s on the time base, 105 s recorded
    struct Case {
        int row;
        float display;
        double left;
    } cases[] = {
        {4, 4.0f, 103.0}, // 505 - 2 - 500 + 100
        {1, 2.0f, 1.0}, // 2 s - 1
        {0, 10.0f, 0.0}, // 1 s - 5: not positive
    };
    for (const Case& c : cases) {
        // A new editor for each case, so no selection or jump request carries over.
        CMarksEditor editor(m_doc);
        editor.GoTo(c.row);
        EXPECT_EQ(editor.Selected(), c.row);
        KxMarksOutcome out = editor.Ok(c.display);
        EXPECT_TRUE(out.goTo);
        EXPECT_NEAR(out.leftEdge, c.left, 1e-4) << c.row;
    }
}

TEST_F(MarksEditor, ScopeSweepsTakeTheirTitleFromTheMarkInTheirMiddle)
{
    g_bScopeMode = 1;
    int sweep = AddBlock(200.0, 100.0);
    // Both blocks last 100 s at 100 samples per second, so the middle of the first, 10000 / 2 =
    // 5000, is also the middle of the sweep.
    int middle = m_doc.m_blocks[0].m_nSamples.load() / 2;
    m_doc.m_comments.emplace_back("sweep two", sweep, middle, 250.0);
    // One sample off the middle must not count. This mark comes later in the list, so a loose
    // comparison would let it overwrite the title.
    m_doc.m_comments.emplace_back("elsewhere", sweep, middle + 1, 250.01);
    CMarksEditor editor(m_doc);
    KxMarksOutcome out = editor.Ok(10.0f);
    EXPECT_EQ(m_doc.m_blocks[static_cast<size_t>(sweep)].m_strTitle, "sweep two");
    EXPECT_TRUE(out.changed);

    g_bScopeMode = 0;
    // Index 4 is "sweep two", the first mark after the fixture's four. Its new text must not reach
    // the block title once scope mode is off.
    m_doc.m_comments[4].SetText("not in scope mode");
    CMarksEditor(m_doc).Ok(10.0f);
    EXPECT_EQ(m_doc.m_blocks[static_cast<size_t>(sweep)].m_strTitle, "sweep two");
}
