#include "model/signals/CButterworthFilter.h"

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

namespace {
bool HasUnitNumerators(const CButterworthFilter& f);
}

void CButterworthFilter::FilterInPlace(double* x, std::size_t n)
{
    if (HasUnitNumerators(*this)) {
        FilterUnitNumerators(x, n);
        return;
    }
    // All three sections in one pass with their state in locals, which the
    // compiler keeps in registers; the arithmetic is exactly that of Filter.
    CBiquad& p = m_sections[0];
    CBiquad& q = m_sections[1];
    CBiquad& r = m_sections[2];
    double px1 = p.m_x1, px2 = p.m_x2, py1 = p.m_y1, py2 = p.m_y2;
    double qx1 = q.m_x1, qx2 = q.m_x2, qy1 = q.m_y1, qy2 = q.m_y2;
    double rx1 = r.m_x1, rx2 = r.m_x2, ry1 = r.m_y1, ry2 = r.m_y2;
    const double pb0 = p.m_b0, pb1 = p.m_b1, pb2 = p.m_b2, pa1 = p.m_a1, pa2 = p.m_a2;
    const double qb0 = q.m_b0, qb1 = q.m_b1, qb2 = q.m_b2, qa1 = q.m_a1, qa2 = q.m_a2;
    const double rb0 = r.m_b0, rb1 = r.m_b1, rb2 = r.m_b2, ra1 = r.m_a1, ra2 = r.m_a2;
    const double gain = m_dGain;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        const double y1 = pb0 * v + pb1 * px1 + pb2 * px2 - pa1 * py1 - pa2 * py2;
        px2 = px1;
        px1 = v;
        py2 = py1;
        py1 = y1;
        const double y2 = qb0 * y1 + qb1 * qx1 + qb2 * qx2 - qa1 * qy1 - qa2 * qy2;
        qx2 = qx1;
        qx1 = y1;
        qy2 = qy1;
        qy1 = y2;
        const double y3 = rb0 * y2 + rb1 * rx1 + rb2 * rx2 - ra1 * ry1 - ra2 * ry2;
        rx2 = rx1;
        rx1 = y2;
        ry2 = ry1;
        ry1 = y3;
        x[i] = y3 * gain;
    }
    p.m_x1 = px1;
    p.m_x2 = px2;
    p.m_y1 = py1;
    p.m_y2 = py2;
    q.m_x1 = qx1;
    q.m_x2 = qx2;
    q.m_y1 = qy1;
    q.m_y2 = qy2;
    r.m_x1 = rx1;
    r.m_x2 = rx2;
    r.m_y1 = ry1;
    r.m_y2 = ry2;
}

// Numerators 1, 2, 1 (the design's): b0 x, b1 x1 and b2 x2 are x, x1 + x1 and
// x2 exactly, so the same values come out without the three products.
void CButterworthFilter::FilterUnitNumerators(double* x, std::size_t n)
{
    CBiquad& p = m_sections[0];
    CBiquad& q = m_sections[1];
    CBiquad& r = m_sections[2];
    double px1 = p.m_x1, px2 = p.m_x2, py1 = p.m_y1, py2 = p.m_y2;
    double qx1 = q.m_x1, qx2 = q.m_x2, qy1 = q.m_y1, qy2 = q.m_y2;
    double rx1 = r.m_x1, rx2 = r.m_x2, ry1 = r.m_y1, ry2 = r.m_y2;
    const double pa1 = p.m_a1, pa2 = p.m_a2, qa1 = q.m_a1, qa2 = q.m_a2, ra1 = r.m_a1, ra2 = r.m_a2;
    const double gain = m_dGain;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        const double y1 = v + (px1 + px1) + px2 - pa1 * py1 - pa2 * py2;
        px2 = px1;
        px1 = v;
        py2 = py1;
        py1 = y1;
        const double y2 = y1 + (qx1 + qx1) + qx2 - qa1 * qy1 - qa2 * qy2;
        qx2 = qx1;
        qx1 = y1;
        qy2 = qy1;
        qy1 = y2;
        const double y3 = y2 + (rx1 + rx1) + rx2 - ra1 * ry1 - ra2 * ry2;
        rx2 = rx1;
        rx1 = y2;
        ry2 = ry1;
        ry1 = y3;
        x[i] = y3 * gain;
    }
    p.m_x1 = px1;
    p.m_x2 = px2;
    p.m_y1 = py1;
    p.m_y2 = py2;
    q.m_x1 = qx1;
    q.m_x2 = qx2;
    q.m_y1 = qy1;
    q.m_y2 = qy2;
    r.m_x1 = rx1;
    r.m_x2 = rx2;
    r.m_y1 = ry1;
    r.m_y2 = ry2;
}

namespace {

// Two doubles side by side; each lane does exactly the scalar arithmetic.
typedef double Lanes __attribute__((vector_size(16)));

// Two rows at once: each row's arithmetic is that of Filter, in the same
// order, but the two independent recurrences share the vector unit, which one
// row's chain of dependent multiply-adds leaves idle. With the numerator
// 1, 2, 1 of the design the products b0 x, b1 x1 and b2 x2 are x, x1 + x1 and
// x2 exactly, so they are formed without multiplying.
void FilterPair(const CButterworthFilter& f, double* a, double* b, std::size_t n)
{
    Lanes a1[3], a2[3];
    for (int s = 0; s < 3; ++s) {
        a1[s] = Lanes {f.GetSection(s).m_a1, f.GetSection(s).m_a1};
        a2[s] = Lanes {f.GetSection(s).m_a2, f.GetSection(s).m_a2};
    }
    const Lanes gain = {f.GetGain(), f.GetGain()};
    Lanes x1[3] = {}, x2[3] = {}, y1[3] = {}, y2[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        Lanes v = {a[i], b[i]};
        for (int s = 0; s < 3; ++s) {
            const Lanes y = v + (x1[s] + x1[s]) + x2[s] - a1[s] * y1[s] - a2[s] * y2[s];
            x2[s] = x1[s];
            x1[s] = v;
            y2[s] = y1[s];
            y1[s] = y;
            v = y;
        }
        v = v * gain;
        a[i] = v[0];
        b[i] = v[1];
    }
}

bool HasUnitNumerators(const CButterworthFilter& f)
{
    for (int s = 0; s < CButterworthFilter::kSections; ++s) {
        const CBiquad& q = f.GetSection(s);
        if (q.m_b0 != 1.0 || q.m_b1 != 2.0 || q.m_b2 != 1.0)
            return false;
    }
    return true;
}

} // namespace

void CButterworthFilter::FilterRowsInPlace(double* const* rows, int count, std::size_t n)
{
    int r = 0;
    if (HasUnitNumerators(*this))
        for (; r + 2 <= count; r += 2)
            FilterPair(*this, rows[r], rows[r + 1], n);
    for (; r < count; ++r) {
        Reset();
        FilterInPlace(rows[r], n);
    }
}
