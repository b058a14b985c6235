/*
 * Reuses the base class's protected constructor with the first row moved on by one page.
 */
#pragma once
// "Channel 9 - 16" (template 105): channels 9-16 as CMyPropertyPage2 shows 1-8.

#include "settings/ui/CMyPropertyPage2.h"

class CMyPropertyPage3 : public CMyPropertyPage2 {
public:
    explicit CMyPropertyPage3(CPrefsSheet& sheet, QWidget* parent = nullptr)
        : CMyPropertyPage2(sheet, 105, CPrefsSheet::kRowsPerPage, parent)
    {
    }
};
