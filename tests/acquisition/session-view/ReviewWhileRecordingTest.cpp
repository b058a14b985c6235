// Looking back while the Demo records, on the real chart view offscreen. The
// Demo's clock is moved on so that minutes are recorded in a moment: each
// tick is owed at most half a second, so nothing counts as lost.
#include "KxTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "base/KxCommandIds.h"
#include "base/KxCommandTarget.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {
class CRepaintHost : public IDocHost {
public:
    QWidget* view = nullptr;
    void UpdateAllViews() override
    {
        if (view)
            view->update();
    }
};

class ReviewWhileRecording : public ::testing::Test {
protected:
    void Open(int channels, int rate, float displayTime)
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.SetHost(&m_host);
        m_doc.m_nDataSource = 2;
        m_doc.m_nChannels = channels;
        m_doc.m_display.SetDefaultStripBottoms(channels);
        m_doc.m_templateBlock.m_nRate = rate;
        m_doc.m_fDisplayTime = displayTime;
        m_frame = std::make_unique<QMainWindow>();
        m_pView = new CKymaView(m_doc);
        m_host.view = m_pView;
        m_frame->setCentralWidget(m_pView);
        m_frame->statusBar();
        m_frame->resize(1000, 700);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        QApplication::processEvents();
        m_messages.Clear();
    }
    void TearDown() override
    {
        m_frame.reset();
        m_doc.SetHost(nullptr);
    }

    CKymaView& View() { return *m_pView; }
    CBlock& Recording() { return m_doc.m_blocks.back(); }
    bool Idle() { return View().Session().GetState() == CAcquisitionSession::State::Idle; }
    QString StatusPane()
    {
        auto* pane = m_frame->findChild<QLabel*>("recording-status");
        return pane ? pane->text() : QString();
    }
    // Records seconds of Demo data now, in ticks of half a second.
    void Record(int seconds)
    {
        for (int i = 0; i < 2 * seconds; ++i) {
            View().SessionTimers().MoveClockOn(500);
            View().Session().OnTimer(CAcquisitionSession::kDemoTimer);
        }
        QApplication::processEvents();
    }
    void Start()
    {
        QTest::mouseClick(View().StartButton(), Qt::LeftButton);
        ASSERT_TRUE(View().IsAcquiring());
        ASSERT_TRUE(QTest::qWaitFor([this] { return View().LiveDisplay().FramesDrawn() > 0; }, 20000));
    }
    // Until the whole recording so far is read (its window may show first).
    void WaitForReview()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return View().ReviewComplete(); }, 30000));
    }
    void Stop()
    {
        QTest::mouseClick(View().StartButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 20000));
    }
    bool Enabled(int id)
    {
        CCmdUI state(id);
        return View().OnCmdMsg(id, &state) && state.m_bEnabled;
    }

    // Holds the review's loading thread after the window it shows first,
    // while m_hold is set.
    void HoldTheRest()
    {
        m_hold = true;
        View().LiveReview().m_fnBeforeRest = [this] {
            QElapsedTimer t;
            t.start();
            while (m_hold.load() && t.elapsed() < 30000)
                std::this_thread::yield();
        };
    }
    void WaitForWindow()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return View().ReviewShown(); }, 30000));
        ASSERT_FALSE(View().ReviewComplete());
        EXPECT_TRUE(View().ReviewLoadingLabel()->isVisible());
    }
    // The block the stop kept holds at least atLeast samples, and in channels
    // 0, step, 2 step ... below channels each one the simulator's.
    void ExpectKeptSimulation(int channels, int step, int atLeast)
    {
        const CBlock& kept = m_doc.m_blocks[0];
        const int samples = kept.GetChannel(0).GetSampleCount();
        EXPECT_GE(samples, atLeast);
        for (int c = 0; c < channels; c += step)
            for (int j = 0; j < samples; ++j)
                ASSERT_EQ(kept.GetChannel(c).GetSample(j), CSignalSimulator::Sample(c, j)) << c << " " << j;
    }
    std::vector<std::vector<float>> Rows(int channels)
    {
        std::vector<std::vector<float>> rows;
        for (int c = 0; c < channels; ++c)
            rows.push_back(View().Graph(c)->Plots().Item(1).YData());
        return rows;
    }

    std::atomic<bool> m_hold {false};
    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRepaintHost m_host;
    std::unique_ptr<QMainWindow> m_frame;
    CKymaView* m_pView = nullptr;
};

// What the strips show of one window, and where it starts in the block.
struct Shown {
    double back = 0;
    int first = 0;
    std::vector<std::vector<float>> rows;
};
} // namespace

