#pragma once
// Numeric command ids shared by the menus, the toolbar, accelerators and the
// context menus. The numbers are fixed: stored menus, tests and the handlers
// of every subsystem address commands by them. Ranges (FIRST..LAST) give one
// command per channel or per entry.

// --- File ----------------------------------------------------------------
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FIRST = 57616; // four recent files, 57616..57619
constexpr int ID_FILE_MRU_LAST = 57619;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_EXPORT = 32931;
constexpr int ID_EXPORT_EDF = 33420; // the whole recording as EDF+

// --- Edit ----------------------------------------------------------------
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_PREFERENCES = 32797;

// --- View ----------------------------------------------------------------
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_VIEW_GRID = 33203;
constexpr int ID_RESET_MARKS = 32821;
constexpr int ID_DSPL_HALF = 32804; // Half Display Time
constexpr int ID_DSPL_X2 = 32803; // Double Display Time
constexpr int ID_TWO_CURSORS = 32819; // 2 Cursors
constexpr int ID_ONE_CURSOR = 32822; // 1 Cursor
constexpr int ID_ZOOM_IN = 32780;
constexpr int ID_ZOOM_OUT = 32781;

// --- Settings ------------------------------------------------------------
constexpr int ID_LOAD_SETTINGS = 32908;
constexpr int ID_EDIT_SETTING = 32823;
constexpr int ID_SET_SETTING_FIRST = 32909; // Expt 1..20, 32909..32928
constexpr int ID_SET_SETTING_LAST = 32928;

// --- Window --------------------------------------------------------------
constexpr int ID_WINDOW_MAIN = 32775;
constexpr int ID_WINDOW_ANALYSIS = 32776;
constexpr int ID_WINDOW_JOURNAL = 32777;
constexpr int ID_WINDOW_MARKS = 32778;

// --- Tools ---------------------------------------------------------------
constexpr int ID_FIND_HARDWARE = 32934;
constexpr int ID_PREVIEW = 32933;
constexpr int ID_STIM_PANEL = 32958;

// --- Analysis ------------------------------------------------------------
constexpr int ID_ADD_DATA = 32779; // Add Data to Journal (Ctrl+J)
constexpr int ID_ADD_TITLE = 32930; // Add Title to Journal
constexpr int ID_ADD_MEAN = 32962; // Add Mean to Journal
constexpr int ID_FIND = 33209;
constexpr int ID_FIND_NEXT = 33210;
constexpr int ID_AUTO_FIND = 33211;
constexpr int ID_DOWN_SAMPLE = 33201;
constexpr int ID_DELETE_BLOCK = 33202; // beside Down Sample; no handler

// --- Help ----------------------------------------------------------------
constexpr int ID_HELP_TOPICS = 32953;
constexpr int ID_HELP_FINDER = 57667;
constexpr int ID_CONTEXT_HELP = 57669; // Shift+F1
constexpr int ID_HELP = 57670; // F1
constexpr int ID_DEFAULT_HELP = 57671;
constexpr int ID_CHECK_UPDATES = 32961;
constexpr int ID_UPDATE_FIRMWARE = 32960;
constexpr int ID_OSTRAND_WEB = 32963;
constexpr int ID_APP_ABOUT = 57664;

// --- Keys without a menu item ----------------------------------------------
constexpr int ID_DEBUG_MODE = 32954; // Ctrl+Alt+D
constexpr int ID_BETA_MODE = 32959; // Ctrl+Alt+B
constexpr int ID_CALIBRATE_OFFSETS = 32952; // Ctrl+Alt+R, input offset calibration
constexpr int ID_NO_ACTION = 32951; // Ctrl+Alt+Z, does nothing
constexpr int ID_NEXT_PANE = 57680; // F6
constexpr int ID_PREV_PANE = 57681; // Shift+F6

// --- Chart view buttons and channel context menu (per channel k = 0..15) ---
constexpr int ID_FULLSCALE_FIRST = 32935; // "FullScale" of channel k: 32935 + k
constexpr int ID_SET_SCALE_FIRST = 33044; // "SetScale": 33044 + k
constexpr int ID_SET_RAW_FIRST = 33060; // "Set Raw Ch.": 33060 + k
constexpr int ID_SPIRO_CAL_FIRST = 33076; // "Calibrate" (Spirometry): 33076 + k
constexpr int ID_UNITS_FIRST = 1398; // "Units": 1398 + k
constexpr int ID_INVERT_FIRST = 1506; // "Invert": 1506 + k
constexpr int ID_FUNCTION_FIRST = 33100; // channel function: 33100 + function code
constexpr int ID_FUNCTION_LAST = 33200;
constexpr int ID_INPUT_MODE_FIRST = 33204; // input mode 0..4: 33204..33208
constexpr int ID_INPUT_MODE_LAST = 33208;
constexpr int ID_SET_FILTER = 33212;
