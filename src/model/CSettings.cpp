/*
 * Moves an experiment's settings between a settings record and a recording block.
 * TakeSettingsFromBlock fills the record from a block, and ApplySettingsToBlock writes it back,
 * sizing the block's channel array on the way. Both also exchange the scope mode with the global
 * g_bScopeMode, so applying a record changes state outside the block.
 */
#include "model/CSettings.h"

#include "base/KxCLocale.h"
#include "base/KxText.h"

// Four matches the default m_nChannels, so the first four strips end at 25, 50, 75 and 100
// percent.
CSettings::CSettings() : m_display(4)
{
    for (int i = 0; i < kChannels; ++i) {
        m_afUnitsPerVolt[i] = 1.0f;
        m_afUnitsOffset[i] = 0.0f;
        m_afFunctionScale[i] = 1.0f;
        m_afFunctionOffset[i] = 0.0f;
        m_astrTitle[i] = KxFormat("Channel %d", i + 1);
        m_astrUnits[i] = "Volts";
        m_astrFunctionUnits[i] = "Volts";
    }
}

CSettings::CSettings(const CSettings& other)
{
    *this = other;
}

CSettings& CSettings::operator=(const CSettings& o)
{
    // Self-assignment would otherwise truncate this record's own function scale and offset.
    if (this == &o)
        return *this;
    m_nStartMode = o.m_nStartMode;
    m_nStopMode = o.m_nStopMode;
    m_stim = o.m_stim;
    m_nStopAfterPoints = o.m_nStopAfterPoints;
    m_strHelpFile = o.m_strHelpFile;
    m_strName = o.m_strName;
    m_nSpeed = o.m_nSpeed;
    m_fDisplayTime = o.m_fDisplayTime;
    m_nChannelRows = o.m_nChannelRows;
    m_display = o.m_display;
    m_nChannels = o.m_nChannels;
    for (int i = 0; i < kChannels; ++i) {
        m_abEnabled[i] = o.m_abEnabled[i];
        m_afUnitsPerVolt[i] = o.m_afUnitsPerVolt[i];
        m_afUnitsOffset[i] = o.m_afUnitsOffset[i];
        // KxRound3 cuts toward zero, so the copy of 1.2345 holds 1.234 and can differ from its
        // source.
        m_afFunctionScale[i] = KxRound3(o.m_afFunctionScale[i]);
        m_afFunctionOffset[i] = KxRound3(o.m_afFunctionOffset[i]);
        m_astrTitle[i] = o.m_astrTitle[i];
        m_astrUnits[i] = o.m_astrUnits[i];
        m_astrFunctionUnits[i] = o.m_astrFunctionUnits[i];
    }
    m_nScopeMode = o.m_nScopeMode;
    return *this;
}

#include "model/CBlock.h"
#include "base/KxGlobals.h"

#include <algorithm>

void CSettings::TakeSettingsFromBlock(const CBlock& block)
{
    m_nSpeed = block.m_nRate;
    m_nChannelRows = std::min<int>(block.m_nChannels, kChannels);
    m_nChannels = block.m_nShownChannels;
    // Entries past the block's channel array keep their earlier values: with 4 channels, 4 to 15
    // stay as they were.
    int n = std::min<int>(kChannels, static_cast<int>(block.m_channels.size()));
    for (int i = 0; i < n; ++i) {
        const CChannel& c = block.m_channels[static_cast<size_t>(i)];
        m_abEnabled[i] = c.m_bHasData;
        m_afUnitsPerVolt[i] = c.m_fUnitsPerVolt;
        m_afUnitsOffset[i] = c.m_fUnitsOffset;
        m_afFunctionScale[i] = c.m_fFunctionScale;
        m_afFunctionOffset[i] = c.m_fFunctionOffset;
        m_astrTitle[i] = c.m_strTitle;
        m_astrUnits[i] = c.m_strUnits;
        m_astrFunctionUnits[i] = c.m_strFunctionUnits;
    }
    m_nScopeMode = g_bScopeMode.load();
    m_nStopAfterPoints = block.m_nSamples.load();
}

void CSettings::ApplySettingsToBlock(CBlock& block) const
{
    block.m_nRate = m_nSpeed;
    // Keeps the count within the settings arrays: 0 becomes 1, 20 becomes 16.
    int rows = std::clamp(m_nChannelRows, 1, static_cast<int>(kChannels));
    block.m_nChannels = rows;
    // Must come before the loop below, which indexes m_channels up to rows.
    block.SetChannelArraySize(rows);
    block.m_nShownChannels = m_nChannels;
    // Lowered to fit but not raised: with 4 rows, 16 becomes 4 and 2 stays 2.
    block.m_nDisplayChannels = std::min(block.m_nDisplayChannels, block.m_nChannels);
    // A record with no enabled row enables every row, as reading one does;
    // the default record (every fallback: no settings file, an empty or newer
    // one, no experiment) has none, and would otherwise record nothing.
    bool anyEnabled = false;
    // Only rows in use count; a flag set beyond them does not stop the fallback.
    for (int i = 0; i < rows; ++i)
        anyEnabled = anyEnabled || m_abEnabled[i] > 0;
    for (int i = 0; i < rows; ++i) {
        CChannel& c = block.m_channels[static_cast<size_t>(i)];
        c.SetUnitsLine(m_afUnitsPerVolt[i], m_afUnitsOffset[i], m_astrUnits[i]);
        c.SetFunctionScaling(m_afFunctionScale[i], m_afFunctionOffset[i]);
        c.m_strFunctionUnits = m_astrFunctionUnits[i];
        c.m_bHasData = anyEnabled ? m_abEnabled[i] : 1;
        c.m_strTitle = m_astrTitle[i];
    }
    g_bScopeMode = m_nScopeMode;
    block.m_nSamples = m_nStopAfterPoints;
}
