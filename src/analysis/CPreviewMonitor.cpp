/*
 * Runs a reader thread for the current channel and brings its values to the UI thread. ReaderMain
 * pushes device chunks into m_ring; TakeData drains them into the strip and the read-out. A
 * channel change joins the old reader and starts another, while the unit stays acquired until
 * StopPreview.
 */
#include "analysis/CPreviewMonitor.h"

#include <algorithm>

namespace {
const std::string kNotUsed = "Not Used";
}

CPreviewMonitor::CPreviewMonitor(IPreviewDevice& device, int channelCount, std::vector<std::string> titles)
    : m_device(device)
    , m_nChannelCount(std::max(1, channelCount))
    , m_astrTitle(std::move(titles))
{
}

CPreviewMonitor::~CPreviewMonitor()
{
    // The reader uses this object's members and a joinable std::thread must not be destroyed, so
    // it is joined here.
    StopPreview();
}

const std::string& CPreviewMonitor::Title(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(m_astrTitle.size()))
        return kNotUsed;
    return m_astrTitle[static_cast<size_t>(channel)];
}

std::string CPreviewMonitor::TitleText() const
{
    return m_eState.load() == State::Starting ? std::string("Wait") : Title(m_nChannel);
}

void CPreviewMonitor::Open(int channel)
{
    m_nChannel = std::clamp(channel, 0, m_nChannelCount - 1);
    StartPreview();
}

bool CPreviewMonitor::Next()
{
    if (m_nChannel >= m_nChannelCount - 1)
        return false;
    ++m_nChannel;
    StartPreview();
    return true;
}

bool CPreviewMonitor::Previous()
{
    if (m_nChannel <= 0)
        return false;
    --m_nChannel;
    StartPreview();
    return true;
}

void CPreviewMonitor::StartPreview()
{
    // Joined before the clear, or the old reader could still push the previous channel's values
    // into the emptied ring.
    StopReader();
    m_ring.Clear();
    m_afStrip.clear();
    m_eState.store(State::Starting);
    // Set before the thread starts, since ReaderMain's loop ends as soon as it reads false.
    m_bPreviewRunning.store(true);
    // The channel is captured by value, so the reader never touches m_nChannel, which belongs to
    // the UI thread.
    m_reader = std::thread([this, channel = m_nChannel] { ReaderMain(channel); });
}

void CPreviewMonitor::StopPreview()
{
    StopReader();
    if (m_bAcquired) {
        m_device.Release();
        m_bAcquired = false;
    }
    m_eState.store(State::Stopped);
}

void CPreviewMonitor::StopReader()
{
    m_bPreviewRunning.store(false);
    if (m_reader.joinable())
        m_reader.join();
    // Read after the join, so an Acquire that completed while stopping is counted too.
    m_bAcquired = m_bAcquired || m_bReaderAcquired.load();
}

void CPreviewMonitor::ReaderMain(int channel)
{
    if (!m_bReaderAcquired.load()) {
        if (!m_device.Acquire()) {
            // Nothing to give back, but a later start tries again.
            m_eState.store(State::Failed);
            m_bPreviewRunning.store(false);
            return;
        }
        m_bReaderAcquired.store(true);
    }
    if (!m_device.StartChannel(channel)) {
        m_device.StopChannel();
        m_eState.store(State::Failed);
        m_bPreviewRunning.store(false);
        return;
    }
    m_eState.store(State::Running);
    std::vector<float> chunk;
    while (m_bPreviewRunning.load()) {
        chunk.clear();
        const int n = m_device.ReadChunk(chunk, m_bPreviewRunning);
        if (n < 0) {
            m_eState.store(State::Failed);
            break;
        }
        // Zero means no data yet, not the end; front() and back() below need a chunk with values.
        if (n == 0 || !m_bPreviewRunning.load())
            continue;
        m_ring.Push(chunk.data(), n);
        m_ring.PostValue(m_device.ShowsFirstValue() ? chunk.front() : chunk.back());
    }
    // Reached after a stop request and after a read failure, so the stream is ended by the thread
    // that started it.
    m_device.StopChannel();
    m_bPreviewRunning.store(false);
}

bool CPreviewMonitor::TakeData()
{
    m_afTaken.clear();
    const int n = m_ring.Take(m_afTaken);
    m_nTaken += n;
    float v = 0.0f;
    const bool value = m_ring.TakeValue(v);
    if (value) {
        m_dValue = v;
        m_strValue = PreviewValueText(v, m_device.Decimals());
    }
    if (n > 0) {
        const size_t cap = static_cast<size_t>(std::max(1, m_device.StripPoints()));
        if (m_afTaken.size() >= cap) {
            m_afStrip.assign(m_afTaken.end() - static_cast<std::ptrdiff_t>(cap), m_afTaken.end());
        } else {
            // Drops just enough old values: with cap 1000, a strip of 900 and 300 new ones, 700
            // are kept. If 1200 arrive at once, the branch above keeps their last 1000.
            const size_t keep = std::min(m_afStrip.size(), cap - m_afTaken.size());
            m_afStrip.erase(m_afStrip.begin(), m_afStrip.end() - static_cast<std::ptrdiff_t>(keep));
            m_afStrip.insert(m_afStrip.end(), m_afTaken.begin(), m_afTaken.end());
        }
    }
    return n > 0 || value;
}

KxPreviewRange CPreviewMonitor::AutoScaleRange() const
{
    // An empty strip has no minimum or maximum to dereference.
    if (m_afStrip.empty())
        return PreviewFullScale();
    const auto mm = std::minmax_element(m_afStrip.begin(), m_afStrip.end());
    return PreviewAutoScale(*mm.first, *mm.second, m_device.MinSpan());
}
