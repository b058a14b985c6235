// The splash window: closes after 750 ms, or at once on a key or mouse press
// that then goes no further.

#include "app/CMainFrame.h"
#include "app/CQtMessenger.h"
#include "app/CSplashWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Counts key and mouse presses that reach a widget.
class CPressCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Releases are not counted: a simulated click sends one after the press that closes the
        // splash.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)
            ++m_nPresses;
        // False lets the event go on to the edit, so counting changes nothing.
        return false;
    }
    int m_nPresses = 0;
};

// Each test starts with the main window shown and a splash already up, which building and showing
// the frame brings about. The line edit stands in for a view and records what input gets through.
class SplashTest : public testing::Test {
protected:
    SplashTest()
    {
        // Set before the frame is built, because the tests expect a splash without asking for one.
        CSplashWindow::EnableSplashScreen(true);
        m_pFrame = std::make_unique<CMainFrame>();
        // The frame is its parent and deletes it, so m_pEdit must not be used once m_pFrame is
        // reset.
        m_pEdit = new QLineEdit(m_pFrame.get());
        m_pFrame->AddView(m_pEdit);
        m_pFrame->show();
        m_pFrame->activateWindow();
        m_pEdit->setFocus();
        m_pEdit->installEventFilter(&m_counter);
    }
    ~SplashTest() override
    {
        m_pFrame.reset();
        // Objects given to deleteLater go only when this event is delivered; sending it here keeps
        // them from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<CMainFrame> m_pFrame;
    QLineEdit* m_pEdit;
    CPressCounter m_counter;
};

TEST_F(SplashTest, KeyPressClosesItAndDoesNotReachTheMainWindow)
{
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    // Qt runs a window's shortcuts only while that window is active; without this, F1 triggering
    // nothing would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    int triggered = 0;
    QObject::connect(m_pFrame->Action(57670), &QAction::triggered, [&] { ++triggered; });

    // The key is sent to the edit, not to the splash, so the splash has to catch input meant for
    // other widgets.
    QTest::keyClick(m_pEdit, Qt::Key_A);
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_EQ(m_counter.m_nPresses, 0);
    EXPECT_EQ(m_pEdit->text(), "");

    // Keys after it reach the window again.
    QTest::keyClick(m_pEdit, Qt::Key_B);
    EXPECT_EQ(m_pEdit->text(), "b");

    // A shortcut key is swallowed too: F1 does not run Help while the splash shows.
    CSplashWindow::ShowSplashScreen(m_pFrame.get());
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    QTest::keyClick(m_pEdit, Qt::Key_F1);
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_EQ(triggered, 0);
}

TEST_F(SplashTest, MousePressClosesItAndIsConsumed)
{
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    QTest::mouseClick(m_pEdit, Qt::LeftButton);
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_EQ(m_counter.m_nPresses, 0);
}

TEST_F(SplashTest, GoesByItselfAfter750MillisecondsAndOnlyOneExists)
{
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    // A second request while one is showing must leave the same window in place.
    CSplashWindow::ShowSplashScreen(m_pFrame.get());
    EXPECT_EQ(CSplashWindow::Current(), splash);
    EXPECT_TRUE(splash->isVisible());
    // The wait runs the event loop that the closing timer needs; 5 s is an upper bound with room
    // for a slow machine. The splash pointer is not used after this.
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplashWindow::Current() == nullptr; }, 5000));
}

// The splash shows pictures drawn beforehand from splash.svg; at either
// scale they must still be that drawing, so an edit of one without the
// other shows here.
TEST_F(SplashTest, ShowsTheSvgDrawingAtOneAndTwiceTheScale)
{
    const char* source = std::getenv("KX_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "KX_SOURCE_DIR is not set (run through ctest)";
    const QIcon drawing(QString::fromUtf8(source) + "/src/resources/splash.svg");
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(420, 260));
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown,
        drawing.pixmap(QSize(420, 260)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const QImage twice = CSplashWindow::SplashPicture(2.0).toImage();
    ASSERT_EQ(twice.size(), QSize(840, 520));
    EXPECT_EQ(twice.convertToFormat(QImage::Format_ARGB32_Premultiplied),
        drawing.pixmap(QSize(420, 260), 2.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Between the two, the 2x picture scaled to the ratio, the same size on screen.
    const QPixmap between = CSplashWindow::SplashPicture(1.5);
    EXPECT_EQ(between.size(), QSize(630, 390));
    EXPECT_EQ(between.deviceIndependentSize(), QSizeF(420, 260));
}

TEST_F(SplashTest, AMessageShownWhileTheSplashIsActiveOutlivesTheSplash)
{
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    // Makes the splash the active window, the case in which a box could take it as parent and be
    // destroyed along with it.
    splash->activateWindow();
    (void)QTest::qWaitForWindowActive(splash);
    CQtMessenger messenger;
    // Starts as true, so the test fails if no box was ever seen.
    bool parentedToSplash = true, splashGone = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A box without a parent counts as not parented to the splash.
        parentedToSplash = box->parentWidget() && box->parentWidget()->windowType() == Qt::SplashScreen;
        // Answer only once the splash has gone by itself.
        if (CSplashWindow::Current() == nullptr) {
            splashGone = true;
            box->button(QMessageBox::Yes)->click();
        }
    });
    answerer.start(20);
    EXPECT_EQ(messenger.ShowMessage("Buffer File detected on Disk \n Would you like to recover data",
                  KxButtons::YesNo, KxIcon::Question),
        KxAnswer::Yes);
    EXPECT_FALSE(parentedToSplash);
    EXPECT_TRUE(splashGone);
}

TEST_F(SplashTest, NotShownWhenTheCommandLineForbidsIt)
{
    QTest::keyClick(m_pEdit, Qt::Key_A); // close the fixture's splash
    CSplashWindow::EnableSplashScreen(false);
    // The fixture's splash is already closed, so a null Current now shows that the request was
    // refused.
    CSplashWindow::ShowSplashScreen(m_pFrame.get());
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    // The switch belongs to the class and outlives this fixture, so it is turned on again for
    // later tests.
    CSplashWindow::EnableSplashScreen(true);
}
} // namespace
