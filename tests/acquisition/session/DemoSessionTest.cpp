#include "KxTestSupport.h"
#include "KymodexTool.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSignalSimulator.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>

namespace {
class DemoSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_nDataSource = 2;
        Configure(4, 200);
        m_timers.Attach(m_session);
        m_messages.Clear();
    }

    void Configure(int channels, int speed, float displayTime = 10.0f)
    {
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        m_doc.m_fDisplayTime = displayTime;
        // As a settings file with no row switched off leaves them.
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
    }

    // Presses START, lets the timer run for ms, presses STOP and waits the
    // stop out.
    void Record(int ms)
    {
        m_session.OnStop();
        ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
        m_timers.Advance(ms);
        m_session.OnStop();
        FinishStop();
    }

    void FinishStop()
    {
        m_timers.Advance(1100);
        ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    }

    // Every sample of a block against the simulator, the phase starting at t0.
    void ExpectSimulated(const CBlock& block, int channels, int64_t t0)
    {
        for (int c = 0; c < channels; ++c) {
            const CChannel& ch = block.GetChannel(c);
            int wrong = 0;
            for (int j = 0; j < ch.GetSampleCount(); ++j)
                wrong += ch.GetSample(j) != CSignalSimulator::Sample(c, t0 + j);
            EXPECT_EQ(wrong, 0) << "channel " << c;
        }
    }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
};

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(DemoSession, StartShowsStopAndRecordsTheSimulatorIntoTheBlock)
{
    Configure(4, 200);
    m_session.OnStop();
    EXPECT_EQ(m_view.m_strButton, "STOP");
    EXPECT_TRUE(m_doc.m_bRecording);
    EXPECT_EQ(m_doc.m_bStopped, 0);
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
    EXPECT_TRUE(m_timers.IsRunning(CAcquisitionSession::kDemoTimer));
    EXPECT_TRUE(m_dir.Exists("kdq_d_bin.buf"));
    // Controls hidden after the check, the live display started, the focus
    // in the comment field last.
    EXPECT_LT(m_view.IndexOf("hide"), m_view.IndexOf("display:start:200:2000"));
    EXPECT_LT(m_view.IndexOf("display:start:200:2000"), m_view.IndexOf("button:STOP"));
    EXPECT_LT(m_view.IndexOf("button:STOP"), m_view.IndexOf("focus:comment"));
    EXPECT_TRUE(m_view.Saw("captions:200:4"));
    EXPECT_EQ(m_session.m_nScansPerRead, 20);
    EXPECT_FLOAT_EQ(m_view.m_fDisplayTime, 10.0f);

    m_timers.Advance(1000); // ten ticks of 20 scans
    const CBlock& live = m_doc.m_blocks[0];
    EXPECT_EQ(live.m_nSamples.load(), 200);
    EXPECT_EQ(live.m_nStoredScans.load(), 199); // the index of the last sample appended
    EXPECT_EQ(m_view.m_strStatus, "Recording: 200 samples stored per channel, 0 samples lost");

    m_session.OnStop();
    EXPECT_EQ(m_view.m_strButton, "WAIT");
    EXPECT_FALSE(m_session.m_bRunning.load());
    m_timers.Advance(999); // the Demo's pause is 1000 ms
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Stopping);
    EXPECT_TRUE(m_dir.Exists("kdq_d_bin.buf"));
    FinishStop();

    EXPECT_EQ(m_view.m_strButton, "START");
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_bStopped, 1);
    EXPECT_FALSE(m_doc.m_bRecording);
    const CBlock& block = m_doc.m_blocks[0];
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), 200);
    ExpectSimulated(block, 4, 0);
    // Finishing: controls back, scroll bar at its end, two-cursor mode.
    EXPECT_TRUE(m_view.Saw("show"));
    EXPECT_TRUE(m_view.Saw("scroll-range:0:32000"));
    EXPECT_EQ(m_view.m_nScrollPos, 32000);
    EXPECT_TRUE(m_view.Saw("centre-cursors"));
    EXPECT_TRUE(m_view.Saw("ylimits:3:-5:5"));
    EXPECT_LT(m_view.IndexOf("button:START"), m_view.IndexOf("focus:graph"));
    EXPECT_EQ(m_view.m_strStatus, "Recorded: 200 samples stored per channel, 0 samples lost");
    EXPECT_DOUBLE_EQ(m_session.m_dTotalTime, 1.0);
    EXPECT_DOUBLE_EQ(m_doc.m_fDisplayTime, 1.0); // lowered to the total
    EXPECT_DOUBLE_EQ(m_session.m_dLeftEdge, 0.0);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(DemoSession, OneChannelRecordsOnlyTheSine)
{
    Configure(1, 1000);
    Record(500);
    const CBlock& block = m_doc.m_blocks[0];
    EXPECT_EQ(block.GetDisplayChannels(), 1);
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), 500);
    ExpectSimulated(block, 1, 0);
    EXPECT_EQ(block.GetChannel(1).GetSampleCount(), 0);
}

