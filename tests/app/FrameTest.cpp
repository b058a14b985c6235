// The main frame: menu bar, toolbar, status bar, the run-time menus and the
// help page with its second attempt.

#include "KxTestSupport.h"
#include "app/CCommandRouter.h"
#include "app/CMainFrame.h"
#include "app/CSplashWindow.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxProfile.h"
#include "resources/KxResources.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <ostream>

#include <set>

namespace {
// Builds the frame alone, without the application object, so commands reach just what the frame
// handles itself. Tests look actions up by command id and menus by title.
class FrameTest : public testing::Test {
protected:
    FrameTest()
    {
        // Has to come before the frame is built. The setting is global, so the destructor puts it
        // back.
        CSplashWindow::EnableSplashScreen(false);
        m_pFrame = std::make_unique<CMainFrame>();
    }
    ~FrameTest() override { CSplashWindow::EnableSplashScreen(true); }

    // Gives a menu as one list of ids with 0 for a separator, so order and grouping are compared
    // together. An unknown title fails the test and returns an empty list instead of using a null
    // pointer.
    std::vector<int> MenuIds(const QString& title)
    {
        std::vector<int> ids;
        QMenu* menu = m_pFrame->FindMenu(title);
        EXPECT_NE(menu, nullptr) << title.toStdString();
        if (menu)
            for (QAction* a : menu->actions())
                ids.push_back(a->isSeparator() ? 0 : KxCommandId(a));
        return ids;
    }

