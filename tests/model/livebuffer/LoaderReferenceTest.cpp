// The serial and USB loaders against a straightforward reference: each
// channel's values decoded word by word into a row of its own, then filtered
// value by value with CButterworthFilter::Filter and averaged. The loaders
// decode whole scans inside a vector filter pass over several channels at
// once; every case must give the same samples bit for bit.

#include "LiveBufferFixture.h"

#include "model/livebuffer/KxSerialWord.h"
#include "model/signals/CButterworthFilter.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace livetest;

namespace {

class LoaderReference : public LiveBufferTest { };

// One channel's samples from its row of values: plain averages for samples
// 0-19 (and for all of them at m = 1 or up to 20 samples), the filtered
// values held to 0-65535 and truncated after that; held samples are stored,
// the rest stay 0.
std::vector<uint16_t> Decimate(const std::vector<uint32_t>& row, uint32_t m, int samples, int64_t held)
{
    CButterworthFilter filter;
    filter.Design(static_cast<int>(m));
    filter.Reset();
    const bool filtered = samples > 20 && m > 1;
    std::vector<uint16_t> out(static_cast<size_t>(samples), 0);
    size_t k = 0;
    for (int64_t j = 0; j < held; ++j) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m; ++i, ++k) {
            const double y = filtered ? filter.Filter(static_cast<double>(row[k])) : 0.0;
            sum += j < 20 || !filtered ? row[k]
                                       : static_cast<uint32_t>(std::trunc(std::clamp(y, 0.0, 65535.0)));
        }
        out[static_cast<size_t>(j)] = static_cast<uint16_t>(sum / m);
    }
    return out;
}

// The serial loader, word by word: a wrong tag is realigned where the tags
// run in order again, the words passed over stay at the fill (4096), and the
// columns reach as far as the words or the scans they moved on to.
std::vector<std::vector<uint16_t>> SerialReference(
    const std::string& data, int n, uint32_t m, int samples, const std::vector<int>& zero)
{
    const uint64_t scans = static_cast<uint64_t>(samples) * m;
    const size_t got = std::min<size_t>(data.size() / 2, scans * static_cast<uint64_t>(n)) * 2;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
    auto word = [d](size_t p) { return static_cast<uint16_t>(d[p] | d[p + 1] << 8); };
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(n), std::vector<uint32_t>(scans, 4096u));
    uint64_t reached = 0;
    size_t p = 0;
    uint64_t s = 0;
    int c = 0;
    while (s < scans && p + 2 <= got) {
        uint16_t w = word(p);
        if (n > 1 && SerialWordTag(w) != c) {
            size_t q = 0;
            if (SerialRealign(d, got, p, n, true, q) != KxRealign::kFound)
                break;
            w = word(q);
            const uint64_t at = static_cast<uint64_t>(c) + SerialLostWords(p, q, c, SerialWordTag(w), n);
            s += at / static_cast<uint64_t>(n);
            c = static_cast<int>(at % static_cast<uint64_t>(n));
            p = q;
            if (s >= scans)
                break;
        }
        reached = std::max(reached, s + 1);
        rows[static_cast<size_t>(c)][s]
            = SerialWordSampleBits(w, static_cast<uint32_t>(zero[static_cast<size_t>(c)]));
        p += 2;
        if (++c == n) {
            c = 0;
            ++s;
        }
    }
    const uint64_t columns = std::max<uint64_t>(reached, std::min<uint64_t>(scans, (got / 2 + n - 1) / n));
    const int64_t held = std::min<int64_t>(samples, static_cast<int64_t>(columns / m));
    std::vector<std::vector<uint16_t>> out;
    for (const auto& row : rows)
        out.push_back(Decimate(row, m, samples, held));
    return out;
}

// n channels of scans, each tag in place: a ramp with a step half-way and
// noise, so that the filter rings and some values fall below their zero
// offset.
std::vector<uint16_t> SerialWords(int n, uint64_t scans, std::mt19937& random)
{
    std::vector<uint16_t> words;
    for (uint64_t s = 0; s < scans; ++s)
        for (int c = 0; c < n; ++c) {
            const int level = s < scans / 2 ? 60 + 10 * c : 3900 - 20 * c;
            const int v = std::clamp(level + static_cast<int>(random() % 301) - 150, 0, 4095);
            words.push_back(Tagged(c, v));
        }
    return words;
}

