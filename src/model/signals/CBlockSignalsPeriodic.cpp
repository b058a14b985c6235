// The periodic functions: rate, frequency, period, maximum, minimum and mean
// per cycle, from one cycle detector with hysteresis. A cycle is the signal
// rising to the upper level after it has been below the lower one.
#include "model/CBlock.h"

#include "model/signals/KxSignalPatterns.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

enum { kRate = 1, kFrequency = 2, kPeriod = 3, kMax = 4, kMin = 5, kMean = 6 };

float FromInterval(int code, int rate, int interval)
{
    // Two peaks at the same sample give no interval to divide by.
    if (interval <= 0)
        return 0.0f;
    const float r = static_cast<float>(rate);
    const float iv = static_cast<float>(interval);
    if (code == kRate)
        return static_cast<float>(rate * 60) / iv;
    if (code == kFrequency)
        return r / iv;
    return iv / r;
}

// The peak list of a stored window: P[0] the peak before the window (0 when
// none is known), P[1 .. k] the peaks found from the window on, including
// the first one after it.
class PeakFinder {
public:
    PeakFinder(const CChannel& c, float lower, float upper)
        : m_pRaw(c.m_samples.data())
        , m_fScale(c.m_fScale)
        , m_fOffset(c.m_fOffset)
        , m_fLower(lower)
        , m_fUpper(upper)
        , m_nLast(c.GetSampleCount() - 1)
    {
    }

    float Value(int i) const { return kx::Units(m_pRaw[i], m_fScale, m_fOffset); }

    // Fills peaks; returns k.
    int Find(int start, int stop, std::vector<int>& peaks)
    {
        m_pPeaks = &peaks;
        peaks.assign(1, 0);
        int k = 0;
        int i = start;
        const float v = Value(start);
        if (v < m_fLower) {
            SearchBefore(start);
        } else {
            float max = v;
            int b = start;
            if (v > m_fLower) {
                int j = start;
                while (j > 0 && Value(j) > m_fLower) {
                    TrackBack(j, max);
                    --j;
                }
                b = j;
            }
            int j = start;
            while (Value(j) > m_fLower && j < stop - 1) {
                Track(j, max, 0);
                ++j;
            }
            i = j;
            if (peaks[0] > start) {
                // The window began on the rising side of that excursion.
                Set(1, peaks[0]);
                SearchBefore(b);
                k = 1;
            }
        }
        // The searches run on to the last sample so that the first peak after
        // the window is found too.
        while (i < stop && i < m_nLast) {
            const int from = i;
            Excursion(i, k);
            // Levels that cannot be told apart (upper below lower) must not
            // stall the scan.
            if (i == from)
                ++i;
        }
        if (Value(stop - 1) > m_fLower)
            Excursion(i, k);
        // The end of the data is no peak: the samples after the last peak
        // keep its interval. Taken as one, it would replace the last peak (a
        // cycle as long as two) or follow it by a few samples (a rate far
        // too high) in the last cycle of every recording.
        return k;
    }

private:
    void Set(int k, int index)
    {
        if (static_cast<size_t>(k) >= m_pPeaks->size())
            m_pPeaks->resize(static_cast<size_t>(k) + 1, 0);
        (*m_pPeaks)[static_cast<size_t>(k)] = index;
    }
    // Of equal values the first one counts.
    void Track(int j, float& max, int k)
    {
        const float v = Value(j);
        if (v > max) {
            max = v;
            (*m_pPeaks)[static_cast<size_t>(k)] = j;
        }
    }
    // The same for P[0] walking backwards: an equal value, being earlier,
    // moves it, so that a flat top counts from its first sample here too (its
    // last would shorten the first interval by the width of the top).
    void TrackBack(int j, float& max)
    {
        const float v = Value(j);
        if (v >= max) {
            max = v;
            (*m_pPeaks)[0] = j;
        }
    }
    // P[0] from index from backwards: past the values below upper, then the
    // largest value of the excursion above lower.
    void SearchBefore(int from)
    {
        (*m_pPeaks)[0] = 0;
        float max = Value(from);
        int j = from;
        while (Value(j) < m_fUpper && j > 0)
            --j;
        while (Value(j) > m_fLower && j > 0) {
            TrackBack(j, max);
            --j;
        }
    }
    // Up to the next value at or above upper, then the largest value while
    // the signal stays at or above lower.
    void Excursion(int& i, int& k)
    {
        while (Value(i) < m_fUpper && i < m_nLast)
            ++i;
        if (Value(i) >= m_fLower && i < m_nLast) {
            ++k;
            Set(k, i);
            float max = Value(i);
            while (i < m_nLast && Value(i) >= m_fLower) {
                Track(i, max, k);
                ++i;
            }
        }
    }

