#include "model/CKymaDoc.h"

#include "model/KxGlobals.h"
#include "model/KxLog.h"

#include <unistd.h>

// New: the model steps. The settings steps, the journal file and the log
// record follow with the recording-file work.
bool CKymaDoc::OnNewDocument()
{
    if (m_bRecording)
        return false;
    m_bRecoveryLoaded = 0;
    g_nFileVersion = 11;
    if (Host().CurrentView() != 0)
        Host().SwitchView(0);
    if (!g_strProgramDir.empty() && chdir(g_strProgramDir.c_str()) != 0) {
        // The folder is only the default for relative names; carry on.
    }
    m_strJournalFolder = g_strProgramDir;
    m_blocks.clear();
    m_comments.clear();
    g_dTimeBase = static_cast<double>(KxNow().m_nTime);
    m_templateBlock.Init(16, 200);
    m_templateBlock.SetHardwareCalibration(0.001220703125f, -5.0f);
    m_nCurrentBlock = -1;
    m_bRecording = 0;
    m_nStartMode = m_nStopMode = 0;
    SetBlockGrowBy(1);
    m_fStopAfterTime = 1.0f;
    m_fTotalTime = 0.0f;
    m_fStartTime = -1.0f;
    m_nStopAfterPoints = 0;
    m_bStopped = 1;
    RunNewSettingsSteps();
    m_bApplySettings = 1;
    m_bViewChanged = 1;
    m_bLayoutChanged = 0;
    m_display.m_bLive = 0;
    m_strPendingJournal.clear();
    m_bNewData = 0;
    g_bRegionSelected = false;
    SetPathName(std::string());
    SetTitle("untitled");
    SetModifiedFlag(false);
    return true;
}
