#include "model/signals/CChannelFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {
const double kPi = 3.14159265358979323846;
// Per-stage power gain that makes four stages 3 dB down together.
const double kStagePower = std::pow(2.0, -0.25);

// The root inside the unit circle of A x^2 + B x + A = 0 (the two roots are
// reciprocal, so one always is).
double InnerRoot(double a, double b)
{
    if (a == 0.0)
        return 0.0;
    const double d = std::sqrt(std::max(0.0, b * b - 4.0 * a * a));
    const double r1 = (-b + d) / (2.0 * a);
    const double r2 = (-b - d) / (2.0 * a);
    return std::fabs(r1) < std::fabs(r2) ? r1 : r2;
}
} // namespace

// Which design serves which pair of cut-offs, so that the filter passes what
// the Set Filter dialog draws as its pass band:
//  - equal cut-offs (an empty stop band) or the band [0, 0.5): no filtering;
//  - a pass band from 0: the four-stage single-pole low-pass at high;
//  - a pass band up to 0.5, or a stop band from 0: the four-stage single-pole
//    high-pass at low;
//  - a stop band up to 0.5: the low-pass at high;
//  - a stop band over everything (high 0, low 0.5): nothing passes;
//  - any other pass band: the two-pole band-pass at the centre with the
//    band's width, R = 1 - 3 x width, while the band is narrower than
//    [f, 3f); a wider one is the high-pass at low followed by the low-pass at
//    high, scaled to unit gain at the band's geometric centre (the two-pole
//    resonator no longer reaches such edges);
//  - any other stop band: the two-pole band-stop at the centre, R = 1 - 3 x
//    width (R held at 0 or more for stop bands wider than a third of the rate).
// The single-pole stages take x from their 3 dB condition rather than
// x = exp(-2 pi fc): that puts one stage's edge at fc, and four in a row would
// sit well inside the band the dialog shows.
void CChannelFilter::Set(float low, float high)
{
    double lo = std::clamp(static_cast<double>(low), 0.0, 0.5);
    double hi = std::clamp(static_cast<double>(high), 0.0, 0.5);
    if (std::isnan(low))
        lo = 0.0;
    if (std::isnan(high))
        hi = 0.5;
    m_stages.clear();
    m_dGain = 1.0;
    if (hi == lo || (lo == 0.0 && hi == 0.5)) {
        m_kind = kPassAll;
    } else if (hi > lo) {
        if (lo == 0.0) {
            m_kind = kLowPass;
            m_stages = LowPass(hi);
        } else if (hi == 0.5) {
            m_kind = kHighPass;
            m_stages = HighPass(lo);
        } else if (hi < 3.0 * lo) {
            m_kind = kBandPass;
            m_stages.push_back(BandPass((hi + lo) / 2.0, hi - lo));
        } else {
            m_kind = kBandPass;
            m_stages = HighPass(lo);
            std::vector<CFilterStage> lp = LowPass(hi);
            m_stages.insert(m_stages.end(), lp.begin(), lp.end());
            const double g = Gain(std::sqrt(lo * hi));
            m_dGain = g > 0.0 ? 1.0 / g : 1.0;
        }
    } else {
        if (hi == 0.0 && lo == 0.5) {
            m_kind = kPassNone;
        } else if (hi == 0.0) {
            m_kind = kHighPass;
            m_stages = HighPass(lo);
        } else if (lo == 0.5) {
            m_kind = kLowPass;
            m_stages = LowPass(hi);
        } else {
            m_kind = kBandStop;
            m_stages.push_back(BandStop((hi + lo) / 2.0, lo - hi));
        }
    }
    Reset();
}

std::vector<CFilterStage> CChannelFilter::LowPass(double fc)
{
    // |(1 - x) / (1 - x z^-1)|^2 = g at fc.
    const double c = std::cos(2.0 * kPi * fc);
    const double g = kStagePower;
    const double x = InnerRoot(1.0 - g, -2.0 * (1.0 - g * c));
    CFilterStage s;
    s.m_a0 = 1.0 - x;
    s.m_b1 = x;
    return std::vector<CFilterStage>(4, s);
}

std::vector<CFilterStage> CChannelFilter::HighPass(double fc)
{
    // |(1 + x) / 2 (1 - z^-1) / (1 - x z^-1)|^2 = g at fc.
    const double c = std::cos(2.0 * kPi * fc);
    const double g = kStagePower;
    const double h = (1.0 - c) / 2.0;
    const double x = InnerRoot(h - g, 2.0 * (h + g * c));
    CFilterStage s;
    s.m_a0 = (1.0 + x) / 2.0;
    s.m_a1 = -(1.0 + x) / 2.0;
    s.m_b1 = x;
    return std::vector<CFilterStage>(4, s);
}

CFilterStage CChannelFilter::BandPass(double f, double width)
{
    const double r = std::max(0.0, 1.0 - 3.0 * width);
    const double c = std::cos(2.0 * kPi * f);
    const double k = (1.0 - 2.0 * r * c + r * r) / (2.0 - 2.0 * c);
    CFilterStage s;
    s.m_a0 = 1.0 - k;
    s.m_a1 = 2.0 * (k - r) * c;
    s.m_a2 = r * r - k;
    s.m_b1 = 2.0 * r * c;
    s.m_b2 = -r * r;
    return s;
}

CFilterStage CChannelFilter::BandStop(double f, double width)
{
    const double r = std::max(0.0, 1.0 - 3.0 * width);
    const double c = std::cos(2.0 * kPi * f);
    const double k = (1.0 - 2.0 * r * c + r * r) / (2.0 - 2.0 * c);
    CFilterStage s;
    s.m_a0 = k;
    s.m_a1 = -2.0 * k * c;
    s.m_a2 = k;
    s.m_b1 = 2.0 * r * c;
    s.m_b2 = -r * r;
    return s;
}

void CChannelFilter::Reset()
{
    for (CFilterStage& s : m_stages)
        s.m_x1 = s.m_x2 = s.m_y1 = s.m_y2 = 0.0;
}

double CChannelFilter::Filter(double x)
{
    if (m_kind == kPassNone)
        return 0.0;
    for (CFilterStage& s : m_stages)
        x = s.Step(x);
    return x * m_dGain;
}

void CChannelFilter::FilterInPlace(float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(Filter(x[i]));
}

double CChannelFilter::Gain(double f) const
{
    if (m_kind == kPassNone)
        return 0.0;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = m_dGain;
    for (const CFilterStage& s : m_stages)
        h *= (s.m_a0 + s.m_a1 * z1 + s.m_a2 * z2) / (1.0 - s.m_b1 * z1 - s.m_b2 * z2);
    return std::abs(h);
}

int CChannelFilter::SettleSamples() const
{
    double slowest = 0.0;
    for (const CFilterStage& s : m_stages) {
        // Complex poles (the two-pole designs) lie at radius sqrt(-b2); a
        // single pole at b1.
        const double r = s.m_b2 != 0.0 ? std::sqrt(std::fabs(s.m_b2)) : std::fabs(s.m_b1);
        slowest = std::max(slowest, r);
    }
    if (slowest <= 0.0)
        return 0;
    if (slowest >= 1.0)
        return kMaxSettle;
    const double n = std::log(1e-4) / std::log(slowest) * (m_stages.size() > 1 ? 2.0 : 1.0);
    return static_cast<int>(std::min<double>(kMaxSettle, std::ceil(n)));
}
