// Calibrated readings and the integrating functions of a source channel:
// integral, absolute integral per cycle, derivative and spirometer volume.
#include "model/CChannel.h"

#include "model/signals/KxSignalPatterns.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Samples per reset period: the rate times the whole seconds of the setting.
// A negative, non-finite or absurdly long period means no reset.
int ResetPeriod(int rate, float resetSeconds)
{
    if (!std::isfinite(resetSeconds))
        return 0;
    const double p = static_cast<double>(rate) * std::trunc(static_cast<double>(resetSeconds));
    if (p <= 0.0 || p > INT_MAX)
        return 0;
    return static_cast<int>(p);
}

// Values the stored functions produce: n, or up to (not including) the last
// sample when the window would pass it.
int StoredSpan(int count, int n, int start)
{
    if (static_cast<long long>(start) + n > count)
        return count - 1 - start;
    return n;
}

int LiveStop(int count, int n, int start)
{
    return static_cast<int>(std::min<long long>(static_cast<long long>(start) + n, count));
}

} // namespace

float CChannel::ReadStored(float* out, int n, int start) const
{
    const uint16_t* s = m_samples.data();
    const float scale = m_fScale, offset = m_fOffset;
    return kx::ReadStored(
        [=](int i) { return kx::Units(s[i], scale, offset); }, GetSampleCount(), out, n, start);
}

float CChannel::ReadStretched(float* out, int n, int start, int outCount) const
{
    const uint16_t* s = m_samples.data();
    const float scale = m_fScale, offset = m_fOffset;
    return kx::ReadStretched(
        [=](int i) { return kx::Units(s[i], scale, offset); }, GetSampleCount(), out, n, start, outCount);
}

float CChannel::ReadLiveUnits(float* out, int n, int start)
{
    if (n <= 0)
        return 0.0f;
    // A channel the unit does not deliver has an empty ring, whose zero
    // counts would read as the bottom of the range: it reads as nothing, as
    // its stored samples do after the stop.
    if (m_nLiveCount.load(std::memory_order_acquire) == 0) {
        std::fill(out, out + n, 0.0f);
        return 0.0f;
    }
    for (int i = 0; i < n; ++i)
        out[i] = kx::Units(ReadLiveRaw(start + i), m_fScale, m_fOffset);
    // ReadLiveRaw left the index of the last value read.
    m_nLiveRead.store(
        (m_nLiveRead.load(std::memory_order_relaxed) + 1) % kLiveRing, std::memory_order_relaxed);
    return out[0];
}

float CChannel::Flow(float x)
{
    // The spirometer head's calibration curve, evaluated in extended precision.
    const long double y = static_cast<long double>(x) * static_cast<long double>(0.016666666666666666);
    return static_cast<float>(
        y * (static_cast<long double>(568.0) - static_cast<long double>(121.8) * y * y));
}

namespace {

// The running integral of transform(units - z) shared by the integral and
// the volume on stored samples: from the last reset at or before start up to
// the window's first sample, then one value per sample, 0 again at every
// multiple of the reset period P. So a sample shows the same value whichever
// window it is drawn in.
template<class Transform>
float StoredRunningIntegral(const CChannel& c, float z, const Transform& tf, float* out, int n, int start,
    int outCount, int rate, int P)
{
    const int count = c.GetSampleCount();
    const int s = StoredSpan(count, n, start);
    if (start < 0 || s <= 0)
        return 0.0f;
    const uint16_t* raw = c.m_samples.data();
    const float scale = c.m_fScale, offset = c.m_fOffset;
    auto u = [&](int i) { return tf(kx::Units(raw[i], scale, offset) - z); };
    const float dt2 = 1.0f / (2.0f * static_cast<float>(rate));
    const int p0 = P > 0 ? start - start % P : 0;
    float acc = 0.0f;
    for (int i = p0 + 1; i <= start; ++i)
        acc = (u(i - 1) + u(i)) * dt2 + acc;
    kx::StretchWriter w(out, n, outCount);
    w.Put(0, acc);
    float a = u(start);
    for (int t = 1; t < s; ++t) {
        const float b = u(start + t);
        w.Put(t, P > 0 && (start + t) % P == 0 ? 0.0f : (a + b) * dt2 + w.Get(t - 1));
        a = b;
    }
    return w.Finish(s);
}

// Mean units of samples from .. from + k - 1 (all of them exist).
float StoredMean(const CChannel& c, int from, int k)
{
    float sum = 0.0f;
    for (int i = from; i < from + k; ++i)
        sum += kx::Units(c.m_samples[static_cast<size_t>(i)], c.m_fScale, c.m_fOffset);
    return sum / static_cast<float>(k);
}

} // namespace

