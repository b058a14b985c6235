#include "KxSerialTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/KxSerialProtocol.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxThreadPriority.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "model/signals/CButterworthFilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// A whole serial session against the emulator: the unit found by discovery,
// START and STOP on the session, the UI side's timers following the wall
// clock, the worker and the unit running in real time.
class SerialSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_timers.Attach(m_session);
        m_session.SetSource(1, &m_unit.m_source);
    }

    CSerialEmulator& FindUnit(SerialEmulatorConfig config = SerialEmulatorConfig())
    {
        CSerialEmulator& unit = m_ports.StartUnit(1, config);
        m_doc.m_nComPort = 1;
        EXPECT_EQ(m_unit.m_discovery.FindOstrandHardware(), SerialModelString(config.m_nModel));
        EXPECT_EQ(m_doc.m_nDataSource, 1);
        m_messages.Clear();
        return unit;
    }

    void Configure(int channels, int speed)
    {
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        m_doc.m_settings.m_nSpeed = speed;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
    }

    // The UI thread's part in wall-clock time until done() holds or ms have
    // passed (generous: a loaded machine under a sanitizer is slow): timers
    // fire as they fall due, and a worker's stop request is taken up as the
    // idle pass does. True when done() held.
    template<class F> bool RunUntil(F done, int ms)
    {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto last = Clock::now();
        while (!done()) {
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto now = Clock::now();
            m_timers.Advance(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
            last = now;
            if (m_session.HasStopRequest())
                m_session.StopOnWorkerRequest();
        }
        return true;
    }

    void RunUntilIdle()
    {
        ASSERT_TRUE(
            RunUntil([&] { return m_session.GetState() == CAcquisitionSession::State::Idle; }, 30000));
    }

    // Samples per channel stored so far in the block being recorded.
    int Stored() const { return m_session.m_pBlock ? m_session.m_pBlock->m_nSamples.load() : 0; }
    bool RunUntilStored(int samples)
    {
        return RunUntil([&] { return Stored() >= samples; }, 30000);
    }

    // START, recording until the block holds samples per channel, STOP.
    CBlock& Record(int samples)
    {
        m_session.OnStop();
        EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
        EXPECT_TRUE(RunUntilStored(samples));
        if (m_session.GetState() == CAcquisitionSession::State::Running)
            m_session.OnStop();
        RunUntilIdle();
        return m_doc.m_blocks.back();
    }

    static uint16_t Expected(int channel, long long scan, const int* zero)
    {
        return static_cast<uint16_t>(2 * (CSerialEmulator::SignalValue(channel, scan) - zero[channel]));
    }

    CEmulatedPorts m_ports;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CSerialUnit m_unit {m_doc};
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
};

const int kZero[8] = {7, 0, -3, 2, 0, 0, 0, 0}; // the emulator's default offsets
} // namespace

TEST_F(SerialSession, TwoSecondsOfFourChannelsAreTheUnitsSignal)
{
    CSerialEmulator& unit = FindUnit();
    Configure(4, 1000);
    CBlock& block = Record(2000);
    EXPECT_EQ(unit.Reload(), 65313); // 65543 - 11059200 / 48000
    ASSERT_EQ(block.GetRate(), 1000);
    const int samples = block.GetChannel(0).GetSampleCount();
    EXPECT_GE(samples, 2000);
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(block.GetChannel(c).GetSampleCount(), samples);
        int wrong = 0;
        for (int j = 0; j < samples; ++j)
            wrong += block.GetChannel(c).GetSample(j) != Expected(c, j, kZero);
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    EXPECT_EQ(m_session.GetLostSamples(), 0);
    // The line was paced at the rate the program set, and carried it all.
    EXPECT_EQ(unit.LineBaud(), 115200);
    EXPECT_EQ(unit.WordsDropped(), 0);
    // The recorder asked for a high priority and logged what it was given.
    std::ifstream log(KxLogPath());
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Serial recorder priority: "), std::string::npos) << logged;
    EXPECT_FALSE(KxFileExists(KxLiveBufferPath()));
    EXPECT_FALSE(KxFileExists(KxRecoverCopyPath()));
    // The stop stopped the unit and asked who it is.
    EXPECT_FALSE(unit.Streaming());
    std::string commands = unit.Commands();
    std::string stop = commands.substr(commands.find('G') + 1);
    EXPECT_EQ(stop.find_first_not_of('I'), stop.size() - 1) << commands;
    EXPECT_EQ(stop.back(), 'K') << commands;
    EXPECT_FALSE(m_unit.m_port.IsOpen());
    EXPECT_EQ(m_view.m_strButton, "START");
}

