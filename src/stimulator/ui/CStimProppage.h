#pragma once
// "Stimulator" (template 229) of the USB sheet: the mode, the start delay
// and up to six parameter rows whose labels and meaning follow the mode, on
// a CStimPageValues. The waveform preview (graph 1702, drawn by the hook
// the sheet gives, KxStimPreviewDrawer), the custom point editing and the
// .kds Load and Save controls are in place but disabled until their hooks
// are given. Controls carry their template ids as object
// names. UI thread only.

#include "stimulator/CStimPageValues.h"

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CStimProppage : public QWidget {
public:
    explicit CStimProppage(CStimPageValues& values, QWidget* parent = nullptr);

    // Draws the waveform of the page's record on the preview; runs after
    // every complete change of a value and after a mode change.
    void SetPreviewDrawer(std::function<void(const StimSettings&, QWidget* graph)> draw);
    // "Load" and "Save" of .kds waveform files; each button is enabled once
    // its hook is given. Load returns false when nothing was loaded.
    void SetWaveformFileHooks(
        std::function<bool(CStimPageValues&)> load, std::function<bool(const CStimPageValues&)> save);

    void OnSetActive() { Refresh(); }
    // The first shown field whose text is no number, with the framework's message.
    std::string ParseError(QWidget** field) const;
    void Refresh();

private:
    void OnModeSelected(int index);
    void OnRowEdited(int row);
    void OnDelayEdited();
    void RedrawPreview();

    CStimPageValues& m_values;
    QComboBox* m_pMode;
    QLineEdit* m_pDelay;
    QLabel* m_apLabel[CStimPageValues::kRows];
    QLineEdit* m_apEdit[CStimPageValues::kRows];
    QWidget* m_pGraph;
    QPushButton* m_pLoad;
    QPushButton* m_pSave;
    QWidget* m_apCustom[6]; // list, file name, x, y, Change (custom editing)
    std::function<void(const StimSettings&, QWidget*)> m_fnDrawPreview;
    std::function<bool(CStimPageValues&)> m_fnLoad;
    std::function<bool(const CStimPageValues&)> m_fnSave;
};
