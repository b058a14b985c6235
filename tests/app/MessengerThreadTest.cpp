// The message box messenger: exact texts, and questions asked from a worker
// thread answered on the UI thread.

#include "app/CQtMessenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// Puts up real modal message boxes through the messenger and answers them from inside the test.
// ShowMessage does not return until its box is answered, so the tests set a QTimer first, and its
// callback runs in the box's own event loop. WaitForBox serves such callbacks: it polls for up to
// 10 s and gives null when no message box becomes the active modal widget.
QMessageBox* WaitForBox()
{
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr;
        },
        10000);
    return box;
}

TEST(QtMessenger, WorkerThreadQuestionIsShownOnTheUiThreadWithTheExactText)
{
    CQtMessenger messenger;
    const std::string text = " Error Communicating with Hardware\n next line";
    // -1 means no answer yet. The worker writes it while the UI thread polls it, hence the atomic;
    // the strings and flags below are touched on the UI thread alone.
    std::atomic<int> answer {-1};
    // The box runs its own loop on the UI thread; a timer there looks at it and answers.
    std::string shown, title;
    bool plain = false, onUiThread = false, workerWaiting = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text().toStdString();
            title = box->windowTitle().toStdString();
            plain = box->textFormat() == Qt::PlainText;
            onUiThread = box->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
            // Still -1 while the box is open: the worker is held inside ShowMessage.
            workerWaiting = answer.load() == -1;
            box->button(QMessageBox::Yes)->click();
        }
    });
    answerer.start(10);
    std::thread worker(
        [&] { answer = static_cast<int>(messenger.ShowMessage(text, KxButtons::YesNo, KxIcon::Question)); });
    // Waiting here keeps the UI event loop running; joining at once would block the thread that
    // has to show the box. EXPECT rather than ASSERT, so that join is still reached: destroying a
    // joinable std::thread terminates the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 20000));
    worker.join();
    EXPECT_EQ(shown, text);
    EXPECT_EQ(title, "Kymodex");
    EXPECT_TRUE(plain);
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(workerWaiting);
    EXPECT_EQ(answer.load(), static_cast<int>(KxAnswer::Yes));
}

TEST(QtMessenger, ClosingAQuestionAnswersTheCautiousWay)
{
    CQtMessenger messenger;
    struct Case {
        KxButtons buttons;
        KxAnswer expected;
    };
    for (const Case& c : {Case {KxButtons::YesNo, KxAnswer::No}, Case {KxButtons::OkCancel, KxAnswer::Cancel},
             Case {KxButtons::YesNoCancel, KxAnswer::Cancel}}) {
        // Queued before the call, it fires once the box's loop runs.
        QTimer::singleShot(0, [] {
            if (QMessageBox* box = WaitForBox())
                box->reject();
        });
        EXPECT_EQ(messenger.ShowMessage("Close me", c.buttons, KxIcon::Question), c.expected);
    }
}

// A termination signal during a question: the open box gets its cautious
// answer and later ones are not shown at all.
TEST(QtMessenger, AfterATerminationSignalQuestionsGetTheCautiousAnswerUnshown)
{
    CQtMessenger messenger;
    QTimer::singleShot(0, [&] {
        if (WaitForBox())
            messenger.AnswerCautiously();
    });
    EXPECT_EQ(messenger.ShowMessage("Would you like to recover data", KxButtons::YesNo, KxIcon::Question), KxAnswer::No);
    bool shown = false;
    QTimer watcher;
    // Only looks and never clicks, so a box that did open would also keep ShowMessage from
    // returning. The result latches: one sighting is enough.
    QObject::connect(&watcher, &QTimer::timeout, [&] { shown = shown || QApplication::activeModalWidget(); });
    watcher.start(1);
    EXPECT_EQ(messenger.ShowMessage("Save changes?", KxButtons::YesNoCancel, KxIcon::Question), KxAnswer::Cancel);
    EXPECT_EQ(messenger.ShowMessage("A message", KxButtons::Ok, KxIcon::Information), KxAnswer::Ok);
    // Calls that return without running an event loop give the watcher no tick, so it gets some
    // here.
    QTest::qWait(5);
    EXPECT_FALSE(shown);
}
} // namespace