// A window that begins after the next reset point (a late refresh skips
// values) restarts at its start; without this the integral would never reset
// again.
void CChannel::SkipMissedReset(int start, int P)
{
    if (P <= 0 || m_nNextReset >= start)
        return;
    const long long behind = static_cast<long long>(start) - m_nNextReset;
    const long long next = m_nNextReset + (behind + P - 1) / P * P;
    m_nNextReset = next > INT_MAX ? INT_MAX : static_cast<int>(next);
    m_fIntegralCarry = 0.0f;
}

float CChannel::Integral(float* out, int n, int start, int outCount, int rate, float resetSeconds,
    bool zeroFromFirst, bool live, int zeroPoints)
{
    if (rate <= 0 || n <= 0 || outCount < n)
        return 0.0f;
    const int P = ResetPeriod(rate, resetSeconds);
    // A zero count would average nothing; like a negative one it means 1.
    const int N = zeroPoints < 1 ? 1 : zeroPoints;
    const float dt2 = 1.0f / (2.0f * static_cast<float>(rate));

    if (!live) {
        const int last = GetSampleCount() - 1;
        float z = 0.0f;
        if (zeroFromFirst && last > N + 10)
            z = StoredMean(*this, 10, N);
        m_fZeroLevel = z;
        return StoredRunningIntegral(
            *this, z, [](float v) { return v; }, out, n, start, outCount, rate, P);
    }

    const int count = GetLiveCount();
    if (start < 0 || start >= count)
        return 0.0f;
    const int stop = LiveStop(count, n, start);
    auto lv = [&](int i) { return kx::Units(ReadLiveRaw(i), m_fScale, m_fOffset); };
    float z = m_fZeroLevel;
    float previous = 0.0f;
    if (start == 0) {
        m_fIntegralCarry = 0.0f;
        m_nNextReset = P;
        z = 0.0f;
    } else {
        previous = lv(start - 1) - z;
    }
    // During the first N + 100 values the zero level is measured again at
    // every refresh and the integral starts over.
    if (zeroFromFirst && start < N + 100 && stop > N + 20) {
        float sum = 0.0f;
        for (int i = 20; i < N + 20; ++i)
            sum += lv(i);
        z = sum / static_cast<float>(N);
        m_fIntegralCarry = 0.0f;
        if (start > 0)
            previous = lv(start - 1) - z;
    }
    m_fZeroLevel = z;
    SkipMissedReset(start, P);
    // Output k holds the integral up to number start + k - 1. The carry runs
    // one segment further, up to stop - 1, where the next refresh begins: a
    // carry of the last output would drop one segment at every refresh.
    float acc = m_fIntegralCarry;
    out[0] = acc;
    for (int i = start; i < stop; ++i) {
        const float v = lv(i) - z;
        if (i == m_nNextReset) {
            m_nNextReset += P;
            out[i - start] = 0.0f;
            acc = 0.0f;
        }
        acc = (v + previous) * dt2 + acc;
        if (i + 1 < stop)
            out[i - start + 1] = acc;
        previous = v;
    }
    m_fIntegralCarry = acc;
    // Past the appended values the outputs are only zeros; the last one
    // computed is the read-out.
    return out[stop - start - 1];
}

