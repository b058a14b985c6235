#pragma once
// The digital filter of the chart's "Filter" function: recursive stages
// y[i] = a0 x[i] + a1 x[i-1] + a2 x[i-2] + b1 y[i-1] + b2 y[i-2], run forward
// once, designed from the two cut-offs of the Set Filter dialog so that it
// passes what the dialog shows as the pass band (see Set for the designs).
//
// Plain data; an object belongs to whoever designed it.

#include <vector>

struct CFilterStage {
    double m_a0 = 1.0, m_a1 = 0.0, m_a2 = 0.0, m_b1 = 0.0, m_b2 = 0.0;
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;

    double Step(double x)
    {
        const double y = m_a0 * x + m_a1 * m_x1 + m_a2 * m_x2 + m_b1 * m_y1 + m_b2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }
};

class CChannelFilter {
public:
    enum Kind { kPassAll, kPassNone, kLowPass, kHighPass, kBandPass, kBandStop };

    // low and high are fractions of the sampling rate (0 .. 0.5). With
    // high > low the pass band is [low, high), otherwise the stop band lies
    // between high and low.
    void Set(float low, float high);
    void Reset();
    double Filter(double x);
    void FilterInPlace(float* x, int n);
    Kind GetKind() const { return m_kind; }
    // Amplitude response at frequency f (fraction of the sampling rate).
    double Gain(double f) const;
    // Samples the stages need from rest before their output no longer shows
    // where they started (the slowest pole decayed to 1e-4, twice over for
    // a cascade), at most kMaxSettle.
    enum { kMaxSettle = 200000 };
    int SettleSamples() const;

    // The designs, exposed for their tests. Four single-pole stages 3 dB down
    // together at fc.
    static std::vector<CFilterStage> LowPass(double fc);
    static std::vector<CFilterStage> HighPass(double fc);
    // Two-pole resonator (or notch) at centre f, -3 dB bandwidth width.
    static CFilterStage BandPass(double f, double width);
    static CFilterStage BandStop(double f, double width);

private:
    Kind m_kind = kPassAll;
    std::vector<CFilterStage> m_stages;
    double m_dGain = 1.0;
};
