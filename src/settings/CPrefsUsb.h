#pragma once
// The values of the USB sheet's "Channels" and "Sampling" pages and their
// rules: the Mode and Function choices of each row, the speeds the recorded
// rows allow, the channel count, the START and STOP lists, and the trigger
// levels in the trigger channel's units. Plain data; the page widgets read
// the values back after every rule. UI thread only.

#include <string>
#include <vector>

class CPrefsUsb {
public:
    enum { kSpeedCount = 16, kRows = 8, kFunctionCount = 16, kTriggerChannels = 4 };
    static const int kSpeeds[kSpeedCount];
    struct FunctionChoice {
        const char* m_pszName;
        int m_nCode;
    };
    static const FunctionChoice kFunctions[kFunctionCount];

    // --- "Channels" page -------------------------------------------------
    bool m_bKdq650 = false; // the unit with range modes on rows 1-2
    int m_nSpeedIndex = 9; // selection of "Sampling Speed ="
    float m_fDisplayTime = 10.0f; // "Display Time =", seconds
    int m_nChannels = 4; // "Num Channels =", 1..8
    int m_anMode[kRows] = {}; // per row: 0 display only, >0 recorded (range code on the KDQ650)
    int m_anFunction[kRows] = {}; // per row: function code
    int m_nMaxSpeedIndex = kSpeedCount - 1; // highest speed the recorded rows allow

    // --- "Sampling" page -------------------------------------------------
    int m_nSweepMode = 0; // 0 "Repetitive", 1 "Single Sweep"
    int m_bModeSwitchAllowed = 1;
    int m_nMode = 0; // 0 chart, 1 scope
    int m_nStopMode = 0; // 0 user, 1 points, 2 timed, 3 external trigger
    int m_nStartIndex = 0; // "User", "Ext.Trig", "Ch 1" .. "Ch 4"
    int m_nDataSource = 4; // 2 Demo, 3 TCPIP player, 4 the unit
    float m_fBelow = 5.0f; // "Value <", in the trigger channel's units
    float m_fAbove = -5.0f; // "Value >"
    float m_fStopValue = 0.0f; // points or milliseconds
    int m_bPretrigger = 0;
    int m_nPretriggerPoints = 0;
    // Count-to-units lines of channels 1-4 (for the trigger levels).
    float m_afSlope[kTriggerChannels] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_afOffset[kTriggerChannels] = {};
    // Trigger levels in counts as filled (shown again when START changes).
    int m_nTriggerBelow = 65535;
    int m_nTriggerAbove = 0;

    static std::vector<std::string> ModeChoices(bool kdq650, int row);
    static int SpeedIndexOf(int speed);
    // Index of code in kFunctions; 0 (Raw Data) for a code it does not list.
    static int FunctionIndexOf(int code);

    int Speed() const { return kSpeeds[m_nSpeedIndex]; }
    int SpeedEntryCount() const { return m_nMaxSpeedIndex + 1; }
    // A row's Mode changed (or the page opened): the recorded rows bound the
    // speed; with none recorded row 1 records.
    void ModesChanged();
    // "Num Channels =" reads count; false when it is refused (the edit then
    // shows m_nChannels again).
    bool ChannelCountChanged(int count);
    // The user picked speed entry index; false when it is not in the list.
    bool SelectSpeed(int index);

    static std::vector<std::string> StartChoices();
    std::vector<std::string> StopChoices() const;
    int StopIndex() const;
    void SelectStop(int index);
    void SelectStart(int index);
    void ChooseMode(int mode);
    bool ShowsTriggerLevels() const { return m_nStartIndex >= 2 && m_nStartIndex < 2 + kTriggerChannels; }
    bool ShowsStopValue() const { return m_nStopMode == 1 || m_nStopMode == 2; }
    const char* StopValueLabel() const { return m_nStopMode == 2 ? "ms" : "points"; }
    // Levels in counts for OK: the channel's line inverted and kept to
    // 0..65535; 65535 and 255 without a trigger channel.
    int TriggerBelowCounts() const;
    int TriggerAboveCounts() const;
    // Stop limit in points per channel for OK.
    int StopPoints() const;
    // "Value <" and "Value >" from the counts, for the channel now chosen.
    void ShowTriggerLevels();

    std::string RangeMessage() const;

private:
    int RecordedRows() const;
};
