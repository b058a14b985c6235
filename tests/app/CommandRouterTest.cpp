// Command routing: current view, registered targets, frame, application;
// an id nobody claims is disabled and never runs.

#include "app/CCommandRouter.h"
#include "app/CMainFrame.h"
#include "app/CSplashWindow.h"
#include "base/KxCommandIds.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Claims the ids it is given; records what it ran.
class CFakeTarget : public ICommandTarget {
public:
    // The log is shared between targets and not owned, so its entries show the order in which
    // different targets ran.
    CFakeTarget(std::string name, std::vector<int> ids, std::vector<std::string>* log)
        : m_strName(std::move(name))
        , m_ids(std::move(ids))
        , m_pLog(log)
    {
    }
    // Serves two calls: with pUpdate it reports the state, without it it runs the command. False
    // passes the id on to the next target; true ends the search, even when the state reported is
    // disabled.
    bool OnCmdMsg(int id, CCmdUI* pUpdate) override
    {
        if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
            return false;
        if (pUpdate) {
            pUpdate->Enable(m_bEnabled);
            // -1 leaves the check mark untouched, so a plain command does not become a checkable
            // one.
            if (m_nCheck >= 0)
                pUpdate->SetCheck(m_nCheck);
        } else {
            m_pLog->push_back(m_strName + ":" + std::to_string(id));
        }
        return true;
    }
    std::string m_strName;
    std::vector<int> m_ids;
    std::vector<std::string>* m_pLog;
    bool m_bEnabled = true;
    int m_nCheck = -1;
};

// Both a widget and a target: AddView needs the first, and routing starts at the second.
class CFakeView : public QWidget, public CFakeTarget {
public:
    CFakeView(std::vector<int> ids, std::vector<std::string>* log)
        : CFakeTarget("view", std::move(ids), log)
    {
    }
};

