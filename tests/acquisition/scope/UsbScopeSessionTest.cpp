#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "ScopeTestView.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CUsbLink.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using Signal = KxUsbEmulatorConfig::Signal;

// Scope sessions on the emulated USB unit, found by discovery; the UI side's
// timers follow the wall clock.
class UsbScope : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_session)
            m_session->StopNow();
        m_session.reset();
        m_link.reset();
        m_unit.reset();
        g_bScopeMode = 0;
        g_nSoftwareType = 0;
    }

    void Start(const std::string& options, int channels, int speed, int points, double pace = 20.0)
    {
        KxUsbEmulatorConfig config;
        config.m_dPace = pace;
        std::string why;
        ASSERT_TRUE(KxParseUsbEmulatorOptions(options, config, why)) << why;
        m_config = config;
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_unit = std::make_unique<CUsbEmulator>(config);
        m_link = std::make_unique<CUsbLink>(*m_unit);
        m_link->Attach(m_discovery);
        m_session = std::make_unique<CAcquisitionSession>(m_doc, m_view, m_timers);
        m_timers.Attach(*m_session);
        m_session->SetSource(4, &m_link->m_source);
        g_nSoftwareType = 1;
        m_discovery.FindHardware();
        ASSERT_EQ(m_doc.m_nDataSource, 4);
        m_doc.m_nChannels = channels;
        m_doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        m_doc.m_nStopAfterPoints = points;
        g_bScopeMode = 1;
        m_messages.Clear();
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
            if (m_session->HasStopRequest())
                m_session->StopOnWorkerRequest();
        }
        return true;
    }
    bool Idle() const { return m_session->GetState() == CAcquisitionSession::State::Idle; }
    int Sweeps() const { return m_link->m_source.SweepsFinished(); }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CSerialPort m_port; // never opened: the USB unit is found first
    CHardwareDiscovery m_discovery {m_doc, m_port};
    KxUsbEmulatorConfig m_config;
    std::unique_ptr<CUsbEmulator> m_unit;
    std::unique_ptr<CUsbLink> m_link;
    CScopeTestView m_view;
    CManualTimers m_timers;
    std::unique_ptr<CAcquisitionSession> m_session;
};
} // namespace

// Started by the unit's trigger input, one sweep asked for: the sweep begins
// 100 points before the trigger, carries the marker word with the trigger in
// it, and the session ends by itself with the block "Sweep 1" marked.
TEST_F(UsbScope, ATriggeredSingleSweepIsKeptWithItsPretrigger)
{
    Start("trigger-at=3000,trigger-width=100", 2, 1000, 500);
    m_doc.m_nStartMode = 1;
    m_doc.m_display.m_nPretriggerPoints = 100;
    m_doc.m_display.m_nSweepMode = 1;
    m_session->OnStop();
    ASSERT_EQ(m_session->GetState(), CAcquisitionSession::State::Running) << m_messages.Texts().front();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    EXPECT_EQ(Sweeps(), 1);

    ASSERT_EQ(m_doc.GetBlockCount(), 1);
    const CBlock& block = m_doc.m_blocks[0];
    EXPECT_EQ(block.m_strTitle, "Sweep 1");
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), 500);
    ASSERT_EQ(block.m_markerSamples.size(), 500u);
    int wrong = 0;
    for (int j = 0; j < 500; ++j)
        for (int c = 0; c < 2; ++c)
            wrong += block.GetChannel(c).GetSample(j)
                != CUsbEmulator::SignalValue(Signal::Ramp, c + 1, 2900 + j);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(block.m_markerSamples[99], CUsbEmulator::kMarkerIdle);
    EXPECT_EQ(block.m_markerSamples[100], CUsbEmulator::kMarkerIdle | CUsbEmulator::kMarkerTrigger);
    EXPECT_EQ(block.m_markerSamples[199], CUsbEmulator::kMarkerIdle | CUsbEmulator::kMarkerTrigger);
    EXPECT_EQ(block.m_markerSamples[200], CUsbEmulator::kMarkerIdle);
    ASSERT_EQ(m_doc.m_comments.size(), 1u);
    EXPECT_EQ(m_doc.m_comments[0].GetText(), "Sweep 1");
    EXPECT_EQ(m_doc.m_comments[0].m_nSample, 250);
    EXPECT_FALSE(m_unit->IsStreaming());
}

// Repeated sweeps at once from the stream, averaged (100 samples/s is read
// at 1000 scans/s): each is shown, STOP keeps the last whole one, and the
// points asked for are all the unit was read for, in chunks the sweep
// bounds: nothing read beyond the sweep.
TEST_F(UsbScope, RepeatedSweepsKeepTheLastWholeOne)
{
    Start("", 1, 100, 300, 50.0);
    m_session->OnStop();
    ASSERT_EQ(m_session->GetState(), CAcquisitionSession::State::Running) << m_messages.Texts().front();
    ASSERT_TRUE(RunUntil([&] { return Sweeps() >= 2 && m_view.m_sweeps.size() >= 1; }));
    m_session->OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    const int sweeps = Sweeps();
    ASSERT_GE(sweeps, 2);
    const CBlock& block = m_doc.m_blocks.back();
    EXPECT_EQ(block.m_strTitle, "Sweep 1");
    EXPECT_EQ(block.GetRate(), 100);
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), 300);
    EXPECT_TRUE(block.m_markerSamples.empty());
    // Sweep k covers unit scans from 3000 (k - 1): ten scans a point.
    const int64_t first = 3000LL * (sweeps - 1);
    int wrong = 0;
    for (int j = 0; j < 300; ++j) {
        uint32_t sum = 0;
        for (int g = 0; g < 10; ++g)
            sum += CUsbEmulator::SignalValue(Signal::Ramp, 1, first + 10 * j + g);
        wrong += block.GetChannel(0).GetSample(j) != sum / 10;
    }
    EXPECT_EQ(wrong, 0) << "sweep " << sweeps;
    for (const KxScopeSweep& s : m_view.m_sweeps)
        EXPECT_EQ(s.m_nScans, 300);
}

// At one sample per second a point takes a thousand scans of the unit, so a
// sweep of 20 points lasts 20 s at the unit's own pace; STOP in the middle
// is answered at once and nothing half read is kept.
TEST_F(UsbScope, StopDuringASlowSweepIsAnsweredAtOnce)
{
    Start("", 1, 1, 20, 1.0);
    m_session->OnStop();
    ASSERT_EQ(m_session->GetState(), CAcquisitionSession::State::Running) << m_messages.Texts().front();
    ASSERT_TRUE(RunUntil([&] { return m_view.SawCommentStarting(" Reading Data From Device: "); }));
    const auto pressed = Clock::now();
    m_session->OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    EXPECT_LT(seconds, 3.0); // within 1 s on a quiet machine
    EXPECT_EQ(Sweeps(), 0);
    EXPECT_EQ(m_doc.m_blocks.back().m_nSamples.load(), 0);
    EXPECT_TRUE(m_doc.m_comments.empty());
    EXPECT_FALSE(m_unit->IsStreaming());
}

TEST_F(UsbScope, ASessionWithoutASweepLengthIsRefused)
{
    Start("", 1, 1000, 0);
    m_session->OnStop();
    EXPECT_TRUE(Idle());
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(
        m_messages.Texts()[0].rfind(" A scope session records sweeps of a set number of points", 0), 0u);
    EXPECT_FALSE(m_unit->IsStreaming());
}
