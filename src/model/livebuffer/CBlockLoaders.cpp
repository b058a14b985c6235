// The live buffer loaders for National Instruments cards (card averaging),
// the simulation and the network player (plain copy), scope sweeps, and the
// steps every file loader shares.

#include "model/livebuffer/CBlockLoadersCommon.h"

#include "base/KxGlobals.h"
#include "base/KxLog.h"

#include <new>
#include <vector>

namespace kxlive {

// Loads raw 16-bit words, from a buffer file or from a sweep already in memory, into the channel
// arrays of a block. The file path runs in a fixed order: check the header, take rate and channels
// from it, read all wanted words, close the file, size the channels, decode. Sizing has to come
// before decoding, because the decoder takes each array's pointer and length once at its start.
// SizeChannels reads m_nSamples, so that count must be set first. An unusable header ends in
// FinishDamaged, a failed allocation in FinishUnloaded, and a completed load in FinishFile.
Opened OpenBuffer(
    CLiveBufferReader& reader, LiveBufferHeader& header, int64_t& length, const KxBufferSource& source)
{
    if (!reader.Open(source.strPath))
        return Opened::kMissing;
    length = reader.GetLength();
    if (length < LiveBufferHeader::kSize || !reader.ReadHeader(header))
        return Opened::kDamaged;
    return Opened::kReady;
}

bool OpenScanBuffer(CBlock& block, CLiveBufferReader& reader, LiveBufferHeader& header, int64_t& length,
    const KxBufferSource& source)
{
    // Cleared before the open, so the mark of an earlier load that ran out of memory does not
    // outlast this attempt, even when the file is missing.
    block.m_bBufferNotLoaded = false;
    Opened opened = OpenBuffer(reader, header, length, source);
    if (opened == Opened::kMissing)
        return false;
    if (opened == Opened::kDamaged || header.m_nChannels < 1 || header.m_nChannels > kMaxChannels) {
        // Closed first, because FinishDamaged may go on to copy the file.
        reader.Close();
        FinishDamaged(block, length, source);
        return false;
    }
    ApplySpeed(block, header.m_nSpeed);
    UseChannels(block, header.m_nChannels);
    return true;
}

void ApplySpeed(CBlock& block, int32_t speed)
{
    if (speed >= 1 && speed <= kMaxSpeed)
        block.m_nRate = speed;
}

void UseChannels(CBlock& block, int n)
{
    // The block only grows: one with 8 channels that loads 4 keeps its 8 and displays 4.
    if (n > block.m_nChannels)
        block.m_nChannels = n;
    if (static_cast<int>(block.m_channels.size()) < block.m_nChannels)
        block.SetChannelArraySize(block.m_nChannels);
    block.m_nDisplayChannels = n;
}

void SizeChannels(CBlock& block)
{
    block.FreeLive();
    int samples = std::max(0, block.m_nSamples.load());
    block.m_nSamples.store(samples);
    // Channels beyond the displayed ones keep the arrays they had.
    int n = std::min(block.m_nDisplayChannels, static_cast<int>(block.m_channels.size()));
    for (int c = 0; c < n; ++c)
        block.GetChannel(c).SetSize(samples, 1);
}

void FinishDamaged(CBlock& block, int64_t length, const KxBufferSource& source)
{
    // Set before SizeChannels, which takes the array length from it. The displayed channels are
    // still those from before the load, as UseChannels has not run.
    block.m_nSamples.store(0);
    SizeChannels(block);
    FinishFile(length > LiveBufferHeader::kSize, source);
}

void FinishUnloaded(CBlock& block)
{
    block.m_nSamples.store(0);
    block.FreeLive();
    // Covers the channels not displayed too, and those SizeChannels had already sized when a later
    // allocation failed.
    for (CChannel& c : block.m_channels)
        if (c.GetSampleCount() > 0 || c.GetLiveCount() > 0)
            c.SetSize(0, 1);
    block.m_markerSamples.clear();
    // clear alone would keep the capacity, and memory is what ran short.
    block.m_markerSamples.shrink_to_fit();
    block.m_bBufferNotLoaded = true;
    WriteLogLine("Live buffer too large to load; kept on disk\n");
}

void FinishFile(bool keepCopy, const KxBufferSource& source)
{
    // Takes precedence over both reasons for a copy, debug mode included.
    if (source.bLeaveFile)
        return;
    if (keepCopy || g_bDebugMode.load())
        KxKeepRecoverCopy();
}

bool SkipsChannels(const CBlock& block, int n)
{
    for (int c = 0; c < n && c < block.GetChannelCount(); ++c)
        if (!block.GetChannel(c).m_bHasData)
            return true;
    return false;
}

void DecodeScans(CBlock& block, int mode, const uint16_t* w, int n, uint64_t m, int64_t first, int64_t count)
{
    // Where each channel's values go, and up to where: what SetSample would
    // store, without a call and an atomic load per value (an hour of 16
    // channels is 57 million of them). A channel without data stores none.
    struct Out {
        uint16_t* p = nullptr;
        int64_t end = 0;
    };
    std::vector<Out> out(static_cast<size_t>(std::max(0, n)));
    for (int c = 0; c < n; ++c) {
        CChannel& ch = block.GetChannel(c);
        if (ch.m_bHasData)
            out[static_cast<size_t>(c)]
                = {ch.m_samples.data(), std::min<int64_t>(ch.GetSampleCount(), ch.GetLiveCount())};
    }
    auto put = [&out](int c, int64_t j, uint16_t value) {
        const Out& o = out[static_cast<size_t>(c)];
        // An Out left at its defaults has end 0, so values for a channel without data are dropped
        // here and its null pointer is never used.
        if (j >= 0 && j < o.end)
            o.p[j] = value;
    };
    if (mode == 0) {
        // The first word of a scan belongs to the highest channel. Sums
        // are 64-bit so no averaging factor can overflow them.
        std::vector<int64_t> sum(static_cast<size_t>(n), 0);
        for (int64_t j = first; j < first + count; ++j) {
            // With n = 2, m = 2 and the words 10, 20, 30, 41, channel 1 sums 10 + 30 and stores
            // 20, while channel 0 sums 20 + 41 and stores 30.
            for (uint64_t s = 0; s < m; ++s)
                for (int c = n - 1; c >= 0; --c)
                    sum[static_cast<size_t>(c)] += static_cast<int16_t>(*w++);
            for (int c = n - 1; c >= 0; --c) {
                // m is cast to signed, since an unsigned divisor would turn a negative sum into a
                // huge positive one. The quotient truncates toward zero: -3 / 2 gives -1, stored
                // as 65535.
                int64_t value = sum[static_cast<size_t>(c)] / static_cast<int64_t>(m);
                put(c, j, static_cast<uint16_t>(value));
                sum[static_cast<size_t>(c)] = 0;
            }
        }
    } else {
        for (int64_t j = first; j < first + count; ++j)
            for (int c = 0; c < n; ++c, ++w)
                put(c, j, *w);
    }
}

} // namespace kxlive

