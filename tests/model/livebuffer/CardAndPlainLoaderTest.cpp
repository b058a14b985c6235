// Card averaging, plain copy, the sweep loader and the common steps.

#include "LiveBufferFixture.h"

using namespace livetest;

namespace {

class CardAndPlain : public LiveBufferTest { };

// Card words are signed codes, the highest channel first in each scan.
TEST_F(CardAndPlain, CardAveragingSumsSignedCodesPerChannelAndTruncatesTowardZero)
{
    // Two channels, averaging 2, three output samples; scans are (ch1, ch0).
    std::vector<int16_t> scans = {
        10, -3, // sample 0
        13, -4, //   ch1 (10+13)/2 = 11, ch0 (-3-4)/2 = -3 (toward zero)
        -1, 100, // sample 1
        -2, 101, //   ch1 -1 (from -1.5), ch0 100
        -32768, 32767, // sample 2
        -32768, 32767, //   extremes survive the sum
    };
    std::vector<uint16_t> words(scans.begin(), scans.end());
    WriteBuffer(HeaderBytes(0, 2, 250, 2) + WordBytes(words));
    PrepareBlock(m_block, 3);

    ASSERT_TRUE(m_block.LoadLiveBuffer(0));
    EXPECT_EQ(m_block.m_nRate, 250);
    EXPECT_EQ(m_block.m_nDisplayChannels, 2);
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {0xFFFD, 100, 32767}));
    EXPECT_EQ(Samples(m_block, 1), (std::vector<uint16_t> {11, 0xFFFF, 0x8000}));
    EXPECT_TRUE(BufferExists()) << "kept until the block is written";
    EXPECT_FALSE(CopyExists());
}

TEST_F(CardAndPlain, AveragingFactorOneStoresWordsUnchanged)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::vector<uint16_t> words = {0x8001, 0x0002, 0xFFFF, 0x1234};
        WriteBuffer(HeaderBytes(mode == 0 ? 0 : 2, 2, 100, 1) + WordBytes(words));
        PrepareBlock(m_block, 2);
        ASSERT_TRUE(m_block.LoadLiveBuffer(mode));
        // The card's first word of a scan is the highest channel.
        if (mode == 0) {
            EXPECT_EQ(Samples(m_block, 1), (std::vector<uint16_t> {0x8001, 0xFFFF}));
            EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {0x0002, 0x1234}));
        } else {
            EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {0x8001, 0xFFFF}));
            EXPECT_EQ(Samples(m_block, 1), (std::vector<uint16_t> {0x0002, 0x1234}));
        }
    }
}

TEST_F(CardAndPlain, PlainCopyTakesScansInAscendingOrderWithoutAveraging)
{
    // Averaging 3 in the header: the network player writes finished samples
    // and its factor, which the plain copy ignores.
    std::vector<uint16_t> words;
    for (int i = 0; i < 3 * 4; ++i)
        words.push_back(static_cast<uint16_t>(1000 + i));
    WriteBuffer(HeaderBytes(1, 3, 50, 3) + WordBytes(words));
    PrepareBlock(m_block, 4);
    ASSERT_TRUE(m_block.LoadLiveBuffer(1));
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {1000, 1003, 1006, 1009}));
    EXPECT_EQ(Samples(m_block, 2), (std::vector<uint16_t> {1002, 1005, 1008, 1011}));
}

TEST_F(CardAndPlain, ChannelWithoutDataConsumesItsWordsAndStaysZero)
{
    std::vector<uint16_t> words = {1, 2, 3, 4, 5, 6};
    WriteBuffer(HeaderBytes(2, 3, 100, 1) + WordBytes(words));
    PrepareBlock(m_block, 2);
    m_block.GetChannel(1).m_bHasData = 0;
    ASSERT_TRUE(m_block.LoadLiveBuffer(1));
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {1, 4}));
    EXPECT_EQ(Samples(m_block, 1), (std::vector<uint16_t> {0, 0}));
    EXPECT_EQ(Samples(m_block, 2), (std::vector<uint16_t> {3, 6}));
}

TEST_F(CardAndPlain, LoaderLeavesTheBlockFinished)
{
    WriteBuffer(HeaderBytes(2, 2, 100, 1) + WordBytes({7, 8, 9, 10}));
    PrepareBlock(m_block, 2, 4);
    ASSERT_TRUE(m_block.GetChannel(0).HasLive());
    ASSERT_TRUE(m_block.LoadLiveBuffer(1));
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(m_block.GetChannel(c).HasLive()) << c;
    EXPECT_EQ(m_block.m_pLiveMarker, nullptr);
    EXPECT_EQ(m_block.GetChannel(0).GetSampleCount(), 2);
    EXPECT_EQ(m_block.GetDuration(0), 2.0 / 100);
}

