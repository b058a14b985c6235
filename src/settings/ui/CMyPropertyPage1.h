#pragma once
// "Sampling" (template 103) of the serial and NI sheets: mode, START and
// STOP conditions, speed, data source, channel count, display time, NI
// device and serial port. The rules are CPrefsSampling's.

#include "settings/ui/CPrefsPage.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CMyPropertyPage1 : public CPrefsPage {
public:
    explicit CMyPropertyPage1(CPrefsSheet& sheet, QWidget* parent = nullptr);

    void Refresh() override;
    // The speed list as it is now (also on every drop-down).
    void FillSpeedList();

private:
    void OnSpeedSelected(int index);

    CPrefsSampling& m_s;
    QRadioButton* m_pChart;
    QRadioButton* m_pScope;
    QRadioButton* m_apStop[3];
    QRadioButton* m_apStart[2];
    QRadioButton* m_apSource[5];
    QComboBox* m_pSpeed;
};
