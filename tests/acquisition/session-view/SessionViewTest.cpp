/*
 * Runs the chart view in a shown window through Demo recordings of 3 channels at 200 samples a
 * second, from start to the finished block. SetUp builds document, host, view and frame in that
 * order, and each test then drives the view by clicks or direct calls. The waits run the event
 * loop until a condition holds, since timers and paints get their turn only there. Samples and
 * file names are checked after the session is idle or the backup exists, because the block is not
 * finished before that.
 */
#include "KxTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxCommandIds.h"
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

#include <memory>

namespace {
class CRepaintHost : public IDocHost {
public:
    QWidget* view = nullptr;
    // update() only queues a paint, so the effect shows once the event loop runs.
    void UpdateAllViews() override
    {
        // The document gets this host before the view is made, so a call in between finds null.
        if (view)
            view->update();
    }
};

class SessionView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.SetHost(&m_host);
        m_doc.m_nDataSource = 2;
        m_doc.m_nChannels = 3;
        m_doc.m_display.SetDefaultStripBottoms(3);
        m_doc.m_templateBlock.m_nRate = 200;
        m_doc.m_fDisplayTime = 2.0f;
        m_frame = std::make_unique<QMainWindow>();
        // The frame takes ownership in setCentralWidget; m_pView only borrows the view and must
        // not be deleted here.
        m_pView = new CKymaView(m_doc);
        m_host.view = m_pView;
        m_frame->setCentralWidget(m_pView);
        m_frame->statusBar();
        m_frame->resize(1000, 700);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        QApplication::processEvents();
        // Drops whatever was reported during the set-up, so a test that expects no messages counts
        // only its own.
        m_messages.Clear();
    }
    void TearDown() override
    {
        // Deletes the view with its frame while the document it refers to still exists. After a
        // failed ASSERT in SetUp the frame may be null, which reset() accepts.
        m_frame.reset();
        m_doc.SetHost(nullptr);
    }

    CKymaView& View() { return *m_pView; }
    bool Idle() { return View().Session().GetState() == CAcquisitionSession::State::Idle; }
    // Looks the pane up by object name; if it is absent the text is empty and the startsWith
    // checks fail without a crash.
    QString StatusPane()
    {
        auto* pane = m_frame->findChild<QLabel*>("recording-status");
        return pane ? pane->text() : QString();
    }
    // Returns whether the view answers for the command at all, and puts in enabled whether it may
    // be used now. Refused means claimed and disabled; an unclaimed command is left to other
    // handlers.
    bool Claimed(int id, bool& enabled)
    {
        CCmdUI state(id);
        bool claimed = View().OnCmdMsg(id, &state);
        enabled = state.m_bEnabled;
        return claimed;
    }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRepaintHost m_host;
    std::unique_ptr<QMainWindow> m_frame;
    CKymaView* m_pView = nullptr;
};
} // namespace

