#include "analysis/KxMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The cycles of a periodic signal between a lower and an upper level: a cycle
// starts where the signal reaches the upper level, runs while it stays above
// the lower one (high phase), then while it stays below the upper one (low
// phase), and is complete where it reaches the upper level again, which
// starts the next. A signal that starts above the band first waits for its
// fall. Fed one value at a time, so a region can be read in chunks.
class CCycleCounter {
public:
    CCycleCounter(double lower, double upper)
        : m_dLower(lower)
        , m_dUpper(upper)
    {
    }

    void Add(double v, long long i)
    {
        if (i == 0 && v > m_dUpper && v > m_dLower)
            m_state = State::Skip;
        // One value may end one phase and be the first of the next.
        for (;;) {
            switch (m_state) {
            case State::Done:
                return;
            case State::Skip:
                if (v > m_dLower)
                    return;
                m_state = State::Seek;
                continue;
            case State::Seek:
                if (v < m_dUpper)
                    return;
                Start(i);
                continue;
            case State::High:
                if (v > m_dLower) {
                    Take(v);
                    return;
                }
                m_state = State::Low;
                continue;
            case State::Low:
                if (v < m_dUpper) {
                    Take(v);
                    return;
                }
                Complete(i);
                continue;
            }
        }
    }

    int Count() const { return m_nCount; }
    double SumMax() const { return m_dSumMax; }
    double SumMin() const { return m_dSumMin; }
    double SumMean() const { return m_dSumMean; }
    long long TotalLength() const { return m_nTotalLength; }

private:
    enum class State { Seek, Skip, High, Low, Done };

    void Start(long long i)
    {
        m_nStart = i;
        m_bEmpty = true;
        m_dSum = 0.0;
        m_state = State::High;
    }
    void Take(double v)
    {
        m_dMax = m_bEmpty ? v : std::max(m_dMax, v);
        m_dMin = m_bEmpty ? v : std::min(m_dMin, v);
        m_bEmpty = false;
        m_dSum += v;
    }
    // Back at the upper level at value i: the cycle is complete, and i
    // starts the next.
    void Complete(long long i)
    {
        const long long length = i - m_nStart;
        if (length == 0) {
            // Only when the band has no width: a value on both levels ends a
            // cycle that took nothing, and counting on would never advance.
            m_state = State::Done;
            return;
        }
        ++m_nCount;
        m_dSumMax += m_dMax;
        m_dSumMin += m_dMin;
        m_dSumMean += m_dSum / static_cast<double>(length);
        m_nTotalLength += length;
        Start(i);
    }

    double m_dLower, m_dUpper;
    State m_state = State::Seek;
    long long m_nStart = 0;
    double m_dMax = 0.0, m_dMin = 0.0, m_dSum = 0.0;
    bool m_bEmpty = true;
    int m_nCount = 0;
    double m_dSumMax = 0.0, m_dSumMin = 0.0, m_dSumMean = 0.0;
    long long m_nTotalLength = 0;
};

} // namespace

