/*
 * Decodes the live buffer file on at most one background thread at a time and hands the results
 * over through two atomic pointer slots. Request limits the snapshot to what file and caller both
 * report, chooses loader, reuse and window, then starts Load. Load publishes the window block
 * first, if one was asked for, then the whole snapshot; Take and TakeWindow empty the slots.
 * Whoever exchanges a pointer out of a slot owns that block, which is why every value an exchange
 * displaces is deleted.
 */
#include "model/livebuffer/CLiveReview.h"

#include "model/livebuffer/CBlockLoadersCommon.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

// The default branch takes the serial format and every unlisted value, and only there does
// plainSerial count.
CLiveReview::Loader CLiveReview::LoaderOf(int format, bool plainSerial)
{
    switch (format) {
    case LiveBufferHeader::kFormatCard:
        return Loader::kCard;
    case LiveBufferHeader::kFormatSimulation:
        return Loader::kPlain;
    case LiveBufferHeader::kFormatUsb:
        return Loader::kUsb;
    default:
        return plainSerial ? Loader::kPlain : Loader::kSerial;
    }
}

int64_t CLiveReview::SamplesHeld(const LiveBufferHeader& h, int64_t length, Loader loader)
{
    if (length <= LiveBufferHeader::kSize)
        return 0;
    // Integer division drops half a word at the end of the file, and the divisions below drop an
    // unfinished scan or average.
    const int64_t words = (length - LiveBufferHeader::kSize) / 2;
    const int64_t m = std::max(1, h.m_nAveraging);
    if (loader == Loader::kUsb) {
        const int32_t v = h.m_nChannels;
        // A count above kMaxChannels carries the marker flag, with the real count in its low four
        // bits. Only channels with a nonzero range code send words: 0x10003 with one of three
        // channels off gives 2 + 1 marker = 3 words per scan, so 600 words at averaging 2 hold 100
        // samples.
        const bool marker = v > kxlive::kMaxChannels;
        const int channels = marker ? (v & 0x0F) : v;
        int64_t perScan = marker ? 1 : 0;
        for (int c = 0; c < channels && c < LiveBufferHeader::kChannelWords; ++c)
            perScan += h.m_anChannelWords[c] != 0 ? 1 : 0;
        // With every channel off and no marker there is nothing to divide by.
        return perScan > 0 ? words / perScan / m : 0;
    }
    if (h.m_nChannels < 1 || h.m_nChannels > kxlive::kMaxChannels)
        return 0;
    // For 4 channels at averaging 10, 800 words are 200 samples to the plain copy but 20 to the
    // card and serial loaders.
    const int64_t n = h.m_nChannels;
    // The plain copy takes the first n words of each output sample's stretch.
    return loader == Loader::kPlain ? words / n : words / n / m;
}

CLiveReview::~CLiveReview()
{
    Finish();
}

void CLiveReview::Finish()
{
    Abandon();
    if (m_thread.joinable())
        m_thread.join();
    // Emptied again after the join, because the thread may have published a block after Abandon
    // cleared the slots.
    delete m_pDone.exchange(nullptr);
    delete m_pWindow.exchange(nullptr);
}

size_t CLiveReview::Headroom(int64_t samples)
{
    // Half as much again plus a fixed reserve: 1,000,000 samples get room for 1,565,536. A
    // negative count is taken as 0.
    const int64_t n = std::max<int64_t>(0, samples);
    return static_cast<size_t>(std::min<int64_t>(INT32_MAX, n + n / 2 + 65536));
}