// 100 samples/s is recorded at 400 scans/s and brought down through the
// decimation filter, as the loader's rule says: the first 20 samples plain
// averages, the rest averages of the filtered values.
TEST_F(SerialSession, OversampledRecordingIsFilteredAndAveraged)
{
    CSerialEmulator& unit = FindUnit();
    Configure(4, 100);
    CBlock& block = Record(200);
    EXPECT_EQ(unit.Reload(), 64967);
    const int m = 4;
    const int samples = block.GetChannel(0).GetSampleCount();
    EXPECT_GE(samples, 200);
    CButterworthFilter filter;
    filter.Design(m);
    for (int c = 0; c < 4; ++c) {
        filter.Reset();
        std::vector<double> filtered(static_cast<size_t>(samples * m));
        for (size_t s = 0; s < filtered.size(); ++s)
            filtered[s] = filter.Filter(Expected(c, static_cast<long long>(s), kZero));
        int wrong = 0;
        for (int j = 0; j < samples; ++j) {
            uint32_t sum = 0;
            for (int k = 0; k < m; ++k) {
                long long s = static_cast<long long>(j) * m + k;
                sum += j < 20 ? Expected(c, s, kZero)
                              : static_cast<uint32_t>(std::trunc(filtered[static_cast<size_t>(s)]));
            }
            wrong += block.GetChannel(c).GetSample(j) != static_cast<uint16_t>(sum / m);
        }
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(SerialSession, ALostByteIsResynchronisedCountedAndTheBufferKept)
{
    SerialEmulatorConfig config;
    config.m_faults.m_nDropAtByte = 3001; // scan 375 of 4 channels
    FindUnit(config);
    Configure(4, 1000);
    CBlock& block = Record(600);
    const int samples = block.GetChannel(0).GetSampleCount();
    ASSERT_GE(samples, 600);
    for (int j = 0; j < 370; ++j)
        ASSERT_EQ(block.GetChannel(1).GetSample(j), Expected(1, j, kZero)) << j;
    // After the slide the samples are the unit's again, on their own scans.
    for (int c = 0; c < 4; ++c)
        for (int j = 380; j < samples; ++j)
            ASSERT_EQ(block.GetChannel(c).GetSample(j), Expected(c, j, kZero))
                << "channel " << c << " sample " << j;
    EXPECT_TRUE(KxFileExists(KxRecoverCopyPath()));
    EXPECT_GE(m_session.GetLostSamples(), 1);
    EXPECT_NE(m_session.StatusText().find("1 samples lost"), std::string::npos) << m_session.StatusText();
}

// Stray and lost bytes on a noisy line: the tags tell one from the other, so
// every stored sample stays on its own scan (a fault costs a value or two, a
// shift would cost every sample after it), and lost values are counted.
struct LineFaults {
    const char* name;
    double insert, drop;
};

void PrintTo(const LineFaults& c, std::ostream* os)
{
    *os << c.name;
}

class SerialLineFaults : public SerialSession, public testing::WithParamInterface<LineFaults> { };

TEST_P(SerialLineFaults, LeaveEverySampleAtItsTime)
{
    const LineFaults& c = GetParam();
    const int channels = 4, samples = 1500;
    SerialEmulatorConfig config;
    config.m_faults.m_fInsertRate = c.insert;
    config.m_faults.m_fDropRate = c.drop;
    config.m_faults.m_nSeed = 7;
    FindUnit(config);
    Configure(channels, 1000);
    CBlock& block = Record(samples);
    const int stored = block.GetChannel(0).GetSampleCount();
    ASSERT_GE(stored, samples);
    // About rate x bytes faults; each may cost the values it touches.
    const double faults = (c.insert + c.drop) * stored * channels * 2;
    int wrong = 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int j = 0; j < stored; ++j)
            wrong += block.GetChannel(ch).GetSample(j) != Expected(ch, j, kZero);
    EXPECT_LE(wrong, static_cast<int>(6 * faults) + 8) << "of " << stored * channels << " values";
    if (c.drop > 0) {
        EXPECT_GT(m_session.GetLostSamples(), 0);
    } else {
        EXPECT_LE(m_session.GetLostSamples(), static_cast<int64_t>(faults / 4) + 1)
            << "stray bytes lose nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialLineFaults,
    testing::Values(LineFaults {"Stray1e3", 1e-3, 0}, LineFaults {"Stray1e2", 1e-2, 0},
        LineFaults {"Lost1e3", 0, 1e-3}, LineFaults {"Lost1e2", 0, 1e-2}),
    [](const testing::TestParamInfo<LineFaults>& info) { return std::string(info.param.name); });

// 8 channels at 400 samples/s are allowed (3200 in all), but oversampled four
// times they need 25 600 bytes/s of a line that carries 11 520: START warns,
// the unit drops what its line cannot take, and the loss shows.
TEST_F(SerialSession, AStreamTheLineCannotCarryIsWarnedAtStartAndShowsItsLoss)
{
    SerialEmulatorConfig config;
    config.m_nModel = 1; // eight channels
    CSerialEmulator& unit = FindUnit(config);
    Configure(8, 400);
    m_session.OnStop();
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0],
        " 8 channels at 400 samples/s, sampled 4 times over for averaging, need 25600 bytes/s,\n"
        " but the serial line carries 11520 bytes/s: samples will be lost.\n"
        " Reduce the number of channels or the speed");
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    EXPECT_TRUE(RunUntil([&] { return m_session.GetLostSamples() > 50; }, 30000)) << m_session.StatusText();
    m_session.OnStop();
    RunUntilIdle();
    EXPECT_EQ(unit.LineBaud(), 115200);
    EXPECT_GT(unit.WordsDropped(), 0);
    // The line never carried more than its rate (give or take the transmit buffer).
    const double seconds = static_cast<double>(unit.ScansSent()) / unit.ScanRate();
    EXPECT_LE(static_cast<double>(unit.LineBytes()), 11520.0 * seconds + 64.0);
    EXPECT_NE(m_session.StatusText().find(" samples lost"), std::string::npos);
    EXPECT_EQ(m_session.StatusText().find(", 0 samples lost"), std::string::npos) << m_session.StatusText();
}

