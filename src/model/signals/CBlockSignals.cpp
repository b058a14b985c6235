// The displayed signal of a channel: dispatch by function code, the cardiac
// leads, the DAC output and the down-sampling of a block.
#include "model/CBlock.h"

#include "model/signals/KxSignalPatterns.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

enum {
    kRaw = 0,
    kRate = 1,
    kMean = 6,
    kIntegral = 10,
    kAbsIntegral = 11,
    kDerivative = 12,
    kVolume = 16,
    kDacOutput = 21,
    kFilter = 22,
    kLeadIII = 41,
    kAngle = 45
};

// The calibrated signal of a channel as outCount values: stretched when
// outCount differs from n, else from the live ring while recording, else
// the stored samples.
float ReadCalibrated(CChannel& c, float* out, int n, int start, bool live, int outCount)
{
    if (outCount != n)
        return c.ReadStretched(out, n, start, outCount);
    if (live)
        return c.ReadLiveUnits(out, n, start);
    return c.ReadStored(out, n, start);
}

} // namespace

namespace {
// The source channel a function of `channel` reads: not itself, never below 0.
int CorrectedSource(int channel, const DisplaySettings& display)
{
    int s = display.m_anSourceChannel[channel];
    if (s == channel && channel > 0)
        s = channel - 1;
    return s < 0 ? 0 : s;
}

// The same, corrected in the display record as every read of the channel's
// signal does.
int CorrectSource(int channel, DisplaySettings& display)
{
    const int s = CorrectedSource(channel, display);
    // Written only on a change: while recording another thread may read it.
    if (display.m_anSourceChannel[channel] != s)
        display.m_anSourceChannel[channel] = s;
    return s;
}
} // namespace

const CChannel* CBlock::StoredSignalChannel(
    int channel, int n, int start, DisplaySettings& display, int outCount)
{
    if (outCount <= 0 || channel < 0 || channel >= DisplaySettings::kChannels)
        return nullptr;
    CorrectSource(channel, display);
    n = std::min(n, outCount); // as GetData reads
    if (display.m_anFunction[channel] != kRaw || display.m_bLive || n != outCount || n <= 0
        || channel >= static_cast<int>(m_channels.size()) || channel >= m_nShownChannels)
        return nullptr;
    const CChannel& c = m_channels[static_cast<size_t>(channel)];
    if (!c.m_bHasData || start < 0 || n > c.GetSampleCount() - start)
        return nullptr;
    return &c;
}

bool CBlock::ReadsDeliveredSamples(int channel, const DisplaySettings& display) const
{
    if (channel < 0 || channel >= DisplaySettings::kChannels)
        return false;
    const auto delivered = [&](int c) {
        if (c < 0 || c >= static_cast<int>(m_channels.size()))
            return false;
        const CChannel& ch = m_channels[static_cast<size_t>(c)];
        return display.m_bLive ? ch.GetLiveCount() > 0 : ch.GetSampleCount() > 0;
    };
    const int f = display.m_anFunction[channel];
    if (f == kRaw || channel == 0)
        return delivered(channel);
    if (f == kDacOutput)
        return true; // the stimulator's output, not a channel's samples
    if (f >= kLeadIII && f <= kAngle)
        return delivered(0) && delivered(1);
    return delivered(CorrectedSource(channel, display));
}

float CBlock::GetData(int channel, float* out, int n, int start, DisplaySettings& display, int outCount)
{
    if (out == nullptr || outCount <= 0)
        return 0.0f;
    if (channel < 0 || channel >= DisplaySettings::kChannels) {
        std::fill(out, out + outCount, 0.0f);
        return 0.0f;
    }
    const int s = CorrectSource(channel, display);

    const int channels = static_cast<int>(m_channels.size());
    const int f = display.m_anFunction[channel];
    // Fewer source samples than outputs is the only shape the readings know.
    if (n > outCount)
        n = outCount;
    if (f == kRaw && n > 0 && n == outCount && channel < channels && channel < m_nShownChannels
        && m_channels[static_cast<size_t>(channel)].m_bHasData) {
        // The common case, drawn for every strip: every output is written.
        CChannel& c = m_channels[static_cast<size_t>(channel)];
        return display.m_bLive ? c.ReadLiveUnits(out, n, start) : c.ReadStored(out, n, start);
    }
    std::fill(out, out + outCount, 0.0f);
    if (n <= 0 || channel >= channels)
        return 0.0f;
    CChannel& shown = m_channels[static_cast<size_t>(channel)];
    if (f == kRaw) {
        if (channel >= m_nShownChannels || !shown.m_bHasData)
            return 0.0f;
        return ReadCalibrated(shown, out, n, start, display.m_bLive != 0, outCount);
    }
    if (s >= channels || s >= DisplaySettings::kChannels)
        return 0.0f;
    CChannel& source = m_channels[static_cast<size_t>(s)];
    if (!source.m_bHasData)
        return 0.0f;
    const float scale = shown.m_fFunctionScale;
    const float offset = shown.m_fFunctionOffset;
    const bool live = display.m_bLive != 0;
    float r = 0.0f;
    if (channel > 0) {
        if (f >= kRate && f <= kMean)
            r = Periodic(channel, s, out, n, start, display, outCount, f);
        else if (f == kIntegral)
            r = source.Integral(out, n, start, outCount, m_nRate, display.m_fIntegralReset,
                display.m_bZeroFromFirstPoints != 0, live, display.m_nZeroPoints);
        else if (f == kAbsIntegral)
            r = source.AbsIntegral(display, out, n, start, outCount, m_nRate, s);
        else if (f == kDerivative)
            r = source.Derivative(display, out, n, start, outCount, m_nRate);
        else if (f == kVolume)
            r = source.Volume(out, n, start, outCount, m_nRate, display.m_fIntegralReset,
                display.m_bZeroFromFirstPoints != 0, live, display.m_nZeroPoints);
        else if (f == kFilter)
            r = source.FilterSignal(display, out, n, start, outCount, m_nRate, channel);
        else if (f >= kLeadIII && f <= kAngle && channel >= 2)
            r = CardiacLead(out, n, start, display, outCount, f);
        else if (f == kDacOutput)
            r = live ? DacOutputLive(out, n, start) : DacOutput(out, n, start, outCount);
    }
    for (int i = 0; i < outCount; ++i)
        out[i] = scale * out[i] + offset;
    return scale * r + offset;
}

