#include "AppFixture.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxCommandIds.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {
class AppSession : public AppFixture {
protected:
    CKymaView& MainView() { return *qobject_cast<CKymaView*>(Frame().View(0)); }
    CKymaDoc& Doc() { return m_pApp->GetDocument(); }
    bool Idle() { return MainView().Session().GetState() == CAcquisitionSession::State::Idle; }
    QString StatusPane()
    {
        auto* pane = Frame().statusBar()->findChild<QLabel*>("recording-status");
        return pane && pane->isVisible() ? pane->text() : QString();
    }
};
} // namespace

TEST_F(AppSession, StartAndStopOnTheMainViewRecordADemoBlock)
{
    Start();
    ASSERT_EQ(Doc().m_nDataSource, 2); // no unit answered: the Demo
    auto* start = Frame().findChild<QPushButton*>("1276");
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(start->text(), "STOP");
    // Wait for data rather than for a time: a loaded machine delays the timers.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Doc().m_blocks[0].m_nStoredScans.load() > 60; }, 20000));
    EXPECT_TRUE(StatusPane().startsWith("Recording: ")) << StatusPane().toStdString();
    // A UI thread held up for over a second (a loaded machine, a sanitizer
    // build) makes the Demo count the scans it could not make up as lost.
    EXPECT_TRUE(StatusPane().endsWith(" samples lost")) << StatusPane().toStdString();
    if (const char* keep = std::getenv("KX_KEEP_SCREENSHOTS"))
        Frame().grab().save(QString(keep) + "/frame-live.png");
    EXPECT_FALSE(Frame().CommandState(ID_FILE_NEW).m_bEnabled);
    EXPECT_FALSE(Frame().CommandState(ID_FILE_SAVE_AS).m_bEnabled);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 5000));
    EXPECT_EQ(start->text(), "START");
    EXPECT_TRUE(Frame().CommandState(ID_FILE_NEW).m_bEnabled);
    ASSERT_EQ(Doc().GetBlockCount(), 1);
    EXPECT_GT(Doc().m_blocks[0].GetChannel(0).GetSampleCount(), 50);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_TRUE(StatusPane().startsWith("Recorded: ")) << StatusPane().toStdString();
}

// A worker's stop request (a limit reached, a full disk) needs no button:
// the application's idle pass stops the recording.
TEST_F(AppSession, TheIdlePassStopsARecordingOnAStopRequest)
{
    Start();
    MainView().OnStop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Doc().m_blocks[0].m_nSamples.load() >= 120; }, 20000));
    MainView().Session().m_bStopRequest.store(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 10000));
    EXPECT_GE(Doc().m_blocks[0].GetChannel(0).GetSampleCount(), 120);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
}

TEST_F(AppSession, ARecordingLeftByAnInterruptedRunIsRecoveredAndFinished)
{
    m_dir.Write("ostrand.log", "2 \n");
    {
        LiveBufferHeader header;
        header.m_nFormat = LiveBufferHeader::kFormatSimulation;
        header.m_nChannels = 2;
        header.m_nSpeed = 200;
        CLiveBufferFile file;
        ASSERT_TRUE(file.Create(header, m_dir.File("kdq_d_bin.buf")));
        std::vector<uint16_t> words(2 * 2000);
        for (int j = 0; j < 2000; ++j)
            CSignalSimulator::Scan(j, 2, words.data() + 2 * j);
        ASSERT_TRUE(file.AppendWords(words.data(), words.size()));
    }
    m_messages.Answer(KxAnswer::No); // the report
    m_messages.Answer(KxAnswer::Yes); // the recovery
    Start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_dir.Exists("backup.kxd"); }, 5000));
    EXPECT_EQ(Doc().m_bRecoveryLoaded, 0);
    ASSERT_EQ(Doc().GetBlockCount(), 1);
    // Every whole scan the buffer holds.
    const CChannel& c1 = Doc().m_blocks[0].GetChannel(1);
    ASSERT_EQ(c1.GetSampleCount(), 2000);
    for (int j = 0; j < c1.GetSampleCount(); ++j)
        ASSERT_EQ(c1.GetSample(j), CSignalSimulator::Sample(1, j)) << j;
    EXPECT_NEAR(MainView().TotalLength(), 2000 / 200.0, 1e-3);
}
