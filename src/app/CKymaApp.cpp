#include "app/CKymaApp.h"
#include "network/CNetworkLink.h"

#include "CUsbEmulator.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CLibUsbTransport.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/CCardSource.h"
#include "acquisition/CComediCard.h"
#include "acquisition/CSimulatedCard.h"
#include "acquisition/KxStimulatorLink.h"
#include "acquisition/CUsbLink.h"
#include "acquisition/ui/CFirmwareCommands.h"
#include "acquisition/ui/CHardwareCommands.h"
#include "scope/ui/CScopeView.h"
#include "analysis/CMeasureTable.h"
#include "analysis/ui/CAnalysis.h"
#include "analysis/ui/CJournalView.h"
#include "analysis/ui/CPreviewCommand.h"
#include "app/CBugReportDlg.h"
#include "app/CDocManager.h"
#include "app/CMainFrame.h"
#include "app/CSplashWindow.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "base/KxViewHooks.h"
#include "resources/KxResources.h"
#include "chart/KxChartPrint.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "settings/ui/CSettingsCommands.h"
#include "settings/ui/KxSettingsMenu.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {
// Where a report's copy of the interrupted run's log goes: the mail program
// may read its attachment after start-up has rewritten the log.
const char* const kReportLogName = "\\bug_report.log";

std::string WithoutTrailingSlash(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

void RemoveProgramFile(const char* name)
{
    std::remove(KxProgramFile(name).c_str());
}
} // namespace

CKymaApp::CKymaApp(const KxCommandLine& cmdLine, QObject* parent)
    : QObject(parent)
    , m_cmdLine(cmdLine)
    , m_pDoc(std::make_unique<CKymaDoc>())
{
    m_bugReportRunner = [](KxBugReport& report) {
        CBugReportDlg dlg;
        const bool send = dlg.exec() == QDialog::Accepted;
        report = dlg.Report();
        return send;
    };
    m_mailSender = &KxSendMail;
    m_mainViewFactory = [](CKymaDoc& doc) -> QWidget* { return new CKymaView(doc); };
}

CKymaApp::~CKymaApp()
{
    ExitInstance();
}

// The start-up sequence, in the order the program has always followed.
bool CKymaApp::InitInstance()
{
    // Whether the splash may show: a print run and --no-splash forbid it.
    CSplashWindow::EnableSplashScreen(m_cmdLine.m_bShowSplash);
    // OLE, Windows Sockets and ActiveX hosting need no set-up here. The profile
    // is QSettings("Ostrand", "Kymodex"), installed by main().

    // Edition: the command line, else the profile, else 0.
    if (m_cmdLine.m_nEdition >= 0) {
        g_nSoftwareType = m_cmdLine.m_nEdition;
    } else {
        const int edition = GetProfileInt("Path", "Edition", 0);
        g_nSoftwareType = edition == 1 ? 1 : 0;
    }

    if (!FindProgramDir())
        return false;
    ReadSettingsName();
    CheckPreviousRun();
    g_nMultiByteCodePage = 0;
    // The recent-file list (4 entries) is read by the File commands (CDocManager).

    // The document, the frame and the main view, as the document template makes them.
    CreateFrame();
    if (!ProcessShellCommand())
        return false;
    InitialUpdate(m_pFrame->View(0));
    RebuildSettingsMenu();

    m_nCurrentView = 0;
    // The other three views are built when first asked for. What their
    // building used to write into the document (the measurement columns)
    // is written right after the first paint all the same.
    m_pFrame->installEventFilter(this);

    // The whole screen even where no window manager honours "maximised".
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pFrame->setGeometry(screen->availableGeometry());
    m_pFrame->showMaximized();

    OfferLiveBufferRecovery();
    OfferUnsavedWork();

    m_pIdleTimer = new QTimer(this);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnIdle(0); });
    m_pIdleTimer->start(kIdleMilliseconds);
    m_bStarted = true;
    if (!m_cmdLine.m_strPrintFile.empty())
        QTimer::singleShot(0, this, &CKymaApp::PrintFromCommandLine);
    if (m_bCloseRequested)
        QTimer::singleShot(0, this, &CKymaApp::RequestClose);
    return true;
}

