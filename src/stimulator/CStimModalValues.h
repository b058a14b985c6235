#pragma once
// The values of the modal "Stimulator Panel" shown between recordings:
// pulse width, start delay, amplitude, frequency and pulse count, of which
// the mode shows those it plays. The frequency is shown from the period
// (1000 / (interval + width)); OK puts the values back with the interval the
// frequency leaves, and refuses a frequency of 0 or less and a pulse that
// fills its period. In scope mode the delay is at most 50 ms.
//
// Threads: UI thread only (plain values).

#include "model/StimSettings.h"

#include <string>

class CStimModalValues {
public:
    enum Field { PulseWidth, Delay, Amplitude, Frequency, PulseCount, kFields };
    enum { kScopeMaxDelayMs = 50 };

    static const char* Label(Field field);
    // Whether the mode shows field.
    static bool Shows(int mode, Field field);

    void Fill(const StimSettings& stim);
    double Value(Field field) const { return m_afValue[field]; }
    void SetValue(Field field, double value) { m_afValue[field] = value; }
    // The delay as typed: in scope mode a delay above 50 ms becomes 50, with
    // the message for the user (empty when it stands).
    std::string OnDelayTyped(double ms, bool scopeMode);
    // OK: the message when the values cannot be played (stim untouched),
    // else empty with the values in stim.
    std::string Apply(StimSettings& stim) const;

private:
    int m_nMode = StimSettings::Off;
    double m_afValue[kFields] = {};
};