float CBlock::CardiacLead(float* out, int n, int start, DisplaySettings& display, int outCount, int code)
{
    if (m_channels.size() < 2 || n <= 0 || outCount <= 0)
        return 0.0f;
    const bool live = display.m_bLive != 0;
    std::vector<float> a(static_cast<size_t>(outCount)), b(static_cast<size_t>(outCount));
    ReadCalibrated(m_channels[0], a.data(), n, start, live, outCount);
    ReadCalibrated(m_channels[1], b.data(), n, start, live, outCount);
    for (int i = 0; i < outCount; ++i) {
        const float ai = a[static_cast<size_t>(i)], bi = b[static_cast<size_t>(i)];
        float v = 0.0f;
        switch (code) {
        case 41:
            v = bi - ai;
            break;
        case 42:
            v = (ai + bi) * -0.5f;
            break;
        case 43:
            v = ai - 0.5f * bi;
            break;
        case 44:
            v = bi - 0.5f * ai;
            break;
        case 45: {
            // Lead I of 0 points the axis straight up or down (0 / 0 as well,
            // rather than drawing nothing).
            const float ratio = ai != 0.0f ? bi / ai
                                           : (bi < 0.0f ? -std::numeric_limits<float>::infinity()
                                                        : std::numeric_limits<float>::infinity());
            v = static_cast<float>(std::atan(0.5 - static_cast<double>(ratio)) * 180.0 * 0.31831015504887655);
            break;
        }
        default:
            break;
        }
        out[i] = v;
    }
    return out[outCount - 1];
}

float CBlock::DacOutput(float* out, int n, int start, int outCount)
{
    const uint16_t* w = m_markerSamples.data();
    const float scale = m_fDacScale, offset = m_fDacOffset;
    auto volts = [=](int i) { return static_cast<float>(w[i] & 0x0FFF) * scale + offset; };
    const int count = static_cast<int>(m_markerSamples.size());
    if (outCount != n)
        return kx::ReadStretched(volts, count, out, n, start, outCount);
    return kx::ReadStored(volts, count, out, n, start);
}

float CBlock::DacOutputLive(float* out, int n, int start)
{
    if (n <= 0)
        return 0.0f;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(ReadLiveMarker(start + i) & 0x0FFF) * m_fDacScale + m_fDacOffset;
    const long long next = static_cast<long long>(start) + n;
    m_nLiveMarkerRead.store(
        static_cast<int>((next % CChannel::kLiveRing + CChannel::kLiveRing) % CChannel::kLiveRing));
    return out[0];
}

std::vector<int> CBlock::DownSampleRates(int rate)
{
    static const int kRates[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000, 16000};
    std::vector<int> rates;
    // A rate within a factor of 3 below would be offered and then left as
    // it was, with nothing said.
    for (int r : kRates)
        if (r < rate && rate / r > 2)
            rates.push_back(r);
    return rates;
}

void CBlock::DownSample(int newRate)
{
    if (newRate <= 0 || m_nRate <= 0)
        return;
    if (m_nRate / newRate <= 2)
        return;
    // Samples are picked at the exact rate ratio: with the integer ratio a
    // rate that does not divide the old one would put every sample at the
    // wrong time once the block says newRate.
    const double ratio = static_cast<double>(m_nRate) / newRate;
    // Every channel, shown or not: the block's rate is theirs too, and a
    // hidden channel left as it was would later play back at the wrong speed.
    for (CChannel& c : m_channels)
        c.DownSample(ratio);
    // The marker words (the stimulator output) follow the samples; they are
    // bit fields, so they are picked, not filtered.
    if (!m_markerSamples.empty()) {
        const int m = static_cast<int>(std::trunc(m_markerSamples.size() / ratio));
        std::vector<uint16_t> kept(static_cast<size_t>(std::max(0, m)));
        for (int i = 0; i < m; ++i)
            kept[static_cast<size_t>(i)] = m_markerSamples[std::min(
                static_cast<size_t>(std::trunc(i * ratio)), m_markerSamples.size() - 1)];
        m_markerSamples.swap(kept);
    }
    m_nRate = newRate;
    if (!m_channels.empty())
        m_nSamples.store(m_channels[0].GetSampleCount());
}
