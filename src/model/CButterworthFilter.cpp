#include "model/CButterworthFilter.h"

#include <cmath>

namespace {
const double kPi = 3.14159265358979323846;
}

void CButterworthFilter::Design(int m)
{
    // A factor of 0 or 1 would put the cut-off at or past the sampling rate,
    // where the prewarping below has no meaning.
    if (m < 2) {
        MakePassThrough();
        return;
    }
    const float f = 1.0f / static_cast<float>(m);
    DesignCutoff(f);
}

void CButterworthFilter::DesignCutoff(double f)
{
    // At the Nyquist frequency the sections cancel to a pass-through; built
    // exactly, so that whole counts come out whole and are not truncated one
    // count low after the rounding of tan(pi / 2).
    if (!(f > 0.0) || f >= 0.5) {
        MakePassThrough();
        return;
    }
    m_nSections = kSections;
    m_dGain = 1.0;
    // Prewarped analogue cut-off of a 6th-order low-pass 3 dB down at f.
    const double omega = 2.0 * std::tan(kPi * f) / std::pow(std::pow(10.0, 0.3) - 1.0, 1.0 / 12.0);
    for (int s = 0; s < kSections; ++s) {
        const int k = 2 * s + 1;
        const double theta = -k * kPi / 12.0;
        const double re = omega * std::cos(theta);
        const double im = omega * std::sin(theta);
        const double mag2 = omega * omega;
        m_adPoleRe[s] = re;
        m_adPoleIm[s] = im;
        m_adPoleMag2[s] = mag2;
        // Bilinear transform; the section takes the reciprocal pole, which
        // mirrors this right-half-plane pole into the stable one.
        const double d = 4.0 - 4.0 * re + mag2;
        const double zre = (4.0 - mag2) / d;
        const double zim = 4.0 * im / d;
        const double zmag2 = zre * zre + zim * zim;
        CBiquad& q = m_sections[s];
        q.m_b0 = 1.0;
        q.m_b1 = 2.0;
        q.m_b2 = 1.0;
        q.m_a1 = -2.0 * zre / zmag2;
        q.m_a2 = 1.0 / zmag2;
        m_dGain *= (zmag2 - 2.0 * zre + 1.0) / (4.0 * zmag2);
    }
    Reset();
}

void CButterworthFilter::MakePassThrough()
{
    m_nSections = kSections;
    m_dGain = 1.0;
    for (int s = 0; s < kSections; ++s) {
        m_adPoleRe[s] = m_adPoleIm[s] = m_adPoleMag2[s] = 0.0;
        CBiquad& q = m_sections[s];
        // Numerator and denominator both (1 + z^-1)^2: y = x exactly.
        q.m_b0 = 1.0;
        q.m_b1 = 2.0;
        q.m_b2 = 1.0;
        q.m_a1 = 2.0;
        q.m_a2 = 1.0;
    }
    Reset();
}

void CButterworthFilter::Reset()
{
    for (CBiquad& s : m_sections)
        s.Reset();
}

void CButterworthFilter::FilterInPlace(double* x, std::size_t n)
{
    // Section by section over the whole run: each pass is a short dependency
    // chain the compiler keeps in registers, and the result is the same as
    // passing every value through all sections in turn.
    for (CBiquad& s : m_sections) {
        double x1 = s.m_x1, x2 = s.m_x2, y1 = s.m_y1, y2 = s.m_y2;
        const double b0 = s.m_b0, b1 = s.m_b1, b2 = s.m_b2, a1 = s.m_a1, a2 = s.m_a2;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = x[i];
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
        s.m_x1 = x1;
        s.m_x2 = x2;
        s.m_y1 = y1;
        s.m_y2 = y2;
    }
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= m_dGain;
}
