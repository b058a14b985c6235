#pragma once
// The live stimulator panels shown while a session records, always on top
// of the main window and not modal, so the recording and its chart go on:
// - "Stimulator Panel": "Amplitude", "No of Pulses", "Frequency" and
//   "Pulse Width", each with a spin control, and "FIRE";
// - "Constant Voltage Output": a "Volts" field and "Apply".
// FIRE and Apply hand the record with the new values and the request to
// fire (CStimReprogram's 1 or 2) to the hook; the hook puts them into the
// document and raises them for the session. The panel never touches the
// session itself. Controls carry their labels' names as object names.
// UI thread only.

#include "model/StimSettings.h"
#include "stimulator/CStimPanelValues.h"

#include <QDialog>

#include <functional>

class QLineEdit;

class CStimLivePanel : public QDialog {
public:
    using FireHook = std::function<void(int request, const StimSettings& stim)>;
    enum class Kind { Pulses, Constant };

    CStimLivePanel(Kind kind, const StimSettings& stim, FireHook fire, QWidget* parent = nullptr);

    Kind PanelKind() const { return m_eKind; }
    const CStimPanelValues& Values() const { return m_values; }
    // A click on a spin (the arrows call this with the position they leave).
    void OnSpin(CStimPanelValues::Field field, int previousPosition);
    void OnFire();
    void OnApply();

private:
    void ShowValues();

    Kind m_eKind;
    StimSettings m_stim; // the record the panel started from, with its changes
    CStimPanelValues m_values;
    FireHook m_fnFire;
    QLineEdit* m_apValue[CStimPanelValues::kFields] = {};
    QLineEdit* m_pVolts = nullptr;
};