TEST_F(DemoSession, ChannelsFromTheFourthCarryTheSameRamp)
{
    Configure(8, 200);
    Record(300);
    const CBlock& block = m_doc.m_blocks[0];
    ASSERT_EQ(block.GetChannel(7).GetSampleCount(), 60);
    ExpectSimulated(block, 8, 0);
    for (int c = 4; c < 8; ++c)
        EXPECT_EQ(block.GetChannel(c).m_samples, block.GetChannel(3).m_samples) << "channel " << c;
}

TEST_F(DemoSession, TheLiveBufferHoldsFormat2AndTheSamplesInScanOrder)
{
    Configure(3, 200);
    m_session.OnStop();
    m_timers.Advance(200);
    CLiveBufferReader reader;
    ASSERT_TRUE(reader.Open(m_dir.File("kdq_d_bin.buf")));
    LiveBufferHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.m_nFormat, 2);
    EXPECT_EQ(header.m_nChannels, 3);
    EXPECT_EQ(header.m_nSpeed, 200);
    EXPECT_EQ(header.m_nAveraging, 1);
    ASSERT_EQ(reader.GetLength(), 48 + 40 * 3 * 2);
    std::vector<uint16_t> words(120);
    ASSERT_EQ(reader.ReadWordsAt(48, words.data(), words.size()), words.size());
    for (int j = 0; j < 40; ++j)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(words[static_cast<size_t>(j * 3 + c)], CSignalSimulator::Sample(c, j)) << j << " " << c;
    reader.Close();
    m_session.OnStop();
    FinishStop();
}

TEST_F(DemoSession, StopWithinTheFirstTenthLeavesTotalAndLeftEdgeAtZero)
{
    Configure(4, 200);
    m_session.OnStop();
    m_timers.Advance(50); // no tick yet
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 0);
    EXPECT_EQ(m_session.m_dTotalTime, 0.0);
    EXPECT_EQ(m_session.m_dLeftEdge, 0.0);
    EXPECT_EQ(m_view.m_dTotal, 0.0);
    EXPECT_EQ(m_view.m_dLeftEdge, 0.0);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 10.0f); // the window is not shrunk to nothing
}

TEST_F(DemoSession, ALongRecordingShowsItsLastScreen)
{
    Configure(2, 200, 10.0f);
    Record(30000);
    EXPECT_NEAR(m_session.m_dTotalTime, 30.0, 1e-6);
    EXPECT_NEAR(m_session.m_dLeftEdge, 20.0, 1e-6);
    EXPECT_EQ(m_doc.m_nLeftSample, 20);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 10.0f);
}

