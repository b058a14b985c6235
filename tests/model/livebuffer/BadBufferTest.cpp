// Buffers cut anywhere or filled with garbage: every loader refuses or
// clamps, and never crashes or reads past the data.

#include "LiveBufferFixture.h"

#include <climits>
#include <random>

using namespace livetest;

namespace {

// Feeds damaged buffer files to the four loading paths of CBlock and checks the state of the block
// and of the files afterwards. A test builds the bytes, writes them as the live buffer, sets up
// m_block with PrepareBlock and calls Load, which picks the CBlock method. The loops reuse one
// m_block, so PrepareBlock has to run again before the next Load, or counts from the previous
// round would leak into the checks.
enum Loader { kCard, kPlain, kSerial, kUsb };
const Loader kLoaders[] = {kCard, kPlain, kSerial, kUsb};
// Indexed by the enum value itself, so the order must follow Loader.
const char* const kNames[] = {"card", "plain", "serial", "usb"};

bool Load(CBlock& block, Loader loader)
{
    switch (loader) {
    case kCard:
        return block.LoadLiveBuffer(0);
    case kPlain:
        return block.LoadLiveBuffer(1);
    case kSerial:
        return block.LoadSerialBuffer();
    case kUsb:
        return block.LoadUsbBuffer();
    }
    return false;
}

class BadBuffer : public LiveBufferTest { };

TEST_F(BadBuffer, FileShorterThanItsHeaderLeavesAnEmptyBlock)
{
    // An empty file, one that ends inside the first 4-byte field, and one a single byte short of
    // the 48-byte header (12 fields of 4 bytes).
    for (size_t size : {0, 3, 47}) {
        for (Loader loader : kLoaders) {
            SCOPED_TRACE(testing::Message() << kNames[loader] << ", " << size << " bytes");
            WriteBuffer(HeaderBytes(1, 2, 100, 1).substr(0, size));
            // The block starts with 50 samples counted, so the 0 expected below proves that the
            // loader reset it.
            PrepareBlock(m_block, 50, 4);
            EXPECT_FALSE(Load(m_block, loader));
            EXPECT_EQ(m_block.m_nSamples.load(), 0);
            EXPECT_EQ(m_block.GetChannel(0).GetSampleCount(), 0);
            EXPECT_FALSE(m_block.GetChannel(0).HasLive());
            EXPECT_TRUE(BufferExists()) << "kept until the block is written";
            EXPECT_FALSE(CopyExists()) << "nothing worth keeping";
        }
    }
}

TEST_F(BadBuffer, AbsurdChannelCountIsRefusedAndTheBufferKept)
{
    struct Case {
        Loader loader;
        int channels;
        std::vector<int> codes;
    };
    // The data behind these headers is ample, so the refusal can only come from the channel count
    // or, for USB, from the channel words.
    const Case cases[] = {
        {kCard, 0, {}}, {kCard, -1, {}}, {kPlain, 17, {}}, {kSerial, INT_MAX, {}}, {kSerial, INT_MIN, {}},
        {kUsb, 0, {1}}, // no channel and no marker: no word per scan
        {kUsb, -5, {1}}, {kUsb, 4, {0, 0, 0, 0}}, // every channel switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kNames[c.loader] << ", channels " << c.channels);
        // A copy left by the previous case would satisfy CopyExists below. In the first round
        // there is nothing to remove, and the ignored result does no harm.
        std::remove(m_dir.File("recover.buf").c_str());
        const std::string bytes = HeaderBytes(c.loader == kUsb ? 4 : 1, c.channels, 100, 1, c.codes)
            + WordBytes(std::vector<uint16_t>(64, 0x1234));
        WriteBuffer(bytes);
        PrepareBlock(m_block, 10, 4);
        EXPECT_FALSE(Load(m_block, c.loader));
        EXPECT_EQ(m_block.m_nSamples.load(), 0);
        EXPECT_EQ(m_block.GetChannel(0).GetSampleCount(), 0);
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
        // Unlike a cut header, a complete header with data behind it is worth a copy even though
        // the load fails, and the copy must match byte for byte.
        ASSERT_TRUE(CopyExists());
        EXPECT_EQ(Copy(), bytes);
    }
}

TEST_F(BadBuffer, AveragingBelowOneCountsAsOneAndHugeFactorsLoadNothing)
{
    struct Case {
        int averaging;
        uint16_t first; // expected first sample of channel 0
    };
    // Channel 0 words are 100 and 300 alternately (serial: tagged).
    const Case cases[] = {{0, 100}, {-7, 100}, {INT_MIN, 100}, {INT_MAX, 0}, {1 << 20, 0}};
    for (Loader loader : kLoaders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kNames[loader] << ", averaging " << c.averaging);
            std::vector<uint16_t> words;
            // The values alternate so that averaging shows: a factor of 1 gives 100 first, a
            // factor of 2 would give (100 + 300) / 2 = 200. Serial words hold 50 and 150, because
            // a stored 50 with zero offset 0 is expected to load as 100.
            for (int s = 0; s < 40; ++s)
                words.push_back(loader == kSerial ? Tagged(0, 50 + (s % 2) * 100)
                                                  : static_cast<uint16_t>(100 + (s % 2) * 200));
            const int format = loader == kCard ? 0 : loader == kUsb ? 4 : 1;
            // USB: channel 1 switched on; serial: zero offset 0.
            WriteBuffer(
                HeaderBytes(format, 1, 100, c.averaging, {loader == kUsb ? 1 : 0}) + WordBytes(words));
            PrepareBlock(m_block, 5, 2);
            EXPECT_TRUE(Load(m_block, loader));
            // USB cuts the sample count to what the data fills, so a factor larger than the 40
            // words leaves no sample. The other loaders keep the 5 requested samples and leave
            // them at 0.
            if (loader == kUsb) {
                EXPECT_EQ(m_block.m_nSamples.load(), c.first ? 5 : 0);
            } else {
                EXPECT_EQ(m_block.m_nSamples.load(), 5);
            }
            // The plain copy takes no averaging into account.
            const uint16_t first = loader == kPlain ? 100 : c.first;
            // With no samples loaded there is no index 0 to ask for.
            if (m_block.m_nSamples.load() > 0) {
                EXPECT_EQ(m_block.GetChannel(0).GetSample(0), first);
            }
            EXPECT_TRUE(BufferExists()) << "kept until the block is written";
        }
    }
}

