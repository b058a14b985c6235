// The serial unit's loader: tags, resynchronisation, zero offsets, the
// 20-sample rule and the filter path.

#include "LiveBufferFixture.h"

#include "model/signals/CButterworthFilter.h"

#include <algorithm>
#include <cmath>

using namespace livetest;

namespace {

class SerialLoader : public LiveBufferTest { };

// Test values keep 0xF in the high nibble of their low byte, so no low byte
// can pass for a channel tag of a three-channel stream during a slide.
int Value(int channel, int scan)
{
    return ((scan + channel) & 0xF) << 8 | 0xF0 | ((channel * 5 + scan) & 0xF);
}

// Bytes of a three-channel stream of scans, as the unit sends them.
std::string Stream(int scans)
{
    std::vector<uint16_t> words;
    for (int s = 0; s < scans; ++s)
        for (int c = 0; c < 3; ++c)
            words.push_back(Tagged(c, Value(c, s)));
    return WordBytes(words);
}

std::vector<uint16_t> Expected(int channel, int scans)
{
    std::vector<uint16_t> out;
    for (int s = 0; s < scans; ++s)
        out.push_back(static_cast<uint16_t>(2 * Value(channel, s)));
    return out;
}

TEST_F(SerialLoader, ZeroOffsetsDoublingAndTheBottomRail)
{
    struct Case {
        const char* name;
        int averaging;
        std::vector<int> values; // channel 0's converter values, one per scan
        int zero;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"factor 1 stores doubled values unchanged", 1, {0, 100, 4095}, 0, {0, 200, 8190}},
        {"zero offset removed", 1, {2048, 2050}, 48, {4000, 4004}},
        // Below the zero offset the converter is at its bottom rail: 0, not a
        // difference wrapped round to the top of the range.
        {"below zero reads 0", 1, {40}, 100, {0}},
        {"below zero averaged", 2, {40, 160}, 100, {60}},
        {"below zero at factor 3", 3, {40, 40, 40}, 100, {0}},
        {"negative offset adds", 1, {40}, -3, {86}},
        {"averaging truncates", 2, {1000, 1001}, 0, {2001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> words;
        for (int v : c.values) {
            words.push_back(Tagged(0, v));
            words.push_back(Tagged(1, 7));
        }
        WriteBuffer(HeaderBytes(1, 2, 100, c.averaging, {c.zero, 0}) + WordBytes(words));
        PrepareBlock(m_block, static_cast<int>(c.expected.size()));
        ASSERT_TRUE(m_block.LoadSerialBuffer());
        EXPECT_EQ(Samples(m_block, 0), c.expected);
        EXPECT_EQ(Samples(m_block, 1)[0], 14);
        EXPECT_FALSE(CopyExists()) << "an aligned stream keeps no copy";
    }
}

TEST_F(SerialLoader, ChannelsFromTheNinthOnUseZeroOffsetZero)
{
    std::vector<uint16_t> words;
    for (int c = 0; c < 10; ++c)
        words.push_back(Tagged(c, 1000));
    WriteBuffer(HeaderBytes(1, 10, 100, 1, {1, 2, 3, 4, 5, 6, 7, 8}) + WordBytes(words));
    PrepareBlock(m_block, 1);
    ASSERT_TRUE(m_block.LoadSerialBuffer());
    EXPECT_EQ(Samples(m_block, 7)[0], 2 * (1000 - 8));
    EXPECT_EQ(Samples(m_block, 8)[0], 2000);
    EXPECT_EQ(Samples(m_block, 9)[0], 2000);
}

TEST_F(SerialLoader, SingleChannelTakesEveryWordWithoutTagCheck)
{
    std::vector<uint16_t> words = {Tagged(0, 10), Tagged(5, 20), Tagged(15, 30), 0xFFFF};
    WriteBuffer(HeaderBytes(1, 1, 100, 1, {4}) + WordBytes(words));
    PrepareBlock(m_block, 4);
    ASSERT_TRUE(m_block.LoadSerialBuffer());
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {12, 32, 52, 2 * (4095 - 4)}));
    EXPECT_FALSE(CopyExists());
}

