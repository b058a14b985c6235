// The USB unit's live buffer: one word per enabled channel and scan, an
// optional marker word closing each scan, low-pass filtered and averaged
// (the filtered values held to 0-65535 by the decimator, so a full-scale step
// rings to the rails instead of wrapping round).

#include "model/livebuffer/CBlockLoadersDecimator.h"

#include <new>
#include <vector>

using namespace kxlive;

bool CBlock::LoadUsbBuffer(const KxBufferSource& source)
{
    enum { kUsbSlots = 8 };
    CLiveBufferReader reader;
    LiveBufferHeader header;
    int64_t length = 0;
    m_bBufferNotLoaded = false;
    Opened opened = OpenBuffer(reader, header, length, source);
    if (opened == Opened::kMissing)
        return false;
    const int32_t v = header.m_nChannels;
    const bool marker = v > kMaxChannels;
    const int channels = marker ? (v & 0x0F) : v;
    int slotOf[kMaxChannels];
    int wordsPerScan = 0;
    if (opened == Opened::kReady && channels >= 0) {
        for (int c = 0; c < channels; ++c)
            slotOf[c] = c < kUsbSlots && header.m_anChannelWords[c] != 0 ? wordsPerScan++ : -1;
        wordsPerScan += marker ? 1 : 0;
    }
    if (wordsPerScan == 0) {
        reader.Close();
        FinishDamaged(*this, length, source);
        return false;
    }
    const uint32_t m = static_cast<uint32_t>(std::max(1, header.m_nAveraging));
    ApplySpeed(*this, header.m_nSpeed);
    UseChannels(*this, channels);
    // The range codes say which channels recorded; a switched-off channel
    // (and any past the unit's eight) has no words and no data.
    for (int c = 0; c < kUsbSlots && c < static_cast<int>(m_channels.size()); ++c)
        GetChannel(c).m_bHasData = header.m_anChannelWords[c] != 0;
    for (int c = kUsbSlots; c < channels; ++c)
        GetChannel(c).m_bHasData = 0;

    const uint64_t w = static_cast<uint64_t>(wordsPerScan);
    const uint64_t wholeScans = static_cast<uint64_t>(length - LiveBufferHeader::kSize) / (2 * w);
    const int requested = m_nSamples.load();
    const uint64_t scans
        = std::min(requested > 0 ? SatMul(static_cast<uint64_t>(requested), m) : wholeScans, wholeScans);
    CButterworthFilter filter;
    filter.Design(static_cast<int>(m));
    try {
        // Past the scans, the words the decimator may reach beyond a scan.
        std::vector<uint16_t> words(static_cast<size_t>(scans * w) + CDecimator::kReach);
        const uint64_t got
            = reader.ReadWordsAt(LiveBufferHeader::kSize, words.data(), static_cast<size_t>(scans * w));
        reader.Close();
        // From here the sizes follow what the file really held.
        const uint64_t read = got / w;
        m_nSamples.store(static_cast<int>(std::min<uint64_t>(read / m, INT32_MAX)));
        SizeChannels(*this);
        const int64_t samples = m_nSamples.load();

        if (marker) {
            // Each output sample carries the marker word of the last scan of its group.
            m_markerSamples.resize(static_cast<size_t>(samples), 0);
            uint32_t counter = 0;
            for (uint64_t s = 0; s < read; ++s) {
                if (++counter < m)
                    continue;
                counter = 0;
                if (s / m < m_markerSamples.size())
                    m_markerSamples[static_cast<size_t>(s / m)] = words[static_cast<size_t>(s * w + w - 1)];
            }
        }
        // The words are the values. Slots are numbered in channel order over
        // exactly the channels with data, so lane l reads word l of each scan,
        // straight from the scans in the filter pass.
        std::vector<CChannel*> lanes;
        for (int c = 0; c < channels; ++c)
            if (slotOf[c] >= 0 && GetChannel(c).m_bHasData)
                lanes.push_back(&GetChannel(c));
        CDecimator out(lanes, filter, m, samples, read, 0);
        out.FeedWordScans(words.data(), static_cast<size_t>(read), static_cast<size_t>(w));
        out.Finish();
    } catch (const std::bad_alloc&) {
        reader.Close();
        FinishUnloaded(*this);
        return false;
    }
    FinishFile(false, source);
    return true;
}