TEST_F(DemoSession, StartStopStartGivesTwoBlocksAndThePhaseGoesOnFrom32000)
{
    Configure(2, 200);
    Record(500);
    Record(400);
    ASSERT_EQ(m_doc.GetBlockCount(), 2);
    ASSERT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 100);
    ASSERT_EQ(m_doc.m_blocks[1].GetChannel(0).GetSampleCount(), 80);
    ExpectSimulated(m_doc.m_blocks[0], 2, 0);
    ExpectSimulated(m_doc.m_blocks[1], 2, 32000); // the scroll position a stop leaves
    EXPECT_NEAR(m_session.m_dTotalTime, 0.9, 1e-6);
    EXPECT_EQ(m_view.m_nScrollPos, 32000);
    EXPECT_EQ(
        m_view.m_buttonTexts, (std::vector<std::string> {"STOP", "WAIT", "START", "STOP", "WAIT", "START"}));
}

// The Demo keeps to the clock: at 1000 S/s a packet (scans per read) holds a
// fifth of a second, but a 100 ms tick makes only a tenth; speeds that are
// no multiple of ten, high rates and a UI thread that was busy for a while
// come out right, and what is not made up is counted as lost and logged.
TEST_F(DemoSession, TheDemoRecordsAtTheSamplingSpeedOfTheClock)
{
    struct Case {
        int channels, speed, stall, samples, lost;
    } cases[] = {
        {2, 1000, 0, 4000, 0},
        {2, 25, 0, 100, 0},
        {2, 1000, 350, 4350, 0}, // made up by the next tick
        {2, 200, 5000, 1000, 800}, // more than a second behind: one second is made up, the rest lost
        {16, 10000, 0, 40000, 0}, // 160 000 samples/s over all channels
        {16, 10000, 1500, 50000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.speed << ", stall " << c.stall);
        m_dir.Write("ostrand.log", "2\n");
        Configure(c.channels, c.speed);
        m_session.OnStop();
        m_timers.Advance(1000);
        m_timers.Stall(c.stall);
        m_timers.Advance(3000);
        m_session.OnStop();
        FinishStop();
        EXPECT_EQ(m_doc.m_blocks.back().GetChannel(c.channels - 1).GetSampleCount(), c.samples);
        EXPECT_EQ(m_session.GetLostSamples(), c.lost);
        EXPECT_EQ(m_view.m_strStatus,
            KxFormat("Recorded: %d samples stored per channel, %d samples lost", c.samples, c.lost));
        const bool logged
            = m_dir.Read("ostrand.log").find(KxFormat("Demo: %d scans per channel not made", c.lost))
            != std::string::npos;
        EXPECT_EQ(logged, c.lost > 0);
    }
}

// The scroll bar's range would pin a phase kept in it at 32000; the signals
// must go on moving past it.
TEST_F(DemoSession, TheSignalsKeepMovingPastTheScrollRange)
{
    Configure(1, 1000);
    m_view.m_nScrollPos = 31900;
    Record(1000);
    ExpectSimulated(m_doc.m_blocks[0], 1, 31900);
}

TEST_F(DemoSession, EveryPressIsLoggedAndPressesWhileStoppingAreIgnored)
{
    m_session.OnStop();
    m_timers.Advance(300);
    m_session.OnStop();
    m_session.OnStop(); // during WAIT
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Stopping);
    EXPECT_EQ(m_view.m_strButton, "WAIT");
    FinishStop();
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
    EXPECT_EQ(CountOf(m_dir.Read("ostrand.log"), "Entering CKymaView OnStop\n"), 3);
}

TEST_F(DemoSession, TheRecordingIsGuardedUntilTheStopHasFinished)
{
    m_session.OnStop();
    m_timers.Advance(300);
    m_session.OnStop();
    EXPECT_TRUE(m_session.IsBusy());
    EXPECT_FALSE(m_doc.OnNewDocument()); // refused while the block is being finished
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
    FinishStop();
    EXPECT_FALSE(m_session.IsBusy());
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 60);
    // Afterwards the session keeps nothing of the document's blocks.
    EXPECT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(m_session.m_pBlock, nullptr);
    EXPECT_EQ(m_session.StatusText(), "Recorded: 60 samples stored per channel, 0 samples lost");
}

