#include "KxTestSupport.h"
#include "acquisition/CSweepMailbox.h"
#include "acquisition/KxScopeBlock.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

namespace {
KxScopeSweep Sweep(int channels, int scans, int rate)
{
    KxScopeSweep s;
    s.m_nChannels = channels;
    s.m_nScans = scans;
    s.m_nRate = rate;
    for (int j = 0; j < scans; ++j)
        for (int c = 0; c < channels; ++c)
            s.m_words.push_back(static_cast<uint16_t>(1000 * c + j));
    return s;
}

const CComment* MarkOf(const CKymaDoc& doc, int block, const std::string& text)
{
    for (const CComment& c : doc.m_comments)
        if (c.m_nBlock == block && c.GetText() == text)
            return &c;
    return nullptr;
}

class SweepBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_templateBlock.m_nRate = 1000;
    }
    CTempProgramDir m_dir;
    CKymaDoc m_doc;
};
} // namespace

// Each kept sweep is a block named after its place in the recording, with
// its mark at the middle and, with the stimulator on, one at the stimulus.
TEST_F(SweepBlock, KeptSweepsAreNamedAndMarked)
{
    m_doc.m_stim.m_nMode = StimSettings::Pulses;
    m_doc.m_stim.m_fStartDelay = 20.0f;
    for (int k = 0; k < 2; ++k) {
        const int index = m_doc.AddBlock();
        KxScopeSweep sweep = Sweep(2, 1000, 1000);
        ASSERT_TRUE(KxFinishSweepBlock(m_doc, index, &sweep));
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        CBlock& b = m_doc.m_blocks[static_cast<size_t>(k)];
        EXPECT_EQ(b.m_strTitle, k == 0 ? "Sweep 1" : "Sweep 2");
        EXPECT_EQ(b.m_nSamples.load(), 1000);
        EXPECT_EQ(b.GetRate(), 1000);
        ASSERT_EQ(b.GetChannel(1).GetSampleCount(), 1000);
        EXPECT_EQ(b.GetChannel(1).GetSample(999), 1999);
        const CComment* mark = MarkOf(m_doc, k, b.m_strTitle);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->m_nSample, 500);
        EXPECT_NEAR(mark->m_dTime, b.GetStartTime() + 0.5, 1e-6);
        // 20 ms at 1000 samples/s: 20 samples after the start.
        const CComment* stim = MarkOf(m_doc, k, "Stimulator");
        ASSERT_NE(stim, nullptr);
        EXPECT_EQ(stim->m_nSample, 20);
        EXPECT_NEAR(stim->m_dTime, b.GetStartTime() + 0.02, 1e-6);
    }
}

TEST_F(SweepBlock, NoFinishedSweepLeavesAnEmptyUnmarkedBlock)
{
    const int index = m_doc.AddBlock();
    EXPECT_FALSE(KxFinishSweepBlock(m_doc, index, nullptr));
    KxScopeSweep none = Sweep(2, 0, 1000);
    EXPECT_FALSE(KxFinishSweepBlock(m_doc, index, &none));
    EXPECT_EQ(m_doc.m_blocks[0].m_nSamples.load(), 0);
    EXPECT_EQ(m_doc.m_blocks[0].m_strTitle, "");
    EXPECT_TRUE(m_doc.m_comments.empty());
    // A short sweep keeps what it has, and its mark stays inside it.
    KxScopeSweep shortSweep = Sweep(1, 7, 1000);
    ASSERT_TRUE(KxFinishSweepBlock(m_doc, index, &shortSweep));
    EXPECT_EQ(m_doc.m_blocks[0].m_nSamples.load(), 7);
    EXPECT_EQ(MarkOf(m_doc, 0, "Sweep 1")->m_nSample, 3);
}

// Stream words to sweep scans: groups of m averaged, the disabled channel
// left 0, the group's last marker kept, and never past the sweep's room.
TEST(UsbSweepWords, GroupsAreAveragedAndBoundedByTheSweep)
{
    // Channels 1 and 3 enabled of three, with the marker: 3 words per scan.
    const std::vector<int> enabled = {0, 2};
    std::vector<uint16_t> stream;
    for (int k = 0; k < 9; ++k) // 9 unit scans: four whole groups of 2 and one over
        stream.insert(stream.end(),
            {static_cast<uint16_t>(10 * k), static_cast<uint16_t>(60000 + k),
                static_cast<uint16_t>(k == 3 ? 0xF7FF : 0x07FF)});
    KxScopeSweep sweep;
    sweep.m_nChannels = 3;
    sweep.m_words.assign(4 * 3, 0xAAAA); // room for three scans only
    EXPECT_EQ(KxUsbSweepWords(stream.data(), 2, 3, 2, enabled, true, sweep), 1);
    EXPECT_EQ(KxUsbSweepWords(stream.data() + 6, 7, 3, 2, enabled, true, sweep), 2);
    EXPECT_EQ(sweep.m_nScans, 3);
    const std::vector<uint16_t> expected = {5, 0, 60000, 0x07FF, 25, 0, 60002, 0xF7FF, 45, 0, 60004, 0x07FF};
    EXPECT_EQ(sweep.m_words, expected);
    // Full: nothing more is written.
    EXPECT_EQ(KxUsbSweepWords(stream.data(), 9, 3, 2, enabled, true, sweep), 0);
    EXPECT_EQ(sweep.m_words, expected);
}

TEST(SweepMailbox, TheReaderGetsTheNewestWholeSweep)
{
    CSweepMailbox box;
    box.Prepare(4);
    EXPECT_FALSE(box.Take());
    for (int k = 1; k <= 3; ++k) {
        box.Back().m_nNumber = k;
        box.Back().m_words.assign(4, static_cast<uint16_t>(k));
        box.Publish();
    }
    ASSERT_TRUE(box.Take());
    EXPECT_EQ(box.Front().m_nNumber, 3);
    EXPECT_FALSE(box.Take());
    EXPECT_EQ(box.Front().m_nNumber, 3);
    EXPECT_EQ(box.Published(), 3);
    box.Back().m_nNumber = 4;
    box.Publish();
    ASSERT_TRUE(box.Take());
    EXPECT_EQ(box.Front().m_nNumber, 4);
}
