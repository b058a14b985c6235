/*
 * Tests the document's handling of blocks, view and channel functions without any window. New
 * blocks are copies of the template block, and the first one also sets the global time base from
 * which later start times are measured. View changes work on the displayed time and left edge and
 * are limited by the sample rate and the recorded length. SetFunction updates the current block
 * and the template together, so those tests choose the current block first.
 */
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
        // Only the first channel gets samples, which is enough to give the block its length.
        b.GetChannel(0).SetSize(static_cast<int>(s * rate));
        start += s;
    }
    doc.m_fTotalTime = static_cast<float>(start);
}
} // namespace

TEST(DocModel, CurrentBlockClampsToLastBlock)
{
    CKymaDoc doc;
    // With no blocks the template stands in, so the returned reference is valid even for an empty
    // document.
    EXPECT_EQ(&doc.GetCurrentBlock(), &doc.m_templateBlock);
    AddBlocks(doc, {1, 1, 1});
    // 7 is past the end of three blocks; after the access the stored index has been corrected to 2
    // as well.
    doc.SetCurrentBlock(7);
    EXPECT_EQ(&doc.GetCurrentBlock(), &doc.m_blocks[2]);
    EXPECT_EQ(doc.m_nCurrentBlock, 2);
}

TEST(DocModel, AddBlockCopiesTemplateAndSetsTimeBaseOnce)
{
    CKymaDoc doc;
    doc.m_templateBlock.Init(3, 1000);
    doc.m_templateBlock.GetChannel(1).m_strTitle = "ECG";
    // Fewer shown channels than channels, so a copy that mixed up the two counts would fail.
    doc.m_templateBlock.m_nShownChannels = 2;
    EXPECT_EQ(doc.AddBlock(), 0);
    double base = g_dTimeBase;
    // Near 1.7 billion seconds neighbouring floats are 128 apart, so the base has to be cast the
    // same way before comparing.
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
    // A fixed clock makes the start times predictable.
    SetClockSource([] { return KxClock {1700000000, 123}; });
    CKymaDoc doc;
    doc.m_templateBlock.Init(1, 1000);
    doc.AddBlock();
    EXPECT_EQ(doc.m_blocks[0].GetStartTime(), 0.0f);
    EXPECT_EQ(doc.m_blocks[0].m_startClock.m_nTime, now.m_nTime);
    SetClockSource([] { return KxClock {1700000013, 244}; });
    doc.AddBlock();
    // 13.244 - 0.123 = 13.121 s after the first block.
    EXPECT_NEAR(doc.m_blocks[1].GetStartTime(), 13.121, 1e-3);
    // The clock source outlives this test, so it has to be removed here or later tests would keep
    // the fixed time.
    SetClockSource(nullptr);
}

TEST(DocModel, AddBlockFollowsTheGrowthRule)
{
    CKymaDoc doc;
    doc.AddBlock();
    EXPECT_EQ(doc.m_blocks.capacity(), 4u); // count / 8 clamped to at least 4
    // The fifth block no longer fits into 4 places, and growing by another 4 gives 8.
    for (int i = 0; i < 4; ++i)
        doc.AddBlock();
    EXPECT_EQ(doc.m_blocks.capacity(), 8u);
    doc.SetBlockGrowBy(1);
    // Blocks 6 to 8 fill the places already there; the ninth adds just one. Under the earlier rule
    // the capacity would be 12.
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
    // Without blocks the limits come from the template's rate of 200: ten samples last 0.05 s and
    // 100000 last 500 s. So 0.06 / 2 = 0.03 is raised to 0.05, and 400 * 2 = 800 is cut to 500.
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
    // Doubling 10 s gives 20 s, more than the 15 s recorded, so the view shrinks to the recording
    // and starts at its beginning.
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
    // The expected numbers treat the left edge as seconds: the centre is 40 + 20 / 2 = 50, and 50
    // - 10 / 2 = 45.
    doc.HalfDisplayTime();
    EXPECT_EQ(doc.m_nLeftSample, 45);
    EXPECT_FLOAT_EQ(doc.m_fDisplayTime, 10.0f);
}

TEST(DocModel, LocateTimeFindsBlockAndSample)
{
    CKymaDoc doc;
    // Without blocks there is nothing to find, and -1 says so.
    EXPECT_EQ(doc.LocateTime(1.0), -1);
    AddBlocks(doc, {2, 3}, 100);
    doc.m_fLeftTime = 0.0f;
    // The blocks cover 0 to 2 s and 2 to 5 s. 2.5 s lies 0.5 s into the second, which is sample 50
    // counted from that block's start.
    EXPECT_EQ(doc.LocateTime(2.5), 1);
    EXPECT_EQ(doc.m_nCursorSample, 50);
    EXPECT_EQ(doc.LocateTime(0.25), 0);
    EXPECT_EQ(doc.m_nCursorSample, 25);
    EXPECT_DOUBLE_EQ(doc.TimeOfCursor(4.0), 4.0);
    doc.m_fCursor1Time = 1.5f;
    // A negative argument stands for no given position and falls back on the stored cursor time.
    EXPECT_DOUBLE_EQ(doc.TimeOfCursor(-1.0), 1.5);
}

