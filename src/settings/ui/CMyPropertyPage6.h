#pragma once
// "Network" (template 190): the multicast host group, port and time to live
// of live sharing. Its Transmit box is kept hidden; transmit goes off at OK.

#include "settings/ui/CPrefsPage.h"

class CMyPropertyPage6 : public CPrefsPage {
public:
    explicit CMyPropertyPage6(CPrefsSheet& sheet, QWidget* parent = nullptr);
};