// Program folder: --program-dir; else the installer's profile entry for the
// edition; else the machine-wide entry; else the user's data folder, created
// and written back as the installer would; as a last resort the working folder.
bool CKymaApp::FindProgramDir()
{
    std::string dir;
    if (!m_cmdLine.m_strProgramDir.empty()) {
        const QString path = QFileInfo(QString::fromStdString(m_cmdLine.m_strProgramDir)).absoluteFilePath();
        if (!QDir().mkpath(path)) {
            std::fprintf(
                stderr, "kymodex: cannot use the program folder %s\n", path.toLocal8Bit().constData());
            KxMessage("The program folder " + path.toStdString() + " cannot be created.", KxButtons::Ok,
                KxIcon::Error);
            return false;
        }
        dir = path.toStdString();
    } else {
        const char* const section = g_nSoftwareType == 0 ? "PathNI" : "Path";
        dir = GetProfileString(section, "Install");
        if (dir.empty())
            dir = Profile().GetMachineString("KymodexNI", "PathNI");
        // A named folder the user has since removed is made again: without it
        // there is no log, no run marker and no live buffer to record into.
        if (!dir.empty())
            QDir().mkpath(QString::fromStdString(dir));
        if (dir.empty()) {
            const QString data
                = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Ostrand/Kymodex";
            if (!data.startsWith('/') || !QDir().mkpath(data)) {
                dir = QDir::currentPath().toStdString();
            } else {
                dir = data.toStdString();
                WriteProfileString(section, "Install", dir);
            }
        }
    }
    g_strProgramDir = WithoutTrailingSlash(dir);
    return true;
}

void CKymaApp::ReadSettingsName()
{
    g_strSettingsName = GetProfileString("Setting", "Name");
    if (g_strSettingsName.empty()) {
        g_strSettingsName = "default.kxs";
        WriteProfileString("Setting", "Name", g_strSettingsName);
    }
}

// The run marker at the head of the log tells how the previous run ended.
void CKymaApp::CheckPreviousRun()
{
    const int marker = ReadRunMarker();
    if (marker != 0) {
        if (KxMessage("The Program did not shut down properly\n Would you like to report this to  Ostrand",
                KxButtons::YesNo, KxIcon::Question)
            == KxAnswer::Yes)
            RunBugReport();
        WriteStartLines();
        // Start from the named settings file, not the state the crash left.
        RemoveProgramFile("\\cur_set.kxs");
        // The live buffer stays: it is offered for recovery.
    } else {
        WriteStartLines();
        // A live buffer is deleted once its block has been written; one left
        // after an orderly exit holds samples no backup took (a full disk,
        // say), so it stays for the recovery offer.
    }
}

void CKymaApp::WriteStartLines()
{
    RewriteLog(KxFormat("2 \n Starting Kymodex \n")
        + KxFormat("Software type = %d  Software Version = %f\n", g_nSoftwareType,
            static_cast<double>(g_fSoftwareVersion)));
}

void CKymaApp::RunBugReport()
{
    KxBugReport report;
    const bool send = m_bugReportRunner(report);
    KxMail mail;
    mail.m_strTo = KxSupportAddress();
    mail.m_strSubject = "Bug Report";
    mail.m_strBody = send ? KxComposeBugReport(report) : std::string();
    const QString log = QString::fromStdString(KxLogPath());
    const QString copy = QString::fromStdString(KxProgramFile(kReportLogName));
    QFile::remove(copy);
    if (QFile::exists(log) && QFile::copy(log, copy))
        mail.m_strAttachment = copy.toStdString();
    if (!m_mailSender(mail))
        KxMessage("The mail program could not be started.\nPlease send the file "
                + (mail.m_strAttachment.empty() ? KxLogPath() : mail.m_strAttachment) + " to " + mail.m_strTo
                + ".",
            KxButtons::Ok, KxIcon::Warning);
}