    const uint16_t* m_pRaw;
    float m_fScale, m_fOffset, m_fLower, m_fUpper;
    int m_nLast;
    std::vector<int>* m_pPeaks = nullptr;
};

float PeriodicStored(const CChannel& c, int rate, float* out, int n, int start, int outCount, int code,
    float lower, float upper)
{
    const int count = c.GetSampleCount();
    const int last = count - 1;
    if (start < 0 || start > last)
        return 0.0f;
    const int stop = static_cast<int>(std::min<long long>(static_cast<long long>(start) + n, count));
    std::vector<int> P;
    P.reserve(static_cast<size_t>(n / 2 + 4));
    PeakFinder finder(c, lower, upper);
    const int k = finder.Find(start, stop, P);
    if (k <= 1)
        return out[outCount - 1];

    const int F = outCount / n;
    // A ratio of 2.5 lays the values out as the signal's pairs are.
    const kx::StretchPositions pos(n, outCount);
    kx::StretchWriter half(out, n, outCount);
    // P[0] = 0: no peak is known before the window, so the first cycle takes
    // the next one's interval (for rate, frequency and period alike).
    const bool noPrior = P[0] == 0;
    int m = noPrior ? 2 : 1;
    size_t q = 0;
    const float first = finder.Value(start);
    float held = first, low = first, sum = 0.0f;
    int summed = 0;
    // Samples past the data give no value; their positions stay 0.
    int t = 0;
    for (int j = start; pos(t) < outCount && j <= last; ++t, ++j) {
        float o = 0.0f;
        if (code == kRate || code == kFrequency || code == kPeriod) {
            int interval;
            if (noPrior && j < P[1]) {
                interval = P[2] - P[1];
            } else {
                while (m < k && P[static_cast<size_t>(m)] < j)
                    ++m;
                interval = P[static_cast<size_t>(m)] - P[static_cast<size_t>(m - 1)];
            }
            o = FromInterval(code, rate, interval);
        } else {
            const float v = finder.Value(j);
            if (code == kMin)
                low = std::min(low, v);
            if (q <= static_cast<size_t>(k) && P[q] < j) {
                const float peak = finder.Value(P[q]);
                if (code == kMax) {
                    held = peak;
                } else if (code == kMin) {
                    held = low;
                    low = peak;
                } else {
                    // The values summed since the peak before, up to this
                    // peak: one whole cycle, divided by its own count.
                    if (summed > 0)
                        held = sum / static_cast<float>(summed);
                    sum = 0.0f;
                    summed = 0;
                }
                ++q;
            }
            if (code == kMean) {
                sum += v;
                ++summed;
            }
            o = held;
        }
        if (pos.Half())
            half.Put(t, o);
        else
            out[t * F] = o;
    }
    if (pos.Half()) {
        half.Finish(t);
    } else if (F > 1) {
        for (int p = 0; p < outCount - F; p += F)
            for (int g = 1; g < F; ++g)
                out[p + g] = out[p] + (out[p + F] - out[p]) * static_cast<float>(g) / static_cast<float>(F);
        const float tail = out[outCount - F];
        std::fill(out + outCount - F, out + outCount, tail);
    }
    return out[outCount - 1];
}

// Whether the live value at number start, at or above upper, is a rise: the
// last value before it outside the band between the levels was below lower.
// Each refresh starts the detector afresh, and without this a rise on the
// first value of a refresh would be taken for a signal already up, losing
// that cycle.
bool RoseAt(CChannel& c, int start, int count, float lower, float upper)
{
    // Only numbers the ring still holds, with room for the writer meanwhile.
    const int oldest = std::max(0, count - (CChannel::kLiveRing - 4096));
    for (int j = start - 1; j >= oldest; --j) {
        const float v = kx::Units(c.ReadLiveRaw(j), c.m_fScale, c.m_fOffset);
        if (v < lower)
            return true;
        if (v >= upper)
            return false;
    }
    return false;
}

