/*
 * Runs the session with real threads on both sides of the block's live rings: a source that writes
 * scans and a display thread that reads them back. Both use CSignalSimulator, so a value can be
 * checked from its channel and scan number alone. The two threads meet in the atomic scan counters
 * of the block. The test body plays the UI thread, moving the virtual timers and taking up the
 * worker's stop request.
 */
#include "KxTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;

// A live display thread as the chart has one: it follows the block's
// m_nStoredScans, reads the new values from the rings and advances
// m_nDrawnScans. It checks every value against the simulator.
class CThreadedDisplayView : public CRecordingSessionView {
public:
    // Join returns only once Run has left its loop, so a started display must have had its
    // EndLiveDisplay before the view is destroyed.
    ~CThreadedDisplayView() override { Join(); }

    void StartLiveDisplay(CBlock& block, int rate, int pointsInView) override
    {
        CRecordingSessionView::StartLiveDisplay(block, rate, pointsInView);
        // Both flags are set before the thread exists. Set later, Run could find m_bAcquiring
        // still false and quit at once, or its final m_bEnded could be overwritten.
        m_bAcquiring.store(true);
        m_bEnded.store(false);
        m_thread = std::thread([this, &block] { Run(block); });
    }
    void EndLiveDisplay() override { m_bAcquiring.store(false); }
    bool LiveDisplayEnded() override
    {
        // Polling never blocks on a display that is still reading: the join happens only after Run
        // has set m_bEnded as its last act. The flag starts as true, so a view that was never
        // started counts as ended.
        if (!m_bEnded.load())
            return false;
        Join();
        return true;
    }

    std::atomic<int> m_nWrong {0};
    std::atomic<int> m_nRead {0};
    int m_nChannels = 1;

private:
    void Run(CBlock& block)
    {
        while (m_bAcquiring.load()) {
            int stored = block.m_nStoredScans.load();
            int drawn = block.m_nDrawnScans.load();
            // Up to two stored scans may stay undrawn: with 10 stored and 8 drawn nothing is read,
            // with 11 stored three scans are. The wait in the demo test uses the same threshold
            // and would time out with a stricter one.
            if (stored - drawn > 2) {
                for (int c = 0; c < m_nChannels; ++c)
                    for (int k = drawn; k < stored; ++k)
                        if (block.GetChannel(c).ReadLiveRaw(k) != CSignalSimulator::Sample(c, k))
                            m_nWrong.fetch_add(1);
                m_nRead.fetch_add(stored - drawn);
                // The counter moves to the value read at the top of the pass, not to the current
                // one, so scans stored meanwhile are left for the next pass.
                block.m_nDrawnScans.store(stored);
            }
            std::this_thread::yield();
        }
        m_bEnded.store(true);
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> m_bAcquiring {false};
    std::atomic<bool> m_bEnded {true};
    std::thread m_thread;
};

// A source with a worker on AcquisitionThread, as the serial unit has: it
// writes simulator scans into the rings and the live buffer, and asks for
// the stop when the points limit is reached.
class CWorkerSource : public IAcquisitionSource {
public:
    const char* Name() const override { return "Serial"; }
    bool PreStartCheck(CAcquisitionSession&) override { return true; }
    bool Start(CAcquisitionSession& s) override
    {
        LiveBufferHeader header;
        header.m_nFormat = LiveBufferHeader::kFormatSimulation;
        header.m_nChannels = s.m_nAcqChannels;
        header.m_nSpeed = s.m_nSpeed;
        // The buffer must exist before the worker is started, since RunWorker appends to it from
        // its first packet.
        if (!s.m_liveBuffer.Create(header))
            return false;
        s.StartAcquisitionThread();
        s.StartLiveDisplay();
        return true;
    }
    void RunWorker(CAcquisitionSession& s) override
    {
        std::vector<uint16_t> scan(static_cast<size_t>(s.m_nAcqChannels));
        int64_t t = 0;
        while (s.m_bRunning.load()) {
            std::this_thread::sleep_for(1ms);
            // The running flag is read before each scan, so a stop can cut a packet short but
            // never splits a scan across channels. t carries on over packets, which keeps sample j
            // equal to simulator scan j.
            for (int i = 0; i < s.m_nScansPerRead && s.m_bRunning.load(); ++i, ++t) {
                CSignalSimulator::Scan(t, s.m_nAcqChannels, scan.data());
                for (int c = 0; c < s.m_nAcqChannels; ++c)
                    s.m_apChannel[c]->AppendLive(scan[static_cast<size_t>(c)]);
                s.m_liveBuffer.AppendWords(scan.data(), scan.size());
                // The counts go up after the scan is in every ring, because the display thread
                // reads as far as m_nStoredScans.
                s.m_pBlock->m_nSamples.fetch_add(1);
                s.m_pBlock->m_nStoredScans.fetch_add(1);
            }
            // The limit is looked at between packets, so a recording can run past it: with 200
            // scans a packet, a limit of 1500 is first met at 1600.
            if (s.PointsLimitReached()) {
                // The worker only asks. The stop itself is carried out by StopOnWorkerRequest,
                // which RunUiUntilIdle calls on the test's thread.
                s.m_bStopRequest.store(true);
                break;
            }
        }
    }
    int BeginStop(CAcquisitionSession&) override { return 200; }
    void LoadRecording(CAcquisitionSession& s) override
    {
        s.m_liveBuffer.Close();
        s.m_pBlock->LoadLiveBuffer(1);
    }
};

class SessionThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_nChannels = 3;
        m_doc.m_templateBlock.m_nRate = 1000;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        m_view.m_nChannels = 3;
        m_timers.Attach(m_session);
    }

    // The UI thread's loop: timers and the idle pass every 10 ms, until the
    // session is idle again or the time is up.
    void RunUiUntilIdle(int maxMs)
    {
        // The limit counts passes of 10 ms rather than measured time, so on a loaded machine the
        // loop may last longer than maxMs.
        for (int ms = 0; ms < maxMs && m_session.IsBusy(); ms += 10) {
            std::this_thread::sleep_for(10ms);
            m_timers.Advance(10);
            if (m_session.HasStopRequest())
                m_session.StopOnWorkerRequest();
        }
    }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CThreadedDisplayView m_view;
    CManualTimers m_timers;
    // Declared last and so destroyed first, as the session holds references to the document, the
    // view and the timers.
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
};
} // namespace