// A buffer shorter than the counts ask for: what is there is loaded, the
// rest of the samples stay 0 and nothing past the data is read.
TEST_F(CardAndPlain, ShortBufferFillsWhatItHoldsAndLeavesTheRestZero)
{
    struct Case {
        int mode;
        int averaging;
        std::vector<uint16_t> words; // 2 channels
        std::vector<uint16_t> ch0;
    };
    const Case cases[] = {
        // Two whole scans and half of the third.
        {1, 1, {1, 2, 3, 4, 5}, {1, 3, 0, 0, 0}},
        // Card averaging 2: one whole group, the second cut after one scan.
        {0, 2, {20, 10, 22, 12, 24, 14, 26}, {11, 0, 0, 0, 0}},
        {0, 1, {}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        WriteBuffer(HeaderBytes(c.mode == 0 ? 0 : 2, 2, 100, c.averaging) + WordBytes(c.words));
        PrepareBlock(m_block, 5);
        ASSERT_TRUE(m_block.LoadLiveBuffer(c.mode));
        EXPECT_EQ(m_block.m_nSamples.load(), 5);
        EXPECT_EQ(Samples(m_block, 0), c.ch0);
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
    }
}

TEST_F(CardAndPlain, MissingFileLeavesTheBlockAsItWas)
{
    PrepareBlock(m_block, 7);
    m_block.GetChannel(0).AppendLive(5);
    EXPECT_FALSE(m_block.LoadLiveBuffer(0));
    EXPECT_FALSE(m_block.LoadLiveBuffer(1));
    EXPECT_FALSE(m_block.LoadSerialBuffer());
    EXPECT_FALSE(m_block.LoadUsbBuffer());
    EXPECT_EQ(m_block.m_nSamples.load(), 7);
    EXPECT_TRUE(m_block.GetChannel(0).HasLive());
    EXPECT_EQ(m_block.GetChannel(0).GetLiveCount(), 1);
}

TEST_F(CardAndPlain, DebugModeKeepsACopyOfEveryLoadedBuffer)
{
    const std::string bytes = HeaderBytes(2, 1, 100, 1) + WordBytes({1, 2, 3});
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        std::remove(m_dir.File("recover.buf").c_str());
        g_bDebugMode = debug;
        WriteBuffer(bytes);
        PrepareBlock(m_block, 3);
        ASSERT_TRUE(m_block.LoadLiveBuffer(1));
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
        EXPECT_EQ(CopyExists(), debug);
        if (debug) {
            EXPECT_EQ(Copy(), bytes);
        }
    }
}

TEST_F(CardAndPlain, HeaderWithMoreChannelsThanTheBlockGrowsIt)
{
    WriteBuffer(HeaderBytes(2, 3, 100, 1) + WordBytes({1, 2, 3}));
    PrepareBlock(m_block, 1, 2);
    ASSERT_TRUE(m_block.LoadLiveBuffer(1));
    EXPECT_EQ(m_block.m_nChannels, 3);
    EXPECT_EQ(m_block.GetDisplayChannels(), 3);
    EXPECT_EQ(Samples(m_block, 2), (std::vector<uint16_t> {3}));
}

TEST_F(CardAndPlain, SweepCopiesScansWithTheOptionalMarkerWord)
{
    struct Case {
        bool marker;
        std::vector<uint16_t> words;
        std::vector<uint16_t> ch1, markers;
    };
    const Case cases[] = {
        {false, {1, 2, 3, 4, 5, 6}, {2, 4, 6}, {}},
        {true, {1, 2, 90, 3, 4, 91, 5, 6, 92}, {2, 4, 6}, {90, 91, 92}},
        // A sweep buffer shorter than its record: the rest stays 0.
        {true, {1, 2, 90, 3}, {2, 0, 0}, {90, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        CBlock block;
        PrepareBlock(block, 0, 4);
        const int record[3] = {2, 5000, 3};
        block.LoadSweep(c.words, record, c.marker);
        EXPECT_EQ(block.m_nDisplayChannels, 2);
        EXPECT_EQ(block.m_nRate, 5000);
        EXPECT_EQ(block.m_nSamples.load(), 3);
        EXPECT_EQ(Samples(block, 1), c.ch1);
        EXPECT_EQ(block.m_markerSamples, c.markers);
        EXPECT_FALSE(block.GetChannel(0).HasLive());
        EXPECT_EQ(block.m_pLiveMarker, nullptr);
    }
}

} // namespace