enum class Damage {
    kNone,
    kLostByte,
    kLostWord,
    kStrayByte,
    kBadTag,
    kCutMidScan,
    kHalfTheScans,
    kOneWord,
    kNoData,
    kUnrecordedChannel
};

TEST_F(LoaderReference, SerialLoaderMatchesTheReferenceBitForBit)
{
    struct Shape {
        uint32_t m;
        int samples;
    };
    // Unfiltered; very short; one sample past the plain ones; several of the
    // loader's blocks and runs of scans, so the filter's state crosses their
    // boundaries.
    const Shape shapes[] = {{1, 50}, {4, 3}, {4, 21}, {4, 700}, {10, 260}};
    const Damage damages[] = {Damage::kNone, Damage::kLostByte, Damage::kLostWord, Damage::kStrayByte,
        Damage::kBadTag, Damage::kCutMidScan, Damage::kHalfTheScans, Damage::kOneWord, Damage::kNoData,
        Damage::kUnrecordedChannel};
    std::mt19937 random(16);
    for (int n : {1, 2, 3, 5, 7, 8, 9, 12, 13, 16}) {
        // Offsets of the first eight channels (the header holds no more),
        // negative ones too.
        std::vector<int> zero(16, 0);
        for (int c = 0; c < 8; ++c)
            zero[static_cast<size_t>(c)] = 40 * c - 90;
        for (const Shape& shape : shapes) {
            for (Damage damage : damages) {
                SCOPED_TRACE(testing::Message() << n << " channels, m " << shape.m << ", " << shape.samples
                                                << " samples, damage " << static_cast<int>(damage));
                const uint64_t scans = static_cast<uint64_t>(shape.samples) * shape.m;
                std::string data = WordBytes(SerialWords(n, scans, random));
                // Damage from the middle of a scan in the second half, past
                // the plain samples where there are any.
                const size_t at = 2
                    * (static_cast<size_t>(scans * 2 / 3) * static_cast<size_t>(n)
                        + static_cast<size_t>(n / 2));
                switch (damage) {
                case Damage::kNone:
                case Damage::kUnrecordedChannel:
                    break;
                case Damage::kLostByte:
                    data.erase(at, 1);
                    break;
                case Damage::kLostWord:
                    data.erase(at, 2);
                    break;
                case Damage::kStrayByte:
                    data.insert(at, 1, '\x3C');
                    break;
                case Damage::kBadTag:
                    data[at + 1] = static_cast<char>((data[at + 1] & 0x0F) | ((n / 2 + n / 2 + 1) % 16) << 4);
                    break;
                case Damage::kCutMidScan:
                    data.resize(data.size() - std::min<size_t>(data.size(), 3));
                    break;
                case Damage::kHalfTheScans:
                    data.resize(2 * static_cast<size_t>(scans / 2) * static_cast<size_t>(n) + 2);
                    break;
                case Damage::kOneWord:
                    data.resize(2);
                    break;
                case Damage::kNoData:
                    data.clear();
                    break;
                }
                WriteBuffer(HeaderBytes(1, n, 200, static_cast<int>(shape.m),
                                std::vector<int>(zero.begin(), zero.begin() + 8))
                    + data);
                CBlock block;
                PrepareBlock(block, shape.samples);
                // A channel not stored: its words are passed over, the others
                // keep their own values.
                const int unrecorded = damage == Damage::kUnrecordedChannel ? n / 2 : -1;
                if (unrecorded >= 0)
                    block.GetChannel(unrecorded).m_bHasData = 0;
                ASSERT_TRUE(block.LoadSerialBuffer());
                const auto expected = SerialReference(data, n, shape.m, shape.samples, zero);
                for (int c = 0; c < n; ++c) {
                    if (c == unrecorded)
                        EXPECT_EQ(
                            Samples(block, c), std::vector<uint16_t>(static_cast<size_t>(shape.samples), 0));
                    else
                        ASSERT_EQ(Samples(block, c), expected[static_cast<size_t>(c)]) << "channel " << c;
                }
            }
        }
    }
}

