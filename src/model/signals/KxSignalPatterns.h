#pragma once
// Reading and stretching patterns shared by the computed signals of CBlock and
// CChannel. When blocks of different speeds are drawn together a slower block
// is stretched: outCount values for n samples. All arithmetic is single
// precision, as the chart has always drawn it.
//
// Plain functions on caller-owned arrays; no state, any thread.

#include <algorithm>

namespace kx {

// Calibrated value of a raw count in single precision (units = raw * scale +
// offset); the computed signals all read samples this way.
inline float Units(unsigned raw, float scale, float offset)
{
    return static_cast<float>(raw) * scale + offset;
}

// out[i] = value(start + i) for the samples that exist (0 <= index < count),
// 0 elsewhere. Returns out[n - 1].
template<class Value> float ReadStored(const Value& value, int count, float* out, int n, int start)
{
    const int from = std::max(0, std::min(n, -start));
    const int to = std::max(from, std::min(n, count - start));
    std::fill(out, out + from, 0.0f);
    for (int i = from; i < to; ++i)
        out[i] = value(start + i);
    std::fill(out + to, out + n, 0.0f);
    return n > 0 ? out[n - 1] : 0.0f;
}

// outCount > n values for n samples; samples outside 0 .. count - 1 read as 0.
// An exact ratio of 2.5 takes the samples in pairs, five values per pair (a
// 200 samples/s block beside a 500 samples/s one); any other ratio uses the
// integer factor F = outCount / n with straight lines between samples.
// Outputs left over take the last sample. Returns that last sample.
template<class Value>
float ReadStretched(const Value& value, int count, float* out, int n, int start, int outCount)
{
    auto at = [&](int i) { return i >= 0 && i < count ? value(i) : 0.0f; };
    if (n <= 0 || outCount <= 0)
        return 0.0f;
    int pos = 0;
    float last = 0.0f;
    if (static_cast<float>(outCount) / static_cast<float>(n) == 2.5f) {
        for (int p = 0; p < n / 2; ++p) {
            const float a = at(start + 2 * p);
            const float b = at(start + 2 * p + 1);
            out[pos++] = a;
            out[pos++] = (3.0f * a + b) / 4.0f;
            out[pos++] = (a + b) / 2.0f;
            out[pos++] = (3.0f * b + a) / 4.0f;
            out[pos++] = b;
            last = b;
        }
    } else {
        const int f = outCount / n;
        float a = at(start);
        last = a;
        for (int i = 0; i + 1 < n; ++i) {
            const float b = at(start + i + 1);
            for (int j = 0; j < f; ++j)
                out[pos++] = a + static_cast<float>(j) * (b - a) / static_cast<float>(f);
            a = b;
            last = b;
        }
    }
    for (; pos < outCount; ++pos)
        out[pos] = last;
    return last;
}

// Where value t of a stretched window goes. An integer factor G = outCount / n
// puts it at t * G. An exact ratio of 2.5 lays the values out as the
// calibrated signal's pairs are (value 2p at 5p, 2p + 1 at 5p + 4), so that a
// computed trace stays under the signal it comes from; with G = 2 it would
// cover 1.25 times the samples and leave the last fifth of the outputs empty.
class StretchPositions {
public:
    StretchPositions(int n, int outCount)
        : m_bHalf(n > 0 && static_cast<float>(outCount) / static_cast<float>(n) == 2.5f)
        , m_nG(m_bHalf ? 2 : std::max(1, n > 0 ? outCount / n : 1))
    {
    }
    int operator()(int t) const { return m_bHalf ? t / 2 * 5 + t % 2 * 4 : t * m_nG; }
    // The positions that s values take, the last one's included.
    int End(int s) const { return m_bHalf ? (s + 1) / 2 * 5 : s * m_nG; }
    bool Half() const { return m_bHalf; }
    int G() const { return m_nG; }

private:
    bool m_bHalf;
    int m_nG;
};

// The stretch pattern of the computed functions: value t of t = 0 .. S - 1 goes
// to its position (above), the positions between two values are filled by a
// straight line, and the positions after the last value up to the end of its
// group take the last value. The caller guarantees that the positions of S
// values fit the output.
class StretchWriter {
public:
    StretchWriter(float* out, int n, int outCount)
        : m_pOut(out)
        , m_pos(n, outCount)
    {
    }

    void Put(int t, float v)
    {
        const int p = m_pos(t);
        m_pOut[p] = v;
        if (t > 0) {
            const int p0 = m_pos(t - 1);
            const float v0 = m_pOut[p0];
            const int gap = p - p0;
            for (int j = 1; j < gap; ++j)
                m_pOut[p0 + j] = v0 + (v - v0) * static_cast<float>(j) / static_cast<float>(gap);
        }
    }
    float Get(int t) const { return m_pOut[m_pos(t)]; }
    // Fills the positions after S values; returns the last output.
    float Finish(int s)
    {
        if (s <= 0)
            return 0.0f;
        const int p = m_pos(s - 1);
        const float v = m_pOut[p];
        const int end = m_pos.End(s);
        for (int j = p + 1; j < end; ++j)
            m_pOut[j] = v;
        return v;
    }
    const StretchPositions& Positions() const { return m_pos; }

private:
    float* m_pOut;
    StretchPositions m_pos;
};

} // namespace kx