float CChannel::Volume(float* out, int n, int start, int outCount, int rate, float resetSeconds,
    bool /*zeroFromFirst*/, bool live, int /*zeroPoints*/)
{
    if (rate <= 0 || n <= 0 || outCount < n)
        return 0.0f;
    const int P = ResetPeriod(rate, resetSeconds);
    // 0.2 s of samples; a rate below 5 still averages one.
    const int N = std::max(1, rate / 5);
    const float dt2 = 1.0f / (2.0f * static_cast<float>(rate));

    if (!live) {
        const int last = GetSampleCount() - 1;
        const float z = last > N + 10 ? StoredMean(*this, 10, N) : 0.0f;
        m_fZeroLevel = z;
        // Restarts at the multiples of the reset period, as the live volume
        // does, so a recording shows what was seen while it was made.
        return StoredRunningIntegral(
            *this, z, [](float v) { return Flow(v); }, out, n, start, outCount, rate, P);
    }

    const int count = GetLiveCount();
    if (start < 0 || start >= count)
        return 0.0f;
    const int stop = LiveStop(count, n, start);
    auto lv = [&](int i) { return kx::Units(ReadLiveRaw(i), m_fScale, m_fOffset); };
    float z = m_fZeroLevel;
    float previous;
    if (start == 0) {
        m_fIntegralCarry = 0.0f;
        m_nNextReset = P;
        z = previous = Flow(lv(0));
    } else {
        previous = Flow(lv(start - 1) - z);
    }
    if (start < N + 100 && stop > N + 20) {
        float sum = 0.0f;
        for (int i = 20; i < N + 20; ++i)
            sum += lv(i);
        z = sum / static_cast<float>(N);
        m_fIntegralCarry = 0.0f;
        if (start > 0)
            previous = Flow(lv(start - 1) - z);
    }
    m_fZeroLevel = z;
    SkipMissedReset(start, P);
    // Carried up to stop - 1, as the integral is.
    float acc = m_fIntegralCarry;
    out[0] = acc;
    for (int i = start; i < stop; ++i) {
        const float v = Flow(lv(i) - z);
        if (i == m_nNextReset) {
            m_nNextReset += P;
            out[i - start] = 0.0f;
            acc = 0.0f;
        }
        acc = (v + previous) * dt2 + acc;
        if (i + 1 < stop)
            out[i - start + 1] = acc;
        previous = v;
    }
    m_fIntegralCarry = acc;
    return out[stop - start - 1];
}