TEST_F(LoaderReference, UsbLoaderMatchesTheReferenceBitForBit)
{
    struct Case {
        const char* name;
        int channels; // as the header gives it: more than 16 adds the marker
        std::vector<int> codes; // range codes of slots 1-8; 0 switches a slot off
        uint32_t m;
        int requested; // 0: as many as the file holds
        int scans; // in the file
        int extraBytes; // past the whole scans
    };
    const Case cases[] = {
        {"one channel", 1, {2}, 4, 0, 400, 0},
        {"three channels and the marker", 0x10000 + 3, {1, 2, 3}, 4, 0, 2900, 3},
        {"eight channels, several blocks", 8, {1, 1, 1, 1, 1, 1, 1, 1}, 10, 0, 3000, 0},
        {"eight channels and the marker", 0x10000 + 8, {1, 1, 1, 1, 1, 1, 1, 1}, 4, 0, 1300, 0},
        {"slots switched off", 0x10000 + 7, {1, 0, 2, 2, 0, 1, 3, 0}, 4, 0, 1100, 1},
        {"past the unit's eight", 12, {1, 1, 1, 1, 1, 1, 1, 1}, 4, 0, 300, 0},
        {"very short", 0x10000 + 5, {1, 1, 1, 1, 1}, 4, 0, 11, 0},
        {"the block's count bounds the read", 6, {1, 1, 1, 1, 1, 1}, 4, 150, 1000, 0},
        {"unfiltered", 0x10000 + 3, {1, 1, 1}, 1, 0, 70, 0},
        {"twenty samples, not filtered", 5, {1, 1, 1, 1, 1}, 4, 0, 83, 0},
    };
    std::mt19937 random(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool marker = c.channels > 16;
        const int channels = marker ? (c.channels & 0x0F) : c.channels;
        std::vector<int> codes = c.codes;
        codes.resize(8, 0);
        std::vector<int> slotOf(static_cast<size_t>(channels), -1);
        int perScan = 0;
        for (int ch = 0; ch < channels && ch < 8; ++ch)
            if (codes[static_cast<size_t>(ch)] != 0)
                slotOf[static_cast<size_t>(ch)] = perScan++;
        perScan += marker ? 1 : 0;
        // Full-scale steps, so that the filter rings to both rails.
        std::vector<uint16_t> words;
        for (int s = 0; s < c.scans; ++s) {
            for (int k = 0; k < perScan; ++k) {
                const bool high = (s / 97 + k) % 3 == 1;
                words.push_back(marker && k == perScan - 1
                        ? static_cast<uint16_t>(0xE000 + s)
                        : static_cast<uint16_t>(high ? 65535 - random() % 300 : random() % 300));
            }
        }
        std::string data = WordBytes(words) + std::string(static_cast<size_t>(c.extraBytes), '\x11');
        WriteBuffer(HeaderBytes(4, c.channels, 500, static_cast<int>(c.m), codes) + data);
        // A new block each time, as the recorders and the review give it.
        CBlock block;
        PrepareBlock(block, c.requested);
        ASSERT_TRUE(block.LoadUsbBuffer());

        const uint64_t read = c.requested > 0
            ? std::min<uint64_t>(static_cast<uint64_t>(c.requested) * c.m, c.scans)
            : static_cast<uint64_t>(c.scans);
        const int samples = static_cast<int>(read / c.m);
        ASSERT_EQ(block.m_nSamples.load(), samples);
        for (int ch = 0; ch < channels; ++ch) {
            const int slot = slotOf[static_cast<size_t>(ch)];
            if (slot < 0) {
                EXPECT_EQ(Samples(block, ch), std::vector<uint16_t>(static_cast<size_t>(samples), 0))
                    << "channel " << ch;
                continue;
            }
            std::vector<uint32_t> row;
            for (uint64_t s = 0; s < read; ++s)
                row.push_back(
                    words[static_cast<size_t>(s) * static_cast<size_t>(perScan) + static_cast<size_t>(slot)]);
            ASSERT_EQ(Samples(block, ch), Decimate(row, c.m, samples, samples)) << "channel " << ch;
        }
        std::vector<uint16_t> markers;
        for (int j = 0; marker && j < samples; ++j)
            markers.push_back(words[(static_cast<size_t>(j) * c.m + c.m - 1) * static_cast<size_t>(perScan)
                + static_cast<size_t>(perScan) - 1]);
        EXPECT_EQ(block.m_markerSamples, markers);
    }
}

} // namespace
