#include "stimulator/KxCardStimProgram.h"

#include <cmath>

namespace kx {
namespace {

const char* const kRefused = "The stimulator was not programmed: ";

// Samples of d ms at the output rate, with the rounding error of decimal
// inputs (0.3 ms x 10/ms = 2.9999...) taken off first.
int64_t Samples(double ms)
{
    return static_cast<int64_t>(ms * KxCardOutput::kRate / 1000.0 + 1e-6);
}

} // namespace

bool BuildCardOutput(const StimSettings& stim, KxCardOutput& out, std::string& error)
{
    out = KxCardOutput();
    error.clear();
    if (!std::isfinite(stim.m_fAmplitude)) {
        error = std::string(kRefused) + "the amplitude is not a number.";
        return false;
    }
    if (stim.m_nMode == StimSettings::Constant) {
        out.m_bHold = true;
        out.m_dLevel = stim.m_fAmplitude;
        return true;
    }
    if (stim.m_nMode != StimSettings::Pulses)
        return false;
    const double width = stim.m_fPulseWidth, interval = stim.m_fInterval;
    if (!std::isfinite(width) || !std::isfinite(interval) || Samples(width) < 1 || Samples(interval) < 1) {
        error = std::string(kRefused) + "on a card the pulse width and the interval must be at least 0.1 ms.";
        return false;
    }
    // The card plays a counted series it holds whole; a count of 0 (without
    // end on a serial unit) cannot be held.
    if (stim.m_nPulseCount < 1 || stim.m_nPulseCount > KxCardOutput::kMaxPulses) {
        error = std::string(kRefused) + "a card plays 1 to 1000 pulses in a series.";
        return false;
    }
    if (width + interval > 1e6) {
        error = std::string(kRefused) + "the series is longer than a card plays at once (1000 s).";
        return false;
    }
    const int64_t on = Samples(width), off = Samples(interval);
    const int64_t total = (on + off) * stim.m_nPulseCount + 1;
    if (total > 10'000'000) {
        error = std::string(kRefused) + "the series is longer than a card plays at once (1000 s).";
        return false;
    }
    out.m_afVolts.reserve(static_cast<size_t>(total));
    for (int p = 0; p < stim.m_nPulseCount; ++p) {
        out.m_afVolts.insert(out.m_afVolts.end(), static_cast<size_t>(on), stim.m_fAmplitude);
        out.m_afVolts.insert(out.m_afVolts.end(), static_cast<size_t>(off), 0.0f);
    }
    // Rests at 0 V when the series ends.
    out.m_afVolts.push_back(0.0f);
    return true;
}

} // namespace kx