float PeriodicLive(CChannel& c, int rate, float* out, int n, int start, int outCount, int code, float lower,
    float upper, float& prevMark, float& lastMark)
{
    const int count = c.GetLiveCount();
    if (start < 0 || start > count - 1)
        return 0.0f;
    const int stop = static_cast<int>(std::min<long long>(static_cast<long long>(start) + n, count));
    auto value = [&](int i) { return kx::Units(c.ReadLiveRaw(i), c.m_fScale, c.m_fOffset); };
    // Until a rise has been seen there is no mark: taking the window's start
    // for one would make the first cycle as long as from there to the first
    // rise, a rate of any height.
    std::vector<int> C;
    if (lastMark >= 0.0f) {
        if (prevMark >= 0.0f)
            C.push_back(static_cast<int>(prevMark));
        C.push_back(static_cast<int>(lastMark));
    }

    // A recording's first window starts the running extremes from its first
    // value rather than from whatever an earlier recording left.
    if (start == 0)
        c.m_fLiveMin = c.m_fLiveMax = value(0);
    float mean = 0.0f;
    float lo = c.m_fLiveMin, hi = c.m_fLiveMax;
    int i = start;
    while (i < stop) {
        float v = value(i++);
        mean += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (i == start + 1 && v >= upper && RoseAt(c, start, count, lower, upper)) {
            // The rise fell on the first value of this refresh.
            C.push_back(start);
            std::swap(hi, lo);
        }
        if (v >= upper) {
            while (i < stop) {
                v = value(i++);
                mean += v;
                hi = std::max(hi, v);
                if (v < lower)
                    break;
            }
        }
        bool rose = false;
        while (i < stop) {
            v = value(i++);
            mean += v;
            lo = std::min(lo, v);
            if (v >= upper) {
                rose = true;
                break;
            }
        }
        if (!rose)
            break;
        C.push_back(i - 1);
        // The new cycle's maximum starts from the old minimum and its minimum
        // from the old maximum.
        std::swap(hi, lo);
    }
    c.m_fLiveMin = lo;
    c.m_fLiveMax = hi;
    c.m_fLiveMean = mean / static_cast<float>(stop - start);
    if (C.size() >= 2) {
        lastMark = static_cast<float>(C.back());
        prevMark = static_cast<float>(C[C.size() - 2]);
    } else if (C.size() == 1) {
        lastMark = static_cast<float>(C[0]);
        prevMark = -1.0f;
    }

    if (code == kMax || code == kMin || code == kMean) {
        const float v = code == kMax ? c.m_fLiveMax : code == kMin ? c.m_fLiveMin : c.m_fLiveMean;
        std::fill(out, out + outCount, v);
        return out[outCount - 1];
    }
    size_t m = 0;
    for (int o = 0; o < outCount; ++o) {
        const long long number = static_cast<long long>(start) + o;
        while (m < C.size() && C[m] <= number)
            ++m;
        out[o] = m >= 2 ? FromInterval(code, rate, C[m - 1] - C[m - 2]) : 0.0f;
    }
    return out[outCount - 1];
}

} // namespace

void CBlock::PeriodicThresholds(const DisplaySettings& display, int source, float& lower, float& upper)
{
    const float lo = display.m_afDisplayMin[source];
    const float range = display.m_afDisplayMax[source] - lo;
    const int h = display.m_nThreshold, t = display.m_nTolerance;
    lower = static_cast<float>(h - t) * range * 0.01f + lo;
    upper = static_cast<float>(h + t) * range * 0.01f + lo;
}

float CBlock::Periodic(
    int channel, int source, float* out, int n, int start, DisplaySettings& display, int outCount, int code)
{
    if (m_nRate <= 0 || n <= 0 || outCount < n || channel < 0 || channel >= DisplaySettings::kChannels
        || source < 0 || source >= DisplaySettings::kChannels
        || source >= static_cast<int>(m_channels.size()))
        return 0.0f;
    float lower, upper;
    PeriodicThresholds(display, source, lower, upper);
    CChannel& c = m_channels[static_cast<size_t>(source)];
    if (display.m_bLive)
        return PeriodicLive(c, m_nRate, out, n, start, outCount, code, lower, upper,
            display.m_afPrevPeak[channel], display.m_afLastPeak[channel]);
    return PeriodicStored(c, m_nRate, out, n, start, outCount, code, lower, upper);
}