TEST(DocFunctions, UnitsByFunctionCode)
{
    const std::string above = "mmHg";
    struct Case {
        int code;
        std::string expected;
    } cases[] = {{0, "V"}, {1, "bpm"}, {2, "Hz"}, {3, "sec"}, {4, "mmHg"}, {5, "mmHg"}, {6, "mmHg"},
        {10, "mmHg.s"}, {11, "mmHg.s"}, {12, "mmHg/s"}, {16, "liters"}, {21, "Volts"}, {22, "Volts"},
        {41, "Volts"}, {45, "Volts"}, {99, "Volts"}};
    // Codes 4 to 6 take the units of the channel above as they are, 10 and 11 add ".s" and 12 adds
    // "/s". Code 0 keeps the channel's own units, and an unlisted code such as 99 gives "Volts".
    for (const Case& c : cases)
        EXPECT_EQ(CKymaDoc::FunctionUnits(c.code, "V", &above), c.expected) << c.code;
    // Without a channel above, the channel's own units.
    EXPECT_EQ(CKymaDoc::FunctionUnits(4, "V", nullptr), "V");
    EXPECT_EQ(CKymaDoc::FunctionUnits(12, "V", nullptr), "V/s");
}

TEST(DocFunctions, SetFunctionResetsTheCalibrationOnlyForANewCode)
{
    CKymaDoc doc;
    // Must come before the blocks are added, as they copy their four channels from here.
    doc.m_templateBlock.Init(4, 100);
    AddBlocks(doc, {1, 1});
    doc.SetCurrentBlock(1);
    for (CBlock* b : {&doc.m_blocks[1], &doc.m_templateBlock})
        b->GetChannel(0).SetUnitsText("mmHg");
    // Different units in the other block would show up if the wrong block were read.
    doc.m_blocks[0].GetChannel(0).SetUnitsText("cmH2O");

    // Channel index 1 takes its units from index 0, the channel above it, in the same block.
    doc.SetFunction(1, 6);
    EXPECT_EQ(doc.m_display.m_anFunction[1], 6);
    EXPECT_EQ(doc.m_blocks[1].GetChannel(1).GetFunctionUnits(), "mmHg");
    EXPECT_EQ(doc.m_templateBlock.GetChannel(1).GetFunctionUnits(), "mmHg");
    EXPECT_EQ(doc.m_blocks[0].GetChannel(1).GetFunctionUnits(), "Volts") << "only the current block";
    EXPECT_TRUE(doc.m_bViewChanged);

    // 2.5 and 1 differ from the reset values 1 and 0, so the next calls show whether a reset took
    // place.
    for (CChannel* c : doc.ChannelCopies(1))
        c->SetFunctionScaling(2.5f, 1.0f);
    doc.SetFunction(1, 6); // the same function: the calibration stays
    EXPECT_FLOAT_EQ(doc.m_blocks[1].GetChannel(1).GetFunctionScale(), 2.5f);
    doc.SetFunction(1, 1); // Mean -> Rate: reset, and its own units
    for (CChannel* c : doc.ChannelCopies(1)) {
        EXPECT_FLOAT_EQ(c->GetFunctionScale(), 1.0f);
        EXPECT_FLOAT_EQ(c->GetFunctionOffset(), 0.0f);
        EXPECT_EQ(c->GetFunctionUnits(), "bpm");
    }

    // Channel 1 has no channel above: its own units, no read before it.
    doc.m_blocks[1].GetChannel(0).SetUnitsText("V");
    // Code 10 would add ".s" to the units above; with no channel there it is added to the
    // channel's own "V".
    doc.SetFunction(0, 10);
    EXPECT_EQ(doc.m_blocks[1].GetChannel(0).GetFunctionUnits(), "V.s");

    // Outside the channels, or a negative code: nothing.
    doc.SetFunction(-1, 2);
    // 16 is refused while 9 is accepted further down, so the limit here is not the document's four
    // channels.
    doc.SetFunction(16, 2);
    doc.SetFunction(2, -1);
    EXPECT_EQ(doc.m_display.m_anFunction[2], 0);
    // A channel the blocks do not hold changes only the code.
    doc.SetFunction(9, 2);
    EXPECT_EQ(doc.m_display.m_anFunction[9], 2);
}
