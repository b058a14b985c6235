// The chart view's Stimulator Panel command: which panel the source, the
// session and the mode call for, and the hand-over of FIRE and Apply to the
// session through the document's record and the session's request.
#include "chart/ui/CKymaView.h"

#include "acquisition/CAcquisitionSession.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxCommandTarget.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"
#include "stimulator/CStimReprogram.h"
#include "stimulator/KxStimPanelChoice.h"
#include "stimulator/ui/CStimLivePanel.h"
#include "stimulator/ui/CStimPanelDlg.h"

bool CKymaView::OnStimCmdMsg(int id, CCmdUI* pUpdate)
{
    if (id != ID_STIM_PANEL)
        return false;
    if (pUpdate)
        pUpdate->Enable(true);
    else
        OnStimPanel();
    return true;
}

void CKymaView::OnStimPanel()
{
    WriteLogLine("Entering CKymaView OnStimPanel \n");
    const bool recording = m_pSession->GetState() == CAcquisitionSession::State::Running;
    const KxStimPanelChoice choice
        = KxChooseStimPanel(m_doc.m_nDataSource, recording, g_bScopeMode.load() != 0, m_doc.m_stim.m_nMode);
    switch (choice) {
    case KxStimPanelChoice::Nothing:
        return;
    case KxStimPanelChoice::StimulatorOff:
        KxMessage(" Stimulator is off");
        return;
    case KxStimPanelChoice::ResendParameters:
        m_pSession->m_stimReprogram.Raise(CStimReprogram::kParameters, m_doc.m_stim);
        return;
    case KxStimPanelChoice::Modal: {
        CStimPanelDlg dlg(m_doc.m_stim, g_bScopeMode.load() != 0, this);
        const bool ok = m_fnRunStimPanelDlg ? m_fnRunStimPanelDlg(dlg) : dlg.exec() == QDialog::Accepted;
        if (!ok)
            return;
        m_doc.m_stim = dlg.Result();
        // The settings are applied at the next paint, which sends the new
        // program to a serial unit.
        m_doc.m_bSettingsChanged = 1;
        SetRedisplayPending();
        update();
        return;
    }
    case KxStimPanelChoice::LivePulses:
    case KxStimPanelChoice::LiveConstant:
        break;
    }
    const auto kind = choice == KxStimPanelChoice::LivePulses ? CStimLivePanel::Kind::Pulses
                                                              : CStimLivePanel::Kind::Constant;
    // One live panel at a time: asked again, the open one comes to the front.
    if (m_pStimPanel && m_pStimPanel->PanelKind() == kind) {
        m_pStimPanel->raise();
        m_pStimPanel->activateWindow();
        return;
    }
    if (m_pStimPanel)
        m_pStimPanel->close();
    auto fire = [this](int request, const StimSettings& stim) {
        WriteLogLine(KxFormat("Stimulator panel: request %d\n", request));
        m_doc.m_stim = stim;
        m_pSession->m_stimReprogram.Raise(request, stim);
    };
    m_pStimPanel = new CStimLivePanel(kind, m_doc.m_stim, fire, window());
    g_bStimPanelOpen = true;
    connect(m_pStimPanel, &QObject::destroyed, this, [this] {
        m_pStimPanel = nullptr;
        g_bStimPanelOpen = false;
    });
    m_pStimPanel->show();
}
