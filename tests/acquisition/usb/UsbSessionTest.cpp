#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CUsbLink.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using Signal = KxUsbEmulatorConfig::Signal;

// A whole USB session against the emulated unit: discovery finds it, START and
// STOP run on the session with the UI side's timers following the wall clock,
// the transfer thread and the live decoder in real time, the unit paced
// faster than a real one so the tests stay short.
class UsbSession : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_session)
            m_session->StopNow();
        m_session.reset();
        m_link.reset();
        m_unit.reset();
        g_nSoftwareType = 0;
    }

    void Start(const std::string& options, int channels, int speed, const std::vector<int>& modes)
    {
        KxUsbEmulatorConfig config;
        config.m_dPace = 20.0;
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
        for (size_t c = 0; c < m_doc.m_templateBlock.m_channels.size(); ++c)
            m_doc.m_templateBlock.m_channels[c].m_bHasData = c < modes.size() ? modes[c] : 1;
        m_messages.Clear();
    }

    // The UI thread's part until done() holds (generous deadline for a
    // loaded machine under a sanitizer): timers fire as they fall due, and a
    // worker's stop request is taken up as the idle pass does.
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
    int Stored() const { return m_session->m_pBlock ? m_session->m_pBlock->m_nSamples.load() : 0; }

    // START, until the block holds samples per channel (or the session ends
    // by itself), STOP.
    CBlock& Record(int samples)
    {
        m_session->OnStop();
        EXPECT_EQ(m_session->GetState(), CAcquisitionSession::State::Running);
        EXPECT_TRUE(RunUntil([&] { return Idle() || Stored() >= samples; }));
        if (m_session->GetState() == CAcquisitionSession::State::Running)
            m_session->OnStop();
        EXPECT_TRUE(RunUntil([&] { return Idle(); }));
        return m_doc.m_blocks.back();
    }

    // Samples of channel that differ from the unit's input at scans first, first + 1, ...
    int Wrong(const CBlock& block, int channel, int input, int64_t first = 0) const
    {
        const CChannel& ch = block.GetChannel(channel);
        int wrong = 0;
        for (int j = 0; j < ch.GetSampleCount(); ++j)
            wrong += ch.GetSample(j) != CUsbEmulator::SignalValue(m_config.m_eSignal, input, first + j);
        return wrong;
    }

    CTempProgramDir m_dir; // the live buffer and the backup go here
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CSerialPort m_port; // never opened: the USB unit is found first
    CHardwareDiscovery m_discovery {m_doc, m_port};
    KxUsbEmulatorConfig m_config;
    std::unique_ptr<CUsbEmulator> m_unit;
    std::unique_ptr<CUsbLink> m_link;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    std::unique_ptr<CAcquisitionSession> m_session;
};
} // namespace

// Channels 1 and 3 with 2 off: the channel list names inputs 1 and 3, live
// samples go to the first and third channels, the block holds the unit's
// signal on both and nothing on the second; the stop is sent once, after
// the start, by the thread that owns the unit.
TEST_F(UsbSession, EnabledChannelsRecordTheUnitsSignal)
{
    Start("", 3, 1000, {1, 0, 1});
    CBlock& block = Record(3000);
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    EXPECT_EQ(m_unit->ChannelInputs(), (std::vector<int> {1, 3}));
    EXPECT_EQ(block.m_nRate, 1000);
    ASSERT_GE(block.GetChannel(0).GetSampleCount(), 3000);
    EXPECT_EQ(block.GetChannel(2).GetSampleCount(), block.GetChannel(0).GetSampleCount());
    EXPECT_EQ(Wrong(block, 0, 1), 0);
    EXPECT_EQ(Wrong(block, 2, 3), 0);
    EXPECT_EQ(block.GetChannel(1).m_bHasData, 0);
    EXPECT_TRUE(block.m_markerSamples.empty());
    EXPECT_FALSE(block.GetChannel(0).HasLive()); // finished
    EXPECT_EQ(m_session->GetLostSamples(), 0);
    int starts = 0, stops = 0;
    bool stopAfterStart = false;
    for (const CUsbEmulator::LogEntry& e : m_unit->Log()) {
        starts += e.m_nRequest == kUsbReqStart;
        stops += e.m_nRequest == kUsbReqStop;
        stopAfterStart = stopAfterStart || (e.m_nRequest == kUsbReqStop && starts == 1);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(stopAfterStart);
    // Ready for the next start: configured again after the stop.
    EXPECT_EQ(m_unit->Log().back().m_nRequest, kUsbReqConfigure);
    EXPECT_FALSE(std::ifstream(KxLiveBufferPath()).good());
}

// The live decoder follows the buffer: the display's rings get the same values.
TEST_F(UsbSession, TheLiveRingsFollowTheBuffer)
{
    Start("", 2, 5000, {1, 1});
    m_session->OnStop();
    ASSERT_TRUE(
        RunUntil([&] { return m_session->m_pBlock && m_session->m_pBlock->m_nStoredScans.load() >= 2000; }));
    CBlock& block = *m_session->m_pBlock;
    for (int k = 0; k < 2000; k += 97) {
        EXPECT_EQ(block.GetChannel(0).ReadLiveRaw(k), CUsbEmulator::SignalValue(Signal::Ramp, 1, k));
        EXPECT_EQ(block.GetChannel(1).ReadLiveRaw(k), CUsbEmulator::SignalValue(Signal::Ramp, 2, k));
    }
    m_session->OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
}

// Below 1000 samples/s the unit scans m times faster and the block averages:
// a constant input stays constant through the filter.
TEST_F(UsbSession, SlowSpeedsAverageTheFasterScans)
{
    Start("signal=constant,pace=50", 2, 100, {1, 1});
    CBlock& block = Record(150);
    EXPECT_EQ(m_unit->StreamRate(), 1000);
    ASSERT_GE(block.GetChannel(0).GetSampleCount(), 150);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < block.GetChannel(c).GetSampleCount(); ++j)
            ASSERT_NEAR(block.GetChannel(c).GetSample(j), 1000 * (c + 1) + 1000, 1) << c << " " << j;
}