TEST_F(DemoSession, TheRingsAreReleasedOnlyAfterTheDisplayThreadHasEnded)
{
    m_view.m_bHoldDisplay = true;
    m_session.OnStop();
    m_timers.Advance(300);
    m_session.OnStop();
    m_timers.Advance(5000);
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Stopping);
    EXPECT_TRUE(m_doc.m_blocks[0].GetChannel(0).HasLive());
    m_view.m_bDisplayRunning = false;
    FinishStop();
    EXPECT_FALSE(m_doc.m_blocks[0].GetChannel(0).HasLive());
}

// The points limit does not apply to the simulation: it records on until
// STOP, and the stop saves the backup as usual.
TEST_F(DemoSession, APointsLimitDoesNotStopTheDemo)
{
    Configure(2, 200);
    m_doc.m_nStopAfterPoints = 50;
    m_session.OnStop();
    m_timers.Advance(1000);
    EXPECT_FALSE(m_session.HasStopRequest());
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    EXPECT_EQ(m_doc.m_blocks[0].m_nSamples.load(), 200);
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 200);
    ExpectSimulated(m_doc.m_blocks[0], 2, 0);

    // The backup reads back with kymodex-tool, samples and all.
    FILE* out = std::fopen(m_dir.File("samples.txt").c_str(), "wb");
    FILE* err = std::fopen(m_dir.File("err.txt").c_str(), "wb");
    int rc = RunKymodexTool({"samples", m_dir.File("backup.kxd"), "0", "1"}, out, err);
    std::fclose(out);
    std::fclose(err);
    ASSERT_EQ(rc, 0) << m_dir.Read("err.txt");
    std::istringstream lines(m_dir.Read("samples.txt"));
    std::vector<int> values;
    for (int v; lines >> v;)
        values.push_back(v);
    ASSERT_EQ(values.size(), 200u);
    for (int j = 0; j < 200; ++j)
        EXPECT_EQ(values[static_cast<size_t>(j)], CSignalSimulator::Sample(1, j)) << j;

    // info describes it; Python's own parser reads the JSON.
    out = std::fopen(m_dir.File("info.json").c_str(), "wb");
    err = std::fopen(m_dir.File("err.txt").c_str(), "wb");
    rc = RunKymodexTool({"info", m_dir.File("backup.kxd")}, out, err);
    std::fclose(out);
    std::fclose(err);
    ASSERT_EQ(rc, 0) << m_dir.Read("err.txt");
    m_dir.Write("check.py",
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['header']['blocks'] == 1, d['header']\n"
        "b = d['blocks'][0]\n"
        "assert b['rate'] == 200 and b['samples'] == 200, b\n");
    EXPECT_EQ(
        std::system(
            ("/usr/bin/python3 '" + m_dir.File("check.py") + "' '" + m_dir.File("info.json") + "'").c_str()),
        0);
}

TEST_F(DemoSession, APointsLimitOfZeroNeverStops)
{
    m_doc.m_nStopAfterPoints = 0;
    m_session.OnStop();
    m_timers.Advance(20000);
    EXPECT_FALSE(m_session.HasStopRequest());
    EXPECT_EQ(m_doc.m_blocks[0].m_nSamples.load(), 4000);
    m_session.OnStop();
    FinishStop();
}

TEST_F(DemoSession, TheIdleHookDoesNothingWhenNoSessionRuns)
{
    m_session.StopOnWorkerRequest();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
}

TEST_F(DemoSession, SourcesThatAreNotBuiltAreRefusedAtStart)
{
    for (int source : {0, 1, 3, 4}) {
        m_messages.Clear();
        m_doc.m_nDataSource = source;
        m_session.OnStop();
        EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle) << source;
        ASSERT_EQ(m_messages.Texts().size(), 1u) << source;
        EXPECT_NE(m_messages.Texts()[0].find(KxDataSourceName(source)), std::string::npos);
    }
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
    EXPECT_FALSE(m_view.Saw("hide"));
    EXPECT_TRUE(m_view.m_buttonTexts.empty());
}

