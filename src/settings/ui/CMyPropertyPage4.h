#pragma once
// "Stimulator" (template 106) of the serial sheet: Off, Low Voltage pulses
// or a Constant Voltage, with amplitude, pulse width, number of pulses,
// delay and frequency. Which fields show depends on the type, the edition
// and whether a unit was found.

#include "settings/ui/CPrefsPage.h"

#include <vector>

class QRadioButton;

class CMyPropertyPage4 : public CPrefsPage {
public:
    explicit CMyPropertyPage4(CPrefsSheet& sheet, QWidget* parent = nullptr);

    void Refresh() override;

private:
    enum { kWidth, kFrequency, kAmplitude, kPulses, kDelay, kFieldCount };
    QRadioButton* m_apType[3];
    std::vector<QWidget*> m_aField[kFieldCount];
};