// The points limit counts samples per channel, with every enabled channel and
// the marker word in each scan, and the block ends there exactly.
TEST_F(UsbSession, ThePointsLimitStopsAtThatManySamplesPerChannel)
{
    Start("", 3, 2000, {1, 1, 1});
    m_doc.m_nStopAfterPoints = 3333;
    m_doc.m_stim.m_nMode = StimSettings::Constant; // the marker word in every scan
    m_session->OnStop();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    const CBlock& block = m_doc.m_blocks.back();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(block.GetChannel(c).GetSampleCount(), 3333);
        EXPECT_EQ(Wrong(block, c, c + 1), 0);
    }
    EXPECT_EQ(block.m_markerSamples.size(), 3333u);
    EXPECT_EQ(block.m_markerSamples[0], CUsbEmulator::kMarkerIdle);
}

// The external trigger: the recording starts pretrigger scans before the
// scan where the marker's trigger bits rise, wherever that falls in a read,
// but never before the first scan the unit sent; and after the ring has
// wrapped, its tail and head pieces make one stretch.
TEST_F(UsbSession, TheTriggerStartsTheRecordingWithItsPretrigger)
{
    struct Case {
        int64_t triggerAt;
        int pretrigger;
        int64_t firstScan;
    } cases[] = {
        {1000, 200, 800}, // inside a read
        {127, 10, 117}, // the last scan of the first 128-scan read
        {50, 500, 0}, // more pretrigger than was sent: from the first scan
        // Three words per scan: the start lies before the ring's end, the
        // trigger after its wrap; a longer pretrigger than the ring holds
        // starts at the oldest whole scan it still has (70016 x 3 - 131072 words).
        {70000, 40000, 30000},
        {70000, 60000, (70016 * 3 - 131072 + 2) / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "trigger at " << c.triggerAt << " pretrigger " << c.pretrigger);
        Start("pace=100,trigger-width=5000,trigger-at=" + std::to_string(c.triggerAt), 2, 1000, {1, 1});
        m_doc.m_nStartMode = 1;
        m_doc.m_display.m_nPretriggerPoints = c.pretrigger;
        CBlock& block = Record(static_cast<int>(c.triggerAt - c.firstScan) + 500);
        EXPECT_TRUE(m_messages.Texts().empty());
        ASSERT_GT(block.GetChannel(0).GetSampleCount(), c.triggerAt - c.firstScan);
        EXPECT_EQ(Wrong(block, 0, 1, c.firstScan), 0);
        EXPECT_EQ(Wrong(block, 1, 2, c.firstScan), 0);
        const size_t at = static_cast<size_t>(c.triggerAt - c.firstScan);
        ASSERT_GT(block.m_markerSamples.size(), at);
        EXPECT_EQ(block.m_markerSamples[at], CUsbEmulator::kMarkerIdle | CUsbEmulator::kMarkerTrigger);
        if (at > 0) {
            EXPECT_EQ(block.m_markerSamples[at - 1], CUsbEmulator::kMarkerIdle);
        }
        m_session.reset();
    }
}

