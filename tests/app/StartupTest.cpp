// Start-up: the run marker, the files it keeps or deletes, the report
// question, the profile and the program folder.

#include "AppFixture.h"
#include "model/CKymaDoc.h"
#include "model/DisplaySettings.h"
#include "base/KxLog.h"
#include "model/CSettings.h"
#include "settings/KxSettingsFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace {
const char* const kStartLines0 = "2 \n Starting Kymodex \nSoftware type = 0  Software Version = 1.500000\n";
const char* const kStartLines1 = "2 \n Starting Kymodex \nSoftware type = 1  Software Version = 1.500000\n";
const char* const kReportQuestion
    = "The Program did not shut down properly\n Would you like to report this to  Ostrand";

struct PreviousRunCase {
    const char* name;
    const char* log; // nullptr: no log
    bool bAsked; // the report question comes
    bool bBufferKept;
    bool bCurSetKept;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const PreviousRunCase& c, std::ostream* os)
{
    *os << c.name;
}

// One experiment of a settings file, named name.
std::string Experiment(const char* name)
{
    CSettings s;
    s.m_strName = name;
    return s.ToText(kSettingsFileVersion);
}

class PreviousRunTest : public AppFixture, public testing::WithParamInterface<PreviousRunCase> { };

TEST_P(PreviousRunTest, MarkerDecidesQuestionAndFiles)
{
    const PreviousRunCase& c = GetParam();
    if (c.log)
        m_dir.Write("ostrand.log", c.log);
    // 1000 bytes that no recorder wrote: no whole scan, nothing to offer.
    m_dir.Write("kdq_d_bin.buf", std::string(1000, 'x'));
    m_dir.Write("cur_set.kxs", "settings");

    Start();

    EXPECT_EQ(m_messages.Texts(),
        c.bAsked ? std::vector<std::string> {kReportQuestion} : std::vector<std::string> {});
    EXPECT_EQ(m_dir.Exists("kdq_d_bin.buf"), c.bBufferKept);
    EXPECT_EQ(m_dir.Exists("cur_set.kxs"), c.bCurSetKept);
    EXPECT_EQ(m_dir.Read("ostrand.log").substr(0, std::string(kStartLines0).size()), kStartLines0);
    EXPECT_EQ(ReadRunMarker(), 2);
    EXPECT_TRUE(m_mails.empty()); // the question was answered No
}

INSTANTIATE_TEST_SUITE_P(Markers, PreviousRunTest,
    // A live buffer goes only once its block is written, so one found after
    // an orderly exit holds samples no backup took: it stays for the offer.
    // This one holds no whole scan (its header is no recorder's), so the
    // offer removes it either way.
    testing::Values(PreviousRunCase {"NoLog", nullptr, false, false, true},
        PreviousRunCase {"CleanExit", "0 \n", false, false, true},
        PreviousRunCase {
            "Interrupted", "2 \n Starting Kymodex \nEntering CKymaView OnStop\n", true, false, false},
        PreviousRunCase {"NotANumber", "garbage\n", false, false, true},
        PreviousRunCase {"EmptyLog", "", false, false, true}),
    [](const testing::TestParamInfo<PreviousRunCase>& info) { return std::string(info.param.name); });

// Notes whether the main window was already on screen at each question.
class CFrameWatchingMessenger : public CRecordingMessenger {
public:
    KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon icon) override
    {
        m_frameShown.push_back(m_pApp && m_pApp->GetMainFrame() && m_pApp->GetMainFrame()->isVisible());
        return CRecordingMessenger::ShowMessage(text, buttons, icon);
    }
    CKymaApp* m_pApp = nullptr;
    std::vector<bool> m_frameShown;
};

