#pragma once
// "Channels" (template 224) of the USB sheet: per row title, units,
// calibration, scale, the Mode (display only, record, or a range of the
// KDQ650) and the Function; the speed, display time and channel count.
// The rules are CPrefsUsb's.

#include "settings/ui/CPrefsPage.h"

#include <vector>

class QComboBox;

class CPropPageUsbChannel : public CPrefsPage {
public:
    explicit CPropPageUsbChannel(CPrefsSheet& sheet, QWidget* parent = nullptr);

    void Refresh() override;

private:
    CPrefsUsb& m_u;
    int m_nCountEdit = 0; // what "Num Channels =" reads
    std::vector<QWidget*> m_aRowWidgets[CPrefsUsb::kRows];
    QComboBox* m_apMode[CPrefsUsb::kRows];
    QComboBox* m_apFunction[CPrefsUsb::kRows];
    QComboBox* m_pSpeed;
};
