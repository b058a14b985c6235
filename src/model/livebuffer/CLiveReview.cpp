#include "model/livebuffer/CLiveReview.h"

#include "model/livebuffer/CBlockLoadersCommon.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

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
    const int64_t words = (length - LiveBufferHeader::kSize) / 2;
    const int64_t m = std::max(1, h.m_nAveraging);
    if (loader == Loader::kUsb) {
        const int32_t v = h.m_nChannels;
        const bool marker = v > kxlive::kMaxChannels;
        const int channels = marker ? (v & 0x0F) : v;
        int64_t perScan = marker ? 1 : 0;
        for (int c = 0; c < channels && c < LiveBufferHeader::kChannelWords; ++c)
            perScan += h.m_anChannelWords[c] != 0 ? 1 : 0;
        return perScan > 0 ? words / perScan / m : 0;
    }
    if (h.m_nChannels < 1 || h.m_nChannels > kxlive::kMaxChannels)
        return 0;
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
    delete m_pDone.exchange(nullptr);
}

bool CLiveReview::Request(const CBlock& recording, bool plainSerial, int64_t limit,
    std::unique_ptr<CBlock> previous, const std::string& path)
{
    if (Loading())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    delete m_pDone.exchange(nullptr);

    CLiveBufferReader reader;
    LiveBufferHeader header;
    if (!reader.Open(path) || !reader.ReadHeader(header))
        return false;
    const Loader loader = LoaderOf(header.m_nFormat, plainSerial);
    const int64_t held
        = std::min(std::max<int64_t>(0, limit), SamplesHeld(header, reader.GetLength(), loader));
    reader.Close();

    // Reused only when it is this recording's and nothing in it can change.
    int64_t reuse = 0;
    if (previous && (loader == Loader::kPlain || loader == Loader::kCard) && !previous->m_channels.empty()
        && previous->m_nRate == recording.m_nRate && previous->m_fStartTime == recording.m_fStartTime
        && previous->m_nSamples.load() <= held)
        reuse = previous->m_nSamples.load();
    CBlock* block = reuse > 0 ? previous.release() : new CBlock(recording);
    // Not part of the configuration copy, but the review's time axis.
    block->m_fStartTime = recording.m_fStartTime;
    block->m_startClock = recording.m_startClock;
    block->m_fDacOffset = recording.m_fDacOffset;
    block->m_fDacScale = recording.m_fDacScale;
    block->m_nSamples.store(static_cast<int>(std::min<int64_t>(held, INT32_MAX)));

    m_bAbandoned.store(false, std::memory_order_relaxed);
    m_bLoading.store(true, std::memory_order_release);
    m_thread = std::thread([this, block, loader, path, reuse] { Load(block, loader, path, reuse); });
    return true;
}

std::unique_ptr<CBlock> CLiveReview::Take()
{
    return std::unique_ptr<CBlock>(m_pDone.exchange(nullptr, std::memory_order_acq_rel));
}

void CLiveReview::Abandon()
{
    m_bAbandoned.store(true, std::memory_order_release);
    delete m_pDone.exchange(nullptr, std::memory_order_acq_rel);
}

void CLiveReview::Load(CBlock* block, Loader loader, std::string path, int64_t reuse)
{
    const auto start = std::chrono::steady_clock::now();
    const KxBufferSource source = KxBufferSource::Review(path);
    bool ok = false;
    if (reuse > 0) {
        // Only the samples appended since the earlier snapshot, by the loader's
        // own decoding.
        CLiveBufferReader reader;
        LiveBufferHeader h;
        if (reader.Open(path) && reader.ReadHeader(h)) {
            const int n = h.m_nChannels;
            const uint64_t m = static_cast<uint64_t>(std::max(1, h.m_nAveraging));
            const int mode = loader == Loader::kCard ? 0 : 1;
            const uint64_t perSample = mode == 0 ? static_cast<uint64_t>(n) * m : static_cast<uint64_t>(n);
            const int64_t samples = block->m_nSamples.load();
            try {
                std::vector<uint16_t> words(
                    static_cast<size_t>(perSample * static_cast<uint64_t>(samples - reuse)));
                const size_t got = reader.ReadWordsAt(
                    LiveBufferHeader::kSize + static_cast<int64_t>(2 * perSample) * reuse, words.data(),
                    words.size());
                const int64_t count = static_cast<int64_t>(got / perSample);
                kxlive::SizeChannels(*block);
                kxlive::DecodeScans(*block, mode, words.data(), n, m, reuse, count);
                ok = true;
            } catch (const std::bad_alloc&) {
            }
        }
    } else {
        switch (loader) {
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
    m_dDecodeMs.store(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        std::memory_order_release);
    if (!ok || m_bAbandoned.load(std::memory_order_acquire))
        delete block;
    else
        delete m_pDone.exchange(block, std::memory_order_acq_rel);
    m_bLoading.store(false, std::memory_order_release);
    // Also when nothing came of it: the UI thread then finds no snapshot.
    if (m_fnReady)
        m_fnReady();
}
