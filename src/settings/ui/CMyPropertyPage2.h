#pragma once
// "Channel 1- 8" (template 104): title, units, calibration, scale and the
// Enable box of channels 1-8; CMyPropertyPage3 shows 9-16 the same way.
// Rows past the channel count are hidden.

#include "settings/ui/CPrefsPage.h"

#include <vector>

class QCheckBox;

class CMyPropertyPage2 : public CPrefsPage {
public:
    explicit CMyPropertyPage2(CPrefsSheet& sheet, QWidget* parent = nullptr);

    void Refresh() override;

protected:
    CMyPropertyPage2(CPrefsSheet& sheet, int templateId, int firstRow, QWidget* parent);

private:
    int m_nFirstRow;
    std::vector<QWidget*> m_aRowWidgets[CPrefsSheet::kRowsPerPage];
    QCheckBox* m_apEnable[CPrefsSheet::kRowsPerPage];
};