TEST_F(ReviewWhileRecording, WindowsBackInTheRecordingShowWhatTheBackupHolds)
{
    Open(3, 200, 2.0f);
    Start();
    Record(11 * 60);
    EXPECT_TRUE(View().ReviewButton()->isVisible());
    EXPECT_FALSE(View().LiveButton()->isVisible());
    EXPECT_TRUE(View().ScrollBar()->isVisible()); // at the end, to look back with

    QTest::mouseClick(View().ReviewButton(), Qt::LeftButton);
    WaitForReview();
    EXPECT_FALSE(View().IsAcquiring()); // the display thread pauses
    EXPECT_TRUE(View().LiveButton()->isVisible());
    EXPECT_FALSE(View().ReviewButton()->isVisible());
    EXPECT_TRUE(View().Graph(0)->isVisible());
    EXPECT_TRUE(View().TimeLabel(0)->isVisible());
    const int held = View().ReviewBlock()->GetChannel(0).GetSampleCount();
    EXPECT_GE(held, 11 * 60 * 200);
    EXPECT_NEAR(View().TotalLength(), held / 200.0, 1e-9);
    // The window ends at the newest sample read.
    EXPECT_NEAR(View().LeftEdge(), held / 200.0 - 2.0, 1e-6);
    EXPECT_TRUE(Enabled(CKymaView::ID_DSPL_HALF));
    EXPECT_TRUE(Enabled(CKymaView::ID_CURSORS_ONE));
    EXPECT_FALSE(Enabled(ID_FILE_SAVE));

    std::vector<Shown> shown;
    for (double back : {1.0, 60.0, 600.0}) {
        View().SetLeftEdge(held / 200.0 - back);
        View().RefreshDisplay(1);
        Shown s;
        s.back = back;
        s.first = static_cast<int>(std::lround(View().LeftEdge() * 200));
        for (int c = 0; c < 3; ++c)
            s.rows.push_back(View().Graph(c)->Plots().Item(1).YData());
        ASSERT_EQ(s.rows[0].size(), 400u) << back;
        shown.push_back(s);
    }

    // The recording goes on meanwhile, and the status pane counts it; the
    // review stays where it is.
    const int before = Recording().m_nSamples.load();
    Record(20);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return StatusPane().contains(QString(": %1 samples").arg(Recording().m_nSamples.load())); },
        10000))
        << StatusPane().toStdString();
    EXPECT_GT(Recording().m_nSamples.load(), before + 3000);
    EXPECT_EQ(View().ReviewBlock()->GetChannel(0).GetSampleCount(), held);

    // A mark placed in the review lands at cursor 1's sample.
    View().SetLeftEdge(held / 200.0 - 60.0);
    View().RefreshDisplay(1);
    View().OnOneCursor();
    const int markSample = static_cast<int>(std::lround(View().LeftEdge() * 200)) + 200; // mid-window
    View().CommentEdit()->setText("looked back");
    QTest::mouseClick(View().MarkButton(), Qt::LeftButton);

    // Two cursors read their time difference in the review as after STOP.
    View().OnCmdMsg(CKymaView::ID_CURSORS_TWO, nullptr);
    View().SetCursorPosition(1, 40);
    View().SetCursorPosition(2, 340);
    View().CursorsChange();
    EXPECT_EQ(View().TimeReadout()->text().toStdString(), "0:0:1.500");
    View().OnOneCursor();

    // Halving works on the review.
    View().OnCmdMsg(CKymaView::ID_DSPL_HALF, nullptr);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 1.0f);

    // Back to live: the display resumes with the live display time.
    const long long frames = View().LiveDisplay().FramesDrawn();
    QTest::mouseClick(View().LiveButton(), Qt::LeftButton);
    EXPECT_TRUE(View().IsAcquiring());
    EXPECT_FALSE(View().IsReviewing());
    EXPECT_FALSE(View().Graph(0)->isVisible());
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 2.0f);
    Record(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().LiveDisplay().FramesDrawn() > frames; }, 20000));

    // Home looks back again, from the start; STOP while reviewing stops as ever.
    QTest::keyClick(View().CommentEdit(), Qt::Key_Home);
    WaitForReview();
    EXPECT_EQ(View().LeftEdge(), 0.0);
    EXPECT_GT(View().ReviewBlock()->GetChannel(0).GetSampleCount(), held);
    Stop();
    EXPECT_FALSE(View().IsReviewing());
    EXPECT_FALSE(View().LiveButton()->isVisible());
    EXPECT_FALSE(View().ReviewButton()->isVisible());
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_EQ(View().Session().GetLostSamples(), 0);

    // Sample for sample what the stop kept (and the backup holds).
    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectKeptSimulation(3, 1, held + 20 * 200));
    CBlock& kept = m_doc.m_blocks[0];
    DisplaySettings display = m_doc.m_display;
    display.m_bLive = 0;
    for (const Shown& s : shown) {
        for (int c = 0; c < 3; ++c) {
            std::vector<float> expected(400);
            kept.GetData(c, expected.data(), 400, s.first, display, 400);
            EXPECT_EQ(s.rows[static_cast<size_t>(c)], expected) << s.back << " s back, channel " << c;
        }
    }
    bool found = false;
    for (const CComment& comment : m_doc.m_comments)
        if (comment.m_strText == "looked back") {
            found = true;
            EXPECT_EQ(comment.m_nBlock, 0);
            EXPECT_EQ(comment.m_nSample, markSample);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(m_messages.Texts().empty());
}