void KxMeasureRegion(const KxRegionReader& read, int n, const KxMeasureInput& in, KxRegionMeasures& out)
{
    out = KxRegionMeasures();
    double* v = out.value;
    bool* ok = out.valid;
    v[kKxTime1] = in.t1;
    v[kKxTime2] = in.t2;
    v[kKxT2T1] = in.t2 - in.t1;
    ok[kKxTime1] = ok[kKxTime2] = ok[kKxT2T1] = true;
    if (n <= 0 || in.rate <= 0)
        return;
    const double r = in.rate;
    const double m = n;

    std::vector<float> chunk(static_cast<size_t>(std::min(n, kKxMeasureChunk)));
    double sum = 0.0, absTrapezoid = 0.0, maxV = 0.0, minV = 0.0;
    double dMax = 0.0, dMin = 0.0, dSum = 0.0;
    double first = 0.0, second = 0.0, beforeLast = 0.0, last = 0.0;
    for (int offset = 0; offset < n; offset += kKxMeasureChunk) {
        const int k = std::min(kKxMeasureChunk, n - offset);
        read(offset, k, chunk.data());
        for (int j = 0; j < k; ++j) {
            const double x = chunk[static_cast<size_t>(j)];
            const int i = offset + j;
            if (i == 0) {
                first = maxV = minV = x;
            } else {
                maxV = std::max(maxV, x);
                minV = std::min(minV, x);
                // The slopes and the absolute area join each value to the one
                // before it.
                const double d = (x - last) * r;
                if (i == 1) {
                    second = x;
                    dMax = dMin = d;
                } else {
                    dMax = std::max(dMax, d);
                    dMin = std::min(dMin, d);
                }
                dSum += d;
                absTrapezoid += (std::fabs(last) + std::fabs(x)) * 0.5;
                beforeLast = last;
            }
            sum += x;
            last = x;
        }
    }
    const double mean = sum / m;
    const double range = maxV - minV;
    v[kKxValue1] = first;
    v[kKxValue2] = last;
    v[kKxV2V1] = last - first;
    v[kKxMax] = maxV;
    v[kKxMin] = minV;
    v[kKxMean] = mean;
    v[kKxMaxMin] = range;
    for (int c : {kKxValue1, kKxValue2, kKxV2V1, kKxMax, kKxMin, kKxMean, kKxMaxMin})
        ok[c] = true;

    if (in.derivatives) {
        // The area between the signal and the straight line joining the two
        // cursor values.
        v[kKxArea] = (mean - first - (last - first) * 0.5) * m / r;
        v[kKxInt] = m * mean / r;
        // What the integral of |x| draws from cursor 1 to cursor 2.
        v[kKxAbsInt] = absTrapezoid / r;
        ok[kKxArea] = ok[kKxInt] = ok[kKxAbsInt] = true;
        if (n > 1) {
            v[kKxDv1Dt] = (second - first) * r;
            v[kKxDv2Dt] = (last - beforeLast) * r;
            v[kKxMaxDvDt] = dMax;
            v[kKxMinDvDt] = dMin;
            v[kKxMeanDvDt] = dSum / (m - 1.0);
            for (int c = kKxDv1Dt; c <= kKxMeanDvDt; ++c)
                ok[c] = true;
        }
    }

    if (in.cycles) {
        const double level = minV + range * in.threshold * 0.01;
        const double h = range * in.tolerance * 0.01;
        CCycleCounter cycles(level - h, level + h);
        for (int offset = 0; offset < n; offset += kKxMeasureChunk) {
            const int k = std::min(kKxMeasureChunk, n - offset);
            read(offset, k, chunk.data());
            for (int j = 0; j < k; ++j)
                cycles.Add(chunk[static_cast<size_t>(j)], offset + j);
        }
        const int k = cycles.Count();
        out.cycleCount = k;
        if (k >= 1) {
            v[kKxAvgMax] = cycles.SumMax() / k;
            v[kKxAvgMin] = cycles.SumMin() / k;
            v[kKxAvgMean] = cycles.SumMean() / k;
            v[kKxAvgMaxMin] = v[kKxAvgMax] - v[kKxAvgMin];
            v[kKxAvgPeriod] = static_cast<double>(cycles.TotalLength()) / (k * r);
            v[kKxAvgFreq] = 1.0 / v[kKxAvgPeriod];
        }
        for (int c = kKxAvgMax; c <= kKxAvgFreq; ++c)
            ok[c] = true;
    }
}

void KxMeasureRegion(const float* x, int n, const KxMeasureInput& in, KxRegionMeasures& out)
{
    KxMeasureRegion(
        [x](int offset, int k, float* to) { std::copy(x + offset, x + offset + k, to); }, n, in, out);
}

KxXYMeasures KxMeasureXY(double y1, double y2, double x1, double x2)
{
    KxXYMeasures m;
    m.y1 = y1;
    m.y2 = y2;
    m.x1 = x1;
    m.x2 = x2;
    if (x2 != x1) {
        m.slope = (y2 - y1) / (x2 - x1);
        m.slopeValid = std::isfinite(m.slope);
    }
    return m;
}