void CKymaApp::CreateFrame()
{
    m_pDoc->SetHost(this);
    m_pFrame = new CMainFrame();
    m_pFrame->SetAppTarget(this);
    m_pFrame->SetCloseQuery([this] { return SaveModified(); });
    connect(m_pFrame, &CMainFrame::Closed, this, &CKymaApp::Closed);

    QWidget* view = m_mainViewFactory(*m_pDoc);
    // An orderly exit destroys the main view; a crash never gets here, so the
    // next start finds the marker 2.
    connect(view, &QObject::destroyed, [] { RewriteLog(KxFormat("%d \n", 0)); });
    m_pFrame->AddView(view);
    m_pFrame->SetActiveView(0);

    m_pSettingsCommands = std::make_unique<CSettingsCommands>(*m_pDoc, m_pFrame);
    m_pSettingsCommands->SetAfterCommand([this] { RebuildSettingsMenu(); });
    m_pFrame->AddCommandTarget(m_pSettingsCommands.get());

    m_pDocManager = std::make_unique<CDocManager>(*m_pDoc);
    m_pDocManager->SetRecentFilesChanged([this](const std::vector<std::string>& files) {
        if (m_pFrame)
            m_pFrame->SetRecentFiles(files);
    });
    m_pFrame->SetRecentFiles(m_pDocManager->RecentFiles());
    m_pFrame->AddCommandTarget(m_pDocManager.get());

    // Tools > Find Hardware and the offset calibration (Ctrl+Alt+R).
    m_pSerialUnit = std::make_unique<CSerialUnit>(*m_pDoc);
    // The stimulator programs of the settings reach the unit, and its output
    // fires at the start of a session.
    m_pStimStarter = std::make_unique<CStimulatorStarter>();
    KxAttachStimulator(*m_pSerialUnit, *m_pDoc, *m_pStimStarter);
    // The USB unit is the discovery's first try.
    KxUsbIds ids = KxUsbIdsFromProfile();
    if (m_cmdLine.m_bUsbEmulator) {
        KxUsbEmulatorConfig config;
        std::string why;
        KxParseUsbEmulatorOptions(m_cmdLine.m_strUsbEmulator, config, why); // checked with the command line
        ids.m_nVendor = config.m_nVendorId;
        ids.m_nProduct650 = config.m_nProductId650;
        ids.m_nProduct310 = config.m_nProductId310;
        m_pUsbTransport = std::make_unique<CUsbEmulator>(config);
    } else {
        m_pUsbTransport = std::make_unique<CLibUsbTransport>(ids.m_nVendor);
    }
    m_pUsbLink = std::make_unique<CUsbLink>(*m_pUsbTransport);
    m_pUsbLink->m_unit.SetIds(ids);
    m_pUsbLink->Attach(m_pSerialUnit->m_discovery);
    KxAttachStimulator(*m_pUsbLink, *m_pDoc);
    m_pHardwareCommands = std::make_unique<CHardwareCommands>(*m_pDoc, m_pSerialUnit->m_discovery);
    m_pHardwareCommands->m_fnTitleChanged = [this] { m_pFrame->SetDocumentTitle(m_pDoc->GetTitle()); };
    m_pHardwareCommands->m_fnStatus
        = [this](const std::string& text) { m_pFrame->SetMessageText(QString::fromStdString(text)); };
    m_pFrame->AddCommandTarget(m_pHardwareCommands.get());
    // Help > Update Firmware reprograms the serial or the USB unit.
    m_pFirmwareCommands = std::make_unique<CFirmwareCommands>(
        *m_pDoc, m_pSerialUnit->m_port, &m_pUsbLink->m_unit, *m_pHardwareCommands);
    m_pFirmwareCommands->m_pParent = m_pFrame;
    m_pFrame->AddCommandTarget(m_pFirmwareCommands.get());
    // The main view's discovery (when it is reset) and the settings applied
    // to the unit run after the paint that asks for them.
    if (auto* chart = qobject_cast<CKymaView*>(view)) {
        chart->m_fnHardwareDiscovery = [this] { m_pHardwareCommands->PostDiscovery(); };
        chart->m_fnApplyHardwareSettings = [this] { m_pHardwareCommands->PostApplySettings(); };
        // New and Open may have read another settings file's experiments.
        chart->m_fnRebuildSettingsMenu = [this] { RebuildSettingsMenu(); };
        // START and STOP record from the serial unit (source 1).
        chart->Session().SetSource(1, &m_pSerialUnit->m_source);
        // National Instruments cards (source 0) through comedilib, or the
        // simulated card of --card-sim.
        if (m_cmdLine.m_bCardSim) {
            KxSimulatedCardConfig config;
            std::string why;
            // The options were checked with the command line.
            if (m_cmdLine.m_strCardSim != "default")
                KxParseSimulatedCardOptions(m_cmdLine.m_strCardSim, config, why);
            m_pCard = std::make_unique<CSimulatedCard>(config);
        } else {
            m_pCard = std::make_unique<CComediCard>();
        }
        m_pCardSource = std::make_unique<CCardSource>(*m_pCard);
        chart->Session().SetSource(0, m_pCardSource.get());
        m_pSerialUnit->m_discovery.m_fnFindNIHardware
            = [this](std::string& model, float& slope, float& offset) {
                  return KxProbeNIHardware(*m_pCard, m_pDoc->m_nNiDevice, model, slope, offset);
              };
        // Live sharing for every source, and the network player (source 3).
        m_pNetwork = std::make_unique<CNetworkLink>(*m_pDoc);
        chart->Session().SetLiveShare(&m_pNetwork->m_share);
        chart->Session().SetSource(3, &m_pNetwork->m_player);
        // And from the USB unit (source 4).
        chart->Session().SetSource(4, &m_pUsbLink->m_source);
        // Tools > Preview watches one input of the unit or card without recording.
        m_pPreviewCommand = std::make_unique<CPreviewCommand>(*m_pDoc, m_pUsbLink->m_unit, *m_pCard);
        m_pPreviewCommand->m_pParent = m_pFrame;
        m_pPreviewCommand->m_fnDevicesBusy = [this] { return m_pHardwareCommands->Busy(); };
        m_pFrame->AddCommandTarget(m_pPreviewCommand.get());
    }
}

