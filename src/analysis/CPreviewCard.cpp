/*
 * Streams one channel's volts out of a scan over several channels. Acquire opens the card when it
 * is not open yet, StartChannel configures and starts it, and ReadChunk then delivers values until
 * StopChannel. StartChannel must come before ReadChunk, because m_nChannel sets the scan width and
 * the volt scale.
 */
#include "analysis/CPreviewCard.h"

#include "acquisition/IDaqCard.h"
#include "analysis/KxPreviewMath.h"
#include "base/KxMessenger.h"

#include <chrono>
#include <thread>

CPreviewCard::CPreviewCard(IDaqCard& card, int device)
    : m_card(card)
    , m_nDevice(device)
{
}

double CPreviewCard::MinSpan() const
{
    return PreviewMinSpan(false);
}

bool CPreviewCard::Acquire()
{
    if (!m_card.IsOpen() && !m_card.Open(m_nDevice)) {
        KxNotify("NICARD not found", KxIcon::Warning);
        return false;
    }
    return true;
}

bool CPreviewCard::StartChannel(int channel)
{
    if (channel >= m_card.ChannelCount())
        return false;
    m_nChannel = channel;
    m_card.Reset();
    if (!m_card.Configure(channel + 1, kScanRate) || !m_card.Start()) {
        KxNotify("NICARD not found", KxIcon::Warning);
        return false;
    }
    return true;
}

int CPreviewCard::ReadChunk(std::vector<float>& out, const std::atomic<bool>& running)
{
    const int64_t waiting = m_card.WaitingScans();
    if (waiting < 0)
        return -1;
    // Sleeping before returning 0 keeps the caller's loop from spinning and lets it check its
    // running flag.
    if (waiting < kBlockScans) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        return 0;
    }
    // Rounds down to whole blocks: of 250 waiting scans 200 are read now.
    const int64_t scans = waiting / kBlockScans * kBlockScans;
    if (!m_card.Read(scans, m_codes))
        return -1;
    if (!running.load())
        return 0;
    // Each scan holds channels m_nChannel .. 0, highest first.
    const double step = m_card.VoltsPerCode(m_nChannel);
    const double low = m_card.LowerLimit(m_nChannel);
    const size_t width = static_cast<size_t>(m_nChannel) + 1;
    for (int64_t s = 0; s < scans; ++s) {
        // With m_nChannel 2 a scan is 3 codes wide, so indices 0, 3, 6 are taken.
        const uint16_t code = m_codes[static_cast<size_t>(s) * width];
        out.push_back(static_cast<float>(code * step + low));
    }
    return static_cast<int>(scans);
}

void CPreviewCard::StopChannel()
{
    m_card.Stop();
    m_card.Reset();
}
