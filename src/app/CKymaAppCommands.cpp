#include "app/CAboutDlg.h"
#include "app/CKymaApp.h"

#include "app/CDocManager.h"
#include "app/CMainFrame.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "base/KxSafeFile.h"
#include "base/KxViewHooks.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

QWidget* CKymaApp::View(int index)
{
    if (!m_pFrame)
        return nullptr;
    if (index > 0)
        CreateOtherViews();
    return m_pFrame->View(index);
}

// --- IDocHost ----------------------------------------------------------------------

void CKymaApp::UpdateAllViews()
{
    // A view not built yet reads the document when it is.
    for (int i = 0; i < 4; ++i)
        if (QWidget* view = m_pFrame ? m_pFrame->View(i) : nullptr)
            view->update();
}

void CKymaApp::SwitchView(int index)
{
    if (!m_pFrame)
        return;
    QWidget* active = m_pFrame->ActiveView();
    QWidget* target = View(index);
    if (!active || !target || target == active)
        return;
    // Set before SetActiveView, whose refresh of the command states can come back to OnCmdMsg,
    // where the Analysis entry is enabled by this index. Set later, that state would be worked out
    // for the view being left.
    m_nCurrentView = index;
    // The old view hears of the change before the stack moves and the new one after it, so each
    // hook runs while its own view is the current one.
    if (auto* hooks = dynamic_cast<IKxView*>(active))
        hooks->OnActivateView(false);
    m_pFrame->SetActiveView(index);
    if (auto* hooks = dynamic_cast<IKxView*>(target))
        hooks->OnActivateView(true);
    target->update();
}

void CKymaApp::SaveJournal()
{
    if (auto* journal = dynamic_cast<IJournalView*>(View(2)))
        journal->SaveJournal();
}

bool CKymaApp::SaveModified()
{
    if (m_bClosingOnSignal) {
        // A logout or kill must not hang on a question (and leave the run
        // marker at 2). What was not saved goes to a file of its own, which
        // the next recording's backup cannot overwrite; the next start says
        // where it is and offers to open it.
        if (m_pDoc && m_pDoc->IsModified())
            KeepUnsavedWork();
        return true;
    }
    return !m_pDocManager || m_pDocManager->SaveModified();
}

void CKymaApp::KeepUnsavedWork()
{
    std::string error;
    const std::string path = KxFreeProgramFile("unsaved", ".kxd");
    // An empty path skips the write; that case and a failed write both fall through to SaveBackup
    // below.
    if (!path.empty() && m_pDoc->WriteRecording(path, error)) {
        const std::string journal = m_pDoc->JournalPath();
        std::string ignored;
        // The journal goes along as best it can: its error text is dropped, and the recording's
        // path is noted in the profile even when the copy fails.
        if (QFile::exists(QString::fromStdString(journal)))
            KxCopyFile(journal, CKymaDoc::JournalNameFor(path), ignored);
        WriteProfileString("Recovery", "Unsaved", path);
        WriteLogF("Closing on a termination signal: unsaved changes kept in %s\n", path.c_str());
        m_pDoc->CommitLiveBuffer();
        return;
    }
    WriteLogF("Closing on a termination signal: %s not written (%s); unsaved changes kept in backup.kxd\n",
        path.c_str(), error.c_str());
    m_pDoc->SaveBackup();
}

void CKymaApp::OfferUnsavedWork()
{
    const std::string path = GetProfileString("Recovery", "Unsaved");
    if (path.empty())
        return;
    const QFileInfo file(QString::fromStdString(path));
    if (!file.exists()) {
        WriteProfileString("Recovery", "Unsaved", "");
        return;
    }
    // The profile is the user's, shared by every program folder; the file is
    // the work of the run in its own folder, and is offered (once) only there.
    if (file.canonicalPath() != QDir(QString::fromStdString(g_strProgramDir)).canonicalPath())
        return;
    WriteProfileString("Recovery", "Unsaved", "");
    if (KxMessage(KxFormat(" When the program was last ended, the recording had unsaved changes.\n"
                           " They were kept in %s\n Would you like to open it?",
                      path.c_str()),
            KxButtons::YesNo, KxIcon::Question)
        == KxAnswer::Yes)
        OpenDocumentFile(path);
}