TEST_F(DemoSession, ScopeModeIsRefusedForTheDemo)
{
    g_bScopeMode = 1;
    int edition = g_nSoftwareType;
    for (int type : {0, 1}) {
        m_messages.Clear();
        g_nSoftwareType = type;
        m_session.OnStop();
        EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
        ASSERT_EQ(m_messages.Texts().size(), 1u);
    }
    EXPECT_TRUE(m_messages.Saw(" Scope mode is not available with the Demo source"));
    g_nSoftwareType = edition;
    g_bScopeMode = 0;
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
}

TEST_F(DemoSession, ALiveBufferThatCannotBeCreatedLeavesTheSessionIdle)
{
    // A folder where the file should be: creating the file fails.
    ASSERT_EQ(std::system(("mkdir '" + m_dir.File("kdq_d_bin.buf") + "'").c_str()), 0);
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_EQ(m_view.m_strButton, "START");
    EXPECT_TRUE(m_view.Saw("show"));
    EXPECT_FALSE(m_doc.m_bRecording);
    EXPECT_FALSE(m_timers.IsRunning(CAcquisitionSession::kDemoTimer));
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find("live buffer"), std::string::npos);
    EXPECT_EQ(m_doc.GetBlockCount(), 1); // the empty block stays, as after a failed unit start
}

// A disk that fills up during a recording: the message, the stop, and a
// block of the scans the file really holds, with nothing made up after them.
TEST_F(DemoSession, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten)
{
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // The header, two ticks of 20 scans, and part of the third.
    small.rlim_cur = LiveBufferHeader::kSize + 2 * 4 * 50 + 3;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    m_session.OnStop();
    m_timers.Advance(400);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(m_messages.Saw(" Error : RecordOstrandData:  Read Data"));
    ASSERT_TRUE(m_session.HasStopRequest());
    m_session.StopOnWorkerRequest();
    FinishStop();
    const CBlock& block = m_doc.m_blocks[0];
    EXPECT_EQ(block.GetChannel(0).GetSampleCount(), 50);
    ExpectSimulated(block, 4, 0);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
}

// A recording whose channels all lack the data flag would store zeros: START
// refuses it with a message and nothing starts.
TEST_F(DemoSession, NoChannelSetToRecordIsRefusedAtStart)
{
    for (CChannel& c : m_doc.m_templateBlock.m_channels)
        c.m_bHasData = 0;
    m_doc.m_templateBlock.GetChannel(9).m_bHasData = 1; // not among the four recorded
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find("No channel is set to record"), std::string::npos);

    m_doc.m_templateBlock.GetChannel(2).m_bHasData = 1;
    m_messages.Answer(KxAnswer::Yes); // the others are display only
    Record(500);
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(2).GetSampleCount(), 100);
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(2).GetSample(50), CSignalSimulator::Sample(2, 50));
}

// A recording of four channels reopened: its file holds no samples of the
// other twelve, which must not turn into channels that are shown and titled
// in a sixteen-channel recording but record nothing.
TEST_F(DemoSession, ChannelsWithoutSamplesInAnOpenedFileRecordInTheNextRecording)
{
    Record(500);
    ASSERT_TRUE(m_doc.OnSaveDocument(m_dir.File("four.kxd")));
    ASSERT_TRUE(m_doc.OnOpenDocument(m_dir.File("four.kxd")));
    m_doc.m_nDataSource = 2;
    m_doc.m_nChannels = 16;
    m_messages.Clear();
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    m_timers.Advance(500);
    m_session.OnStop();
    FinishStop();
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());
    const CBlock& block = m_doc.m_blocks.back();
    for (int c = 0; c < 16; ++c) {
        ASSERT_GT(block.GetChannel(c).GetSampleCount(), 50) << "channel " << c + 1;
        EXPECT_EQ(block.GetChannel(c).GetSample(50), CSignalSimulator::Sample(c, 32000 + 50))
            << "channel " << c + 1;
    }
}