// Three channels, ten scans, one byte or one word lost in scan 5.
TEST_F(SerialLoader, LostBytesAreResynchronisedAndTheBufferIsKept)
{
    const std::string stream = Stream(10);
    const size_t ch1Scan5 = (5 * 3 + 1) * 2;
    struct Case {
        const char* name;
        std::string bytes;
        // Values different from the aligned stream: (channel, scan, value).
        std::vector<std::array<int, 3>> changed;
    };
    // The tags that follow show where the stream is back in step: only
    // channel 1's value of scan 5 is lost (the fill, 4096), every other word
    // keeps its own scan and nothing after it moves. The loader reads the
    // words the recorder counted, so a file a byte short or long of them
    // ends with its last word unread (4096 too).
    Case lowByte {"low byte of channel 1 lost", stream, {}};
    lowByte.bytes.erase(ch1Scan5, 1);
    lowByte.changed = {{1, 5, 4096}, {2, 9, 4096}};
    Case wholeWord {"word of channel 1 lost", stream, {}};
    wholeWord.bytes.erase(ch1Scan5, 2);
    wholeWord.changed = {{1, 5, 4096}};
    Case stray {"stray byte before channel 1", stream, {}};
    stray.bytes.insert(ch1Scan5, 1, '\x5A');
    // A stray byte costs nothing.
    stray.changed = {{2, 9, 4096}};
    Case strayInWord {"stray byte inside channel 1's word", stream, {}};
    strayInWord.bytes.insert(ch1Scan5 + 1, 1, '\x07');
    // Its word keeps its scan with the stray byte for its low byte.
    strayInWord.changed = {{1, 5, 2 * ((Value(1, 5) & 0xF00) | 0x07)}, {2, 9, 4096}};

    for (const Case& c : {lowByte, wholeWord, stray, strayInWord}) {
        SCOPED_TRACE(c.name);
        std::remove(m_dir.File("recover.buf").c_str());
        const std::string file = HeaderBytes(1, 3, 100, 1) + c.bytes;
        WriteBuffer(file);
        PrepareBlock(m_block, 10);
        ASSERT_TRUE(m_block.LoadSerialBuffer());
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<uint16_t> expected = Expected(ch, 10);
            for (const auto& v : c.changed)
                if (v[0] == ch)
                    expected[static_cast<size_t>(v[1])] = static_cast<uint16_t>(v[2]);
            EXPECT_EQ(Samples(m_block, ch), expected) << "channel " << ch;
        }
        EXPECT_TRUE(BufferExists()) << "kept until the block is written";
        ASSERT_TRUE(CopyExists());
        EXPECT_EQ(Copy(), file);
    }
}

// A damaged tag (channel 1 of scan 2) loses only that word: the later scans
// keep their columns, and in a buffer shorter than the block asks for the
// samples past the data stay 0.
TEST_F(SerialLoader, ADamagedTagLosesOnlyItsWord)
{
    std::string bytes = Stream(10);
    bytes[(2 * 3 + 1) * 2 + 1] = static_cast<char>(0xE0 | (Value(1, 2) >> 8));
    WriteBuffer(HeaderBytes(1, 3, 100, 1) + bytes);
    PrepareBlock(m_block, 12);
    ASSERT_TRUE(m_block.LoadSerialBuffer());
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<uint16_t> expected(12, 0);
        for (int s = 0; s < 10; ++s)
            expected[static_cast<size_t>(s)] = static_cast<uint16_t>(2 * Value(ch, s));
        if (ch == 1)
            expected[2] = 4096;
        EXPECT_EQ(Samples(m_block, ch), expected) << "channel " << ch;
    }
    EXPECT_TRUE(CopyExists());
}

TEST_F(SerialLoader, StreamWithNoMatchingTagEndsDecodingAtTheData)
{
    // Every byte's high nibble is 0xF: no position is ever accepted.
    std::vector<uint16_t> words(30, 0xFFFF);
    WriteBuffer(HeaderBytes(1, 3, 100, 1) + WordBytes(words));
    PrepareBlock(m_block, 10);
    ASSERT_TRUE(m_block.LoadSerialBuffer());
    EXPECT_EQ(Samples(m_block, 0), std::vector<uint16_t>(10, 4096));
    EXPECT_TRUE(CopyExists());
}