using namespace kxlive;

bool CBlock::LoadLiveBuffer(int mode, const KxBufferSource& source)
{
    CLiveBufferReader reader;
    LiveBufferHeader header;
    int64_t length = 0;
    if (!OpenScanBuffer(*this, reader, header, length, source))
        return false;
    const int n = header.m_nChannels;
    const uint64_t m = static_cast<uint64_t>(std::max(1, header.m_nAveraging));
    const int64_t samples = std::max(0, m_nSamples.load());

    try {
        // Plain copy uses only the first n words of each output sample's
        // stretch, so only those are read.
        const uint64_t perSample = mode == 0 ? SatMul(n, m) : static_cast<uint64_t>(n);
        const uint64_t available = static_cast<uint64_t>(length - LiveBufferHeader::kSize) / 2;
        // Bounded by the file, so a large header factor cannot inflate the allocation. For 4
        // channels, m = 10 and 1000 samples, 40000 words are wanted; if the file has 30000, held
        // below becomes 750.
        const uint64_t wanted = std::min(SatMul(perSample, static_cast<uint64_t>(samples)), available);
        std::vector<uint16_t> words(static_cast<size_t>(wanted));
        const uint64_t got = reader.ReadWordsAt(LiveBufferHeader::kSize, words.data(), words.size());
        reader.Close();
        SizeChannels(*this);

        // Whole output samples the data holds; later ones stay 0.
        const int64_t held = std::min<int64_t>(samples, static_cast<int64_t>(got / perSample));
        DecodeScans(*this, mode, words.data(), n, m, 0, held);
    } catch (const std::bad_alloc&) {
        reader.Close();
        FinishUnloaded(*this);
        return false;
    }
    FinishFile(SkipsChannels(*this, n), source);
    return true;
}

void CBlock::LoadSweep(const std::vector<uint16_t>& words, const int record[3], bool markerFlag)
{
    const int n = std::clamp(record[0], 0, static_cast<int>(kMaxChannels));
    ApplySpeed(*this, record[1]);
    UseChannels(*this, n);
    m_nSamples.store(std::max(0, record[2]));
    SizeChannels(*this);
    const int64_t samples = m_nSamples.load();
    if (markerFlag)
        m_markerSamples.assign(static_cast<size_t>(samples), 0);

    // The marker word follows the channel words of its scan: 2 channels with markers make 3 words
    // per scan.
    const uint64_t perScan = static_cast<uint64_t>(n) + (markerFlag ? 1 : 0);
    // No channels and no markers would make the division below one by zero.
    if (perScan == 0)
        return;
    // Scans the sweep buffer really holds; later samples stay 0.
    const int64_t held = std::min<int64_t>(samples, static_cast<int64_t>(words.size() / perScan));
    const uint16_t* w = words.data();
    for (int64_t j = 0; j < held; ++j) {
        // w moves on even for a channel without data, which keeps the following words on their own
        // channels.
        for (int c = 0; c < n; ++c, ++w)
            if (GetChannel(c).m_bHasData)
                GetChannel(c).SetSample(*w, static_cast<int>(j));
        if (markerFlag)
            m_markerSamples[static_cast<size_t>(j)] = *w++;
    }
}