TEST_F(SessionView, StartScrollsTheLiveStripsAndStopLeavesABlockToReview)
{
    QPushButton* start = View().StartButton();
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), "STOP");
    EXPECT_TRUE(View().IsAcquiring());
    // The scroll bar stays at the end while live: moving it looks back.
    EXPECT_TRUE(View().ScrollBar()->isVisible());
    EXPECT_EQ(View().ScrollBar()->sliderPosition(), View().ScrollBar()->maximum());
    EXPECT_FALSE(View().Graph(0)->isVisible());
    EXPECT_EQ(View().TimeCaption()->text(), "Time =");
    EXPECT_EQ(View().DisplayTimeReadout()->text(), " 2.000s");
    EXPECT_TRUE(View().CommentEdit()->hasFocus());

    // Waits for data, not for a time: a loaded machine delays the timers.
    const CBlock& block = m_doc.m_blocks[0];
    // Over 200 scans is more than one second, enough to fill the newest half of the 2 second
    // window, where the trace is looked for later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return block.m_nStoredScans.load() > 200; }, 20000));
    // The display follows: it catches up to within the newest packet.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return block.m_nStoredScans.load() - block.m_nDrawnScans.load() < 2 * View().Session().m_nScansPerRead; },
        5000));
    EXPECT_TRUE(StatusPane().startsWith("Recording: ")) << StatusPane().toStdString();
    View().grab().save(QString::fromStdString(m_dir.File("live.png")));

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), "WAIT");
    // The window keeps working while the stop waits, and the recording's
    // commands stay refused until the block is finished.
    QTest::qWait(300);
    EXPECT_FALSE(Idle());
    // The last live picture stays up meanwhile, not the empty graphs.
    EXPECT_FALSE(View().Graph(0)->isVisible());
    // Taken before the stop completes, as the graphs take over from the live picture afterwards.
    const QImage waiting = View().grab().toImage();
    int trace = 0; // dark pixels of the sine in the newest half of strip 1
    // In an image 1000 pixels wide this covers columns 500 to 959 and rows 40 to 219.
    for (int x = waiting.width() / 2; x < waiting.width() - 40; ++x)
        for (int y = 40; y < 220; ++y)
            trace += QColor(waiting.pixel(x, y)).lightness() < 100;
    EXPECT_GT(trace, 100);
    bool enabled = true;
    // Both checks are needed: a command the view did not claim would pass on to the document
    // during the stop.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_DSPL_HALF, ID_WINDOW_ANALYSIS}) {
        EXPECT_TRUE(Claimed(id, enabled)) << id;
        EXPECT_FALSE(enabled) << id;
    }
    QTest::mouseClick(start, Qt::LeftButton); // ignored while stopping
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 5000));
    EXPECT_EQ(start->text(), "START");
    EXPECT_FALSE(Claimed(ID_FILE_NEW, enabled)); // back to the document's handling
    EXPECT_TRUE(Claimed(ID_DSPL_HALF, enabled));
    EXPECT_TRUE(enabled);

    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    int samples = m_doc.m_blocks[0].GetChannel(0).GetSampleCount();
    EXPECT_GT(samples, 200);
    // The expected value depends only on channel and index, so a lost, repeated or shifted sample
    // shows up as a mismatch.
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < samples; ++j)
            ASSERT_EQ(m_doc.m_blocks[0].GetChannel(c).GetSample(j), CSignalSimulator::Sample(c, j));
    EXPECT_TRUE(View().ScrollBar()->isVisible());
    EXPECT_TRUE(View().Graph(0)->isVisible());
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_NEAR(View().TotalLength(), samples / 200.0, 1e-4);
    EXPECT_EQ(View().CursorMode(), 2);
    EXPECT_TRUE(StatusPane().startsWith("Recorded: ")) << StatusPane().toStdString();
    QApplication::processEvents();
    View().grab().save(QString::fromStdString(m_dir.File("review.png")));
    // The live picture is copied from its file because the view now shows the review.
    if (const char* keep = std::getenv("KX_KEEP_SCREENSHOTS")) {
        View().grab().save(QString(keep) + "/review.png");
        QImage(QString::fromStdString(m_dir.File("live.png"))).save(QString(keep) + "/live.png");
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}

// A worker's stop request (a full disk, a limit reached) is taken up by the
// idle hook, which stops as the button does.
TEST_F(SessionView, TheIdleHookStopsOnAStopRequest)
{
    // Called while idle, this starts the recording: the one handler serves both ways.
    View().OnStop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_doc.m_blocks[0].m_nSamples.load() >= 100; }, 5000));
    View().Session().m_bStopRequest.store(true);
    ASSERT_TRUE(View().HasStopRequest());
    // Called directly in place of the idle hook; no events run between setting the flag and this
    // call.
    View().StopOnWorkerRequest();
    EXPECT_EQ(View().StartButton()->text(), "WAIT");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 5000));
    EXPECT_GE(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 100);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
}

TEST_F(SessionView, ClosingTheWindowWhileRecordingKeepsTheBlock)
{
    View().OnStop();
    QTest::qWait(400);
    // Idle is checked with no wait after this, so closing has to complete the stop before it
    // returns.
    m_frame->close();
    EXPECT_TRUE(Idle());
    EXPECT_GT(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 0);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
}

TEST_F(SessionView, ARecoveredBlockIsFinishedAfterThePaintThatFindsIt)
{
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = 3;
    header.m_nSpeed = 200;
    {
        // The inner scope destroys the file object before the recovery below reads what it wrote.
        CLiveBufferFile file;
        ASSERT_TRUE(file.Create(header));
        std::vector<uint16_t> words(3 * 1000);
        // Scans lie one after another, channels interleaved: scan 2 fills words 6 to 8.
        for (int j = 0; j < 1000; ++j)
            CSignalSimulator::Scan(j, 3, words.data() + 3 * j);
        ASSERT_TRUE(file.AppendWords(words.data(), words.size()));
    }
    // The 6000 are 3 channels times 1000 scans at two bytes a word.
    const long long length = 48 + 6000;
    ASSERT_TRUE(m_doc.RecoverLiveBuffer((length - 22) / 2 - 800));
    // Waiting runs the event loop, which delivers the paint that sets off the finishing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("backup.kxd"); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(m_doc.m_bRecoveryLoaded, 0);
    // (6048 - 22) / 2 is 3013 words, less 800 leaves 2213; divided by 3 that is 737 whole scans,
    // and the two words left over are dropped.
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), (3013 - 800) / 3);
    EXPECT_NEAR(View().TotalLength(), 737 / 200.0, 1e-4);
    EXPECT_EQ(View().ScrollBar()->maximum(), 32000);
    EXPECT_TRUE(m_messages.Texts().empty());
}
