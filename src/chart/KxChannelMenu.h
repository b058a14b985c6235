#pragma once
// The right-click menu of a channel strip as data: which entries a channel
// offers for its function, input mode, the beta switch and the unit attached,
// in menu order, with the current choices checked. The view turns it into a
// pop-up menu; tests read it as a table.
//
// Plain data and functions; any thread.

#include "chart/KxChartLayout.h"

#include <string>
#include <vector>

struct KxMenuItem {
    int id = 0; // command id; 0 for a separator or a sub-menu
    std::string text; // empty for a separator
    bool checked = false;
    std::vector<KxMenuItem> sub; // the entries of a sub-menu

    bool IsSeparator() const { return id == 0 && text.empty(); }
};

struct KxChannelMenuState {
    int channel = 0; // 0-based strip
    int function = 0; // its function code
    int inputMode = 0; // its input mode (0 off)
    bool beta = false; // beta mode
    int unitModel = 0; // model code of the USB unit attached, 0 without one
};

std::vector<KxMenuItem> KxBuildChannelMenu(const KxChannelMenuState& state);

// The entry with command id anywhere in the menu, nullptr when absent.
const KxMenuItem* KxFindMenuItem(const std::vector<KxMenuItem>& menu, int id);

// The strip (0-based) a right click at x, y of a view width wide falls on,
// strictly inside its top and bottom and left of the view's last 10 pixels;
// -1 outside every shown strip.
int KxMenuStripAt(const KxChartLayout& layout, int width, int x, int y);
