#pragma once
// The values of the "Stimulator" page of the USB sheet (CStimProppage) and
// what each mode shows: the labels of its parameter rows and which field of
// the stimulator record each row edits. The page works on a copy of the
// record; Apply puts it into the document's record at OK. UI thread only.

#include "model/StimSettings.h"

#include <string>

class CStimPageValues {
public:
    enum { kRows = 6 };

    // The mode's parameter rows: how many there are and their labels.
    static int RowCount(int mode);
    static const char* RowLabel(int mode, int row);
    // Rows that hold whole numbers (counts).
    static bool IsCountRow(int mode, int row);
    // Modes the mode combo offers: "Off" .. "Step", and "Custom" only in
    // beta mode (or when the record already is Custom, so it is not lost).
    static int ModeCount(bool betaMode, int currentMode);
    static const char* ModeName(int mode);
    // The preview is redrawn after a change unless the text is still being
    // typed: empty, "0.", "-", "-." or ending in ".".
    static bool IsCompleteNumber(const std::string& text);

    void Fill(const StimSettings& stim);
    int Mode() const { return m_stim.m_nMode; }
    void SetMode(int mode) { m_stim.m_nMode = mode; }
    float Delay() const { return m_stim.m_fStartDelay; }
    void SetDelay(float ms) { m_stim.m_fStartDelay = ms; }
    // Row row of the current mode.
    double Value(int row) const;
    void SetValue(int row, double value);

    // The values the stimulator cannot be programmed with; empty when none.
    std::string Check() const;
    // The page's record into stim (interval derived from the frequency).
    void Apply(StimSettings& stim) const;

    const StimSettings& Record() const { return m_stim; }

private:
    StimSettings m_stim;
};

// The pulse values the output cannot play, shared by both stimulator pages:
// a frequency of 0 or less, a width of 0 or less, a width longer than the
// period. Empty when the pulses can be programmed.
std::string KxStimPulseCheck(double frequency, double pulseWidth);
