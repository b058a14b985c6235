#pragma once
// The values of the live stimulator panel ("Stimulator Panel" with FIRE),
// shown while a session records: amplitude, pulse count, frequency and pulse
// width, each turned by a spin control that rests at position 50. A click
// leaves the control one position off 50 (below: one step up, above: one
// step down) and the panel puts it back. FIRE puts the values into a
// stimulator record and says which request the running session must take:
// the table and parameters when a value changed since the last FIRE, else
// the parameters only.
//
// The limits keep the output playable: amplitude -5..5 V, pulse count
// 1..255, pulse width at least 1 ms, a frequency above 0 Hz whose period
// leaves a positive interval after the pulse (a step that would not is
// refused or, when it shortens the period too far, pulled back to
// 1000 / (width + 1)). A width step that fills the period takes the
// frequency down the same way.
//
// Threads: UI thread only (plain values).

#include "model/StimSettings.h"

class CStimPanelValues {
public:
    enum Field { Amplitude, PulseCount, Frequency, PulseWidth, kFields };
    enum { kRestPosition = 50 };

    // Amplitude, width and count from stim; the frequency from its period
    // (1000 / (width + interval)), truncated to three decimals.
    void Fill(const StimSettings& stim);
    // A click on the spin of field that left it at previousPosition.
    void OnSpin(Field field, int previousPosition);
    double Value(Field field) const { return m_afValue[field]; }
    bool Changed() const { return m_bChanged; }

    // FIRE: the values into stim (interval from the frequency), its segment
    // table rebuilt where it can be; returns the request for the session
    // (CStimReprogram::kTable after a change, else kParameters) and clears
    // the changed flag.
    int Fire(StimSettings& stim);

    // Step of each field per click.
    static double Step(Field field);

private:
    double m_afValue[kFields] = {0.0, 1.0, 100.0, 5.0};
    bool m_bChanged = false;
};

// The "Constant Voltage Output" panel's Apply: volts become the amplitude
// (within -5..5 V) and the table is rebuilt; returns the request (always the
// table).
int KxStimConstantApply(StimSettings& stim, double volts);
