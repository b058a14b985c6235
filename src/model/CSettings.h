#pragma once
// One experiment's settings: sampling speed, channel count, channel titles and
// calibrations, the display and function part, trigger and stop conditions,
// the stimulator protocol. A settings file (.kxs) holds up to 20 of them.

#include "model/DisplaySettings.h"
#include "model/StimSettings.h"

#include <cstdio>
#include <string>

class CBlock;

class CSettings {
public:
    enum { kChannels = 16, kMaxExperiments = 20, kMaxToken = 397 };

    CSettings();
    // Copies every field; function scale and offset are rounded to three
    // decimals on the way.
    CSettings(const CSettings& other);
    CSettings& operator=(const CSettings& other);

    // One record at the file position; version > 5 reads nothing and raises
    // the newer-version notice. Fields the file does not hold (it ends early,
    // or a word stands where a number belongs) keep their values.
    void ReadSettings(FILE* file, int version);
    // One record in the text form (the program always writes version 5).
    void WriteSettings(FILE* file, int version = 5);
    // The record as WriteSettings writes it.
    std::string ToText(int version = 5);

    void TakeSettingsFromBlock(const CBlock& block);
    void ApplySettingsToBlock(CBlock& block) const;
    void TakeStimSettings(const StimSettings& stim) { m_stim = stim; }

    int m_nStartMode = 0;       // 0 user, 1 external trigger
    int m_nStopMode = 0;        // 0 user, 1 after points, 2 after time
    StimSettings m_stim;
    int m_nStopAfterPoints = 0; // samples per channel; 0 = stop by hand
    std::string m_strHelpFile = "none";
    std::string m_strName = "default";
    int m_nSpeed = 200;
    float m_fDisplayTime = 10.0f;
    int m_nChannelRows = 16;
    DisplaySettings m_display;
    int m_nChannels = 4;
    int m_abEnabled[kChannels] = {};
    float m_afUnitsPerVolt[kChannels];
    float m_afUnitsOffset[kChannels];
    float m_afFunctionScale[kChannels];
    float m_afFunctionOffset[kChannels];
    std::string m_astrTitle[kChannels];
    std::string m_astrUnits[kChannels];
    std::string m_astrFunctionUnits[kChannels];
    int m_nScopeMode = 0;
};
