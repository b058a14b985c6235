// The serial unit's live buffer: tagged 12-bit words, resynchronised after
// lost bytes, zero offsets removed, low-pass filtered and averaged.

#include "model/livebuffer/CBlockLoadersDecimator.h"
#include "model/livebuffer/KxSerialWord.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

using namespace kxlive;

namespace {

typedef uint16_t KxWords __attribute__((vector_size(16)));
typedef int16_t KxWordMask __attribute__((vector_size(16)));

// Every channel a lane (the common recording), on a little-endian host: whole
// scans in order are handed to the decimator a run at a time, their tags
// checked here first, one scan as one or two vectors of eight words, with the
// rule of SerialWordTag; the decimator decodes them inside its filter pass.
class CScanTags {
public:
    CScanTags(int n, const int lane[])
        : m_nScanBytes(2 * static_cast<size_t>(n))
        , m_nVectors(n <= 8 ? 1 : 2)
    {
        m_bUsable = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && n <= kMaxChannels;
        for (int c = 0; c < 16; ++c) {
            m_index[c / 8][c % 8] = static_cast<uint16_t>(c);
            m_unused[c / 8][c % 8] = c < n ? 0 : -1;
            if (c < n && lane[c] != c)
                m_bUsable = false;
        }
    }
    bool Usable() const { return m_bUsable; }
    // The scans in order from d, up to most, as far as their vectors stay
    // within bytes.
    size_t Count(const unsigned char* d, size_t bytes, size_t most) const
    {
        const size_t reach = 16 * static_cast<size_t>(m_nVectors);
        size_t k = 0;
        for (size_t p = 0; k < most && p + reach <= bytes; p += m_nScanBytes, ++k) {
            for (int v = 0; v < m_nVectors; ++v) {
                KxWords w;
                std::memcpy(&w, d + p + 16 * static_cast<size_t>(v), sizeof w);
                const KxWordMask ok = ((w >> 12) == m_index[v]) | m_unused[v];
                uint64_t half[2];
                std::memcpy(half, &ok, sizeof half);
                if ((half[0] & half[1]) != ~uint64_t(0))
                    return k;
            }
        }
        return k;
    }

private:
    size_t m_nScanBytes;
    int m_nVectors;
    KxWords m_index[2];
    KxWordMask m_unused[2];
    bool m_bUsable;
};

// Scans checked ahead of one pass of the filter: few enough that their bytes
// are still in the cache when the filter reads them.
enum { kScansPerRun = 2048 };

// Decodes the word stream and hands every value to the decimator: channel c
// goes to lane[c], or nowhere when it has no data (its words are still
// consumed). Each word gives SerialWordSampleBits (the serial recorder's rule,
// in 32-bit unsigned arithmetic); scans a slide passes over are left to the
// decimator's fill.
// A wrong tag is realigned with SerialRealign: the words found next keep
// their own scans, the channels passed over stay at the fill, and stray bytes
// move nothing on. Returns true when the stream had to be resynchronised;
// reached is set to the columns the decoded words reach (lost words move the
// scan index on faster than the words, so the columns can outnumber the
// words' whole scans).
bool DecodeSerial(const unsigned char* d, size_t bytes, int n, uint64_t scans, const uint32_t zero[],
    const int lane[], CDecimator& out, uint64_t& reached)
{
    reached = 0;
    auto word = [d](size_t p) { return static_cast<uint32_t>(d[p]) | static_cast<uint32_t>(d[p + 1]) << 8; };
    if (n == 1) {
        // One channel: no tags to check, every word is a sample.
        const uint64_t count = std::min<uint64_t>(scans, bytes / 2);
        reached = count;
        if (lane[0] >= 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
            out.FeedSerialScans(d, static_cast<size_t>(count), zero);
        else if (lane[0] >= 0)
            for (uint64_t s = 0; s < count; ++s) {
                *out.Slot() = SerialWordSampleBits(word(static_cast<size_t>(2 * s)), zero[0]);
                out.Commit();
            }
        return false;
    }
    bool resync = false;
    const size_t scanBytes = 2 * static_cast<size_t>(n);
    const CScanTags tags(n, lane);
    size_t p = 0;
    uint64_t s = 0;
    while (s < scans) {
        // The usual case: whole scans in order, every tag where it belongs,
        // decoded straight into the decimator.
        if (out.AllAt(s)) {
            while (tags.Usable() && s < scans) {
                const size_t run = tags.Count(
                    d + p, bytes - p, static_cast<size_t>(std::min<uint64_t>(scans - s, kScansPerRun)));
                if (run == 0)
                    break;
                out.FeedSerialScans(d + p, run, zero);
                p += run * scanBytes;
                s += run;
            }
            while (s < scans && p + scanBytes <= bytes) {
                uint32_t* slot = out.Slot();
                int c = 0;
                for (; c < n; ++c) {
                    const uint32_t w = word(p + 2 * static_cast<size_t>(c));
                    if (SerialWordTag(static_cast<uint16_t>(w)) != c)
                        break;
                    if (lane[c] >= 0)
                        slot[lane[c]] = SerialWordSampleBits(w, zero[c]);
                }
                if (c < n)
                    break;
                out.Commit();
                p += scanBytes;
                ++s;
            }
            reached = std::max(reached, s);
            if (s >= scans)
                break;
        }
        // Word by word to the end of this scan, realigning where a tag is
        // wrong; then back to the whole-scan path.
        for (int c = 0; s < scans;) {
            if (p + 2 > bytes)
                return resync;
            uint32_t w = word(p);
            if (SerialWordTag(static_cast<uint16_t>(w)) != c) {
                resync = true;
                size_t q = 0;
                if (SerialRealign(d, bytes, p, n, true, q) != KxRealign::kFound)
                    return resync;
                w = word(q);
                // The channels (and scans) between stay at the fill; a stray
                // byte moves nothing on.
                const uint64_t at = static_cast<uint64_t>(c)
                    + SerialLostWords(p, q, c, SerialWordTag(static_cast<uint16_t>(w)), n);
                s += at / static_cast<uint64_t>(n);
                c = static_cast<int>(at % static_cast<uint64_t>(n));
                p = q;
                if (s >= scans)
                    break;
            }
            reached = std::max(reached, s + 1);
            if (lane[c] >= 0)
                out.Feed(lane[c], s, SerialWordSampleBits(w, zero[c]));
            p += 2;
            if (++c == n) {
                ++s;
                break;
            }
        }
    }
    return resync;
}

// An hour's buffer is tens of megabytes, read once: in 2 MB pages where the
// system offers them on request, the read costs a fault per 2 MB instead of
// one per 4 kB (about a third of the load). Only a hint; nothing changes
// where they are not available.
void AskForLargePages(void* p, size_t bytes)
{
    const uintptr_t page = 4096;
    if (bytes < (uintptr_t(4) << 20))
        return; // small buffers come from the heap, which is left alone
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace

bool CBlock::LoadSerialBuffer(const KxBufferSource& source)
{
    CLiveBufferReader reader;
    LiveBufferHeader header;
    int64_t length = 0;
    if (!OpenScanBuffer(*this, reader, header, length, source))
        return false;
    const int n = header.m_nChannels;
    const uint32_t m = static_cast<uint32_t>(std::max(1, header.m_nAveraging));
    const int64_t samples = std::max(0, m_nSamples.load());

    uint32_t zero[kMaxChannels] = {};
    for (int c = 0; c < LiveBufferHeader::kChannelWords; ++c)
        // A damaged header can hold any offset; a real one is a few counts.
        zero[c]
            = static_cast<uint32_t>(std::clamp(static_cast<int>(header.m_anChannelWords[c]), -4096, 4096));

    CButterworthFilter filter;
    filter.Design(static_cast<int>(m));
    bool resync = false;
    try {
        const uint64_t scans = SatMul(samples, m);
        const uint64_t available = static_cast<uint64_t>(length - LiveBufferHeader::kSize) / 2;
        const uint64_t wanted = std::min(SatMul(scans, static_cast<uint64_t>(n)), available);
        // Not cleared first: the read fills it, and only what it read is used;
        // past it, the words the decimator may reach beyond a scan.
        const size_t slack = 2 * CDecimator::kReach;
        std::unique_ptr<unsigned char[]> data(new unsigned char[static_cast<size_t>(2 * wanted) + slack]);
        AskForLargePages(data.get(), static_cast<size_t>(2 * wanted));
        const size_t got = reader.ReadAt(LiveBufferHeader::kSize, data.get(), static_cast<size_t>(2 * wanted))
            & ~size_t(1);
        reader.Close();
        std::memset(data.get() + got, 0, slack);
        SizeChannels(*this);

        // Columns (scans) the data reaches: at least the words' scans, more
        // where a slide moved on; scans passed over read 4096, samples past
        // the data stay 0.
        const uint64_t columns = std::min<uint64_t>(scans, (got / 2 + n - 1) / static_cast<uint64_t>(n));
        std::vector<CChannel*> lanes;
        int lane[kMaxChannels];
        for (int c = 0; c < n; ++c) {
            lane[c] = GetChannel(c).m_bHasData ? static_cast<int>(lanes.size()) : -1;
            if (lane[c] >= 0)
                lanes.push_back(&GetChannel(c));
        }
        CDecimator out(lanes, filter, m, samples, scans, 4096u);
        uint64_t reached = 0;
        resync = DecodeSerial(data.get(), got, n, scans, zero, lane, out, reached);
        out.LimitColumns(std::max(columns, reached));
        out.Finish();
    } catch (const std::bad_alloc&) {
        reader.Close();
        FinishUnloaded(*this);
        return false;
    }
    // A stream that had to be resynchronised is kept for inspection, and so
    // are words of channels that were not stored.
    FinishFile(resync || SkipsChannels(*this, n), source);
    return true;
}