bool CLiveReview::Request(const CBlock& recording, bool plainSerial, int64_t limit,
    std::unique_ptr<CBlock> previous, const std::string& path, int64_t windowFirst, int64_t windowCount)
{
    if (Loading())
        return false;
    // Loading turns false before the thread's last callback, so the thread may still be finishing;
    // assigning to a joinable std::thread would end the program.
    if (m_thread.joinable())
        m_thread.join();
    // Results of an earlier request that nobody took must not pass for this one's.
    delete m_pDone.exchange(nullptr);
    delete m_pWindow.exchange(nullptr);

    CLiveBufferReader reader;
    LiveBufferHeader header;
    if (!reader.Open(path) || !reader.ReadHeader(header))
        return false;
    const Loader loader = LoaderOf(header.m_nFormat, plainSerial);
    const int64_t held
        = std::min(std::max<int64_t>(0, limit), SamplesHeld(header, reader.GetLength(), loader));
    reader.Close();
    const bool memoryless = loader == Loader::kPlain || loader == Loader::kCard;
    // The window is cut to the samples held: 300 from 900 with 1000 held becomes [900, 1000).
    // Without a positive count it is empty, end == first.
    const int64_t first = std::clamp<int64_t>(windowFirst, 0, held);
    const int64_t end = std::clamp<int64_t>(windowCount > 0 ? first + windowCount : first, first, held);

    // Reused only when it is this recording's and nothing in it can change,
    // and when what was appended since is not itself far more than the window.
    int64_t reuse = 0;
    // With a window of 1000 and 50,000 earlier samples, reuse holds up to 52,000 held; beyond that
    // a fresh decoding can show the window sooner. An earlier block with 0 samples leaves reuse at
    // 0, which means a fresh start.
    if (previous && memoryless && !previous->m_channels.empty() && previous->m_nRate == recording.m_nRate
        && previous->m_fStartTime == recording.m_fStartTime && previous->m_nSamples.load() <= held
        && (end == first || held - previous->m_nSamples.load() <= 2 * (end - first)))
        reuse = previous->m_nSamples.load();
    auto configured = [&](CBlock* block) {
        // Not part of the configuration copy, but the review's time axis.
        block->m_fStartTime = recording.m_fStartTime;
        block->m_startClock = recording.m_startClock;
        block->m_fDacOffset = recording.m_fDacOffset;
        block->m_fDacScale = recording.m_fDacScale;
        // Overwrites a reused block's old count, which from here on survives only in reuse. Load
        // takes this value as the end of the decoding.
        block->m_nSamples.store(static_cast<int>(std::min<int64_t>(held, INT32_MAX)));
        return block;
    };
    Job job {configured(reuse > 0 ? previous.release() : new CBlock(recording)), loader, path, reuse, first, end,
        nullptr};
    // A window first only where it saves much: a quarter of the recording
    // or less.
    if (reuse == 0 && memoryless && end > first && 4 * (end - first) <= held)
        job.window = configured(new CBlock(recording));

    // Both flags are set before the thread starts, so Loading is already true when Request returns
    // and the new thread cannot see an old Abandon.
    m_bAbandoned.store(false, std::memory_order_relaxed);
    m_bLoading.store(true, std::memory_order_release);
    m_thread = std::thread([this, job] { Load(job); });
    return true;
}

std::unique_ptr<CBlock> CLiveReview::Take()
{
    std::unique_ptr<CBlock> done(m_pDone.exchange(nullptr, std::memory_order_acq_rel));
    if (done)
        delete m_pWindow.exchange(nullptr, std::memory_order_acq_rel);
    return done;
}

std::unique_ptr<CBlock> CLiveReview::TakeWindow(int64_t& first, int64_t& end)
{
    std::unique_ptr<CBlock> window(m_pWindow.exchange(nullptr, std::memory_order_acq_rel));
    if (window) {
        // Relaxed loads suffice: Load stores the bounds before the exchange that publishes the
        // window, and the exchange above acquires them with it.
        first = m_nWindowFirst.load(std::memory_order_relaxed);
        end = m_nWindowEnd.load(std::memory_order_relaxed);
    }
    return window;
}

void CLiveReview::Abandon()
{
    m_bAbandoned.store(true, std::memory_order_release);
    delete m_pDone.exchange(nullptr, std::memory_order_acq_rel);
    delete m_pWindow.exchange(nullptr, std::memory_order_acq_rel);
}

