/*
 * Holds the fixed texts, icons, shortcut keys and toolbar order of the commands, tied together by
 * command id. Each row of g_aCommands gives the id, the menu text, a prompt and an icon path or
 * null. The prompt string can carry two texts parted by a line break: KxCommandPrompt returns the
 * first and KxCommandTip the second. The key and toolbar lists hold ids only, so the words for
 * them come from a lookup in g_aCommands, and an id without a row there has none.
 */
#include "app/KxCommandTable.h"

#include "base/KxCommandIds.h"

#include <cstring>

namespace {
// clang-format off
const KxCommandText g_aCommands[] = {
    // File
    {ID_FILE_NEW, "&New", "Create a new recording\nNew", ":/icons/new.svg"},
    {ID_FILE_OPEN, "&Open...", "Open an existing recording\nOpen", ":/icons/open.svg"},
    {ID_FILE_SAVE, "&Save", "Save the recording\nSave", ":/icons/save.svg"},
    {ID_FILE_SAVE_AS, "Save &As...", "Save the recording under a new name\nSave As", nullptr},
    {ID_EXPORT, "Export", "Export the selection to a file\nExport", nullptr},
    {ID_EXPORT_EDF, "Export EDF+...", "Export the whole recording as EDF+ with the marks as annotations\nExport EDF+", nullptr},
    {ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active window\nPrint", ":/icons/print.svg"},
    {ID_FILE_PRINT_DIRECT, "Print &Direct", "Print the active window without asking\nPrint Direct", nullptr},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Show the pages as they will print\nPrint Preview", nullptr},
    {ID_FILE_MRU_FIRST, "Recent File", "Open this recording", nullptr},
    {ID_FILE_MRU_FIRST + 1, "Recent File", "Open this recording", nullptr},
    {ID_FILE_MRU_FIRST + 2, "Recent File", "Open this recording", nullptr},
    {ID_FILE_MRU_FIRST + 3, "Recent File", "Open this recording", nullptr},
    {ID_APP_EXIT, "E&xit", "Quit Kymodex\nExit", nullptr},
    // Edit
    {ID_EDIT_UNDO, "&Undo", "Undo the last action\nUndo", nullptr},
    {ID_EDIT_CUT, "Cu&t", "Cut the selection and put it on the clipboard\nCut", ":/icons/cut.svg"},
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection to the clipboard\nCopy", ":/icons/copy.svg"},
    {ID_EDIT_PASTE, "&Paste", "Insert the clipboard contents\nPaste", ":/icons/paste.svg"},
    {ID_PREFERENCES, "Prefere&nces...", "Set sampling, channels, stimulator and network sharing\nPreferences", nullptr},
    // View
    {ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle Toolbar", nullptr},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle Status Bar", nullptr},
    {ID_VIEW_GRID, "Grid", "Show or hide the grid lines\nGrid", nullptr},
    {ID_RESET_MARKS, "Reset Marks", "Put the mark labels back in their place\nReset Marks", nullptr},
    {ID_DSPL_HALF, "Half Display Time", "Half Display Time \nHalf Display Time", ":/icons/half.svg"},
    {ID_DSPL_X2, "Double Display Time", "Double Display Time  \nDouble Display Time", ":/icons/double.svg"},
    {ID_TWO_CURSORS, "2 Cursors", "2 Cursors \n 2 Cursors", ":/icons/cursors2.svg"},
    {ID_ONE_CURSOR, "1 Cursor", "1 Cursor \n 1 Cursor", ":/icons/cursor1.svg"},
    {ID_ZOOM_IN, "Zoom In", "Zoom in to the region between the cursors\nZoom In", nullptr},
    {ID_ZOOM_OUT, "Zoom Out", "Zoom out\nZoom Out", nullptr},
    // Settings
    {ID_LOAD_SETTINGS, "&Load...", "Load a settings file\nLoad Settings", nullptr},
    {ID_EDIT_SETTING, "&Edit...", "Edit the experiments of the settings file\nEdit Settings", nullptr},
    // Window
    {ID_WINDOW_MAIN, "Main", "Show the main chart\nMain Window", ":/icons/main.svg"},
    {ID_WINDOW_ANALYSIS, "Analysis", "Analyse the region between the two cursors\nAnalysis Window", ":/icons/analysis.svg"},
    {ID_WINDOW_JOURNAL, "Journal", "Show the journal of the recording\nJournal", ":/icons/journal.svg"},
    {ID_WINDOW_MARKS, "Marks", "List the marks of the recording\nMarks", ":/icons/marks.svg"},
    // Tools
    {ID_FIND_HARDWARE, "Find Hardware", "Look for an attached unit\nFind Hardware", nullptr},
    {ID_PREVIEW, "Preview", "Watch an input channel without recording\nPreview", nullptr},
    {ID_STIM_PANEL, "Stimulator Panel", "Open the stimulator panel\nStimulator Panel", ":/icons/stimulator.svg"},
    // Analysis
    {ID_ADD_DATA, "Add Data to &Journal", "Add the measurements to the journal\nAdd Data to Journal", nullptr},
    {ID_ADD_TITLE, "Add &Title to Journal", "Add the column titles to the journal\nAdd Title to Journal", nullptr},
    {ID_ADD_MEAN, "Add &Mean to Journal", "Add the mean row to the journal\nAdd Mean to Journal", nullptr},
    {ID_FIND, "Find...", "Find an event in the analysis window\nFind", nullptr},
    {ID_FIND_NEXT, "Find Next \t Ctrl+F", "Find the next event\nFind Next", nullptr},
    {ID_AUTO_FIND, "Auto Find", "Find and mark every event\nAuto Find", nullptr},
    {ID_DOWN_SAMPLE, "DownSample", "Resample the current block at a lower speed\nDown Sample", nullptr},
    {ID_DELETE_BLOCK, "DeleteBlock", "Delete the current block\nDelete Block", nullptr},
    // Help
    {ID_HELP_TOPICS, "&Help Topics", "Open the help pages\nHelp Topics", nullptr},
    {ID_HELP_FINDER, "Help Index", "Open the help pages\nHelp Index", nullptr},
    {ID_CONTEXT_HELP, "What's This?", "Open the help pages\nHelp", ":/icons/help.svg"},
    {ID_HELP, "Help", "Open the help pages\nHelp", nullptr},
    {ID_DEFAULT_HELP, "Help", "Open the help pages\nHelp", nullptr},
    {ID_CHECK_UPDATES, "Check for Updates", "Look for a newer version of Kymodex\nCheck for Updates", nullptr},
    {ID_UPDATE_FIRMWARE, "Update Firmware", "Reprogram the attached unit with new firmware\nUpdate Firmware", nullptr},
    {ID_OSTRAND_WEB, "Ostrand on the Web", "Open the Ostrand web page\nOstrand on the Web", nullptr},
    {ID_APP_ABOUT, "&About Kymodex...", "Show the program version and the hardware connected\nAbout", ":/icons/about.svg"},
    // Keys only
    {ID_DEBUG_MODE, "Debug Mode", "", nullptr},
    {ID_BETA_MODE, "Beta Mode", "", nullptr},
    {ID_CALIBRATE_OFFSETS, "Input Offset Calibration", "", nullptr},
    {ID_NO_ACTION, "", "", nullptr},
    {ID_NEXT_PANE, "Next Pane", "", nullptr},
    {ID_PREV_PANE, "Previous Pane", "", nullptr},
};

// One command may have several keys: Ctrl+Z and Alt+Backspace both stand for ID_EDIT_UNDO. A key
// should appear only once, or it would name two commands. Some menu texts in g_aCommands spell out
// their key after a tab, as Print does with Ctrl+P, so changing such a key means changing both
// places. Ctrl+F belongs to ID_FIND_NEXT, not to ID_FIND, which has no key here.
const std::vector<KxAccelerator> g_aAccelerators = {
    {"Ctrl+N", ID_FILE_NEW},      {"Ctrl+O", ID_FILE_OPEN},       {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+P", ID_FILE_PRINT},    {"Ctrl+Z", ID_EDIT_UNDO},       {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+X", ID_EDIT_CUT},      {"Shift+Del", ID_EDIT_CUT},     {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Ins", ID_EDIT_COPY},   {"Ctrl+V", ID_EDIT_PASTE},      {"Shift+Ins", ID_EDIT_PASTE},
    {"Ctrl+J", ID_ADD_DATA},      {"Ctrl+F", ID_FIND_NEXT},       {"F1", ID_HELP},
    {"Shift+F1", ID_CONTEXT_HELP}, {"F6", ID_NEXT_PANE},          {"Shift+F6", ID_PREV_PANE},
    {"Ctrl+Alt+D", ID_DEBUG_MODE}, {"Ctrl+Alt+B", ID_BETA_MODE},  {"Ctrl+Alt+R", ID_CALIBRATE_OFFSETS},
    {"Ctrl+Alt+Z", ID_NO_ACTION},
};

// The zeros are not commands but part the ids into five groups, so code walking this list must
// deal with 0 before looking up a text. The order here is the order of the list handed out by
// KxToolbarButtons. Each id listed has an icon path in its g_aCommands row; a new one needs an
// icon there as well to have a picture.
const std::vector<int> g_aToolbar = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP, 0,
    ID_WINDOW_MAIN, ID_WINDOW_ANALYSIS, ID_WINDOW_MARKS, ID_WINDOW_JOURNAL, ID_STIM_PANEL, 0,
    ID_DSPL_HALF, ID_DSPL_X2, ID_TWO_CURSORS, ID_ONE_CURSOR,
};
// clang-format on
} // namespace

// Searches the rows from the top, so if an id were entered twice the first row would win. The
// result points into the static table: it stays valid while the program runs and must not be
// freed. An unknown id gives nullptr, which callers have to test for.
const KxCommandText* KxFindCommandText(int id)
{
    for (const KxCommandText& c : g_aCommands)
        if (c.nID == id)
            return &c;
    return nullptr;
}

// ID_FILE_NEW, stored as "Create a new recording\nNew", gives "Create a new recording". Blanks
// before the break are kept, so ID_DSPL_HALF ends in one. An unknown id gives an empty string, the
// same as a row with an empty prompt such as ID_DEBUG_MODE.
std::string KxCommandPrompt(int id)
{
    const KxCommandText* c = KxFindCommandText(id);
    if (!c)
        return std::string();
    const char* nl = std::strchr(c->pszPrompt, '\n');
    // The two-pointer constructor copies up to the break and leaves the break itself out.
    return nl ? std::string(c->pszPrompt, nl) : std::string(c->pszPrompt);
}

// ID_FILE_NEW gives "New". A row without a line break uses its whole text for both purposes:
// ID_FILE_MRU_FIRST gives "Open this recording" as prompt and as tip.
std::string KxCommandTip(int id)
{
    const KxCommandText* c = KxFindCommandText(id);
    if (!c)
        return std::string();
    const char* nl = std::strchr(c->pszPrompt, '\n');
    // Adding 1 steps over the break; were it the last character, this would reach the terminating
    // zero and give an empty string.
    return nl ? std::string(nl + 1) : std::string(c->pszPrompt);
}

// The vector is filled during static initialisation, so this must not be called from the
// initialiser of a global in another source file, where the order is not fixed.
const std::vector<KxAccelerator>& KxAccelerators()
{
    return g_aAccelerators;
}

// Returns a reference to the one shared list, zeros included, without copying it; the same limit
// on early calls applies as for KxAccelerators.
const std::vector<int>& KxToolbarButtons()
{
    return g_aToolbar;
}
