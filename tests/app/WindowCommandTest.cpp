// The application's commands: the Window entries with the Analysis rules,
// the debug and beta switches, the About box and the idle processing.

#include "AppFixture.h"
#include "app/CAboutDlg.h"
#include "model/CKymaDoc.h"
#include "base/KxCommandIds.h"
#include "base/KxViewHooks.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {
// Drives the application through command ids given to the frame, through the keyboard and through
// direct OnIdle calls, then compares the current view, the global switches and the texts gathered
// in m_messages. The analysis rules form a table run by one parameterized test, while the other
// tests are single scenarios. Start, or Make followed by InitInstance, comes before the frame or a
// view is used. The modes are globals shared with the application, so a test sets them after
// start-up and reads them back after the command.
const std::string kNoData = "No Data in File to Analyze";
const std::string kGoToMain = "Please go to the Main Window and Select a Region to Analyse";
const std::string kSelect = "Please select a region to Analyze \n by using the 2 cursor mode";

struct AnalysisCase {
    const char* name;
    bool bBlock;
    int nFromView;
    bool bRegion;
    int nScope;
    std::string strMessage; // empty: no message
    // Equals nFromView in the rows that expect a message, since a refused command must leave the
    // user where they were.
    int nViewAfter;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const AnalysisCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds GetParam to the application fixture, so each row gets its own freshly
// started application.
class AnalysisRuleTest : public AppFixture, public testing::WithParamInterface<AnalysisCase> { };

TEST_P(AnalysisRuleTest, WindowAnalysis)
{
    const AnalysisCase& c = GetParam();
    Start();
    if (c.bBlock)
        m_pApp->GetDocument().AddBlock();
    m_pApp->SwitchView(c.nFromView);
    g_bRegionSelected = c.bRegion;
    g_bScopeMode = c.nScope;
    // Drops whatever the set-up steps reported, so the texts checked below come from the command
    // alone.
    m_messages.Clear();

    // True is expected for refused rows too: a command that only shows its message still counts as
    // handled.
    EXPECT_TRUE(Frame().RunCommand(ID_WINDOW_ANALYSIS));

    if (c.strMessage.empty())
        EXPECT_TRUE(m_messages.Texts().empty());
    else
        EXPECT_EQ(m_messages.Texts(), std::vector<std::string> {c.strMessage});
    // The stored index and the widget the frame really shows are checked separately, as one could
    // change without the other.
    EXPECT_EQ(m_pApp->m_nCurrentView, c.nViewAfter);
    EXPECT_EQ(Frame().ActiveView(), m_pApp->View(c.nViewAfter));
}

// The rows also fix the order of the rules. JournalWithoutRegion has scope mode on and still gets
// kGoToMain, so from view 2 the missing region outweighs the scope; the same flags from view 0
// (ScopeMode) lead to view 3.
INSTANTIATE_TEST_SUITE_P(Rules, AnalysisRuleTest,
    testing::Values(
        // An empty document refuses whatever the mode.
        AnalysisCase {"EmptyPlain", false, 0, false, 0, kNoData, 0},
        AnalysisCase {"EmptyRegionScope", false, 0, true, 1, kNoData, 0},
        AnalysisCase {"EmptyFromJournal", false, 2, false, 0, kNoData, 2},
        AnalysisCase {"JournalWithoutRegion", true, 2, false, 1, kGoToMain, 2},
        AnalysisCase {"JournalWithRegion", true, 2, true, 0, "", 1},
        AnalysisCase {"ScopeMode", true, 0, false, 1, "", 3},
        AnalysisCase {"Region", true, 0, true, 0, "", 1},
        AnalysisCase {"NoRegion", true, 0, false, 0, kSelect, 0}),
    [](const testing::TestParamInfo<AnalysisCase>& info) { return std::string(info.param.name); });

TEST_F(AppFixture, WindowMainWhenAlreadyCurrentDoesNothing)
{
    Start();
    // Attached after Start, so page changes made during start-up are not counted.
    QSignalSpy changes(Frame().Views(), &QStackedWidget::currentChanged);
    QWidget* main = m_pApp->View(0);
    EXPECT_TRUE(Frame().RunCommand(ID_WINDOW_MAIN));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(main->isVisible());

    EXPECT_TRUE(Frame().RunCommand(ID_WINDOW_JOURNAL));
    EXPECT_EQ(m_pApp->m_nCurrentView, 2);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(Frame().RunCommand(ID_WINDOW_MAIN));
    EXPECT_EQ(m_pApp->m_nCurrentView, 0);
    // One change to the journal and one back; the first ID_WINDOW_MAIN added none.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(AppFixture, DebugAndBetaSwitchesToggleWithTheirMessages)
{
    Start();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Frame().RunCommand(ID_DEBUG_MODE));
    EXPECT_FALSE(g_bDebugMode);
    EXPECT_EQ(
        m_messages.Texts(), (std::vector<std::string> {"Turning ON debug mode", "Turning OFF debug mode"}));

    m_messages.Clear();
    EXPECT_TRUE(Frame().RunCommand(ID_BETA_MODE));
    EXPECT_TRUE(g_bBetaMode);
    EXPECT_TRUE(Frame().RunCommand(ID_BETA_MODE));
    EXPECT_FALSE(g_bBetaMode);
    EXPECT_EQ(
        m_messages.Texts(), (std::vector<std::string> {"Turning ON Beta mode", "Turning OFF Beta mode"}));
}

TEST_F(AppFixture, CtrlAltDReachesTheDebugSwitchThroughTheKeyboard)
{
    Start();
    Frame().activateWindow();
    // Qt matches shortcuts against the active window, so without activation the key clicks below
    // would not reach the switch.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    QTest::keyClick(&Frame(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(g_bDebugMode);
    QTest::keyClick(&Frame(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(g_bDebugMode);
    EXPECT_EQ(
        m_messages.Texts(), (std::vector<std::string> {"Turning ON debug mode", "Turning OFF debug mode"}));
}

TEST(AboutBox, FieldsByEditionWithTheDiscoveryDefaults)
{
    // This test has no fixture around it, so it puts the global back itself at the end for the
    // tests that follow.
    const int saved = g_nSoftwareType;
    for (int edition : {0, 1}) {
        g_nSoftwareType = edition;
        CAboutDlg dlg(KxCurrentHardwareForAbout());
        EXPECT_EQ(dlg.windowTitle(), "About Kymodex");
        EXPECT_EQ(dlg.ControlText(1588), "1.500");
        EXPECT_EQ(dlg.ControlText(1504), edition == 0 ? "NI Cards compatible " : "Ostrand Compatible ");
        EXPECT_EQ(dlg.ControlText(1490), "None");
        EXPECT_EQ(dlg.ControlText(1503), "0");
        EXPECT_EQ(dlg.ControlText(1505), ""); // no unit, no serial number
    }
    KxAboutHardware hw;
    hw.m_strModel = "KDQ650";
    hw.m_nFirmwareVersion = -3;
    hw.m_nYear = 2004;
    hw.m_nBatch = 7;
    hw.m_nSerialNumber = 123;
    CAboutDlg dlg(hw);
    EXPECT_EQ(dlg.ControlText(1490), "KDQ650");
    EXPECT_EQ(dlg.ControlText(1503), "-3");
    // Year, batch and serial number are joined by dashes without padding: 2004, 7 and 123 give
    // "2004-7-123".
    EXPECT_EQ(dlg.ControlText(1505), "2004-7-123");
    g_nSoftwareType = saved;
}

// A main view whose workers have asked to stop.
class CStoppingView : public QWidget, public IStopRequestView {
public:
    bool HasStopRequest() const override { return m_bRequest; }
    void StopOnWorkerRequest() override
    {
        // Clearing the request makes a stop happen once per request: a second idle call finds
        // nothing to do and m_nStops stays at 1.
        m_bRequest = false;
        ++m_nStops;
    }
    bool m_bRequest = false;
    int m_nStops = 0;
};

TEST_F(AppFixture, IdleTurnsAStopRequestIntoStopAndShowsTheNewerVersionNoticeOnce)
{
    CStoppingView* view = nullptr;
    Make();
    // The factory has to be set between Make and InitInstance, and it fills view through the
    // captured reference; the pointer is null until then.
    m_pApp->SetMainViewFactory([&view](CKymaDoc&) { return view = new CStoppingView; });
    ASSERT_TRUE(m_pApp->InitInstance());

    view->m_bRequest = true;
    g_bNewerVersionSeen = true;
    m_pApp->OnIdle(0);
    m_pApp->OnIdle(1);
    EXPECT_EQ(view->m_nStops, 1);
    EXPECT_FALSE(g_bNewerVersionSeen);
    EXPECT_EQ(m_messages.Count("A newer version of Kymodex is available,  Please Upgrade your version"), 1);

    // Only while the main view is current.
    m_pApp->SwitchView(2);
    view->m_bRequest = true;
    g_bNewerVersionSeen = true;
    m_pApp->OnIdle(0);
    EXPECT_EQ(view->m_nStops, 1);
    EXPECT_TRUE(g_bNewerVersionSeen);
    // The request and the notice raised under view 2 were kept, not dropped, so a single idle call
    // after the return delivers both and each count goes from 1 to 2.
    m_pApp->SwitchView(0);
    m_pApp->OnIdle(0);
    EXPECT_EQ(view->m_nStops, 2);
    EXPECT_EQ(m_messages.Count("A newer version of Kymodex is available,  Please Upgrade your version"), 2);
}

TEST_F(AppFixture, ExitCommandClosesTheFrameInOrder)
{
    Start();
    QSignalSpy closed(m_pApp.get(), &CKymaApp::Closed);
    EXPECT_TRUE(Frame().RunCommand(ID_APP_EXIT));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(Frame().isVisible());
    // Called by hand after the frame has closed, and before the log is read, because the expected
    // text is that of a finished run.
    m_pApp->ExitInstance();
    EXPECT_EQ(m_dir.Read("ostrand.log"), "0 \n");
}
} // namespace
