/*
 * Gives the settings tests a known record and a way to read record text as if from disk.
 * RichRecord fills a CSettings, the test turns it into text, and ReadRecord puts that text into a
 * CTextFile and runs ReadSettings on it. The reader works on a FILE*, hence the temporary file.
 */
#pragma once
// Small helpers for the settings tests: records through an in-memory file.

#include "model/CSettings.h"

#include <cstdio>
#include <string>

// A temporary file holding text, positioned at its start; closed on destruction.
class CTextFile {
public:
    explicit CTextFile(const std::string& text)
        : m_pFile(std::tmpfile())
    {
        // Writes by size, so zero bytes inside the text are kept.
        std::fwrite(text.data(), 1, text.size(), m_pFile);
        std::rewind(m_pFile);
    }
    ~CTextFile() { std::fclose(m_pFile); }
    // The object owns the stream; a copy would close it a second time.
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;
    FILE* Get() { return m_pFile; }
    // What is left to read.
    std::string Rest()
    {
        // Reading moves the position, so a second call returns an empty string.
        std::string s;
        for (int c = std::getc(m_pFile); c != EOF; c = std::getc(m_pFile))
            s.push_back(static_cast<char>(c));
        return s;
    }

private:
    FILE* m_pFile;
};

// Fields that the text does not set keep the values of start, which is a private copy of the
// caller's record.
inline CSettings ReadRecord(const std::string& text, int version, CSettings start = CSettings())
{
    CTextFile f(text);
    start.ReadSettings(f.Get(), version);
    return start;
}

// A record with every written field away from its default, values exact in
// six decimals, and the stimulator of the given type.
inline CSettings RichRecord(int type)
{
    CSettings s;
    s.m_strName = "Heart Rate";
    s.m_strHelpFile = "protocol.html";
    s.m_nSpeed = 1000;
    s.m_fDisplayTime = 2.5f;
    s.m_nChannelRows = 3;
    s.m_nChannels = 3;
    s.m_nStartMode = 1;
    s.m_nStopMode = 2;
    s.m_nStopAfterPoints = 5000;
    s.m_nScopeMode = 1;
    DisplaySettings& d = s.m_display;
    d.m_bZeroFromFirstPoints = 1;
    d.m_fIntegralReset = 12.5f;
    d.m_nTolerance = 7;
    d.m_nThreshold = 60;
    d.m_nZeroPoints = 25;
    d.m_nTriggerSource = 2;
    d.m_nTriggerBelow = 40000;
    d.m_nTriggerAbove = 1000;
    d.m_nSweepMode = 1;
    d.m_nPretriggerPoints = 64;
    for (int i = 0; i < 100; ++i)
        d.m_anColumn[i] = 0;
    // These must agree with the functions line that the format tests search for.
    for (int i : {0, 3, 14, 24, 50, 57})
        d.m_anColumn[i] = 1;
    for (int i = 0; i < 3; ++i) {
        s.m_astrTitle[i] = "ECG lead " + std::to_string(i + 1);
        s.m_astrUnits[i] = "mV";
        s.m_astrFunctionUnits[i] = "bpm";
        // Leaves the middle row disabled, so that enabled flags that are lost or shifted show.
        s.m_abEnabled[i] = i != 1;
        s.m_afUnitsPerVolt[i] = 1000.0f + i;
        s.m_afUnitsOffset[i] = -0.25f;
        s.m_afFunctionScale[i] = 0.125f;
        s.m_afFunctionOffset[i] = 3.5f;
        // Both limits get the same value because reading copies the display limits into the user
        // limits.
        d.m_afDisplayMax[i] = d.m_afUserMax[i] = 2.5f + i;
        d.m_afDisplayMin[i] = d.m_afUserMin[i] = -1.5f;
        d.m_anFunction[i] = i == 2 ? 1 : 0;
        d.m_anSourceChannel[i] = i;
        d.m_anStripBottom[i] = 30 * (i + 1) + 10;
        d.m_afFilterLow[i] = 0.0625f;
        d.m_afFilterHigh[i] = 0.375f;
    }
    StimSettings& st = s.m_stim;
    st.m_nMode = type;
    st.m_fAmplitude = 1.5f;
    st.m_fPulseWidth = 2.0f;
    st.m_fInterval = 8.0f;
    st.m_nPulseCount = 4;
    st.m_fStartDelay = 12.5f;
    st.m_nTrainCount = 3;
    st.m_nTrainInterval = 250;
    st.m_fFrequency = 100.0f; // 1000 / (2 + 8), what the Pulses reader derives
    st.m_fEndAmplitude = -2.0f;
    st.m_fStepWidth = 20.0f;
    st.m_fInterStepWidth = 5.5f;
    st.m_nStepCount = 6;
    st.m_fHoldingPotential = -0.5f;
    st.m_strWaveformFile = "ramp.kds";
    return s;
}