// Channels set to display only are named before START; No keeps the session
// idle, Yes records and is not asked again for the same channels.
TEST_F(DemoSession, DisplayOnlyChannelsAreNamedBeforeStart)
{
    Configure(8, 200);
    for (int c : {1, 4, 5, 6})
        m_doc.m_templateBlock.GetChannel(c).m_bHasData = 0;
    m_messages.Answer(KxAnswer::No);
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0],
        " Channels 2, 5-7 are shown but set to display only: they will not be recorded.\n"
        " Record anyway? (No: set them to record in Settings > Preferences)");
    m_messages.Answer(KxAnswer::Yes);
    Record(500);
    Record(500);
    EXPECT_EQ(m_messages.Texts().size(), 2u) << "asked again for the same channels";
}

// The live buffer is the only durable copy of a recording until its backup
// is on disk: a backup that cannot be written leaves the buffer, says where
// it is, and a later START neither replaces it unasked nor loses it.
TEST_F(DemoSession, ABackupThatCannotBeWrittenKeepsTheLiveBuffer)
{
    // A folder where the backup should be: writing it fails.
    std::filesystem::create_directory(m_dir.File("backup.kxd"));
    Record(1000);
    EXPECT_FALSE(m_session.BackupWritten());
    ASSERT_TRUE(m_dir.Exists("kdq_d_bin.buf"));
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("kdq_d_bin.buf")), 48u + 200u * 4u * 2u);
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    const std::string text = m_messages.Texts()[0];
    EXPECT_NE(text.find("could not be written"), std::string::npos) << text;
    EXPECT_NE(text.find(m_dir.File("kdq_d_bin.buf")), std::string::npos) << text;
    EXPECT_NE(text.find("offered for recovery at the next start"), std::string::npos) << text;
    EXPECT_EQ(m_doc.m_blocks[0].GetChannel(0).GetSampleCount(), 200);

    // START tries the backup again; it still fails, and the user keeps the
    // buffer by answering No.
    m_messages.Clear();
    m_messages.Answer(KxAnswer::No);
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
    ASSERT_EQ(m_messages.Texts().size(), 2u);
    EXPECT_NE(m_messages.Texts()[1].find("Start a new recording anyway?"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("kdq_d_bin.buf")), 48u + 200u * 4u * 2u);

    // Saved by the user: the block is on disk, so the buffer goes.
    ASSERT_TRUE(m_doc.OnSaveDocument(m_dir.File("run1.kxd")));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    std::filesystem::remove(m_dir.File("backup.kxd"));
}

// The program folder removed while recording takes the live buffer's name
// with it, while the recorder still holds the file open: STOP writes the
// samples back into the folder made again, so the block and its backup hold
// every sample. Where the folder cannot be made again (a plain file stands in
// its place), the message must not promise a recovery that will find nothing.
TEST_F(DemoSession, AFolderRemovedWhileRecordingLosesNoSamples)
{
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    m_timers.Advance(500);
    std::filesystem::remove_all(m_dir.Path());
    m_timers.Advance(500);
    m_session.OnStop();
    FinishStop();
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());
    EXPECT_TRUE(m_session.BackupWritten());
    ASSERT_EQ(m_doc.m_blocks.at(0).GetChannel(0).GetSampleCount(), 200);
    ExpectSimulated(m_doc.m_blocks[0], 4, 0);
    CKymaDoc backup;
    ASSERT_TRUE(backup.OnOpenDocument(m_dir.File("backup.kxd")));
    ASSERT_EQ(backup.GetBlockCount(), 1);
    EXPECT_EQ(backup.m_blocks[0].GetChannel(3).GetSampleCount(), 200);
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));

    m_messages.Clear();
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    m_timers.Advance(500);
    std::filesystem::remove_all(m_dir.Path());
    KxWriteFile(m_dir.Path(), "a file where the folder was");
    m_session.OnStop();
    FinishStop();
    EXPECT_FALSE(m_session.BackupWritten());
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    const std::string text = m_messages.Texts()[0];
    EXPECT_NE(text.find("could not be written"), std::string::npos) << text;
    EXPECT_EQ(text.find("are kept in"), std::string::npos) << text;
    EXPECT_NE(text.find("is gone as well"), std::string::npos) << text;
    std::filesystem::remove(m_dir.Path());
    std::filesystem::create_directory(m_dir.Path());
}