// The Settings menu lists the experiments of the document's settings file.
void CKymaApp::RebuildSettingsMenu()
{
    if (m_pFrame)
        ::RebuildSettingsMenu(m_pFrame->menuBar(), *m_pDoc, [this](int id) { return m_pFrame->Action(id); });
}

bool CKymaApp::ProcessShellCommand()
{
    // A print run opens the recording; the pages follow once the frame is up.
    if (!m_cmdLine.m_strPrintFile.empty())
        return OpenDocumentFile(m_cmdLine.m_strPrintFile);
    if (!m_cmdLine.m_strFileName.empty())
        return OpenDocumentFile(m_cmdLine.m_strFileName);
    return m_pDoc->OnNewDocument();
}

void CKymaApp::PrintFromCommandLine()
{
    auto* chart = qobject_cast<CKymaView*>(View(0));
    const std::string& file = m_cmdLine.m_strPrintFile;
    bool printed = false;
    if (chart) {
        // A paint puts the opened recording into the view.
        chart->grab();
        const std::string to = m_cmdLine.m_strPrintTo;
        if (KxPrintPageCount(chart->TotalLength(), m_pDoc->m_fDisplayTime) < 1) {
            std::fprintf(
                stderr, "kymodex: %s is shorter than one display window; nothing to print\n", file.c_str());
        } else {
            chart->m_fnPrintDialog = [&](QPrinter& printer, int) {
                printer.setPrintRange(QPrinter::AllPages);
                if (!to.empty()) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(QString::fromStdString(to));
                } else if (printer.printerName().isEmpty()) {
                    std::fprintf(stderr, "kymodex: there is no default printer; use --print-to FILE.pdf\n");
                    return false;
                }
                return true;
            };
            printed = chart->OnFilePrint();
            chart->m_fnPrintDialog = nullptr;
            if (printed)
                std::fprintf(
                    stderr, "kymodex: printed %s%s%s\n", file.c_str(), to.empty() ? "" : " to ", to.c_str());
        }
    }
    m_nExitCode = printed ? 0 : 1;
    RequestClose();
}