void CKymaApp::BeginWaitCursor()
{
    // Calls nest: after Begin, Begin, End the count is 1 and the wait cursor stays; the second End
    // brings it to 0 and restores the old one.
    if (m_nWaitCursor++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CKymaApp::EndWaitCursor()
{
    // The test for > 0 ignores a surplus End. A count of -1 would make the next Begin miss its
    // test for 0 and show no wait cursor.
    if (m_nWaitCursor > 0 && --m_nWaitCursor == 0)
        QApplication::restoreOverrideCursor();
}

// --- Commands ------------------------------------------------------------------------

bool CKymaApp::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    // True means the command is claimed, also when only its state was asked for; false leaves it
    // to other targets.
    switch (id) {
    case ID_APP_ABOUT:
        if (!pUpdate)
            OnAppAbout();
        return true;
    case ID_WINDOW_MAIN:
        if (!pUpdate)
            OnWindowMain();
        return true;
    case ID_WINDOW_ANALYSIS:
        // From the journal, only while no acquisition runs.
        if (pUpdate)
            pUpdate->Enable(m_nCurrentView != 2 || m_pDoc->m_bRecording == 0);
        else
            OnWindowAnalysis();
        return true;
    case ID_WINDOW_JOURNAL:
        if (!pUpdate)
            OnWindowJournal();
        return true;
    case ID_DEBUG_MODE:
        if (!pUpdate)
            OnDebugMode();
        return true;
    case ID_BETA_MODE:
        if (!pUpdate)
            OnBetaMode();
        return true;
    case ID_NO_ACTION:
        // Ctrl+Alt+Z has always been bound to a command that does nothing.
        return true;
    case ID_APP_EXIT:
        if (!pUpdate)
            OnAppExit();
        return true;
    default:
        return false;
    }
}

void CKymaApp::OnAppAbout()
{
    CAboutDlg dlg(KxCurrentHardwareForAbout(), m_pFrame);
    dlg.exec();
}

void CKymaApp::OnWindowAnalysis()
{
    if (m_pDoc->GetBlockCount() == 0) {
        KxMessage("No Data in File to Analyze");
        return;
    }
    // Tested before scope mode, so from the journal a region is needed even when view 3 would be
    // opened.
    if (m_nCurrentView == 2 && !g_bRegionSelected) {
        KxMessage("Please go to the Main Window and Select a Region to Analyse");
        return;
    }
    if (g_bScopeMode) {
        SwitchView(3);
        return;
    }
    if (g_bRegionSelected) {
        SwitchView(1);
        return;
    }
    KxMessage("Please select a region to Analyze \n by using the 2 cursor mode");
}

void CKymaApp::OnDebugMode()
{
    const bool on = !g_bDebugMode.load();
    g_bDebugMode = on;
    KxMessage(on ? "Turning ON debug mode" : "Turning OFF debug mode");
}

void CKymaApp::OnBetaMode()
{
    const bool on = !g_bBetaMode.load();
    g_bBetaMode = on;
    KxMessage(on ? "Turning ON Beta mode" : "Turning OFF Beta mode");
}

void CKymaApp::OnAppExit()
{
    if (m_pFrame)
        m_pFrame->close();
}

void CKymaApp::RequestClose()
{
    // Must come before close(), which runs the frame's closeEvent before it returns.
    m_bClosingOnSignal = true;
    if (m_bStarted && m_pFrame)
        m_pFrame->close();
    else
        m_bCloseRequested = true;
}

// --- Idle processing ------------------------------------------------------------------

bool CKymaApp::OnIdle(int /*count*/)
{
    // A modal dialog runs its own loop; the program's idle work waits for it,
    // and a pass never starts inside another one's message box.
    if (m_bInIdle || !m_pFrame || QApplication::activeModalWidget())
        return false;
    m_bInIdle = true;
    if (m_nCurrentView == 0) {
        if (auto* main = dynamic_cast<IStopRequestView*>(View(0)))
            if (main->HasStopRequest())
                main->StopOnWorkerRequest();
        // exchange reads and clears the flag in one step, so one sighting gives one message. While
        // another view is current the flag stays set and waits for the main view.
        if (g_bNewerVersionSeen.exchange(false))
            KxMessage("A newer version of Kymodex is available,  Please Upgrade your version");
    }
    // The framework's part: command states for the toolbar and keys, the
    // keyboard indicators and the title.
    if (m_pFrame) {
        m_pFrame->RefreshCommandStates();
        m_pFrame->UpdateIndicators();
        m_pFrame->SetDocumentTitle(m_pDoc->GetTitle());
    }
    m_bInIdle = false;
    return false;
}