TEST_F(DemoSession, AStartAfterAFailedBackupTakesTheBackupOnceTheDiskAllows)
{
    std::filesystem::create_directory(m_dir.File("backup.kxd"));
    Record(500);
    ASSERT_TRUE(m_dir.Exists("kdq_d_bin.buf"));
    std::filesystem::remove(m_dir.File("backup.kxd"));
    m_messages.Clear();
    // The retried backup works: no question, the new recording starts.
    Record(500);
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(m_doc.GetBlockCount(), 2);
    EXPECT_TRUE(m_session.BackupWritten());
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    CKymaDoc copy;
    ASSERT_TRUE(copy.OnOpenDocument(m_dir.File("backup.kxd")));
    EXPECT_EQ(copy.GetBlockCount(), 2);
}

namespace {
class CFakeLiveShare : public ILiveShare {
public:
    bool IsTransmitting() const override { return true; }
    bool JoinGroup() override
    {
        ++m_nJoins;
        return m_bJoinWorks;
    }
    bool LeaveGroup() override
    {
        ++m_nLeaves;
        return false;
    }
    bool SendDatagram(const std::string& text) override
    {
        m_datagrams.push_back(text);
        return true;
    }
    bool m_bJoinWorks = false;
    int m_nJoins = 0;
    int m_nLeaves = 0;
    std::vector<std::string> m_datagrams;
};
} // namespace

TEST_F(DemoSession, TransmittingSendsOneDatagramPerTickAndLeavesTheGroupAtStop)
{
    CFakeLiveShare share;
    m_session.SetLiveShare(&share);
    Configure(2, 20); // 2 scans per tick
    m_session.OnStop();
    EXPECT_TRUE(m_messages.Saw("Error joining host group")); // the session goes on
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    m_timers.Advance(200);
    ASSERT_EQ(share.m_datagrams.size(), 2u);
    EXPECT_EQ(share.m_datagrams[0], "2 20 2 4096 7372 4380 7323 ");
    m_session.OnStop();
    FinishStop();
    EXPECT_EQ(share.m_nLeaves, 1);
    EXPECT_TRUE(m_messages.Saw("Error leaving multicast host group"));
    m_session.SetLiveShare(nullptr);
}

TEST_F(DemoSession, ARecoveredBlockIsFinishedWithoutZeroingAShortTotal)
{
    // A buffer of five scans left behind, as by a killed run.
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = 2;
    header.m_nSpeed = 200;
    {
        CLiveBufferFile file;
        ASSERT_TRUE(file.Create(header));
        uint16_t words[10];
        for (int j = 0; j < 5; ++j)
            CSignalSimulator::Scan(j, 2, words + 2 * j);
        ASSERT_TRUE(file.AppendWords(words, 10));
    }
    m_doc.m_nChannels = 2;
    ASSERT_TRUE(m_doc.RecoverLiveBuffer(10));
    ASSERT_EQ(m_doc.m_bRecoveryLoaded, 1);
    m_session.FinishRecoveredBlock();
    EXPECT_EQ(m_doc.m_bRecoveryLoaded, 0);
    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    ExpectSimulated(m_doc.m_blocks[0], 2, 0);
    EXPECT_NEAR(m_session.m_dTotalTime, 0.025, 1e-6); // below 10 / speed, kept
    EXPECT_NEAR(m_doc.m_fDisplayTime, 0.05, 1e-6); // not below ten samples
    EXPECT_EQ(m_session.m_dLeftEdge, 0.0);
    EXPECT_TRUE(m_dir.Exists("backup.kxd"));
    EXPECT_FALSE(m_dir.Exists("kdq_d_bin.buf"));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_bStopped, 1);
    EXPECT_FALSE(m_view.Saw("show")); // nothing was hidden
}