TEST_F(AppFixture, LongerBufferAfterAnInterruptedRunIsOfferedOnceTheFrameIsUp)
{
    m_dir.Write("ostrand.log", "2 \n");
    // A simulation buffer of one channel with a few scans.
    std::string buffer;
    for (int32_t v : {2, 1, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0})
        buffer.append(reinterpret_cast<const char*>(&v), 4);
    buffer += std::string(20, '\x01');
    m_dir.Write("kdq_d_bin.buf", buffer);
    CFrameWatchingMessenger messages;
    messages.m_pApp = &Make();
    ASSERT_TRUE(m_pApp->InitInstance());
    EXPECT_EQ(messages.Texts(),
        (std::vector<std::string> {
            kReportQuestion, "Buffer File detected on Disk \n Would you like to recover data"}));
    EXPECT_EQ(messages.m_frameShown, (std::vector<bool> {false, true}));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf")); // No deletes it
}

TEST_F(AppFixture, YesToTheOfferRecoversTheBufferIntoABlock)
{
    const std::string recoverQuestion = "Buffer File detected on Disk \n Would you like to recover data";
    m_dir.Write("ostrand.log", "2 \n");
    // A simulation buffer: 2 channels at 100 samples/s, 1000 scans.
    std::string buffer;
    for (int32_t v : {2, 2, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0})
        buffer.append(reinterpret_cast<const char*>(&v), 4);
    for (int i = 0; i < 2000; ++i)
        buffer.append({static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)});
    m_dir.Write("kdq_d_bin.buf", buffer);
    m_messages.Answer(KxAnswer::No); // the report
    m_messages.Answer(KxAnswer::Yes); // the recovery

    Start();

    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string> {kReportQuestion, recoverQuestion}));
    ASSERT_EQ(m_pApp->GetDocument().GetBlockCount(), 1);
    // Every whole scan: 1000 scans of 2 channels.
    EXPECT_EQ(m_pApp->GetDocument().m_blocks[0].GetChannel(1).GetSampleCount(), 1000);
    EXPECT_EQ(m_pApp->GetDocument().m_blocks[0].GetChannel(1).GetSample(5), 11);
    // The buffer goes once the main view has written the backup.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("backup.kxd"); }, 10000));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
}

TEST_F(AppFixture, StartLinesCarryTheEditionAndOrderlyExitLeavesMarkerZero)
{
    Start({"--edition", "1"});
    EXPECT_EQ(m_dir.Read("ostrand.log").rfind(kStartLines1, 0), 0u);
    WriteLogLine("Entering CKymaView OnStop\n");
    m_pApp->ExitInstance();
    EXPECT_EQ(m_dir.Read("ostrand.log"), "0 \n");
    EXPECT_EQ(ReadRunMarker(), 0);
}

TEST_F(AppFixture, ReportAfterInterruptedRunMailsTheTextAndTheOldLog)
{
    const std::string oldLog = "2 \n Starting Kymodex \nEntering CKymaView OnStop\n";
    m_dir.Write("ostrand.log", oldLog);
    m_messages.Answer(KxAnswer::Yes);
    m_profile.WriteString("Support", "Mail", "help@lab.example");
    Make();
    m_pApp->SetBugReportRunner([](KxBugReport& r) {
        r.m_strOperatingSystem = "Debian 12";
        r.m_strComputer = "lab PC";
        r.m_strDescription = "froze on STOP";
        r.m_strContact = "anna@lab.example";
        return true;
    });
    ASSERT_TRUE(m_pApp->InitInstance());

    ASSERT_EQ(m_mails.size(), 1u);
    const KxMail& mail = m_mails[0];
    EXPECT_EQ(mail.m_strTo, "help@lab.example");
    EXPECT_EQ(mail.m_strSubject, "Bug Report");
    EXPECT_EQ(mail.m_strBody,
        "From : anna@lab.example\n Computer =lab PC\n OS = Debian 12\n Bug description = \n"
        "froze on STOP\n");
    // The attachment keeps the interrupted run's log although start-up rewrote the log.
    ASSERT_FALSE(mail.m_strAttachment.empty());
    EXPECT_EQ(KxReadFile(mail.m_strAttachment), oldLog);
    EXPECT_EQ(m_dir.Read("ostrand.log").rfind(kStartLines0, 0), 0u);
}

