// The chart's filter function and the down-sampling of a channel.
#include "model/signals/CButterworthFilter.h"
#include "model/CChannel.h"
#include "model/signals/CChannelFilter.h"

#include "model/signals/KxSignalPatterns.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <cmath>
#include <vector>

float CChannel::FilterSignal(
    DisplaySettings& display, float* out, int n, int start, int outCount, int rate, int channel)
{
    if (rate <= 0 || n <= 0 || outCount < n || channel < 0 || channel >= DisplaySettings::kChannels)
        return 0.0f;
    if (display.m_bLive) {
        // Live values are drawn unfiltered, every one of them: a last output
        // left at 0 would show as a dip at the end of every refresh.
        const int count = GetLiveCount();
        if (start < 0 || start >= count)
            return 0.0f;
        const int stop = static_cast<int>(std::min<long long>(static_cast<long long>(start) + n, count));
        for (int i = start; i < stop; ++i)
            out[i - start] = kx::Units(ReadLiveRaw(i), m_fScale, m_fOffset);
        return out[n - 1];
    }
    const int count = GetSampleCount();
    const int s = static_cast<long long>(start) + n > count ? count - 1 - start : n;
    if (start < 0 || s <= 0)
        return 0.0f;
    CChannelFilter filter;
    filter.Set(display.m_afFilterLow[channel], display.m_afFilterHigh[channel]);
    // The filter runs from rest on samples before the window, long enough for
    // its slowest pole (a narrow notch rings for a tenth of a second) to let
    // go of that start: a sample then reads the same in every window.
    const int lead = std::max(20, filter.SettleSamples());
    const int p = start <= lead ? 0 : start - lead;
    std::vector<float> x(static_cast<size_t>(start + s - p));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = kx::Units(m_samples[static_cast<size_t>(p) + i], m_fScale, m_fOffset);
    filter.FilterInPlace(x.data(), static_cast<int>(x.size()));
    kx::StretchWriter w(out, n, outCount);
    for (int t = 0; t < s; ++t)
        w.Put(t, x[static_cast<size_t>(start - p + t)]);
    return w.Finish(s);
}

void CChannel::DownSample(double ratio)
{
    if (!(ratio >= 1.0) || !std::isfinite(ratio))
        return;
    const int count = GetSampleCount();
    // Low-pass at the new Nyquist frequency so nothing above it folds back.
    CButterworthFilter filter;
    filter.DesignCutoff(0.5 / ratio);
    std::vector<double> x(m_samples.begin(), m_samples.end());
    filter.Reset();
    filter.FilterInPlace(x.data(), x.size());
    const int m = static_cast<int>(std::trunc(count / ratio));
    std::vector<uint16_t> kept(static_cast<size_t>(std::max(0, m)));
    for (int i = 0; i < m; ++i) {
        const size_t k = std::min(static_cast<size_t>(std::trunc(i * ratio)), x.size() - 1);
        // The filter rings past a step; a count just below 0 or above 65535
        // would wrap to the other end of the range, so it is held at the end.
        const double v = std::clamp(std::trunc(x[k]), 0.0, 65535.0);
        kept[static_cast<size_t>(i)] = static_cast<uint16_t>(v);
    }
    SetSize(m);
    std::copy(kept.begin(), kept.end(), m_samples.begin());
}