bool CKymaApp::OpenDocumentFile(const std::string& path)
{
    if (m_pDocManager->OpenDocumentFile(path))
        return true;
    // A file too new to read is otherwise announced by the idle pass, which a
    // start that ends here never reaches.
    if (g_bNewerVersionSeen.exchange(false))
        KxMessage("A newer version of Kymodex is available,  Please Upgrade your version");
    return false;
}

bool CKymaApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pFrame && event->type() == QEvent::Paint) {
        m_pFrame->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            StoreTableColumns();
            InstallHelpPages();
        });
    }
    return QObject::eventFilter(watched, event);
}

// Help > Help Topics opens the program folder's pages: a first start puts
// them there (copied after the first paint; the window need not wait).
void CKymaApp::InstallHelpPages()
{
    std::string helpError;
    if (!KxInstallHelpPages(KxProgramFile("\\help"), helpError))
        WriteLogF("Help pages not written: %s\n", helpError.c_str());
}

// The analysis and scope tables' start-up: the document's column switches of
// the Table Functions list become exactly its selection (1 or 0), so a
// recording saved before any of those views is shown stores what it stores
// after.
void CKymaApp::StoreTableColumns()
{
    if (m_bTableColumnsStored)
        return;
    m_bTableColumnsStored = true;
    CMeasureTable table;
    table.Attach(&m_pDoc->m_display);
    table.SetColumnsFromList(false);
}

void CKymaApp::CreateOtherViews()
{
    if (m_bOtherViewsMade || !m_pFrame)
        return;
    m_bOtherViewsMade = true;
    StoreTableColumns();
    QWidget* views[3] = {new CAnalysis(*m_pDoc), new CJournalView(*m_pDoc), new CScopeView(*m_pDoc)};
    for (QWidget* view : views)
        m_pFrame->AddView(view);
    for (QWidget* view : views)
        InitialUpdate(view);
}

void CKymaApp::InitialUpdate(QWidget* view)
{
    if (auto* hooks = dynamic_cast<IKxView*>(view))
        hooks->OnInitialUpdate();
}

// The offer to recover a live buffer left by an interrupted run, once the
// frame is shown maximised (a clean run deleted its buffer at start-up).
void CKymaApp::OfferLiveBufferRecovery()
{
    m_pDoc->OfferLiveBufferRecovery();
}

void CKymaApp::ExitInstance()
{
    if (m_pIdleTimer) {
        m_pIdleTimer->stop();
        delete m_pIdleTimer;
        m_pIdleTimer = nullptr;
    }
    // Edits in the journal reach its file also when the program closes on it.
    if (m_pFrame && m_nCurrentView == 2)
        SaveJournal();
    if (m_pFrame) {
        CMainFrame* frame = m_pFrame;
        if (m_pSettingsCommands)
            frame->RemoveCommandTarget(m_pSettingsCommands.get());
        if (m_pDocManager)
            frame->RemoveCommandTarget(m_pDocManager.get());
        if (m_pHardwareCommands)
            frame->RemoveCommandTarget(m_pHardwareCommands.get());
        if (m_pPreviewCommand)
            frame->RemoveCommandTarget(m_pPreviewCommand.get());
        if (m_pFirmwareCommands)
            frame->RemoveCommandTarget(m_pFirmwareCommands.get());
        m_pFrame = nullptr;
        m_bOtherViewsMade = false;
        m_bTableColumnsStored = false;
        delete frame;
    }
    m_pSettingsCommands.reset();
    m_pDocManager.reset();
    m_pPreviewCommand.reset();
    m_pFirmwareCommands.reset();
    m_pHardwareCommands.reset();
    m_pSerialUnit.reset();
    m_pUsbLink.reset();
    m_pUsbTransport.reset();
    if (m_pDoc)
        m_pDoc->SetHost(nullptr);
    m_bStarted = false;
}