TEST_F(AppFixture, CancelledReportStillMailsTheLogWithAnEmptyBodyAndAFailedMailIsReported)
{
    m_dir.Write("ostrand.log", "2 \n");
    m_messages.Answer(KxAnswer::Yes);
    m_bMailWorks = false;
    Make();
    m_pApp->SetBugReportRunner([](KxBugReport& r) {
        r.m_strDescription = "typed, then cancelled";
        return false;
    });
    ASSERT_TRUE(m_pApp->InitInstance());
    ASSERT_EQ(m_mails.size(), 1u);
    EXPECT_EQ(m_mails[0].m_strBody, "");
    EXPECT_EQ(m_mails[0].m_strTo, "support@ostrand.com");
    ASSERT_EQ(m_messages.Texts().size(), 2u);
    EXPECT_EQ(m_messages.Texts()[1].rfind("The mail program could not be started.", 0), 0u);
}

TEST_F(AppFixture, SettingsNameDefaultsAndIsWrittenBackButAStoredNameIsKept)
{
    Start();
    EXPECT_EQ(g_strSettingsName, "default.kxs");
    EXPECT_EQ(m_profile.GetString("Setting", "Name", ""), "default.kxs");
    m_pApp.reset();

    m_profile.WriteString("Setting", "Name", "frog heart.kxs");
    Start();
    EXPECT_EQ(g_strSettingsName, "frog heart.kxs");
}

