// The USB unit's loader: enabled channels from the range codes, the marker
// word, the length rule and the filter path.

#include "LiveBufferFixture.h"

#include "model/signals/CButterworthFilter.h"

#include <algorithm>

using namespace livetest;

namespace {

class UsbLoader : public LiveBufferTest { };

TEST_F(UsbLoader, RangeCodesSelectTheChannelsAndTheMarkerClosesEachScan)
{
    // 4 channels plus the marker flag; channel 2 (slot 1) is switched off:
    // three samples and the marker per scan.
    std::vector<uint16_t> words;
    for (int s = 0; s < 6; ++s)
        for (uint16_t w : {uint16_t(100 + s), uint16_t(200 + s), uint16_t(65000 + s), uint16_t(0xE000 + s)})
            words.push_back(w);
    WriteBuffer(HeaderBytes(4, 65540, 1000, 1, {2, 0, 2, 2, 0, 0, 0, 0}) + WordBytes(words));
    PrepareBlock(m_block, 0);

    ASSERT_TRUE(m_block.LoadUsbBuffer());
    EXPECT_EQ(m_block.m_nDisplayChannels, 4);
    EXPECT_EQ(m_block.m_nRate, 1000);
    EXPECT_EQ(m_block.m_nSamples.load(), 6);
    EXPECT_TRUE(m_block.GetChannel(0).m_bHasData);
    EXPECT_FALSE(m_block.GetChannel(1).m_bHasData);
    EXPECT_TRUE(m_block.GetChannel(2).m_bHasData);
    EXPECT_TRUE(m_block.GetChannel(3).m_bHasData);
    EXPECT_FALSE(m_block.GetChannel(4).m_bHasData) << "slots 5-8 are switched off";
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(Samples(m_block, 1), std::vector<uint16_t>(6, 0));
    EXPECT_EQ(Samples(m_block, 2), (std::vector<uint16_t> {200, 201, 202, 203, 204, 205}));
    EXPECT_EQ(Samples(m_block, 3), (std::vector<uint16_t> {65000, 65001, 65002, 65003, 65004, 65005}));
    EXPECT_EQ(
        m_block.m_markerSamples, (std::vector<uint16_t> {0xE000, 0xE001, 0xE002, 0xE003, 0xE004, 0xE005}));
    EXPECT_TRUE(BufferExists()) << "kept until the block is written";
}

TEST_F(UsbLoader, ScanCountFollowsTheBlockOrTheFileLength)
{
    struct Case {
        const char* name;
        int requested;
        int fileBytes; // whole file, header included
        int averaging;
        int expectedSamples;
    };
    const Case cases[] = {
        {"4048-byte file, samples 0", 0, 4048, 1, 500},
        {"half a scan more is ignored", 0, 4048 + 6, 1, 500},
        {"the block's count bounds the read", 120, 4048, 1, 120},
        {"a count beyond the file follows the file", 900, 4048, 1, 500},
        {"averaging 3 groups the 500 scans", 0, 4048, 3, 166},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        for (int i = 0; (48 + data.size()) < static_cast<size_t>(c.fileBytes); ++i)
            data += WordBytes({static_cast<uint16_t>(i)});
        data.resize(static_cast<size_t>(c.fileBytes - 48));
        WriteBuffer(HeaderBytes(4, 4, 100, c.averaging, {1, 1, 1, 1}) + data);
        PrepareBlock(m_block, c.requested);
        ASSERT_TRUE(m_block.LoadUsbBuffer());
        EXPECT_EQ(m_block.m_nSamples.load(), c.expectedSamples);
        EXPECT_EQ(m_block.GetChannel(3).GetSampleCount(), c.expectedSamples);
        EXPECT_TRUE(m_block.m_markerSamples.empty());
        if (c.averaging == 1) {
            EXPECT_EQ(
                m_block.GetChannel(1).GetSample(c.expectedSamples - 1), 4 * (c.expectedSamples - 1) + 1);
        }
    }
}

TEST_F(UsbLoader, AveragedGroupCarriesTheMarkerOfItsLastScan)
{
    // One channel with the marker, averaging 2, five scans: two samples.
    std::vector<uint16_t> words = {10, 1, 20, 2, 31, 3, 40, 4, 50, 5};
    WriteBuffer(HeaderBytes(4, 1 + 0x10000, 500, 2, {3}) + WordBytes(words));
    PrepareBlock(m_block, 0);
    ASSERT_TRUE(m_block.LoadUsbBuffer());
    EXPECT_EQ(Samples(m_block, 0), (std::vector<uint16_t> {15, 35}));
    EXPECT_EQ(m_block.m_markerSamples, (std::vector<uint16_t> {2, 4}));
}

TEST_F(UsbLoader, FilterPathMatchesTheFiltersOwnOutput)
{
    const int m = 10, samples = 40, scans = samples * m;
    std::vector<uint16_t> words;
    std::vector<double> values;
    for (int s = 0; s < scans; ++s) {
        uint16_t v = static_cast<uint16_t>(30000 + (s % 7) * 900 + (s > scans / 3 ? 20000 : 0));
        words.push_back(v);
        words.push_back(static_cast<uint16_t>(s)); // marker
        values.push_back(v);
    }
    WriteBuffer(HeaderBytes(4, 1 + 0x10000, 100, m, {1}) + WordBytes(words));
    PrepareBlock(m_block, samples);
    ASSERT_TRUE(m_block.LoadUsbBuffer());

    CButterworthFilter filter;
    filter.Design(m);
    std::vector<double> filtered;
    for (double v : values)
        filtered.push_back(filter.Filter(v));
    for (int j = 0; j < samples; ++j) {
        const std::vector<double>& row = j < 20 ? values : filtered;
        uint32_t sum = 0;
        for (int i = 0; i < m; ++i)
            sum += static_cast<uint32_t>(std::clamp(row[static_cast<size_t>(j * m + i)], 0.0, 65535.0));
        EXPECT_EQ(m_block.GetChannel(0).GetSample(j), static_cast<uint16_t>(sum / m)) << "sample " << j;
    }
    EXPECT_EQ(m_block.m_markerSamples.back(), scans - 1);
}

// Full-scale steps make the filter ring past both ends of the 16-bit range:
// the overshoot reads 65535 and the undershoot 0, never the low 16 bits of a
// sum that went past the range (a drop to near 0, or a spike to the top).
TEST_F(UsbLoader, FilterRingingPastTheRangeReadsAsTheRails)
{
    const int m = 10, samples = 90, scans = samples * m;
    std::vector<uint16_t> words;
    for (int s = 0; s < scans; ++s)
        words.push_back(s < scans / 3 || s >= 2 * scans / 3 ? 0 : 65535);
    WriteBuffer(HeaderBytes(4, 1, 100, m, {1}) + WordBytes(words));
    PrepareBlock(m_block, samples);
    ASSERT_TRUE(m_block.LoadUsbBuffer());
    const std::vector<uint16_t> out = Samples(m_block, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(samples));
    const auto high = out.begin() + samples / 3, low = out.begin() + 2 * samples / 3;
    // The rise overshoots: its samples climb to the rail and stay near it.
    EXPECT_EQ(*std::max_element(high, low), 65535);
    EXPECT_GT(*std::min_element(high + 3, low), 60000) << "no overshoot wrapped round to the bottom";
    // The fall undershoots: down to the rail, never up to the top.
    EXPECT_EQ(*std::min_element(low, out.end()), 0);
    EXPECT_LT(*std::max_element(low + 3, out.end()), 5000) << "no undershoot wrapped round to the top";
}

} // namespace