// At the largest rate a user records, looking back does not cost a sample.
TEST_F(ReviewWhileRecording, NothingIsLostAtSixteenChannelsWhileReviewing)
{
    Open(16, 1000, 2.0f);
    Start();
    Record(90);
    QTest::keyClick(View().CommentEdit(), Qt::Key_PageUp);
    WaitForReview();
    EXPECT_NEAR(View().LeftEdge(), View().TotalLength() - 4.0, 1e-6);
    Record(30);
    QTest::keyClick(View().Graph(0), Qt::Key_End);
    EXPECT_TRUE(View().IsAcquiring());
    Record(5);
    Stop();
    EXPECT_EQ(View().Session().GetLostSamples(), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectKeptSimulation(16, 5, 125 * 1000));
    EXPECT_TRUE(m_messages.Texts().empty());
}

// A long recording shows the window looked at before the rest is read: the
// view answers meanwhile and says it is reading, the rest then follows, and
// going live or STOP while it is read lose nothing.
TEST_F(ReviewWhileRecording, TheWindowLookedAtShowsBeforeTheRestIsRead)
{
    Open(3, 200, 2.0f);
    Start();
    Record(11 * 60);
    HoldTheRest();
    QTest::mouseClick(View().ReviewButton(), Qt::LeftButton);
    WaitForWindow();
    const int held = View().ReviewBlock()->GetChannel(0).GetSampleCount();
    const double end = held / 200.0 - 2.0;
    EXPECT_NEAR(View().LeftEdge(), end, 1e-6);
    EXPECT_NEAR(View().TotalLength(), held / 200.0, 1e-9);
    const std::vector<std::vector<float>> first = Rows(3);
    ASSERT_EQ(first[0].size(), 400u);

    // Back past what is read: the window stays within it, halving works,
    // doubling waits; once read, the view goes where it was asked.
    QTest::keyClick(View().Graph(0), Qt::Key_Home);
    EXPECT_GT(View().LeftEdge(), end - 1.5);
    EXPECT_LE(View().LeftEdge(), end + 1e-6);
    View().OnCmdMsg(CKymaView::ID_DSPL_X2, nullptr);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 2.0f);
    View().OnCmdMsg(CKymaView::ID_DSPL_HALF, nullptr);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 1.0f);
    View().OnCmdMsg(CKymaView::ID_DSPL_X2, nullptr);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 1.0f);
    View().SetLeftEdge(end - 300.0);
    View().RefreshDisplay(1);
    EXPECT_GT(View().LeftEdge(), end - 1.5);
    QTest::keyClick(View().Graph(0), Qt::Key_Home);
    m_hold = false;
    WaitForReview();
    EXPECT_FALSE(View().ReviewLoadingLabel()->isVisible());
    EXPECT_EQ(View().LeftEdge(), 0.0);
    View().OnCmdMsg(CKymaView::ID_DSPL_X2, nullptr);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 2.0f);
    // The window shown first is that window of the whole.
    View().SetLeftEdge(end);
    View().RefreshDisplay(1);
    EXPECT_EQ(Rows(3), first);

    // Live while the rest is read, and at once a look back again: it comes
    // once the dropped decoding has ended, and the live display goes on
    // meanwhile. (Looks back a few seconds apart reuse the last snapshot
    // and show it whole at once: these are further apart.)
    QTest::mouseClick(View().LiveButton(), Qt::LeftButton);
    Record(10);
    HoldTheRest();
    QTest::mouseClick(View().ReviewButton(), Qt::LeftButton);
    WaitForWindow();
    QTest::mouseClick(View().LiveButton(), Qt::LeftButton);
    EXPECT_TRUE(View().IsAcquiring());
    EXPECT_FALSE(View().ReviewLoadingLabel()->isVisible());
    const long long frames = View().LiveDisplay().FramesDrawn();
    QTest::keyClick(View().CommentEdit(), Qt::Key_PageUp);
    Record(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().LiveDisplay().FramesDrawn() > frames; }, 20000));
    EXPECT_FALSE(View().IsReviewing());
    m_hold = false;
    WaitForReview();
    EXPECT_GT(View().ReviewBlock()->GetChannel(0).GetSampleCount(), held);

    // STOP while the rest is read stops as ever.
    QTest::mouseClick(View().LiveButton(), Qt::LeftButton);
    Record(10);
    HoldTheRest();
    QTest::mouseClick(View().ReviewButton(), Qt::LeftButton);
    WaitForWindow();
    Stop();
    EXPECT_FALSE(View().IsReviewing());
    EXPECT_FALSE(View().ReviewLoadingLabel()->isVisible());
    m_hold = false;
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_EQ(View().Session().GetLostSamples(), 0);
    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectKeptSimulation(3, 1, held + 21 * 200));
    EXPECT_TRUE(m_messages.Texts().empty());
}
