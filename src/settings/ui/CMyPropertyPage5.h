#pragma once
// "Functions" (template 163): the parameters of the computed functions
// (integral zero and reset, the cycle detector's threshold and tolerance).

#include "settings/ui/CPrefsPage.h"

class CMyPropertyPage5 : public CPrefsPage {
public:
    explicit CMyPropertyPage5(CPrefsSheet& sheet, QWidget* parent = nullptr);
};