float CChannel::AbsIntegral(
    DisplaySettings& display, float* out, int n, int start, int outCount, int rate, int channel)
{
    display.m_bParamsSet = 1;
    if (rate <= 0 || n <= 0 || outCount < n)
        return 0.0f;
    const float dt2 = 1.0f / (2.0f * static_cast<float>(rate));

    if (!display.m_bLive) {
        m_fZeroLevel = 0.0f;
        const int count = GetSampleCount();
        const int s = StoredSpan(count, n, start);
        if (start < 0 || s <= 0)
            return 0.0f;
        const uint16_t* raw = m_samples.data();
        auto u = [&](int i) { return kx::Units(raw[i], m_fScale, m_fOffset); };
        // The running value before the window counts from the last upward
        // zero crossing up to the window's first sample; summing from there
        // gives the same value as summing from the first sample and starting
        // over at every crossing.
        int from = start;
        while (from > 1 && !(u(from - 1) <= 0.0f && 0.0f <= u(from)))
            --from;
        float r = 0.0f;
        for (int i = std::max(1, from); i <= start; ++i)
            r = (std::fabs(u(i - 1)) + std::fabs(u(i))) * dt2 + r;
        const kx::StretchPositions pos(n, outCount);
        int c = 0;
        float a = u(start);
        for (int t = 1; t < s; ++t) {
            const float b = u(start + t);
            if (a <= 0.0f && 0.0f <= b) {
                std::fill(out + c, out + pos(t - 1), r);
                r = 0.0f;
                c = pos(t - 1);
            }
            r = (std::fabs(a) + std::fabs(b)) * dt2 + r;
            a = b;
        }
        // The positions of the last value take its output.
        const int total = pos.End(s);
        const float tail = out[pos(s - 1)];
        std::fill(out + pos(s - 1), out + total, tail);
        return out[total - 1];
    }

    if (channel < 0 || channel >= DisplaySettings::kChannels)
        return 0.0f;
    const int count = GetLiveCount();
    if (start < 0 || start >= count)
        return 0.0f;
    const int stop = LiveStop(count, n, start);
    // Only appended values exist; marks of an earlier window may point before
    // the first value.
    auto lv
        = [&](int i) { return i >= 0 && i < count ? kx::Units(ReadLiveRaw(i), m_fScale, m_fOffset) : 0.0f; };
    float& prevMark = display.m_afPrevPeak[channel];
    float& lastMark = display.m_afLastPeak[channel];
    // Until a crossing has been seen there is no mark: taking the window's
    // start for one would show a part of a cycle as a whole one.
    std::vector<int> marks;
    if (lastMark >= 0.0f) {
        if (prevMark >= 0.0f)
            marks.push_back(static_cast<int>(prevMark));
        marks.push_back(static_cast<int>(lastMark));
    }
    // From the pair that ends on the window's first value: refreshes drawn
    // back to back would otherwise never look at a crossing between two of
    // them, and two cycles would be taken for one.
    const int first = start > 0 ? start - 1 : start;
    float a = lv(first);
    for (int i = first; i <= stop - 2; ++i) {
        const float b = lv(i + 1);
        if (a <= 0.0f && b > 0.0f && (marks.empty() || i - 1 > marks.back()))
            marks.push_back(i - 1);
        a = b;
    }
    if (marks.size() >= 2) {
        lastMark = static_cast<float>(marks.back());
        prevMark = static_cast<float>(marks[marks.size() - 2]);
    } else if (marks.size() == 1) {
        lastMark = static_cast<float>(marks[0]);
        prevMark = -1.0f;
    }
    int pos = 0;
    for (size_t j = 0; j + 1 < marks.size() && pos < outCount; ++j) {
        const int len = marks[j + 1] - marks[j];
        if (len <= 0)
            continue;
        // One segment per value of the cycle, the one to the next cycle's
        // first value included, so that a whole period is summed.
        float total = 0.0f;
        for (int i = marks[j]; i <= marks[j + 1] - 1; ++i)
            total = (std::fabs(lv(i)) + std::fabs(lv(i + 1))) * dt2 + total;
        for (int k = 0; k < len && pos < outCount; ++k)
            out[pos++] = total;
    }
    return out[n - 1];
}

float CChannel::Derivative(DisplaySettings& display, float* out, int n, int start, int outCount, int rate)
{
    if (rate <= 0 || n <= 0 || outCount < n)
        return 0.0f;
    const float fr = static_cast<float>(rate);
    if (!display.m_bLive) {
        const int s = StoredSpan(GetSampleCount(), n, start);
        if (start < 0 || s <= 0)
            return 0.0f;
        const uint16_t* raw = m_samples.data();
        auto u = [&](int i) { return kx::Units(raw[i], m_fScale, m_fOffset); };
        kx::StretchWriter w(out, n, outCount);
        w.Put(0, 0.0f);
        float a = u(start);
        for (int t = 1; t < s; ++t) {
            const float b = u(start + t);
            w.Put(t, (b - a) * fr);
            a = b;
        }
        return w.Finish(s);
    }
    const int count = GetLiveCount();
    if (start < 0 || start >= count)
        return 0.0f;
    const int stop = LiveStop(count, n, start);
    // Backward differences, as on stored data, so that every output has its
    // value: a forward difference has none for the last value of a refresh
    // until the next one arrives, and the live display, drawing refreshes
    // back to back, would show a 0 at the end of each.
    float a = kx::Units(ReadLiveRaw(start > 0 ? start - 1 : start), m_fScale, m_fOffset);
    for (int k = 0; k < stop - start; ++k) {
        const float b = kx::Units(ReadLiveRaw(start + k), m_fScale, m_fOffset);
        out[k] = (b - a) * fr;
        a = b;
    }
    return out[n - 1];
}