struct EditionCase {
    const char* name;
    std::vector<const char*> args;
    const char* profileEdition; // nullptr: absent
    int nExpected;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const EditionCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditionTest : public AppFixture, public testing::WithParamInterface<EditionCase> { };

TEST_P(EditionTest, CommandLineThenProfileThenZero)
{
    const EditionCase& c = GetParam();
    if (c.profileEdition)
        m_profile.WriteString("Path", "Edition", c.profileEdition);
    QStringList extra;
    for (const char* a : c.args)
        extra << a;
    Start(extra);
    EXPECT_EQ(g_nSoftwareType, c.nExpected);
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTest,
    testing::Values(EditionCase {"Absent", {}, nullptr, 0}, EditionCase {"Profile", {}, "1", 1},
        EditionCase {"ProfileNonsense", {}, "7", 0},
        EditionCase {"CommandLineWins", {"--edition", "0"}, "1", 0},
        EditionCase {"CommandLine", {"--edition", "1"}, nullptr, 1}),
    [](const testing::TestParamInfo<EditionCase>& info) { return std::string(info.param.name); });

// The program folder without --program-dir: the edition's profile entry, the
// machine-wide entry, then the user's data folder, created and written back.
class ProgramDirTest : public AppFixture {
protected:
    ProgramDirTest()
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_bHadData = old != nullptr;
        if (old)
            m_strOldData = old;
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
    }
    ~ProgramDirTest() override
    {
        if (m_bHadData)
            setenv("XDG_DATA_HOME", m_strOldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    void StartWithoutFolder(int edition)
    {
        m_cmdLine = KxParseCommandLine({"kymodex", "--no-splash", "--edition", QString::number(edition)});
        m_pApp = std::make_unique<CKymaApp>(m_cmdLine);
        ASSERT_TRUE(m_pApp->InitInstance());
    }
    CTempProgramDir m_data; // only a scratch folder here
    std::string m_strOldData;
    bool m_bHadData = false;
};

TEST_F(ProgramDirTest, DataFolderIsCreatedAndWrittenBackForTheEdition)
{
    StartWithoutFolder(1);
    const std::string expected = m_data.Path() + "/Ostrand/Kymodex";
    EXPECT_EQ(g_strProgramDir, expected);
    EXPECT_TRUE(QDir(QString::fromStdString(expected)).exists());
    EXPECT_EQ(m_profile.GetString("Path", "Install", ""), expected);
    EXPECT_EQ(m_profile.GetString("PathNI", "Install", ""), "");
    EXPECT_EQ(KxReadFile(expected + "/ostrand.log").substr(0, 3), "2 \n");
}

TEST_F(ProgramDirTest, EditionEntryThenMachineWideEntry)
{
    m_profile.WriteString("PathNI", "Install", m_dir.Path() + "/");
    m_profile.SetMachineString("KymodexNI", "PathNI", m_data.Path());
    StartWithoutFolder(0);
    EXPECT_EQ(g_strProgramDir, m_dir.Path()); // trailing slash dropped
    m_pApp.reset();

    StartWithoutFolder(1); // "Path" is empty for edition 1: the machine-wide value
    EXPECT_EQ(g_strProgramDir, m_data.Path());
}

// A folder the profile still names after the user removed it: made again,
// so the log, the live buffer and the settings have somewhere to go.
TEST_F(ProgramDirTest, FolderNamedByTheProfileIsMadeAgainWhenMissing)
{
    const std::string gone = m_data.Path() + "/removed/Kymodex";
    m_profile.WriteString("Path", "Install", gone);
    StartWithoutFolder(1);
    EXPECT_EQ(g_strProgramDir, gone);
    EXPECT_EQ(KxReadFile(gone + "/ostrand.log").substr(0, 3), "2 \n");
}

TEST_F(AppFixture, ProgramDirThatCannotBeCreatedEndsStartUpWithAMessage)
{
    m_dir.Write("plainfile", "x");
    Make({"--program-dir", QString::fromStdString(m_dir.File("plainfile") + "/sub")});
    EXPECT_FALSE(m_pApp->InitInstance());
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find("cannot be created"), std::string::npos);
}

TEST_F(AppFixture, FourViewsOfTheRightClassesAndTheFrameShownMaximised)
{
    Start();
    const char* classes[4] = {"CKymaView", "CAnalysis", "CJournalView", "CScopeView"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(m_pApp->View(i), nullptr);
        EXPECT_STREQ(m_pApp->View(i)->metaObject()->className(), classes[i]);
    }
    EXPECT_EQ(Frame().ActiveView(), m_pApp->View(0));
    EXPECT_EQ(m_pApp->m_nCurrentView, 0);
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Frame().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Frame().windowTitle(), "untitled - Kymodex");
}

// Views 1-3 are built when first asked for, not at start-up, and none
// takes the frame from view 0.
TEST_F(AppFixture, OtherViewsAreBuiltWhenFirstAskedFor)
{
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().repaint();
    QTest::qWait(20);
    EXPECT_EQ(Frame().Views()->count(), 1);
    QWidget* journal = m_pApp->View(2);
    ASSERT_EQ(Frame().Views()->count(), 4);
    EXPECT_STREQ(journal->metaObject()->className(), "CJournalView");
    EXPECT_STREQ(Frame().View(3)->metaObject()->className(), "CScopeView");
    EXPECT_EQ(Frame().ActiveView(), Frame().View(0));
    EXPECT_EQ(m_pApp->m_nCurrentView, 0);
    // Asking for a view again builds nothing more.
    EXPECT_EQ(m_pApp->View(2), journal);
    EXPECT_EQ(Frame().Views()->count(), 4);
}

// A first start puts the help pages into the program folder, once the
// window is up.
TEST_F(AppFixture, HelpPagesAreWrittenOnceTheWindowIsUp)
{
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().repaint();
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("help/index.html"); }, 5000));
    for (const char* page : {"recording.html", "files.html", "keys.html"})
        EXPECT_TRUE(m_dir.Exists(std::string("help/") + page)) << page;
}

