#pragma once
// "Sampling" (template 215) of the USB sheet: mode and sweep, data source,
// START (with the trigger levels of a channel trigger) and STOP (with its
// points or time), pre-trigger points and the multicast settings.

#include "settings/ui/CPrefsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CPropPageUsb : public CPrefsPage {
public:
    explicit CPropPageUsb(CPrefsSheet& sheet, QWidget* parent = nullptr);

    void Refresh() override;

private:
    CPrefsUsb& m_u;
    QComboBox* m_pSweep;
    QRadioButton* m_pChart;
    QRadioButton* m_pScope;
    QRadioButton* m_apSource[3];
    QComboBox* m_pStart;
    QComboBox* m_pStop;
    QWidget* m_apLevel[4];
    QLineEdit* m_pStopValue;
    QLabel* m_pStopLabel;
    QCheckBox* m_pPretrigger;
    QCheckBox* m_pTransmit;
};
