// The serial unit's live buffer: tagged 12-bit words, resynchronised after
// lost bytes, zero offsets removed, low-pass filtered and averaged.

#include "model/CBlockLoadersCommon.h"
#include "model/KxSerialWord.h"

#include <new>
#include <vector>

using namespace kxlive;

namespace {

// Decodes the word stream into one row of values per channel (rows[c] empty
// for a channel without data, whose words are still consumed). Each word
// gives SerialWordSampleBits (the serial recorder's rule); columns a
// slide passes over keep 4096. Returns true when the stream had to be
// resynchronised.
bool DecodeSerial(const unsigned char* d, size_t bytes, int n, uint64_t scans, const uint32_t zero[],
    std::vector<std::vector<uint32_t>>& rows)
{
    auto word = [d](size_t p) { return static_cast<uint32_t>(d[p]) | static_cast<uint32_t>(d[p + 1]) << 8; };
    auto store = [&rows](int c, uint64_t s, uint32_t value) {
        std::vector<uint32_t>& row = rows[static_cast<size_t>(c)];
        if (s < row.size())
            row[static_cast<size_t>(s)] = value;
    };
    if (n == 1) {
        // One channel: no tags to check, every word is a sample.
        const uint64_t count = std::min<uint64_t>(scans, bytes / 2);
        for (uint64_t s = 0; s < count; ++s)
            store(0, s, SerialWordSampleBits(word(static_cast<size_t>(2 * s)), zero[0]));
        return false;
    }
    bool resync = false;
    const uint64_t scanBytes = 2 * static_cast<uint64_t>(n);
    size_t p = 0;
    uint64_t s = 0;
    while (s < scans) {
        for (int c = 0; c < n; ++c) {
            if (p + 2 > bytes)
                return resync;
            uint32_t w = word(p);
            if (SerialWordTag(static_cast<uint16_t>(w)) != c) {
                // A lost byte: slide byte by byte to where channel c's high
                // byte (or the next channel's) lines up again.
                resync = true;
                const unsigned next = c < n - 1 ? static_cast<unsigned>(c + 1) : 0u;
                size_t q = p;
                bool found = false;
                for (; q + 2 < bytes; ++q) {
                    // The word taken ends at q, so q = 0 has none.
                    if (q == 0)
                        continue;
                    if ((d[q] >> 4) == static_cast<unsigned>(c) || (d[q + 2] >> 4) == next) {
                        found = true;
                        break;
                    }
                }
                if (!found)
                    return resync;
                const uint64_t slid = q - p;
                s += (slid + scanBytes - 1) / scanBytes;
                p = q - 1;
                w = word(p);
            }
            store(c, s, SerialWordSampleBits(w, zero[c]));
            p += 2;
        }
        ++s;
    }
    return resync;
}

} // namespace

bool CBlock::LoadSerialBuffer()
{
    CLiveBufferReader reader;
    LiveBufferHeader header;
    int64_t length = 0;
    Opened opened = OpenBuffer(reader, header, length);
    if (opened == Opened::kMissing)
        return false;
    if (opened == Opened::kDamaged || header.m_nChannels < 1 || header.m_nChannels > kMaxChannels) {
        reader.Close();
        FinishDamaged(*this, length);
        return false;
    }
    const int n = header.m_nChannels;
    const uint32_t m = static_cast<uint32_t>(std::max(1, header.m_nAveraging));
    ApplySpeed(*this, header.m_nSpeed);
    UseChannels(*this, n);
    const int64_t samples = std::max(0, m_nSamples.load());

    uint32_t zero[kMaxChannels] = {};
    for (int c = 0; c < LiveBufferHeader::kChannelWords; ++c)
        zero[c] = static_cast<uint32_t>(header.m_anChannelWords[c]);

    CButterworthFilter filter;
    filter.Design(static_cast<int>(m));
    bool resync = false;
    try {
        const uint64_t scans = SatMul(samples, m);
        const uint64_t available = static_cast<uint64_t>(length - LiveBufferHeader::kSize) / 2;
        const uint64_t wanted = std::min(SatMul(scans, static_cast<uint64_t>(n)), available);
        std::vector<unsigned char> data(static_cast<size_t>(2 * wanted));
        const size_t got = reader.ReadAt(LiveBufferHeader::kSize, data.data(), data.size()) & ~size_t(1);
        reader.Close();
        SizeChannels(*this);

        // Rows hold the scans the data reaches, 4 bytes per channel and scan
        // (the decoded values are exact 32-bit integers); channels without
        // data get no row.
        const uint64_t columns = std::min<uint64_t>(scans, (got / 2 + n - 1) / static_cast<uint64_t>(n));
        std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            if (GetChannel(c).m_bHasData)
                rows[static_cast<size_t>(c)].assign(static_cast<size_t>(columns), 4096u);
        resync = DecodeSerial(data.data(), got, n, scans, zero, rows);
        data.clear();
        data.shrink_to_fit();

        std::vector<CChannel*> channels;
        std::vector<const uint32_t*> bases;
        for (int c = 0; c < n; ++c) {
            if (GetChannel(c).m_bHasData) {
                channels.push_back(&GetChannel(c));
                bases.push_back(rows[static_cast<size_t>(c)].data());
            }
        }
        AverageRows(
            channels.data(), bases.data(), static_cast<int>(channels.size()), 1, columns, m, samples, filter);
    } catch (const std::bad_alloc&) {
        reader.Close();
        FinishUnloaded(*this);
        return false;
    }
    // A stream that had to be resynchronised is kept for inspection.
    FinishFile(resync);
    return true;
}
