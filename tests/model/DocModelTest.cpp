#include "model/CKymaDoc.h"
#include "base/KxClock.h"

#include "base/KxGlobals.h"

#include <gtest/gtest.h>

namespace {
// A document with blocks of the given lengths (seconds) at rate, laid out
// back to back from time 0.
void AddBlocks(CKymaDoc& doc, std::initializer_list<double> seconds, int rate = 100)
{
    double start = 0.0;
    for (double s : seconds) {
        int i = doc.AddBlock();
        CBlock& b = doc.m_blocks[static_cast<size_t>(i)];
        b.m_nRate = rate;
        b.m_fStartTime = static_cast<float>(start);
        b.GetChannel(0).SetSize(static_cast<int>(s * rate));
        start += s;
    }
    doc.m_fTotalTime = static_cast<float>(start);
}
} // namespace

TEST(DocModel, CurrentBlockClampsToLastBlock)
{
    CKymaDoc doc;
    EXPECT_EQ(&doc.GetCurrentBlock(), &doc.m_templateBlock);
    AddBlocks(doc, {1, 1, 1});
    doc.SetCurrentBlock(7);
    EXPECT_EQ(&doc.GetCurrentBlock(), &doc.m_blocks[2]);
    EXPECT_EQ(doc.m_nCurrentBlock, 2);
}

TEST(DocModel, AddBlockCopiesTemplateAndSetsTimeBaseOnce)
{
    CKymaDoc doc;
    doc.m_templateBlock.Init(3, 1000);
    doc.m_templateBlock.GetChannel(1).m_strTitle = "ECG";
    doc.m_templateBlock.m_nShownChannels = 2;
    EXPECT_EQ(doc.AddBlock(), 0);
    double base = g_dTimeBase;
    EXPECT_FLOAT_EQ(doc.m_fStartTime, static_cast<float>(base));
    EXPECT_EQ(doc.AddBlock(), 1);
    EXPECT_EQ(g_dTimeBase, base);
    const CBlock& b = doc.m_blocks[1];
    EXPECT_EQ(b.m_nChannels, 3);
    EXPECT_EQ(b.m_nShownChannels, 2);
    EXPECT_EQ(b.m_nRate, 1000);
    EXPECT_EQ(b.GetChannel(1).m_strTitle, "ECG");
    EXPECT_EQ(doc.m_nCurrentBlock, 1);
}

// The clock read at a millisecond's fraction (base 1700000000.123 held in a
// double): the first block still starts at exactly 0 on its time base.
TEST(DocModel, TheFirstBlockStartsTheTimeBaseAtZero)
{
    KxClock now {1700000000, 123};
    SetClockSource([] { return KxClock {1700000000, 123}; });
    CKymaDoc doc;
    doc.m_templateBlock.Init(1, 1000);
    doc.AddBlock();
    EXPECT_EQ(doc.m_blocks[0].GetStartTime(), 0.0f);
    EXPECT_EQ(doc.m_blocks[0].m_startClock.m_nTime, now.m_nTime);
    SetClockSource([] { return KxClock {1700000013, 244}; });
    doc.AddBlock();
    EXPECT_NEAR(doc.m_blocks[1].GetStartTime(), 13.121, 1e-3);
    SetClockSource(nullptr);
}

TEST(DocModel, AddBlockFollowsTheGrowthRule)
{
    CKymaDoc doc;
    doc.AddBlock();
    EXPECT_EQ(doc.m_blocks.capacity(), 4u); // count / 8 clamped to at least 4
    for (int i = 0; i < 4; ++i)
        doc.AddBlock();
    EXPECT_EQ(doc.m_blocks.capacity(), 8u);
    doc.SetBlockGrowBy(1);
    for (int i = 0; i < 4; ++i)
        doc.AddBlock();
    EXPECT_EQ(doc.m_blocks.capacity(), 9u); // 5 + 4 blocks, one at a time
}

TEST(DocModel, HalfAndDoubleDisplayTimeLimits)
{
    struct Case {
        float display;
        bool half;
        float expected;
    } cases[] = {
        {0.1f, true, 0.05f},   // 10 samples at 200/s is 0.05 s
        {0.06f, true, 0.05f},  // never below ten samples
        {400.0f, false, 500.0f}, // never above 100000 samples
        {10.0f, false, 20.0f},
    };
    for (const Case& k : cases) {
        CKymaDoc doc;
        doc.m_templateBlock.m_nRate = 200;
        doc.m_fDisplayTime = k.display;
        if (k.half)
            doc.HalfDisplayTime();
        else
            doc.DoubleDisplayTime();
        EXPECT_FLOAT_EQ(doc.m_fDisplayTime, k.expected) << k.display;
        EXPECT_EQ(doc.m_bViewChanged, 1);
    }
}

TEST(DocModel, DoublingPastAShortRecordingShowsAllOfIt)
{
    CKymaDoc doc;
    AddBlocks(doc, {15}, 200);
    doc.m_fDisplayTime = 10.0f;
    doc.m_nLeftSample = 3;
    doc.DoubleDisplayTime();
    EXPECT_EQ(doc.m_nLeftSample, 0);
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 15.0f);

    doc.m_bRecording = 1; // refused while recording
    doc.HalfDisplayTime();
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 15.0f);
}

TEST(DocModel, HalvingKeepsTheCentre)
{
    CKymaDoc doc;
    AddBlocks(doc, {100}, 200);
    doc.m_fDisplayTime = 20.0f;
    doc.m_nLeftSample = 40;
    doc.HalfDisplayTime();
    EXPECT_EQ(doc.m_nLeftSample, 45);
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 10.0f);
}

TEST(DocModel, LocateTimeFindsBlockAndSample)
{
    CKymaDoc doc;
    EXPECT_EQ(doc.LocateTime(1.0), -1);
    AddBlocks(doc, {2, 3}, 100);
    doc.m_fLeftTime = 0.0f;
    EXPECT_EQ(doc.LocateTime(2.5), 1);
    EXPECT_EQ(doc.m_nCursorSample, 50);
    EXPECT_EQ(doc.LocateTime(0.25), 0);
    EXPECT_EQ(doc.m_nCursorSample, 25);
    EXPECT_DOUBLE_EQ(doc.TimeOfCursor(4.0), 4.0);
    doc.m_fCursor1Time = 1.5f;
    EXPECT_DOUBLE_EQ(doc.TimeOfCursor(-1.0), 1.5);
}
