// Edit > Preferences as the user gives it: the frame's action opens the
// sheet, OK puts the values in force at the main view's next paint (which
// rewrites "\cur_set.kxs"), Cancel leaves everything as it was.

#include "AppFixture.h"
#include "base/KxCommandIds.h"
#include "model/CKymaDoc.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Opens the modal preferences sheet through the frame's action, fills it by simulated typing and
// presses a button, then checks the document and the settings file. Preferences queues the
// caller's work before triggering the action, so Type and Press run while the sheet is open.
// Sheet, pages, fields and buttons are found by object names that are numbers in text form.
class PrefsApp : public AppFixture {
protected:
    void SetUp() override { Start(); }
    CKymaDoc& Doc() { return m_pApp->GetDocument(); }

    // Triggers Edit > Preferences; work drives the sheet once it shows.
    void Preferences(std::function<void(QDialog*)> work)
    {
        bool ran = false;
        // Queued before the trigger, which does not return until the modal sheet closes; the
        // sheet's own event loop runs this.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->windowTitle(), "Preferences");
            ran = true;
            work(sheet);
            // A sheet left open by the work would keep trigger from returning.
            if (sheet->isVisible())
                sheet->reject();
        });
        QAction* action = Frame().Action(ID_PREFERENCES);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        // An ASSERT inside the lambda leaves only the lambda, so this catches work that never ran.
        EXPECT_TRUE(ran);
    }
    static void Type(QDialog* sheet, int page, int id, const QString& text)
    {
        auto* tabs = sheet->findChild<QTabWidget*>();
        tabs->setCurrentWidget(sheet->findChild<QWidget*>(QString::number(page)));
        auto* edit = sheet->findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        // Selecting first makes the typed text replace the old value instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Press(QDialog* sheet, int id)
    {
        sheet->findChild<QPushButton*>(QString::number(id))->click();
    }
};
} // namespace

TEST_F(PrefsApp, OkIsInForceAfterThePaintAndCancelChangesNothing)
{
    // Waits until the start-up settings are applied and written; a later write would spoil the
    // comparison with before.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_dir.Exists("cur_set.kxs") && !Doc().m_bApplySettings; }, 20000));
    const std::string before = m_dir.Read("cur_set.kxs");

    Preferences([](QDialog* sheet) {
        Type(sheet, 103, 1255, "2");
        Type(sheet, 104, 1024, "Flow");
        Press(sheet, 2);
    });
    // Nothing is asked of the next paint.
    EXPECT_EQ(Doc().m_bApplySettings, 0);
    QApplication::processEvents();
    EXPECT_EQ(m_dir.Read("cur_set.kxs"), before);
    EXPECT_EQ(Doc().m_nChannels, 4);

    Preferences([](QDialog* sheet) {
        Type(sheet, 103, 1255, "2");
        Type(sheet, 104, 1024, "Flow");
        Press(sheet, 1);
    });
    EXPECT_EQ(Doc().m_nChannels, 2);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_dir.Read("cur_set.kxs").find("Flow") != std::string::npos; }, 20000));
    const std::string log = m_dir.Read("ostrand.log");
    const size_t at = log.rfind("KymaDoc Settings \n");
    ASSERT_NE(at, std::string::npos);
    // The header searched for is 18 characters long, so at + 18 is the start of the settings text,
    // which the file holds after its own two leading lines.
    EXPECT_EQ("5 \n 1 \n" + log.substr(at + 18), m_dir.Read("cur_set.kxs"));
}
