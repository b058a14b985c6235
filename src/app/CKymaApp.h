#pragma once
// The application object: the start-up sequence, the one document, the frame
// and its four views, view switching, the application-wide commands (Window,
// About, the debug and beta switches) and the idle processing. It is also the
// document's host (IDocHost).
//
// Views, by index: 0 the main chart view CKymaView, 1 the analysis view
// CAnalysis, 2 the journal CJournalView, 3 the scope view CScopeView. Views
// 1-3 are built together when View() is first asked for one of them: an idle
// program that never shows them does not hold them.
//
// The run marker: start-up writes "2" at the head of the log; when the main
// view is destroyed at an orderly exit the log is rewritten to "0 \n". Every
// call on the UI thread.

#include "app/KxBugReport.h"
#include "app/KxCommandLine.h"
#include "base/KxCommandTarget.h"
#include "model/KxDocHost.h"

#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class QWidget;
class CKymaDoc;
class CMainFrame;
class CSettingsCommands;
class CHardwareCommands;
class CPreviewCommand;
class CFirmwareCommands;
class CSerialUnit;
class IDaqCard;
class CCardSource;
class CStimulatorStarter;
class CNetworkLink;
class CUsbLink;
class IUsbTransport;
class CDocManager;

class CKymaApp : public QObject, public ICommandTarget, public IDocHost {
    Q_OBJECT
public:
    explicit CKymaApp(const KxCommandLine& cmdLine, QObject* parent = nullptr);
    ~CKymaApp() override;

    // The start-up sequence; false ends the program.
    bool InitInstance();
    // Destroys the frame and its views (writing the run marker 0) and the document.
    void ExitInstance();

    CKymaDoc& GetDocument() { return *m_pDoc; }
    CMainFrame* GetMainFrame() { return m_pFrame; }
    // The File commands (New, Open, Save, Save As, recent files); made with the frame.
    CDocManager& DocManager() { return *m_pDocManager; }
    // The serial unit's port, discovery and recording source (source 1 of the
    // main view's session).
    CSerialUnit& SerialUnit() { return *m_pSerialUnit; }
    // The view of that index; views 1-3 are built here if they are not yet.
    QWidget* View(int index);

    int m_nCurrentView = 0;
    // The program's exit code once the event loop has ended.
    int ExitCode() const { return m_nExitCode; }

    // --- IDocHost -----------------------------------------------------------
    void UpdateAllViews() override;
    int CurrentView() const override { return m_nCurrentView; }
    void SwitchView(int index) override;
    bool SaveModified() override;
    void SaveJournal() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    // --- Commands -----------------------------------------------------------
    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    void OnAppAbout();
    void OnWindowMain() { SwitchView(0); }
    void OnWindowAnalysis();
    void OnWindowJournal() { SwitchView(2); }
    void OnDebugMode();
    void OnBetaMode();
    void OnAppExit();

    // Idle processing, run by a timer on the UI thread.
    bool OnIdle(int count);
    static constexpr int kIdleMilliseconds = 100;

    // Closes the frame as the user would (SIGTERM, SIGINT); before the frame
    // is up, the close follows as soon as start-up has finished.
    void RequestClose();

    // --- Replaceable steps (tests script them) ----------------------------------
    // The Bug Report dialog: fills the report, true for SEND.
    void SetBugReportRunner(std::function<bool(KxBugReport&)> runner)
    {
        m_bugReportRunner = std::move(runner);
    }
    // The mail program; false when it could not be started.
    void SetMailSender(std::function<bool(const KxMail&)> sender) { m_mailSender = std::move(sender); }
    // Makes the main view (a CKymaView unless replaced before InitInstance).
    void SetMainViewFactory(std::function<QWidget*(CKymaDoc&)> factory)
    {
        m_mainViewFactory = std::move(factory);
    }

signals:
    // The frame has closed; the event loop should end.
    void Closed();

private:
    bool FindProgramDir();
    void ReadSettingsName();
    void CheckPreviousRun();
    void WriteStartLines();
    void RunBugReport();
    bool ProcessShellCommand();
    bool OpenDocumentFile(const std::string& path);
    void CreateFrame();
    // Views 1-3, built once (their initial updates in the order 1, 2, 3).
    void CreateOtherViews();
    // Once, after the frame's first paint or with views 1-3 if sooner.
    void StoreTableColumns();
    void InstallHelpPages();
    // Waits for the frame's first paint, then StoreTableColumns() and
    // InstallHelpPages() next.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OfferLiveBufferRecovery();
    // A termination signal with unsaved changes: they go to "unsaved.kxd"
    // (numbered when taken), named in the profile for the next start.
    void KeepUnsavedWork();
    // Start-up: the file KeepUnsavedWork named is offered once.
    void OfferUnsavedWork();
    void InitialUpdate(QWidget* view);
    void RebuildSettingsMenu();
    // --print: every page of the recording to the default printer or the
    // --print-to file, then the program closes (exit code 1 when nothing
    // could be printed).
    void PrintFromCommandLine();

    KxCommandLine m_cmdLine;
    std::unique_ptr<CKymaDoc> m_pDoc;
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<CSettingsCommands> m_pSettingsCommands;
    std::unique_ptr<CDocManager> m_pDocManager;
    std::unique_ptr<CSerialUnit> m_pSerialUnit;
    std::unique_ptr<IDaqCard> m_pCard; // comedilib, or the simulated card
    std::unique_ptr<CCardSource> m_pCardSource;
    std::unique_ptr<CStimulatorStarter> m_pStimStarter;
    std::unique_ptr<CNetworkLink> m_pNetwork;
    // The USB unit: libusb, or the emulated unit of --usb-emulator.
    std::unique_ptr<IUsbTransport> m_pUsbTransport;
    std::unique_ptr<CUsbLink> m_pUsbLink;
    std::unique_ptr<CHardwareCommands> m_pHardwareCommands;
    std::unique_ptr<CPreviewCommand> m_pPreviewCommand;
    std::unique_ptr<CFirmwareCommands> m_pFirmwareCommands;
    QTimer* m_pIdleTimer = nullptr;
    bool m_bInIdle = false;
    bool m_bStarted = false;
    bool m_bOtherViewsMade = false;
    bool m_bTableColumnsStored = false;
    bool m_bCloseRequested = false;
    // Set while a termination signal closes the program: nobody may be there
    // to answer a question, so unsaved work goes to the backup instead.
    bool m_bClosingOnSignal = false;
    int m_nWaitCursor = 0;
    int m_nExitCode = 0;
    std::function<bool(KxBugReport&)> m_bugReportRunner;
    std::function<bool(const KxMail&)> m_mailSender;
    std::function<QWidget*(CKymaDoc&)> m_mainViewFactory;
};
