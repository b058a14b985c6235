#include "CSerialEmulator.h"
#include "acquisition/CSerialDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::vector<uint8_t> Stream(int channels, int scans)
{
    std::vector<uint8_t> bytes;
    for (int s = 0; s < scans; ++s)
        for (int c = 0; c < channels; ++c) {
            uint16_t w = CSerialEmulator::SignalWord(c, s);
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
    return bytes;
}

uint16_t Expected(int channel, int scan, const int* zero)
{
    int z = channel < 8 ? zero[channel] : 0;
    return static_cast<uint16_t>(std::max(0, (CSerialEmulator::SignalValue(channel, scan) - z) * 2));
}

// Feeds the bytes in packets of the given size.
std::vector<uint16_t> Decode(CSerialDecoder& d, const std::vector<uint8_t>& bytes, size_t packet)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < bytes.size(); i += packet) {
        size_t n = std::min(packet, bytes.size() - i);
        d.Decode(bytes.data() + i, static_cast<int>(n), out);
    }
    return out;
}

const int kZero[8] = {7, 0, -3, 2, 1, 1, 1, 1};
} // namespace

TEST(SerialDecoder, AlignedStreamGivesTwiceTheValueLessTheZeroOffset)
{
    for (int channels : {1, 4, 16}) {
        CSerialDecoder d;
        d.Reset(channels, 1, kZero);
        std::vector<uint16_t> out = Decode(d, Stream(channels, 300), 77); // odd packets split words
        ASSERT_EQ(out.size(), static_cast<size_t>(300 * channels)) << channels;
        for (int s = 0; s < 300; ++s)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(out[static_cast<size_t>(s * channels + c)], Expected(c, s, kZero))
                    << "channel " << c << " scan " << s;
        EXPECT_EQ(d.SkippedBytes(), 0);
        EXPECT_EQ(d.LostScans(), 0);
    }
}

// A lost or stray byte shifts every later word; the decoder slides back into
// step and everything after the fault is right again.
TEST(SerialDecoder, ByteFaultsAreResynchronised)
{
    struct Case {
        const char* name;
        int erase; // byte removed, -1 none
        int insert; // stray byte inserted before this byte, -1 none
        int eraseCount;
    } cases[] = {
        {"starts one byte late", 0, -1, 1},
        {"low byte lost mid-stream", 1000, -1, 1},
        {"high byte lost mid-stream", 1001, -1, 1},
        {"three bytes lost", 801, -1, 3},
        {"stray byte", -1, 1203, 0},
    };
    const int channels = 4, scans = 400;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Stream(channels, scans);
        if (c.erase >= 0)
            bytes.erase(bytes.begin() + c.erase, bytes.begin() + c.erase + c.eraseCount);
        if (c.insert >= 0)
            bytes.insert(bytes.begin() + c.insert, 0x5A);
        CSerialDecoder d;
        d.Reset(channels, 1, kZero);
        std::vector<uint16_t> out = Decode(d, bytes, 800);
        EXPECT_GT(d.SkippedBytes(), 0) << c.name;
        // A stray byte costs no value; a lost one costs its word, which is
        // filled in, so no scan is missing and none moves.
        EXPECT_EQ(d.LostScans(), c.erase >= 0 ? 1 : 0) << c.name;
        size_t got = out.size() / channels;
        EXPECT_EQ(got, static_cast<size_t>(scans)) << c.name;
        // Every scan after the fault is the stream's.
        for (int k = 1; k <= 240; ++k)
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ(out[(got - k) * channels + ch], Expected(ch, scans - k, kZero))
                    << c.name << ": channel " << ch << ", scan " << scans - k;
    }
}

TEST(SerialDecoder, AStreamOneByteLateIsRealignedWithinTheFirstPacket)
{
    const int channels = 4;
    std::vector<uint8_t> bytes = Stream(channels, 101);
    bytes.erase(bytes.begin());
    bytes.resize(800); // a tenth of a second at 1000 samples/s
    CSerialDecoder d;
    d.Reset(channels, 1, kZero);
    std::vector<uint16_t> out;
    d.Decode(bytes.data(), static_cast<int>(bytes.size()), out);
    size_t got = out.size() / channels;
    ASSERT_GE(got, 95u);
    // Scan 99 ends at byte 799 of the stream, the packet's last whole scan.
    for (int k = 1; k <= 90; ++k)
        for (int ch = 0; ch < channels; ++ch)
            ASSERT_EQ(out[(got - k) * channels + ch], Expected(ch, 100 - k, kZero)) << "scan " << 100 - k;
}

TEST(SerialDecoder, OversampledScansAreAveragedInGroups)
{
    const int channels = 2, m = 4, scans = 400;
    CSerialDecoder d;
    d.Reset(channels, m, kZero);
    std::vector<uint16_t> out = Decode(d, Stream(channels, scans), 333);
    ASSERT_EQ(out.size(), static_cast<size_t>(scans / m * channels));
    for (int j = 0; j < scans / m; ++j)
        for (int c = 0; c < channels; ++c) {
            int sum = 0;
            for (int k = 0; k < m; ++k)
                sum += static_cast<int16_t>(Expected(c, j * m + k, kZero));
            ASSERT_EQ(out[static_cast<size_t>(j * channels + c)], static_cast<uint16_t>(sum / m)) << j;
        }
}

// A converter value below the channel's zero offset is the bottom rail: it
// reads 0 (-5 V) rather than wrapping round to the top of the range.
TEST(SerialDecoder, ValuesBelowTheZeroOffsetReadAsTheBottomRail)
{
    const int zero[8] = {5};
    const uint8_t words[] = {3, 0, 4, 0, 5, 0, 6, 0, 9, 0, 9, 0, 1, 0, 1, 0}; // channel 0
    CSerialDecoder d;
    d.Reset(1, 4, zero);
    std::vector<uint16_t> out;
    ASSERT_EQ(d.Decode(words, sizeof words, out), 2);
    EXPECT_EQ(out[0], 0); // samples 0, 0, 0, 2: no wrap to 0xFFFF
    EXPECT_EQ(out[1], 4); // samples 8, 8, 0, 0
}
