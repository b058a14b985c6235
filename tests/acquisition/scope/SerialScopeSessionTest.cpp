#include "KxSerialTestSupport.h"
#include "ScopeTestView.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/KxScopeTrigger.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

const int kZero[8] = {7, 0, -3, 2, 0, 0, 0, 0}; // the emulator's default offsets

// Scope sessions on the serial emulator (a KDQ620 with firmware 6, so the
// scope timer applies), the UI side's timers following the wall clock.
class SerialScope : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nSoftwareType = 1;
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_timers.Attach(m_session);
        m_session.SetSource(1, &m_unit.m_source);
        m_pUnit = &m_ports.StartUnit(1, SerialEmulatorConfig());
        m_doc.m_nComPort = 1;
        ASSERT_EQ(m_unit.m_discovery.FindOstrandHardware(), "KDQ620");
        g_bScopeMode = 1;
        m_messages.Clear();
    }
    void TearDown() override
    {
        m_session.StopNow();
        g_bScopeMode = 0;
        g_nSoftwareType = 0;
    }

    void Configure(int channels, int speed, int points)
    {
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        m_doc.m_settings.m_nSpeed = speed;
        m_doc.m_nStopAfterPoints = points;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
    }

    template<class F> bool RunUntil(F done, int ms = 30000)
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
    bool Idle() const { return m_session.GetState() == CAcquisitionSession::State::Idle; }

    CEmulatedPorts m_ports;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CSerialUnit m_unit {m_doc};
    CSerialEmulator* m_pUnit = nullptr;
    CScopeTestView m_view;
    CManualTimers m_timers;
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
};
} // namespace

// Two sweeps of 500 points on two channels: the unit is set up for sweeps of
// 1000 words, each sweep is shown as it comes, and STOP keeps the last one
// as "Sweep 1" with its mark at the middle; the next session's is "Sweep 2".
TEST_F(SerialScope, SweepsBecomeNamedMarkedBlocks)
{
    Configure(2, 1000, 500);
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running) << m_messages.Texts().front();
    KxScopeTrigger trigger;
    trigger.m_nTotal = 1000;
    EXPECT_EQ(m_pUnit->ModeFlags(), 1);
    EXPECT_EQ(m_pUnit->TriggerSettings(), ScopeTriggerBytes(trigger, 1000));
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 0.5f);
    EXPECT_TRUE(m_view.Saw("mark-button:hide"));
    ASSERT_TRUE(RunUntil([&] { return m_unit.m_source.SweepsFinished() >= 2; }));
    ASSERT_TRUE(RunUntil([&] { return m_view.m_sweeps.size() >= 2; }));
    EXPECT_EQ(m_view.m_strStatus.rfind("Recording sweeps of 500 points: ", 0), 0u) << m_view.m_strStatus;
    m_session.OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();

    // The second sweep was started again with the mode flags and 'G'.
    const std::string commands = m_pUnit->Commands();
    EXPECT_NE(commands.find("cG", commands.find('G') + 1), std::string::npos) << commands;
    for (const KxScopeSweep& sweep : m_view.m_sweeps) {
        EXPECT_EQ(sweep.m_nScans, 500);
        EXPECT_EQ(sweep.m_nChannels, 2);
    }
    EXPECT_TRUE(m_view.SawCommentStarting("Sampling Data "));
    EXPECT_TRUE(m_view.SawCommentStarting("Preparing to start Next Sweep"));

    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    const CBlock& block = m_doc.m_blocks[0];
    EXPECT_EQ(block.m_strTitle, "Sweep 1");
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), 500);
    for (int c = 0; c < 2; ++c) {
        int wrong = 0;
        for (int j = 0; j < 500; ++j)
            wrong += block.GetChannel(c).GetSample(j)
                != static_cast<uint16_t>(2 * (CSerialEmulator::SignalValue(c, j) - kZero[c]));
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
    ASSERT_EQ(m_doc.m_comments.size(), 1u);
    EXPECT_EQ(m_doc.m_comments[0].GetText(), "Sweep 1");
    EXPECT_EQ(m_doc.m_comments[0].m_nSample, 250);
    EXPECT_TRUE(m_view.Saw("mark-button:show"));
    EXPECT_FALSE(m_pUnit->Streaming());

    m_session.OnStop();
    ASSERT_TRUE(RunUntil([&] { return m_unit.m_source.SweepsFinished() >= 1; }));
    m_session.OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    ASSERT_EQ(m_doc.GetBlockCount(), 2);
    EXPECT_EQ(m_doc.m_blocks[1].m_strTitle, "Sweep 2");
    EXPECT_EQ(m_doc.m_blocks[1].GetChannel(1).GetSampleCount(), 500);
}

// At one sample per second a sweep of 20 points samples for 20 s; STOP in
// the middle of it is answered at once, and no sweep is made up.
TEST_F(SerialScope, StopDuringASlowSweepIsAnsweredAtOnce)
{
    Configure(1, 8, 40); // the slowest the unit's scope timer takes: a 5 s sweep
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running) << m_messages.Texts().front();
    ASSERT_TRUE(RunUntil([&] { return m_view.SawCommentStarting("Sampling Data "); }));
    const auto pressed = Clock::now();
    m_session.OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    EXPECT_LT(seconds, 3.0); // within 1 s on a quiet machine
    EXPECT_EQ(m_doc.m_blocks.back().m_nSamples.load(), 0);
    EXPECT_EQ(m_doc.m_blocks.back().m_strTitle, "");
    EXPECT_TRUE(m_doc.m_comments.empty());
    EXPECT_EQ(m_view.m_strButton, "START");
}

// A speed slower than the unit's scope timer can be set to is refused before
// anything is sent: its samples would carry wrong times.
TEST_F(SerialScope, ASpeedTooSlowForTheUnitsTimerIsRefused)
{
    Configure(1, 7, 20);
    m_session.OnStop();
    EXPECT_TRUE(Idle());
    ASSERT_FALSE(m_messages.Texts().empty());
    EXPECT_EQ(m_messages.Texts().back(),
        " Scope mode on this unit samples at 8 samples/s or more per channel with 1 channels\n Set a higher speed");
    EXPECT_EQ(m_pUnit->Commands().find('a'), std::string::npos);
    EXPECT_EQ(m_pUnit->Commands().find('G'), std::string::npos);
}

// A sweep longer than the unit can hold is refused with the unit's message
// before anything is sent, and the session does not start.
TEST_F(SerialScope, ASweepTooLongForTheUnitIsRefused)
{
    Configure(2, 1000, 9000);
    m_session.OnStop();
    EXPECT_TRUE(Idle());
    ASSERT_FALSE(m_messages.Texts().empty());
    EXPECT_EQ(m_messages.Texts().back(),
        "Error: wrong values being passed check settings: \n trigger channel = 0  trigger= -5.000000 "
        "pretriggerpoints = 0 totalpoints = 18000");
    EXPECT_EQ(m_pUnit->Commands().find('a'), std::string::npos);
    EXPECT_EQ(m_pUnit->Commands().find('G'), std::string::npos);
}