    CTempProgramDir m_dir;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(FrameTest, MenuBarHoldsTheEightMenusAndTheSettingsPopUpStartsWithLoadAndEdit)
{
    QStringList titles;
    // The '&' marks the mnemonic letter and is not part of the title.
    for (QAction* a : m_pFrame->menuBar()->actions())
        titles << a->text().remove('&');
    EXPECT_EQ(
        titles, (QStringList {"File", "Edit", "View", "Settings", "Window", "Tools", "Analysis", "Help"}));

    const std::vector<int> settings = MenuIds("Settings");
    // Load, Edit, a separator and 20 experiments make 23 entries, so the experiments occupy index
    // 3 to 22.
    ASSERT_EQ(settings.size(), 23u);
    EXPECT_EQ(settings[0], ID_LOAD_SETTINGS);
    EXPECT_EQ(settings[1], ID_EDIT_SETTING);
    EXPECT_EQ(settings[2], 0);
    EXPECT_EQ(settings[3], ID_SET_SETTING_FIRST);
    EXPECT_EQ(settings[22], ID_SET_SETTING_LAST);
    // The built-in text, which stands until RebuildSettingsMenu puts in the experiments' names.
    EXPECT_EQ(m_pFrame->Action(ID_SET_SETTING_FIRST)->text(), "Expt 1");

    EXPECT_EQ(MenuIds("Window"),
        (std::vector<int> {ID_WINDOW_MAIN, ID_WINDOW_ANALYSIS, ID_WINDOW_JOURNAL, ID_WINDOW_MARKS}));
    EXPECT_EQ(m_pFrame->Action(ID_APP_ABOUT)->text(), "&About Kymodex...");
    EXPECT_EQ(m_pFrame->Action(ID_HELP_TOPICS)->text(), "&Help Topics");
    // Text after the tab is the shortcut column of the menu, so the label and its key are one
    // string.
    EXPECT_EQ(m_pFrame->Action(ID_FILE_PRINT)->text(), "&Print...\tCtrl+P");
    EXPECT_EQ(m_pFrame->Action(ID_EDIT_COPY)->text(), "&Copy\tCtrl+C");
}

TEST_F(FrameTest, EveryCommandOfTheOtherWindowsHasAMenuEntry)
{
    // A set, because here it matters just that an id has an entry, not where or how often. The
    // loops look at the direct entries of each top menu and do not go down into submenus.
    std::set<int> inMenus;
    for (QAction* top : m_pFrame->menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            inMenus.insert(KxCommandId(a));
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_EXPORT, ID_FILE_PRINT,
             ID_FILE_PRINT_PREVIEW, ID_APP_EXIT, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
             ID_PREFERENCES, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_GRID, ID_RESET_MARKS, ID_DSPL_HALF,
             ID_DSPL_X2, ID_TWO_CURSORS, ID_ONE_CURSOR, ID_ZOOM_IN, ID_ZOOM_OUT, ID_FIND_HARDWARE, ID_PREVIEW,
             ID_STIM_PANEL, ID_ADD_DATA, ID_ADD_TITLE, ID_ADD_MEAN, ID_FIND, ID_FIND_NEXT, ID_AUTO_FIND,
             ID_CHECK_UPDATES, ID_UPDATE_FIRMWARE, ID_OSTRAND_WEB})
        EXPECT_TRUE(inMenus.count(id)) << id;
    // Down-sampling (and the block deletion beside it) come only with the
    // higher feature level.
    ASSERT_LT(g_nFeatureLevel, 103);
    // Both expectations hold below feature level 103; at a higher one the assertion above ends the
    // test before they are reached.
    EXPECT_FALSE(inMenus.count(ID_DOWN_SAMPLE));
    EXPECT_FALSE(inMenus.count(ID_DELETE_BLOCK));
}

TEST_F(FrameTest, ToolbarHasTheEighteenButtonsInOrderWithIconsAndTips)
{
    // The bar carries its command id in decimal as object name, which is how it is found here.
    auto* bar = m_pFrame->findChild<QToolBar*>(QString::number(ID_VIEW_TOOLBAR));
    ASSERT_NE(bar, nullptr);
    std::vector<int> ids;
    for (QAction* a : bar->actions()) {
        ids.push_back(a->isSeparator() ? 0 : KxCommandId(a));
        if (!a->isSeparator()) {
            // An icon whose picture failed to load still exists as an object, so the check asks
            // for its 16 by 16 pixmap.
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << KxCommandId(a);
            EXPECT_FALSE(a->toolTip().isEmpty()) << KxCommandId(a);
        }
    }
    // 18 buttons and 4 separators give 22 entries. The order is that of the bar, not of the
    // numbers: 32778 comes before 32777.
    EXPECT_EQ(ids,
        (std::vector<int> {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664, 57669, 0, 32775,
            32776, 32778, 32777, 32958, 0, 32804, 32803, 32819, 32822}));
    EXPECT_EQ(m_pFrame->Action(ID_DSPL_HALF)->toolTip(), "Half Display Time");
    // Leading and trailing blanks belong to the texts and are compared exactly, here and in the
    // lines below.
    EXPECT_EQ(m_pFrame->Action(ID_DSPL_HALF)->statusTip(), "Half Display Time ");
    EXPECT_EQ(m_pFrame->Action(ID_DSPL_X2)->statusTip(), "Double Display Time  ");
    EXPECT_EQ(m_pFrame->Action(ID_TWO_CURSORS)->toolTip(), " 2 Cursors");
    EXPECT_EQ(m_pFrame->Action(ID_ONE_CURSOR)->toolTip(), " 1 Cursor");
}

TEST_F(FrameTest, AcceleratorTable)
{
    // The order of keys matters: the lists are compared element by element, and Qt takes the first
    // as the primary shortcut.
    struct Key {
        int id;
        QList<QKeySequence> keys;
    };
    const Key keys[] = {
        {ID_EDIT_UNDO, {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {ID_EDIT_CUT, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
        {ID_EDIT_COPY, {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {ID_EDIT_PASTE, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
        {ID_ADD_DATA, {QKeySequence("Ctrl+J")}},
        {ID_FIND_NEXT, {QKeySequence("Ctrl+F")}},
        {ID_HELP, {QKeySequence("F1")}},
        {ID_CONTEXT_HELP, {QKeySequence("Shift+F1")}},
        {ID_CALIBRATE_OFFSETS, {QKeySequence("Ctrl+Alt+R")}},
        {ID_NO_ACTION, {QKeySequence("Ctrl+Alt+Z")}},
    };
    for (const Key& k : keys)
        EXPECT_EQ(m_pFrame->Action(k.id)->shortcuts(), k.keys) << k.id;
}

TEST_F(FrameTest, StatusBarHasAMessagePaneAndThreeIndicators)
{
    EXPECT_EQ(m_pFrame->MessageText(), "Ready");
    // The indicator panes, like the toolbar, are found by their ids as object names.
    for (int id : {59137, 59138, 59139})
        EXPECT_NE(m_pFrame->statusBar()->findChild<QWidget*>(QString::number(id)), nullptr) << id;
    EXPECT_TRUE(m_pFrame->RunCommand(ID_VIEW_STATUS_BAR));
    // isHidden and not isVisible, since the frame is never shown and isVisible would be false in
    // either state.
    EXPECT_TRUE(m_pFrame->statusBar()->isHidden());
    // The same command works as a switch: the first run hides the bar and clears the check, the
    // second brings both back.
    EXPECT_EQ(m_pFrame->CommandState(ID_VIEW_STATUS_BAR).m_nCheck, 0);
    EXPECT_TRUE(m_pFrame->RunCommand(ID_VIEW_STATUS_BAR));
    EXPECT_EQ(m_pFrame->CommandState(ID_VIEW_STATUS_BAR).m_nCheck, 1);
}

TEST_F(FrameTest, SettingsMenuRebuildKeepsLoadEditAndTheSeparator)
{
    // The names take ids in order from the first setting id, so "Frog & Toad" becomes 32909 and
    // "ECG" 32910.
    m_pFrame->RebuildSettingsMenu({"Frog & Toad", "ECG"});
    std::vector<int> ids;
    for (QAction* a : m_pFrame->SettingsMenu()->actions())
        ids.push_back(a->isSeparator() ? 0 : KxCommandId(a));
    EXPECT_EQ(ids, (std::vector<int> {ID_LOAD_SETTINGS, ID_EDIT_SETTING, 0, 32909, 32910}));
    EXPECT_EQ(m_pFrame->Action(32909)->text(), "Frog && Toad"); // shown literally, no mnemonic

    m_pFrame->RebuildSettingsMenu({});
    // With no experiments, the fixed part stays: Load, Edit and the separator.
    EXPECT_EQ(m_pFrame->SettingsMenu()->actions().size(), 3);
    // Of 25 names 20 are used, and with the three fixed entries that makes 23.
    m_pFrame->RebuildSettingsMenu(std::vector<std::string>(25, "x"));
    EXPECT_EQ(m_pFrame->SettingsMenu()->actions().size(), 23); // at most 20 experiments
}

TEST_F(FrameTest, RecentFilesShowAPlaceholderWhenEmpty)
{
    m_pFrame->SetRecentFiles({"/data/a.kxd", "/data/b.kxd"});
    // The number in front is the mnemonic, so the first file can be picked with the key 1.
    EXPECT_EQ(m_pFrame->Action(ID_FILE_MRU_FIRST)->text(), "&1 /data/a.kxd");
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_MRU_FIRST + 1)->isVisible());
    // Two files fill two entries; the next one is hidden, not shown empty.
    EXPECT_FALSE(m_pFrame->Action(ID_FILE_MRU_FIRST + 2)->isVisible());
    m_pFrame->SetRecentFiles({});
    // The first entry doubles as the placeholder: with an empty list it stays visible but
    // disabled, while the second is hidden.
    EXPECT_EQ(m_pFrame->Action(ID_FILE_MRU_FIRST)->text(), "Recent File");
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_MRU_FIRST)->isVisible());
    EXPECT_FALSE(m_pFrame->Action(ID_FILE_MRU_FIRST + 1)->isVisible());
    EXPECT_FALSE(m_pFrame->CommandState(ID_FILE_MRU_FIRST).m_bEnabled);
}

// One situation of the help command: which pages exist, how the opener answers, and what must be
// opened and said.
struct HelpCase {
    const char* name;
    bool bHtm, bHtml; // which pages exist
    bool bFirstAttemptFails; // the opener reports failure for the first page it gets
    std::vector<std::string> expectedOpened; // leaf names handed to the opener
    const char* message; // what the user is told (begins with), or nullptr
    // Last and with a default, so rows that do not need it can leave it out.
    bool bEveryAttemptFails = false;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the frame and folder from FrameTest and adds just the parameter.
class HelpTest : public FrameTest, public testing::WithParamInterface<HelpCase> { };

TEST_P(HelpTest, SecondAttemptOpensIndexHtml)
{
    const HelpCase& c = GetParam();
    CRecordingMessenger messages;
    QDir().mkpath(QString::fromStdString(m_dir.File("help")));
    if (c.bHtm)
        m_dir.Write("help/index.htm", "<html></html>");
    if (c.bHtml)
        m_dir.Write("help/index.html", "<html></html>");
    std::vector<std::string> opened;
    // Stands in for the desktop's opener: notes the page's leaf name, checks that the full path
    // lies in the help folder, and answers as the case says.
    m_pFrame->SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url.fileName().toStdString());
        EXPECT_EQ(url.toLocalFile().toStdString(), m_dir.File("help/" + opened.back()));
        // With bFirstAttemptFails the first call finds one entry in opened and gives false; the
        // second finds two and gives true.
        return !c.bEveryAttemptFails && !(c.bFirstAttemptFails && opened.size() == 1);
    });
    // Both commands must behave alike. The lists are cleared on each pass, so the second one
    // counts its attempts from one again.
    for (int id : {ID_HELP_TOPICS, ID_HELP}) {
        opened.clear();
        messages.Clear();
        EXPECT_TRUE(m_pFrame->RunCommand(id));
        EXPECT_EQ(opened, c.expectedOpened);
        // A page that does not open is said, not only written to a terminal.
        if (c.message) {
            ASSERT_EQ(messages.Texts().size(), 1u);
            // rfind with start 0 can match just at the beginning, so this tests that the message
            // starts with the given text.
            EXPECT_EQ(messages.Texts()[0].rfind(c.message, 0), 0u) << messages.Texts()[0];
        } else {
            EXPECT_TRUE(messages.Texts().empty());
        }
    }
}

// OnlyHtml skips index.htm because it does not exist; Htm stops after it because it opened;
// HtmFails goes on to index.html after the failure. Neither never calls the opener, and NoProgram
// tries both pages before the user is told.
INSTANTIATE_TEST_SUITE_P(Pages, HelpTest,
    testing::Values(HelpCase {"OnlyHtml", false, true, false, {"index.html"}, nullptr},
        HelpCase {"Htm", true, true, false, {"index.htm"}, nullptr},
        HelpCase {"HtmFails", true, true, true, {"index.htm", "index.html"}, nullptr},
        HelpCase {"Neither", false, false, false, {}, " The help pages are missing"},
        HelpCase {"NoProgram", true, true, false, {"index.htm", "index.html"}, " No program could show", true}),
    [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

// The web page and the download page come from the profile; a browser that
// does not start is reported.
TEST_F(FrameTest, WebAndDownloadPagesComeFromTheProfile)
{
    // Starts empty, so the first commands show what happens when no page is set.
    CMemoryProfile profile;
    SetProfile(&profile);
    CRecordingMessenger messages;
    std::vector<QUrl> opened;
    // Captured by reference, so changing it later makes the same opener fail.
    bool browser = true;
    m_pFrame->SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return browser;
    });
    EXPECT_TRUE(m_pFrame->RunCommand(ID_OSTRAND_WEB));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");
    // Check for Updates is always there, and opens the download page.
    EXPECT_TRUE(m_pFrame->CommandState(ID_CHECK_UPDATES).m_bEnabled);
    EXPECT_TRUE(m_pFrame->RunCommand(ID_CHECK_UPDATES));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]); // no download page set: the web page
    // Set while the frame is running and used by the next command, so the page is looked up at
    // each call and not kept from the start.
    WriteProfileString("Support", "DownloadPage", "https://example.org/kymodex/download");
    EXPECT_TRUE(m_pFrame->RunCommand(ID_CHECK_UPDATES));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].toString(), "https://example.org/kymodex/download");
    EXPECT_TRUE(messages.Texts().empty());
    // The address is also put into the status bar's message.
    EXPECT_NE(m_pFrame->MessageText().indexOf("example.org"), -1);

    browser = false;
    EXPECT_TRUE(m_pFrame->RunCommand(ID_CHECK_UPDATES));
    EXPECT_TRUE(m_pFrame->RunCommand(ID_OSTRAND_WEB));
    // One message for each failed command. The opener's answer is what counts: RunCommand is still
    // true, because the frame did claim the command.
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(messages.Texts()[0], " No web browser could be started for https://example.org/kymodex/download");
    // The web command does not take the download page over; just the start of its address is
    // compared.
    EXPECT_EQ(messages.Texts()[1].rfind(" No web browser could be started for https://", 0), 0u);
    // The profile is local, so the global pointer is cleared before it goes.
    SetProfile(nullptr);
}

// A first start puts the help pages into the program folder; a page already
// there is kept.
TEST(HelpPages, AreWrittenOnceIntoTheProgramFolder)
{
    CTempProgramDir dir;
    QDir().mkpath(QString::fromStdString(dir.File("help")));
    // Put there before the installation, with a text no generated page would have, so an overwrite
    // would show.
    dir.Write("help/keys.html", "mine");
    std::string error;
    ASSERT_TRUE(KxInstallHelpPages(dir.File("help"), error)) << error;
    // keys.html is left out, since its content is the user's own and has no "<html" in it.
    for (const char* page : {"index.html", "recording.html", "files.html"})
        EXPECT_NE(dir.Read(std::string("help/") + page).find("<html"), std::string::npos) << page;
    // An existing page is kept, whatever it contains, while the missing ones around it are still
    // written.
    EXPECT_EQ(dir.Read("help/keys.html"), "mine");
    // Every link of the index leads to a page that is there.
    for (const char* page : {"recording.html", "files.html", "keys.html"})
        EXPECT_NE(dir.Read("help/index.html").find(std::string("href=\"") + page), std::string::npos) << page;
}
} // namespace