class RouterTest : public testing::Test {
protected:
    RouterTest()
    {
        // The switch is global and has to be off before the frame is built; the destructor turns
        // it on again for other tests.
        CSplashWindow::EnableSplashScreen(false);
        m_pFrame = std::make_unique<CMainFrame>();
    }
    ~RouterTest() override { CSplashWindow::EnableSplashScreen(true); }
    std::vector<std::string> m_log;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(RouterTest, UnclaimedIdsAreDisabledAndDoNotRun)
{
    // The QActions hold the states of the last refresh, so they are brought up to date before
    // isEnabled is compared.
    m_pFrame->RefreshCommandStates();
    for (int id : {ID_FILE_SAVE, ID_FILE_NEW, ID_FIND_HARDWARE, ID_UPDATE_FIRMWARE, ID_CALIBRATE_OFFSETS,
             ID_NEXT_PANE, ID_SET_SETTING_FIRST}) {
        EXPECT_FALSE(m_pFrame->CommandState(id).m_bEnabled) << id;
        EXPECT_FALSE(m_pFrame->Action(id)->isEnabled()) << id;
        EXPECT_FALSE(m_pFrame->RunCommand(id)) << id;
    }
    // The frame's own commands are claimed.
    EXPECT_TRUE(m_pFrame->CommandState(ID_HELP_TOPICS).m_bEnabled);
    EXPECT_TRUE(m_pFrame->CommandState(ID_CHECK_UPDATES).m_bEnabled);
    EXPECT_TRUE(m_pFrame->Action(ID_VIEW_TOOLBAR)->isEnabled());
}

TEST_F(RouterTest, ViewThenTargetsInOrderThenFrameThenApp)
{
    // The id lists overlap on purpose of the order: ID_EDIT_COPY is claimed by view and first,
    // ID_FILE_SAVE by first and second, ID_FILE_OPEN by second and app, and ID_APP_ABOUT by app
    // alone. Each must run once, at the earliest claimant.
    CFakeTarget first("first", {ID_FILE_SAVE, ID_EDIT_COPY}, &m_log);
    CFakeTarget second("second", {ID_FILE_SAVE, ID_FILE_OPEN, ID_HELP_TOPICS}, &m_log);
    CFakeTarget app("app", {ID_FILE_OPEN, ID_APP_ABOUT, ID_HELP_TOPICS}, &m_log);
    auto* view = new CFakeView({ID_EDIT_COPY}, &m_log);
    m_pFrame->AddView(view);
    // Targets are asked in the order in which they are added.
    m_pFrame->AddCommandTarget(&first);
    m_pFrame->AddCommandTarget(&second);
    m_pFrame->SetAppTarget(&app);

    for (int id : {ID_EDIT_COPY, ID_FILE_SAVE, ID_FILE_OPEN, ID_APP_ABOUT})
        EXPECT_TRUE(m_pFrame->RunCommand(id)) << id;
    EXPECT_EQ(m_log, (std::vector<std::string> {"view:57634", "first:57603", "second:57601", "app:57664"}));

    // The frame takes its help command before the application would; second
    // claims it before the frame.
    m_log.clear();
    m_pFrame->RemoveCommandTarget(&second);
    EXPECT_TRUE(m_pFrame->RunCommand(ID_HELP_TOPICS));
    // The application target would have logged the id, so an empty log means the frame kept the
    // command.
    EXPECT_TRUE(m_log.empty());
    m_pFrame->RemoveCommandTarget(&first);
}

TEST_F(RouterTest, TheClaimingTargetDecidesEnableAndCheckEvenWhenALaterOneWouldRunIt)
{
    CFakeTarget busy("busy", {ID_FILE_SAVE}, &m_log);
    CFakeTarget ready("ready", {ID_FILE_SAVE}, &m_log);
    // busy still claims the id while disabled, so the search ends there and ready is never
    // reached.
    busy.m_bEnabled = false;
    m_pFrame->AddCommandTarget(&busy);
    m_pFrame->AddCommandTarget(&ready);
    EXPECT_FALSE(m_pFrame->CommandState(ID_FILE_SAVE).m_bEnabled);
    EXPECT_FALSE(m_pFrame->RunCommand(ID_FILE_SAVE));
    // A trigger that bypasses the menu (a stale key) still does not run it.
    m_pFrame->Action(ID_FILE_SAVE)->setEnabled(true);
    // The trigger has to ask the target again instead of trusting the action's enabled flag;
    // afterwards the action shows the target's state once more.
    m_pFrame->Action(ID_FILE_SAVE)->trigger();
    EXPECT_TRUE(m_log.empty());
    EXPECT_FALSE(m_pFrame->Action(ID_FILE_SAVE)->isEnabled());

    busy.m_bEnabled = true;
    busy.m_nCheck = 1;
    m_pFrame->RefreshCommandStates();
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_SAVE)->isChecked());
    m_pFrame->Action(ID_FILE_SAVE)->trigger(); // a checkable trigger toggles; the target's state returns
    EXPECT_EQ(m_log, std::vector<std::string> {"busy:57603"});
    // The trigger flips the mark from 1 to 0, and the refresh brings back the 1 that busy reports.
    EXPECT_TRUE(m_pFrame->Action(ID_FILE_SAVE)->isChecked());
    // The frame outlives these local targets, so they are taken out before they are destroyed.
    m_pFrame->RemoveCommandTarget(&busy);
    m_pFrame->RemoveCommandTarget(&ready);
}

TEST_F(RouterTest, MenuStateIsRefreshedWhenTheMenuIsAboutToShow)
{
    CFakeTarget target("t", {ID_VIEW_GRID}, &m_log);
    QMenu* view = m_pFrame->FindMenu("View");
    ASSERT_NE(view, nullptr);
    // The starting point: nobody claims the id yet, so its action is disabled.
    m_pFrame->RefreshCommandStates();
    EXPECT_FALSE(m_pFrame->Action(ID_VIEW_GRID)->isEnabled());
    m_pFrame->AddCommandTarget(&target);
    target.m_nCheck = 1;
    // The signal is sent by hand, so the refresh is tested without opening a pop-up.
    emit view->aboutToShow();
    EXPECT_TRUE(m_pFrame->Action(ID_VIEW_GRID)->isEnabled());
    EXPECT_TRUE(m_pFrame->Action(ID_VIEW_GRID)->isChecked());
    m_pFrame->RemoveCommandTarget(&target);
}

TEST_F(RouterTest, ContextMenusShareTheActionOfAnId)
{
    // Frame and router must hand out the same object, or a state set on one would not show in the
    // other's menu. KxCommandId reads the id back from the action: 33100 + 1 is 33101.
    QAction* a = m_pFrame->Action(ID_FUNCTION_FIRST + 1);
    EXPECT_EQ(a, m_pFrame->Router().Action(ID_FUNCTION_FIRST + 1));
    EXPECT_EQ(KxCommandId(a), 33101);
    EXPECT_EQ(m_pFrame->Action(ID_EDIT_COPY), m_pFrame->Router().FindAction(ID_EDIT_COPY));
}
} // namespace
