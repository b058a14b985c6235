#include "acquisition/CSignalSimulator.h"

#include <cmath>

namespace {
// Truncates toward zero and keeps the low 16 bits, as the converter word would.
uint16_t Word(double value)
{
    return static_cast<uint16_t>(static_cast<int64_t>(value) & 0xFFFF);
}
} // namespace

uint16_t CSignalSimulator::Sample(int channel, int64_t t)
{
    double x = static_cast<double>(t) * kPhaseStep;
    switch (channel) {
    case 0:
        return Word((std::sin(x) + 2.5) * 1638.4);
    case 1:
        return Word((2.0 * std::cos(x) + 2.5) * 1638.4);
    case 2:
        return 3000;
    default:
        return Word((0.01 * static_cast<double>(t) + 2.5) * 1638.4);
    }
}

void CSignalSimulator::Scan(int64_t t, int n, uint16_t* out)
{
    for (int c = 0; c < n; ++c)
        out[c] = Sample(c, t);
}