TEST_F(SessionThreads, TheDemoFeedsALiveDisplayThreadThatKeepsUp)
{
    m_doc.m_nDataSource = 2;
    // OnStop serves as the START and STOP button in one: called while idle it starts the session,
    // and the second call below stops it.
    m_session.OnStop();
    // Thirty steps of 100 ms make 3000 ms on the virtual clock in far less real time, which gives
    // the 3000 samples expected at the end.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(2ms);
        m_timers.Advance(100);
    }
    // Give the display thread the last packet before stopping.
    for (int i = 0;
         i < 200 && m_doc.m_blocks[0].m_nStoredScans.load() - m_doc.m_blocks[0].m_nDrawnScans.load() > 2; ++i)
        std::this_thread::sleep_for(5ms);
    m_session.OnStop();
    RunUiUntilIdle(5000);
    ASSERT_FALSE(m_session.IsBusy());
    EXPECT_EQ(m_view.m_nWrong.load(), 0);
    EXPECT_GT(m_view.m_nRead.load(), 2500);
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(2).GetSampleCount(), 3000); // 3 s at 1000 S/s
}

TEST_F(SessionThreads, AWorkerReachingThePointsLimitStopsThroughTheIdleHook)
{
    CWorkerSource source;
    m_session.SetSource(1, &source);
    m_doc.m_nDataSource = 1;
    m_doc.m_nStopAfterPoints = 1500;
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    RunUiUntilIdle(20000);
    ASSERT_FALSE(m_session.IsBusy());
    EXPECT_TRUE(m_view.Saw("button:WAIT"));
    EXPECT_EQ(m_view.m_strButton, "START");
    EXPECT_TRUE(m_session.m_bWorkerDone.load());
    const CBlock& block = m_doc.m_blocks[0];
    // The worker checks the limit per packet of 200 scans.
    int n = block.GetChannel(0).GetSampleCount();
    EXPECT_GE(n, 1500);
    EXPECT_LT(n, 1700);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j), CSignalSimulator::Sample(c, j)) << c << " " << j;
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_EQ(m_view.m_nWrong.load(), 0);
    // The source is a local of this test and goes before the fixture's session does, so the
    // session must let go of the pointer here.
    m_session.SetSource(1, nullptr);
}

TEST_F(SessionThreads, StopNowWaitsForTheWorkerAndKeepsTheRecording)
{
    CWorkerSource source;
    m_session.SetSource(1, &source);
    m_doc.m_nDataSource = 1;
    m_session.OnStop();
    // Real time passes here without an Advance, so no timer fires and the samples come from the
    // worker thread alone.
    std::this_thread::sleep_for(100ms);
    m_session.StopNow();
    EXPECT_FALSE(m_session.IsBusy());
    EXPECT_GT(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 0);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    m_session.SetSource(1, nullptr);
}