// The measurement columns the analysis and scope tables write into the
// document at start-up are written whether or not those views are built: a
// recording saved before they are built stores what one saved after, and
// showing them (which moves the cursor) leaves the columns as they were.
TEST_F(AppFixture, RecordingSavedBeforeAndAfterTheTableViewsAreBuiltStoresTheSame)
{
    {
        CKymaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.AddBlock();
        // Switches the Table Functions list reads as off (2, -1) or on (1),
        // among the normal columns and the XY ones.
        doc.m_display.m_anColumn[3] = 2;
        doc.m_display.m_anColumn[12] = 1;
        doc.m_display.m_anColumn[20] = -1;
        doc.m_display.m_anColumn[51] = 2;
        std::string error;
        ASSERT_TRUE(doc.WriteRecording(m_dir.File("odd columns.kxd"), error)) << error;
    }
    Start({QString::fromStdString(m_dir.File("odd columns.kxd"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().repaint();
    QTest::qWait(20);
    ASSERT_EQ(Frame().Views()->count(), 1);
    CKymaDoc& doc = m_pApp->GetDocument();
    std::string error;
    ASSERT_TRUE(doc.WriteRecording(m_dir.File("before.kxd"), error)) << error;
    const std::vector<int> columns(
        doc.m_display.m_anColumn, doc.m_display.m_anColumn + DisplaySettings::kColumns);

    m_pApp->View(3);
    ASSERT_EQ(Frame().Views()->count(), 4);
    ASSERT_TRUE(doc.WriteRecording(m_dir.File("built.kxd"), error)) << error;
    EXPECT_EQ(m_dir.Read("before.kxd"), m_dir.Read("built.kxd"));

    for (int view : {1, 3, 0})
        m_pApp->SwitchView(view);
    EXPECT_EQ(std::vector<int>(doc.m_display.m_anColumn, doc.m_display.m_anColumn + DisplaySettings::kColumns),
        columns);
    EXPECT_EQ(columns[3], 0);
    EXPECT_EQ(columns[51], 2);
}

TEST_F(AppFixture, RecordingNamedOnTheCommandLineIsOpened)
{
    {
        CKymaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.AddBlock();
        std::string error;
        ASSERT_TRUE(doc.WriteRecording(m_dir.File("rat 1.kxd"), error)) << error;
    }
    Start({QString::fromStdString(m_dir.File("rat 1.kxd"))});
    EXPECT_EQ(m_pApp->GetDocument().GetPathName(), m_dir.File("rat 1.kxd"));
    EXPECT_EQ(m_pApp->GetDocument().GetBlockCount(), 1);
    m_pApp->OnIdle(0);
    // The chart view may already have named the hardware after the file.
    const std::string title = m_pApp->GetDocument().GetTitle();
    EXPECT_EQ(title.substr(0, title.find(" -")), "rat 1.kxd");
    EXPECT_EQ(Frame().windowTitle(), QString::fromStdString(title) + " - Kymodex");
}

// Started with a recording, the program runs no New: the Settings menu must
// still offer the experiments of the settings file in use, and Edit must
// work on that file.
TEST_F(AppFixture, ARecordingOnTheCommandLineKeepsTheExperimentsOfTheSettingsFile)
{
    m_dir.Write("lab.kxs", KxSettingsHeader(2) + Experiment("Heart Rate") + Experiment("Breathing"));
    WriteProfileString("Setting", "Name", "lab.kxs");
    {
        CKymaDoc doc;
        std::string error;
        ASSERT_TRUE(doc.WriteRecording(m_dir.File("rat.kxd"), error)) << error;
    }
    Start({QString::fromStdString(m_dir.File("rat.kxd"))});
    CKymaDoc& doc = m_pApp->GetDocument();
    EXPECT_EQ(doc.m_strSettingsFile, "lab.kxs");
    ASSERT_EQ(doc.m_nExptCount, 2);
    const QList<QAction*> items = Frame().SettingsMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[3]->text().toStdString(), "Heart Rate");
    EXPECT_EQ(items[4]->text().toStdString(), "Breathing");
    // Nothing of the settings file is applied over the recording.
    EXPECT_EQ(doc.GetPathName(), m_dir.File("rat.kxd"));
}

TEST_F(AppFixture, RecordingThatCannotBeOpenedEndsStartUpAfterItsMessage)
{
    Make({QString::fromStdString(m_dir.File("missing.kxd"))});
    EXPECT_FALSE(m_pApp->InitInstance());
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(
        m_messages.Texts()[0].rfind("The file " + m_dir.File("missing.kxd") + " cannot be opened", 0), 0u);
}

TEST_F(AppFixture, SettingsMenuListsTheExperimentsOfTheNewDocument)
{
    Start();
    const QList<QAction*> items = Frame().SettingsMenu()->actions();
    ASSERT_EQ(items.size(), 3 + m_pApp->GetDocument().m_nExptCount);
    ASSERT_GE(m_pApp->GetDocument().m_nExptCount, 1);
    EXPECT_EQ(items[3]->text().toStdString(), m_pApp->GetDocument().m_astrExptNames[0]);
    for (int id : {32908, 32823, 32909})
        EXPECT_TRUE(Frame().CommandState(id).m_bEnabled) << id;
}

TEST_F(AppFixture, PrintRequestIsRefusedRatherThanPretended)
{
    Make({"--print", "x.kxd"});
    EXPECT_FALSE(m_pApp->InitInstance());
    EXPECT_FALSE(m_cmdLine.m_bShowSplash);
}
} // namespace

// Unsaved work when a termination signal ends the program goes to a file of
// its own, which no later backup overwrites; the next start names it and
// opens it on Yes.
TEST_F(AppFixture, UnsavedWorkAtATerminationSignalIsKeptAndOfferedAtTheNextStart)
{
    Start();
    CKymaDoc& doc = m_pApp->GetDocument();
    doc.AddBlock();
    doc.GetCurrentBlock().GetChannel(0).SetSize(5, 1);
    doc.GetCurrentBlock().GetChannel(0).SetSample(1234, 3);
    doc.GetCurrentBlock().m_nSamples.store(5);
    doc.SetModifiedFlag(true);
    m_pApp->RequestClose();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("unsaved.kxd"); }, 10000));
    const std::string kept = m_dir.File("unsaved.kxd");
    EXPECT_EQ(m_profile.GetString("Recovery", "Unsaved", ""), kept);
    m_pApp.reset();

    m_messages.Clear();
    m_messages.Answer(KxAnswer::Yes);
    Start();
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find(kept), std::string::npos) << m_messages.Texts()[0];
    ASSERT_EQ(m_pApp->GetDocument().GetBlockCount(), 1);
    EXPECT_EQ(m_pApp->GetDocument().m_blocks[0].GetChannel(0).GetSample(3), 1234);
    EXPECT_EQ(m_profile.GetString("Recovery", "Unsaved", ""), "") << "offered once";
    m_pApp.reset();

    // A second signal keeps its own file beside the first.
    Start();
    m_pApp->GetDocument().SetModifiedFlag(true);
    m_pApp->RequestClose();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("unsaved_2.kxd"); }, 10000));
    EXPECT_TRUE(m_dir.Exists("unsaved.kxd"));
}

// The profile is shared by every program folder: a start in another folder
// neither offers the file nor uses up its offer.
TEST_F(AppFixture, UnsavedWorkIsOfferedOnlyInTheProgramFolderThatKeptIt)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const std::string kept = other.filePath("unsaved_2.kxd").toStdString();
    {
        QFile f(QString::fromStdString(kept));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    m_profile.WriteString("Recovery", "Unsaved", kept);
    Start();
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts()[0];
    EXPECT_EQ(m_profile.GetString("Recovery", "Unsaved", ""), kept);
    m_pApp.reset();

    // A name left behind whose file is gone is dropped.
    QFile::remove(QString::fromStdString(kept));
    Start();
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(m_profile.GetString("Recovery", "Unsaved", ""), "");
}
