#pragma once
// Process-wide values. Every value names the only code allowed to write it;
// everyone else reads. Values that worker threads read are atomics.

#include <atomic>
#include <string>

// --- Model ---------------------------------------------------------------
// Wall-clock second from which block and mark times are counted.
// Written by CKymaDoc (New, AddBlock, reading a file) and the live-buffer recovery.
extern double g_dTimeBase;
// Recording-file version being read or written; 11 when not reading.
// Written by the recording-file reader and writer and by New.
extern int g_nFileVersion;
// 1 when the blocks of the recording are scope sweeps. Written by the file
// reader, ApplySettingsToBlock and the scope session; read by workers.
extern std::atomic<int> g_bScopeMode;
// A two-cursor region is selected. Written by the chart view's cursor code and New.
extern std::atomic<bool> g_bRegionSelected;

// --- Application shell (written by CKymaApp start-up unless noted) ---------
extern std::string g_strProgramDir;     // program folder, no trailing slash
extern std::string g_strSettingsName;   // current settings file; also written by Load Settings
extern int g_nMultiByteCodePage;        // always 0 on Linux: the normal layout metrics
extern int g_nSoftwareType;             // edition: 0 NI cards, 1 the maker's units
extern const float g_fSoftwareVersion;  // 1.5
extern const int g_nFeatureLevel;       // 100
extern std::atomic<bool> g_bDebugMode;  // Ctrl+Alt+D (CKymaApp)
extern std::atomic<bool> g_bBetaMode;   // Ctrl+Alt+B (CKymaApp)
// A file newer than this program was met. Raised by the file readers, lowered
// by the idle processing that shows the notice.
extern std::atomic<bool> g_bNewerVersionSeen;
// The stimulator panel is open. Written by the stimulator panel.
extern std::atomic<bool> g_bStimPanelOpen;
// Multicast transmit ("Transmit" on the Network page): sessions of the
// Demo and the serial unit send their packets to the host group. Written by
// the Preferences sheet's OK (and kymodex-record); read by sessions at START.
extern std::atomic<bool> g_bMulticastTransmit;
// Last activated view: 0 chart, 1 analysis, 2 journal, 3 scope. Written by the views.
extern int g_nLastActiveView;

// Program-owned files: the Windows names are backslash-led ("\ostrand.log");
// on Linux they live in the program folder. Accepts the name with or without
// the leading backslash.
std::string KxProgramFile(const std::string& name);
// The first of STEM + EXT, STEM_2 + EXT, STEM_3 + EXT ... in the program
// folder that does not exist yet (full path); empty when none up to 9999 is free.
std::string KxFreeProgramFile(const std::string& stem, const std::string& ext);

// --- Hardware state -------------------------------------------------------
// The unit last found and its calibration, shown in the window title and the
// About box. Written only by hardware discovery and identification
// (acquisition/CHardwareDiscovery) and, for the USB unit, its identification;
// those run on the UI thread, or on a helper thread while the UI thread waits
// for it. Sessions copy the offsets they need before their workers start.
struct KxHardwareState {
    std::string m_strModel = "None"; // "KDQ210" ..., a card's name, or "None"
    int m_nModel = -1;               // serial 0-4, USB 3 or 4; -1 unknown
    int m_nFirmware = 0;             // 1 when a unit reports none
    int m_nYear = 2000;
    int m_nBatch = 1;
    int m_nSerialNumber = 100;
    int m_nOutputZero = 0;           // output offset, converter counts
    int m_anInputZero[8] = {};       // input offsets of channels 1-8 (m_nZero)
};
extern KxHardwareState g_hardware;