TEST_F(SerialSession, WithoutOkTheSessionDoesNotStart)
{
    CSerialEmulator& unit = FindUnit();
    SerialEmulatorFaults faults;
    faults.m_bNoOk = true;
    unit.SetFaults(faults);
    Configure(2, 500);
    m_session.OnStop();
    EXPECT_EQ(m_session.GetState(), CAcquisitionSession::State::Idle);
    EXPECT_EQ(m_messages.Texts(),
        (std::vector<std::string> {" error starting Ostrand DAQ: Not Received OK from Hardware"}));
    EXPECT_EQ(m_view.m_strButton, "START");
    EXPECT_EQ(m_doc.m_bRecording, 0);
    EXPECT_FALSE(m_unit.m_port.IsOpen());
    EXPECT_FALSE(KxFileExists(KxLiveBufferPath()));
}

TEST_F(SerialSession, TwoChannelsAt3000AreRecordedAt2000)
{
    CSerialEmulator& unit = FindUnit();
    Configure(2, 3000);
    CBlock& block = Record(1);
    EXPECT_EQ(m_messages.Texts().front(),
        " Max aggregate sampling speed for serial devices is 4000 \n Speed has been adjusted");
    EXPECT_EQ(block.GetRate(), 2000);
    EXPECT_EQ(unit.Reload(), 65543 - 11059200 / 48000);
    EXPECT_GT(block.GetChannel(0).GetSampleCount(), 0);
}

TEST_F(SerialSession, StartOnTriggerWaitsShowingTrig)
{
    CSerialEmulator& unit = FindUnit();
    Configure(2, 1000);
    m_doc.m_nStartMode = 1;
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    // "TRIG" as soon as the unit waits, with no "STOP" before it.
    EXPECT_EQ(m_view.m_strButton, "TRIG");
    EXPECT_TRUE(unit.Armed());
    // Nothing is recorded while the unit waits.
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(Stored(), 0);
    unit.FireTrigger();
    EXPECT_TRUE(RunUntilStored(101));
    EXPECT_TRUE(RunUntil([&] { return m_view.m_strButton == "STOP"; }, 30000));
    m_session.OnStop();
    RunUntilIdle();
    std::vector<std::string> expected = {"OK", "TRIG", "STOP", "WAIT", "START"};
    EXPECT_EQ(m_view.m_buttonTexts, expected);
    EXPECT_GT(m_doc.m_blocks.back().GetChannel(0).GetSampleCount(), 100);
}