// Reference for the 20-sample rule: the decoded values of one channel,
// averaged plainly for samples 0-19 and, above 20 samples, through the
// filter (run from column 0) for the rest.
std::vector<uint16_t> ReferenceOutput(const std::vector<double>& values, int m, int samples)
{
    auto average = [m](const std::vector<double>& row, int j) {
        uint32_t sum = 0;
        for (int i = 0; i < m; ++i)
            sum += static_cast<uint32_t>(std::trunc(std::clamp(row[static_cast<size_t>(j * m + i)], 0.0, 65535.0)));
        return static_cast<uint16_t>(sum / static_cast<uint32_t>(m));
    };
    std::vector<uint16_t> out;
    for (int j = 0; j < samples && j < 20; ++j)
        out.push_back(average(values, j));
    if (samples > 20) {
        std::vector<double> filtered = values;
        if (m > 1) {
            CButterworthFilter filter;
            filter.Design(m);
            filter.Reset();
            for (double& v : filtered)
                v = filter.Filter(v);
        }
        for (int j = 20; j < samples; ++j)
            out.push_back(average(filtered, j));
    }
    return out;
}

TEST_F(SerialLoader, TwentySamplesAreAveragedAndLaterOnesFiltered)
{
    struct Case {
        int samples, m;
    };
    const Case cases[] = {{20, 4}, {21, 4}, {60, 4}, {30, 10}, {25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, m = " << c.m);
        const int scans = c.samples * c.m;
        // Three channels: the filter runs two of them side by side and the
        // third alone.
        const int zero[3] = {5, 7, 0};
        std::vector<uint16_t> words;
        std::vector<double> values[3];
        for (int s = 0; s < scans; ++s) {
            for (int ch = 0; ch < 3; ++ch) {
                // A step and a fast ripple, which the filter visibly changes.
                int v = (s < scans / 2 ? 1000 : 3000) + ((s * 37 + ch * 11) % 200) + (s % 2) * 300;
                words.push_back(Tagged(ch, v));
                values[ch].push_back(2.0 * (v - zero[ch]));
            }
        }
        WriteBuffer(HeaderBytes(1, 3, 200, c.m, {zero[0], zero[1], zero[2]}) + WordBytes(words));
        PrepareBlock(m_block, c.samples);
        ASSERT_TRUE(m_block.LoadSerialBuffer());
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<uint16_t> expected = ReferenceOutput(values[ch], c.m, c.samples);
            EXPECT_EQ(Samples(m_block, ch), expected) << "channel " << ch;
            // Samples 0-19 are always the plain averages.
            std::vector<uint16_t> plain = ReferenceOutput(values[ch], c.m, 20);
            for (int j = 0; j < 20 && j < c.samples; ++j)
                EXPECT_EQ(Samples(m_block, ch)[static_cast<size_t>(j)], plain[static_cast<size_t>(j)]);
        }
        if (c.samples > 20 && c.m > 1) {
            // And the filter did change something after sample 20.
            std::vector<uint16_t> unfiltered;
            for (int j = 20; j < c.samples; ++j) {
                uint32_t sum = 0;
                for (int i = 0; i < c.m; ++i)
                    sum += static_cast<uint32_t>(values[0][static_cast<size_t>(j * c.m + i)]);
                unfiltered.push_back(static_cast<uint16_t>(sum / static_cast<uint32_t>(c.m)));
            }
            const std::vector<uint16_t> all = Samples(m_block, 0);
            std::vector<uint16_t> tail(all.begin() + 20, all.end());
            EXPECT_NE(tail, unfiltered);
        }
    }
}

// The filter rings round a step. A step down to the zero offset undershoots
// below 0: those samples read as the bottom rail, never as a value wrapped
// round to the top of the range (a spike to about 65373).
TEST_F(SerialLoader, FilterUndershootBelowZeroReadsAsTheBottomRail)
{
    const int m = 4, samples = 60, scans = samples * m, zero = 48;
    std::vector<uint16_t> words;
    for (int s = 0; s < scans; ++s)
        words.push_back(Tagged(0, s < scans / 2 ? 4095 : zero));
    WriteBuffer(HeaderBytes(1, 1, 100, m, {zero}) + WordBytes(words));
    PrepareBlock(m_block, samples);
    ASSERT_TRUE(m_block.LoadSerialBuffer());
    const std::vector<uint16_t> out = Samples(m_block, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(samples));
    const uint16_t high = 2 * (4095 - zero);
    // Before the step the filter has settled on the level (give or take its ringing).
    EXPECT_NEAR(out[25], high, 2);
    const auto after = out.begin() + samples / 2;
    EXPECT_EQ(*std::min_element(after, out.end()), 0) << "the undershoot reaches the rail";
    EXPECT_LT(*std::max_element(after, out.end()), high) << "no sample wraps to the top";
    EXPECT_EQ(out.back(), 0);
}

} // namespace
