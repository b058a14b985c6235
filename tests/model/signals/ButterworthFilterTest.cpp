#include "model/signals/CButterworthFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct DesignCase {
    int m;
    double a1[3];
    double a2[3];
    double gain;
    double coeffTol; // half a unit of the last digit the figures carry
    double gainTol;
};

void PrintTo(const DesignCase& c, std::ostream* os)
{
    *os << "m = " << c.m;
}

class ButterworthDesign : public ::testing::TestWithParam<DesignCase> { };

TEST_P(ButterworthDesign, SectionsAndGainMatchTheDesignFigures)
{
    const DesignCase& c = GetParam();
    CButterworthFilter f;
    f.Design(c.m);
    ASSERT_EQ(f.GetSectionCount(), 3);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(f.GetSection(s).m_b0, 1.0);
        EXPECT_EQ(f.GetSection(s).m_b1, 2.0);
        EXPECT_EQ(f.GetSection(s).m_b2, 1.0);
        EXPECT_NEAR(f.GetSection(s).m_a1, c.a1[s], c.coeffTol);
        EXPECT_NEAR(f.GetSection(s).m_a2, c.a2[s], c.coeffTol);
    }
    EXPECT_NEAR(f.GetGain(), c.gain, c.gainTol);
}

INSTANTIATE_TEST_SUITE_P(Factors, ButterworthDesign,
    ::testing::Values(
        DesignCase {4, {0.000403, 0.000464, 0.000629}, {0.017332, 0.171573, 0.588791}, 0.0296234, 5e-7, 5e-8},
        DesignCase {
            10, {-1.031775, -1.142680, -1.404088}, {0.275560, 0.412669, 0.735842}, 0.000341184, 5e-7, 5e-10},
        // Cut-off at the Nyquist frequency: every section is (1 + z^-1)^2 over
        // itself.
        DesignCase {2, {2.0, 2.0, 2.0}, {1.0, 1.0, 1.0}, 1.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<DesignCase>& info) { return "m" + std::to_string(info.param.m); });

// Amplitude of a sine of frequency f (cycles per sample) after the filter,
// measured by correlation over whole periods once the filter has settled.
double SineGain(CButterworthFilter& filter, double f)
{
    const double pi = 3.14159265358979323846;
    filter.Reset();
    const int settle = 4000;
    const int periods = 50;
    const int n = static_cast<int>(std::lround(periods / f));
    double s = 0.0, c = 0.0;
    for (int i = 0; i < settle + n; ++i) {
        const double y = filter.Filter(std::sin(2.0 * pi * f * i));
        if (i >= settle) {
            s += y * std::sin(2.0 * pi * f * i);
            c += y * std::cos(2.0 * pi * f * i);
        }
    }
    return 2.0 / n * std::hypot(s, c);
}

TEST(ButterworthResponse, UnitAtDcThreeDecibelsAtCutoffAndStrongStopBand)
{
    for (int m : {4, 10}) {
        SCOPED_TRACE(m);
        CButterworthFilter f;
        f.Design(m);
        double y = 0.0;
        for (int i = 0; i < 4000; ++i)
            y = f.Filter(1000.0);
        EXPECT_NEAR(y, 1000.0, 1e-6);
        const double cutoff = 1.0 / m;
        EXPECT_NEAR(20.0 * std::log10(SineGain(f, cutoff)), -3.0, 0.01);
        EXPECT_GT(SineGain(f, cutoff / 4), 0.999);
        // Six poles: well over 30 dB down an octave above the cut-off.
        EXPECT_LT(20.0 * std::log10(SineGain(f, std::min(0.5, 2 * cutoff) * 0.99)), -30.0);
    }
}

// The block forms give exactly the values Filter gives one by one, for the
// design and for sections changed by hand.
TEST(ButterworthResponse, BlockFormsMatchFilterOneByOne)
{
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        CButterworthFilter f;
        f.Design(4);
        if (custom)
            f.m_sections[1].m_b1 = 1.5;
        const int rows = 5, n = 1000;
        std::vector<std::vector<double>> x(rows, std::vector<double>(n));
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < n; ++i)
                x[r][i] = std::sin(0.01 * i + r) * 100.0 + (i % 7) + 4096.0;
        std::vector<std::vector<double>> expected = x;
        for (auto& row : expected) {
            f.Reset();
            for (double& v : row)
                v = f.Filter(v);
        }
        std::vector<double> one = x[0];
        f.Reset();
        f.FilterInPlace(one.data(), 400); // in two parts: the state carries over
        f.FilterInPlace(one.data() + 400, n - 400);
        EXPECT_EQ(one, expected[0]);
        std::vector<double*> p;
        for (auto& row : x)
            p.push_back(row.data());
        f.FilterRowsInPlace(p.data(), rows, n);
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(x[r], expected[r]) << r;
    }
}

// The loaders truncate filtered counts: a pass-through must give back exactly
// what it was given, or a steady 4096 would be stored as 4095.
TEST(ButterworthResponse, FactorsUpToTwoPassCountsUnchanged)
{
    for (int m : {-3, 0, 1, 2}) {
        SCOPED_TRACE(m);
        CButterworthFilter f;
        f.Design(m);
        f.Reset();
        for (int i = 0; i < 100000; ++i) {
            const double v = 4096.0 + (i * 37 % 1000);
            ASSERT_EQ(f.Filter(v), v) << i;
        }
    }
}

} // namespace