TEST_F(SerialSession, AStreamThatStopsEndsTheSessionWithItsMessage)
{
    CSerialEmulator& unit = FindUnit();
    Configure(1, 1000);
    m_session.OnStop();
    ASSERT_TRUE(RunUntilStored(101));
    SerialEmulatorFaults faults;
    faults.m_fDropRate = 1.0; // nothing more arrives
    unit.SetFaults(faults);
    RunUntilIdle();
    EXPECT_TRUE(m_messages.Saw(" Error Communicating with Hardware"));
    EXPECT_GT(m_doc.m_blocks.back().GetChannel(0).GetSampleCount(), 100) << "what came is kept";
}

TEST_F(SerialSession, AUnitThatNoLongerAnswersIsReportedAtStop)
{
    CSerialEmulator& unit = FindUnit();
    Configure(1, 500);
    m_session.OnStop();
    ASSERT_TRUE(RunUntilStored(51));
    SerialEmulatorFaults faults;
    faults.m_bSilent = true;
    unit.SetFaults(faults);
    m_session.OnStop();
    RunUntilIdle();
    EXPECT_EQ(m_unit.m_source.StopIdentifyAttempts(), 11);
    EXPECT_TRUE(m_messages.Saw("Error Stopping : Reset Hardware and use FindHardware "));
    EXPECT_FALSE(m_unit.m_port.IsOpen());
    EXPECT_GT(m_doc.m_blocks.back().GetChannel(0).GetSampleCount(), 50);
}

// More than the receive queue holds: the recorder stops at once (a scripted
// port, since the worker keeps up with any emulator).
TEST(SerialRecorder, AnOverrunStopsWithPossibleLossOfData)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CScriptedPort port;
    port.m_nFlood = 25000;
    ASSERT_TRUE(port.Open(1, 115200));
    CHardwareDiscovery discovery(doc, port);
    CSerialSource source(port, discovery);
    CRecordingSessionView view;
    CManualTimers timers;
    CAcquisitionSession session(doc, view, timers);
    CBlock block;
    session.m_pBlock = &block;
    session.m_nAcqChannels = 1;
    session.m_nScansPerRead = 100;
    session.m_bRunning.store(true);
    source.RunWorker(session);
    EXPECT_TRUE(session.m_bStopRequest.load());
    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {" possible loss of data"}));
}

TEST(SerialRecorder, PacketSizes)
{
    EXPECT_EQ(CSerialSource::PacketBytes(1, 800, 1), 1600); // 4000 samples/s
    EXPECT_EQ(CSerialSource::PacketBytes(4, 10, 4), 320); // 100 samples/s oversampled
    EXPECT_EQ(CSerialSource::PacketBytes(16, 125, 1), 4000);
    EXPECT_EQ(CSerialSource::PacketBytes(3, 5, 200), 6000);
    EXPECT_EQ(CSerialSource::PacketBytes(3, 20, 200), 19998); // capped: 20000 / 6 scans of 3
}

// What the priority call says it granted is what the thread runs at.
TEST(SerialRecorder, ThePriorityGrantedIsTheOneReported)
{
    std::string said;
    int policy = -1, rt = -1, nice = 0;
    std::thread worker([&] {
        said = KxRaiseThreadPriority(20);
        sched_param param {};
        pthread_getschedparam(pthread_self(), &policy, &param);
        rt = param.sched_priority;
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    });
    worker.join();
    if (said.rfind("real-time", 0) == 0) {
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_EQ(said, "real-time round-robin " + std::to_string(rt));
    } else if (said.rfind("nice ", 0) == 0) {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(said, "nice " + std::to_string(nice));
    } else {
        EXPECT_EQ(said.rfind("normal", 0), 0u) << said;
        EXPECT_EQ(policy, SCHED_OTHER);
    }
}