TEST_F(BadBuffer, SpeedOutsideAnyDevicesRangeKeepsTheBlocksRate)
{
    // Zero, negatives, one past a million and the largest int. A bad speed alone does not refuse
    // the buffer, so Load still returns true.
    for (int speed : {0, -1, INT_MIN, 1000001, INT_MAX}) {
        for (Loader loader : kLoaders) {
            SCOPED_TRACE(testing::Message() << kNames[loader] << ", speed " << speed);
            WriteBuffer(HeaderBytes(loader == kUsb ? 4 : 1, 1, speed, 1, {1}) + WordBytes({1, 2}));
            PrepareBlock(m_block, 2, 2);
            // Set after PrepareBlock, which passes 200 to Init. 321 matches neither that nor a
            // header speed, so finding it afterwards means the loader left the rate alone.
            m_block.m_nRate = 321;
            EXPECT_TRUE(Load(m_block, loader));
            EXPECT_EQ(m_block.m_nRate, 321);
        }
    }
}

// Random garbage of many sizes, with block counts far beyond the data: every
// loader returns with sample arrays of the promised length and no read past
// the data (AddressSanitizer watches).
TEST_F(BadBuffer, RandomGarbageNeverCrashes)
{
    // The fixed seed repeats the same rounds on every run of a build, so the round number in a
    // failure trace is enough to find the case again.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 599, which includes files shorter than the header and odd lengths
        // that end in half a word.
        const size_t size = random() % 600;
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        // Keep headers plausible now and then, so the decoders run too.
        if (size >= 48 && round % 2 == 0) {
            std::string h = HeaderBytes(static_cast<int>(random() % 5), 1 + static_cast<int>(random() % 16),
                200, 1 + static_cast<int>(random() % 12), {1, 0, 3, 0, 1, 1, 0, 1});
            if (round % 4 == 0)
                h = HeaderBytes(4, 0x10000 + static_cast<int>(random() % 9), 200,
                    1 + static_cast<int>(random() % 4), {1, 0, 3, 0, 1, 1, 0, 1});
            // The new header is exactly 48 bytes long, so the file keeps its size and the words
            // behind it stay random.
            bytes.replace(0, 48, h);
        }
        const Loader loader = kLoaders[round % 4];
        SCOPED_TRACE(testing::Message() << kNames[loader] << ", round " << round);
        WriteBuffer(bytes);
        const int requested = static_cast<int>(random() % 3000);
        PrepareBlock(m_block, requested, 16, false);
        // The result is ignored, since garbage may be refused or loaded. What must hold either way
        // is checked below.
        Load(m_block, loader);
        // Read after the load, because the loader may have lowered the requested count.
        const int samples = m_block.m_nSamples.load();
        for (int c = 0; c < m_block.GetDisplayChannels(); ++c)
            ASSERT_EQ(m_block.GetChannel(c).GetSampleCount(), samples);
        // A USB sample takes at least one 2-byte word, so 599 bytes can never give more than 299
        // samples, however many were requested. The header is not subtracted, which makes the
        // bound generous.
        if (loader == kUsb) {
            EXPECT_LE(static_cast<size_t>(samples), size / 2);
        }
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
    }
}

} // namespace
