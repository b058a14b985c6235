#pragma once
// The display and function part of an experiment's settings. The document's
// m_display is the working copy the views and the computed functions read;
// CSettings::m_display is the copy stored with the experiment. The two are
// exchanged whole. Plain data.

#include <cmath>

struct DisplaySettings {
    enum { kChannels = 16, kColumns = 100 };

    unsigned char m_bParamsSet = 0;           // 1 once written, read or edited
    unsigned char m_bZeroFromFirstPoints = 0; // integral zero from the first points
    float m_fIntegralReset = 30.0f;           // seconds, 0 = never
    unsigned char m_bLive = 0;                // functions read the live rings; not stored
    int m_nTolerance = 1;                     // percent of max - min (0..50)
    int m_nThreshold = 50;                    // percent of max - min (0..100)
    int m_anFunction[kChannels] = {};         // channel function code
    int m_anSourceChannel[kChannels];         // raw channel a function reads
    float m_afDisplayMax[kChannels];
    float m_afDisplayMin[kChannels];
    float m_afUserMax[kChannels];
    float m_afUserMin[kChannels];
    float m_afPrevPeak[kChannels];            // live periodic functions; not stored
    float m_afLastPeak[kChannels];            // live periodic functions; not stored
    int m_nZeroPoints = 10;
    int m_anStripBottom[kChannels];           // strip bottom, percent of chart height
    int m_anColumn[kColumns];                 // measurement-column switches
    int m_nTriggerSource = -2;                // -2 user, -1 external, 0..3 channel 1..4
    int m_nTriggerBelow = 65535;
    int m_nTriggerAbove = 0;
    int m_nSweepMode = 0;                     // 0 repetitive, 1 single sweep
    int m_nPretriggerPoints = 0;
    float m_afFilterLow[kChannels];           // Set Filter slider position / 200
    float m_afFilterHigh[kChannels];

    // nChannels is the experiment's shown-channel count, which the default
    // strip boundaries divide the chart by.
    explicit DisplaySettings(int nChannels = 4)
    {
        for (int i = 0; i < kChannels; ++i) {
            m_anSourceChannel[i] = i < 2 ? i : i - 1;
            m_afDisplayMax[i] = m_afUserMax[i] = 5.0f;
            m_afDisplayMin[i] = m_afUserMin[i] = -5.0f;
            m_afPrevPeak[i] = m_afLastPeak[i] = -1.0f;
            m_afFilterLow[i] = 0.0f;
            m_afFilterHigh[i] = 0.5f;
        }
        SetDefaultStripBottoms(nChannels);
        for (int i = 0; i < kColumns; ++i)
            m_anColumn[i] = i < 10 ? 1 : 0;
    }

    // 100 * (i + 1) / nChannels: in integers while 100 * (i + 1) <= 100,
    // otherwise as a float division truncated toward zero.
    static int DefaultStripBottom(int i, int nChannels)
    {
        if (nChannels <= 0)
            return 100;
        if (100 * (i + 1) <= 100)
            return 100 * (i + 1) / nChannels;
        return static_cast<int>(std::trunc(100.0f * static_cast<float>(i + 1) / static_cast<float>(nChannels)));
    }

    void SetDefaultStripBottoms(int nChannels)
    {
        for (int i = 0; i < kChannels; ++i)
            m_anStripBottom[i] = DefaultStripBottom(i, nChannels);
    }
};
