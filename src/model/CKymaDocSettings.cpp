#include "model/CKymaDoc.h"

#include "model/KxGlobals.h"

// The settings in force for a new document: the default experiment, applied
// to the document. Reading the named settings file and "\cur_set.kxs" comes
// with the settings-file work.
void CKymaDoc::RunNewSettingsSteps()
{
    m_strSettingsFile = g_strSettingsName;
    m_settings = CSettings();
    m_astrExptNames[0] = "default";
    m_nExptCount = 0;
    m_bApplySettings = 1;
    m_nStartMode = m_settings.m_nStartMode;
    m_nStopMode = m_settings.m_nStopMode;
    m_display = m_settings.m_display;
    ApplySettingsToBlock(m_templateBlock);
    m_stim = m_settings.m_stim;
    m_nStopAfterPoints = m_templateBlock.m_nSamples;
    m_fDisplayTime = m_settings.m_fDisplayTime;
    m_nChannels = m_settings.m_nChannels;
    m_bSettingsChanged = 1;
}
