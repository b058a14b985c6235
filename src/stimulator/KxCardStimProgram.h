#pragma once
// The stimulator record as a card's analog output plays it: Constant as a
// level the output holds, Pulses as a waveform of samples in volts at a
// fixed output rate (pulse count pulses of the width at the amplitude, each
// followed by the interval at 0 V, ending at 0 V). Other modes give no
// program. A program the card would play other than as set is refused with
// the reason for the user, as for the units.
//
// Threads: any; no state.

#include "model/StimSettings.h"

#include <string>
#include <vector>

namespace kx {

struct KxCardOutput {
    enum { kRate = 10000 }; // samples per second: a tenth of a millisecond
    enum { kMaxPulses = 1000 };
    bool m_bHold = false; // a level held until changed (Constant)
    double m_dLevel = 0.0; // the held level, volts
    double m_dRate = kRate; // the waveform's samples per second
    std::vector<float> m_afVolts;
};

// True with a program for Pulses and Constant; false with the reason (""
// for modes the card's output does not play).
bool BuildCardOutput(const StimSettings& stim, KxCardOutput& out, std::string& error);

} // namespace kx