// Decodes output samples [first, end) without reading what precedes them. This works only where
// each sample has a fixed place in the file, so only card and plain jobs may come here.
bool CLiveReview::DecodeRange(CBlock& block, Loader loader, const std::string& path, int64_t first, int64_t end)
{
    CLiveBufferReader reader;
    LiveBufferHeader h;
    if (!reader.Open(path) || !reader.ReadHeader(h) || h.m_nChannels < 1 || h.m_nChannels > kxlive::kMaxChannels)
        return false;
    const int n = h.m_nChannels;
    kxlive::ApplySpeed(block, h.m_nSpeed);
    kxlive::UseChannels(block, n);
    const uint64_t m = static_cast<uint64_t>(std::max(1, h.m_nAveraging));
    const int mode = loader == Loader::kCard ? 0 : 1;
    const uint64_t perSample = mode == 0 ? static_cast<uint64_t>(n) * m : static_cast<uint64_t>(n);
    try {
        std::vector<uint16_t> words(static_cast<size_t>(perSample * static_cast<uint64_t>(end - first)));
        // For the card loader with 4 channels at averaging 10 a sample takes 40 words, so sample
        // 100 starts at byte 48 + 2 * 40 * 100 = 8048. A short read passes on only the whole
        // samples it got.
        const size_t got = reader.ReadWordsAt(
            LiveBufferHeader::kSize + static_cast<int64_t>(2 * perSample) * first, words.data(), words.size());
        reader.Close();
        kxlive::SizeChannels(block);
        kxlive::DecodeScans(block, mode, words.data(), n, m, first, static_cast<int64_t>(got / perSample));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CLiveReview::Load(Job job)
{
    const auto start = std::chrono::steady_clock::now();
    auto msSince = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    CBlock* block = job.block;
    if (job.window) {
        if (DecodeRange(*job.window, job.loader, job.path, job.windowFirst, job.windowEnd)
            && !m_bAbandoned.load(std::memory_order_acquire)) {
            // The bounds go in before the pointer, so that whoever takes the window finds the
            // bounds that belong to it.
            m_nWindowFirst.store(job.windowFirst, std::memory_order_relaxed);
            m_nWindowEnd.store(job.windowEnd, std::memory_order_relaxed);
            m_dWindowMs.store(msSince(start), std::memory_order_release);
            delete m_pWindow.exchange(job.window, std::memory_order_acq_rel);
            if (m_fnReady)
                m_fnReady();
        } else {
            delete job.window;
        }
        if (m_fnBeforeRest)
            m_fnBeforeRest();
    }
    // Stays false for an abandoned job, so its block is deleted below.
    bool ok = false;
    if (m_bAbandoned.load(std::memory_order_acquire)) {
        // Nobody waits for the rest.
    } else if (job.reuse > 0) {
        // Only the samples appended since the earlier snapshot, by the loader's
        // own decoding.
        ok = DecodeRange(*block, job.loader, job.path, job.reuse, block->m_nSamples.load());
    } else {
        // Room to grow into, so that the next snapshot does not copy these.
        const size_t room = Headroom(block->m_nSamples.load());
        // Running out of memory here is no failure: the room only saves later copying, and the
        // loader's own result decides.
        try {
            for (CChannel& c : block->m_channels)
                if (c.m_bHasData)
                    c.m_samples.reserve(room);
        } catch (const std::bad_alloc&) {
        }
        const KxBufferSource source = KxBufferSource::Review(job.path);
        // Modes 0 and 1 match those DecodeRange uses for card and plain, so samples appended to a
        // reused snapshot are decoded like the earlier ones.
        switch (job.loader) {
        case Loader::kCard:
            ok = block->LoadLiveBuffer(0, source);
            break;
        case Loader::kPlain:
            ok = block->LoadLiveBuffer(1, source);
            break;
        case Loader::kSerial:
            ok = block->LoadSerialBuffer(source);
            break;
        case Loader::kUsb:
            ok = block->LoadUsbBuffer(source);
            break;
        }
    }
    m_dDecodeMs.store(msSince(start), std::memory_order_release);
    // On failure a reused earlier snapshot goes too, since Request gave up its ownership to the
    // job.
    if (!ok || m_bAbandoned.load(std::memory_order_acquire))
        delete block;
    else
        delete m_pDone.exchange(block, std::memory_order_acq_rel);
    // Cleared after the block is in its slot, so a caller that sees Loading false can take it, and
    // before the callback, so that a new Request is accepted by then.
    m_bLoading.store(false, std::memory_order_release);
    // Also when nothing came of it: the UI thread then finds no snapshot.
    if (m_fnReady)
        m_fnReady();
}
