/*
 * Builds a strip's context menu as a tree of plain items, finds an item in such a tree by its
 * command id, and tells which strip a click falls on. The id is the link between the parts: the
 * builder derives it from a base plus a channel, mode or function number, then uses the same sum
 * to check the current choices. Sub-menus are walked recursively, both for checking and for
 * finding.
 */
#include "chart/KxChannelMenu.h"

#include "base/KxCommandIds.h"

namespace {
KxMenuItem Item(int id, const char* text)
{
    KxMenuItem m;
    m.id = id;
    m.text = text;
    return m;
}

KxMenuItem Sub(const char* text, std::vector<KxMenuItem> entries)
{
    KxMenuItem m;
    m.text = text;
    m.sub = std::move(entries);
    return m;
}

// Marks matching entries at every depth and clears none, so it relies on a freshly built menu. An
// id with no entry changes nothing.
void Check(std::vector<KxMenuItem>& menu, int id)
{
    for (KxMenuItem& m : menu) {
        if (m.id == id)
            m.checked = true;
        Check(m.sub, id);
    }
}
} // namespace

std::vector<KxMenuItem> KxBuildChannelMenu(const KxChannelMenuState& s)
{
    const int c = s.channel;
    std::vector<KxMenuItem> menu;

    std::vector<KxMenuItem> modes {Item(ID_INPUT_MODE_FIRST, "Off")};
    // The amplifier's input modes exist on the first two inputs of the USB
    // unit of model 3; beta mode shows them for trying out.
    if ((s.beta || s.unitModel == 3) && c < 2) {
        modes.push_back(Item(ID_INPUT_MODE_FIRST + 1, "BNC"));
        modes.push_back(Item(ID_INPUT_MODE_FIRST + 2, "3-10KHz"));
        modes.push_back(Item(ID_INPUT_MODE_FIRST + 3, "0.03-150Hz"));
        modes.push_back(Item(ID_INPUT_MODE_FIRST + 4, "0.3-35Hz"));
    } else {
        modes.push_back(Item(ID_INPUT_MODE_FIRST + 1, "Record"));
    }
    // The check must come before the move, which hands the entries to the sub-menu. Searching only
    // this list keeps a mode number from checking an entry elsewhere; a mode the list does not
    // offer leaves it without a check.
    Check(modes, ID_INPUT_MODE_FIRST + s.inputMode);
    menu.push_back(Sub("Input Mode", std::move(modes)));
    // These ids carry the channel number, while the mode and function ids do not: whoever handles
    // those must know the channel from elsewhere.
    menu.push_back(Item(ID_INVERT_FIRST + c, "Invert"));
    menu.push_back(Item(ID_UNITS_FIRST + c, "Units"));
    menu.push_back(Item(ID_SET_SCALE_FIRST + c, "SetScale"));
    // The first channel offers no functions, so its menu ends here. Channel 1 gets the function
    // entries, and the Cardiac group needs channel 2 or higher.
    if (c <= 0)
        return menu;

    menu.push_back(KxMenuItem {});
    menu.push_back(Item(ID_FUNCTION_FIRST, "Raw Data"));
    menu.push_back(Sub("Periodic",
        {Item(ID_FUNCTION_FIRST + 1, "Rate"), Item(ID_FUNCTION_FIRST + 2, "Frequency"),
            Item(ID_FUNCTION_FIRST + 3, "Period"), Item(ID_FUNCTION_FIRST + 4, "Max"),
            Item(ID_FUNCTION_FIRST + 5, "Min"), Item(ID_FUNCTION_FIRST + 6, "Mean")}));
    menu.push_back(Sub(
        "Integral", {Item(ID_FUNCTION_FIRST + 10, "Regular"), Item(ID_FUNCTION_FIRST + 11, "Abs.Integral")}));
    menu.push_back(Item(ID_FUNCTION_FIRST + 12, "Derivative"));
    menu.push_back(Sub(
        "Spirometry", {Item(ID_SPIRO_CAL_FIRST + c, "Calibrate"), Item(ID_FUNCTION_FIRST + 16, "Volume")}));
    if (c > 1)
        menu.push_back(Sub("Cardiac",
            {Item(ID_FUNCTION_FIRST + 41, "Lead III"), Item(ID_FUNCTION_FIRST + 43, "Lead aVL"),
                Item(ID_FUNCTION_FIRST + 42, "Lead aVR"), Item(ID_FUNCTION_FIRST + 44, "Lead aVF"),
                Item(ID_FUNCTION_FIRST + 45, "Angle")}));
    if (s.beta)
        menu.push_back(Item(ID_SET_FILTER, "Filter"));
    menu.push_back(Item(ID_FUNCTION_FIRST + 21, "Dac Output"));
    menu.push_back(Item(ID_SET_RAW_FIRST + c, "Set Raw Ch."));
    // Only the function commands: a code from a damaged file must not check
    // an input mode or another channel's command.
    if (s.function >= 0 && ID_FUNCTION_FIRST + s.function <= ID_FUNCTION_LAST)
        Check(menu, ID_FUNCTION_FIRST + s.function);
    // Function 22 has its entry under ID_SET_FILTER, not under ID_FUNCTION_FIRST + 22, so it needs
    // its own check. The entry exists only in beta mode.
    if (s.function == 22)
        Check(menu, ID_SET_FILTER);
    return menu;
}

// Searches depth first and returns the first match. The pointer refers into the caller's menu and
// is valid only while that menu lives unchanged. Id 0 is never found, because separators and
// sub-menus share it.
const KxMenuItem* KxFindMenuItem(const std::vector<KxMenuItem>& menu, int id)
{
    for (const KxMenuItem& m : menu) {
        if (m.id == id && id != 0)
            return &m;
        if (const KxMenuItem* found = KxFindMenuItem(m.sub, id))
            return found;
    }
    return nullptr;
}

int KxMenuStripAt(const KxChartLayout& layout, int width, int x, int y)
{
    if (x >= width - 10)
        return -1;
    for (int k = 0; k < layout.channels && k < KxChartLayout::kChannels; ++k) {
        const KxRect& r = layout.strip[static_cast<size_t>(k)];
        if (y > r.top && y < r.bottom)
            return k;
    }
    return -1;
}
