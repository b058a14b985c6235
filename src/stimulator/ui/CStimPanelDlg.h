#pragma once
// The modal "Stimulator Panel" between recordings: "Pulse Width (ms)",
// "Delay (ms)", "Amplitude ( V )", "Frequency ( Hz )" and "Number of
// Pulses", those of them the mode plays. In scope mode a delay above 50 ms
// is put back to 50 as soon as it is typed. OK refuses text that is no
// number and values the output cannot play, with the message, and keeps the
// dialog open; Result() is then the record to apply. UI thread only.

#include "stimulator/CStimModalValues.h"

#include <QDialog>

class QLineEdit;

class CStimPanelDlg : public QDialog {
public:
    CStimPanelDlg(const StimSettings& stim, bool scopeMode, QWidget* parent = nullptr);

    const StimSettings& Result() const { return m_stim; }
    QLineEdit* Field(CStimModalValues::Field field) const { return m_apEdit[field]; }
    void accept() override;

private:
    void OnDelayEdited();

    StimSettings m_stim;
    bool m_bScopeMode;
    CStimModalValues m_values;
    QLineEdit* m_apEdit[CStimModalValues::kFields] = {};
};