// A channel's trigger window (start mode 2): the first scan whose trigger
// channel word is above the lower level and not above the upper one.
TEST_F(UsbSession, AChannelTriggerFiresInItsWindow)
{
    Start("pace=50", 2, 1000, {1, 1});
    m_doc.m_nStartMode = 2;
    m_doc.m_display.m_nTriggerSource = 1; // channel 2: 16384 + 2 k
    m_doc.m_display.m_nTriggerAbove = 16384 + 2 * 3000;
    m_doc.m_display.m_nTriggerBelow = 16384 + 2 * 3100;
    CBlock& block = Record(500);
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(Wrong(block, 0, 1, 3001), 0);
    EXPECT_EQ(Wrong(block, 1, 2, 3001), 0);
    EXPECT_TRUE(block.m_markerSamples.empty());
}

// What the unit cannot record is refused at START with its reason, and
// nothing is sent to start the stream.
TEST_F(UsbSession, StartRefusesWhatTheUnitCannotRecord)
{
    struct Case {
        const char* options;
        int channels, speed;
        std::vector<int> modes;
        int startMode, triggerSource;
        const char* message;
    } cases[] = {
        {"model=310", 5, 1000, {1, 1, 1, 1, 1}, 0, -2, "records at most 4 channels"},
        {"", 2, 100000, {1, 1}, 0, -2, "cannot sample 2 channels at 100000 samples/s"},
        {"refuse-configure", 1, 1000, {1}, 0, -2, " Error configuring the Ostrand USB unit"},
        {"", 2, 1000, {1, 0}, 2, 1, "The trigger channel 2 is not recorded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Start(c.options, c.channels, c.speed, c.modes);
        m_doc.m_nStartMode = c.startMode;
        m_doc.m_display.m_nTriggerSource = c.triggerSource;
        const int blocks = m_doc.GetBlockCount();
        m_session->OnStop();
        EXPECT_EQ(m_session->GetState(), CAcquisitionSession::State::Idle);
        ASSERT_EQ(m_messages.Texts().size(), 1u);
        EXPECT_NE(m_messages.Texts()[0].find(c.message), std::string::npos) << m_messages.Texts()[0];
        EXPECT_LE(m_doc.GetBlockCount(), blocks + 1);
        for (const CUsbEmulator::LogEntry& e : m_unit->Log())
            EXPECT_NE(e.m_nRequest, kUsbReqStart);
        m_session.reset();
    }
    // No unit at all.
    Start("", 1, 1000, {1});
    m_unit->Unplug();
    m_session->OnStop();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(m_messages.Saw("Ostrand USB Device not found"));
}

// The unit failing mid-recording: the link's message, "UsbDataRead
// failed\n", the session stopped through its stop request, and the block
// holds every scan that reached the live buffer, equal to the unit's signal.
TEST_F(UsbSession, AFailingUnitEndsTheSessionKeepingTheData)
{
    struct Case {
        std::string options;
        const char* message;
        int64_t scans; // scans that reached the buffer, -1 some
    } cases[] = {
        // One channel at 1000/s reads 64 scans (128 bytes) a chunk.
        {"short-read-at=20", "number of data returned 64  expected 128", 19 * 64},
        {"read-error-at=30", "Read File Failed error = 5", 29 * 64},
        {"unplug-at-scan=2500", "Read File Failed error = 19", 2496},
        {"unplug-at=0.1", "Read File Failed error = 19", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Start(c.options, 1, 1000, {1});
        m_session->OnStop();
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
        EXPECT_TRUE(m_messages.Saw(c.message)) << (m_messages.Texts().empty() ? "" : m_messages.Texts()[0]);
        EXPECT_TRUE(m_messages.Saw("UsbDataRead failed\n"));
        const CBlock& block = m_doc.m_blocks.back();
        if (c.scans >= 0)
            EXPECT_EQ(block.GetChannel(0).GetSampleCount(), c.scans);
        else
            EXPECT_GT(block.GetChannel(0).GetSampleCount(), 0);
        EXPECT_EQ(Wrong(block, 0, 1), 0);
        m_session.reset();
    }
}

// Settings applied with the USB unit found: channels 1 and 2 read in the
// units of their inputs.
TEST_F(UsbSession, ChannelUnitsFollowTheInputModes)
{
    for (int mode : {1, 2, 3, 4}) {
        Start("", 2, 1000, {mode, mode == 1 ? 3 : 1});
        m_discovery.ApplySettingsToSerialUnit();
        EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).GetUnits(), mode == 1 ? "Volts" : "mV") << mode;
        EXPECT_EQ(m_doc.m_templateBlock.GetChannel(1).GetUnits(), mode == 1 ? "mV" : "Volts") << mode;
        m_session.reset();
    }
}
