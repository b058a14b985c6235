/*
 * Runs real acquisition sessions against emulated USB and serial units and changes the stimulus
 * while samples arrive. PanelSession plays the UI thread: RunUntil drives the timers and carries
 * out stop requests until a condition holds. The two derived fixtures connect a unit, let
 * discovery find it and only then set up the channels. Each test starts recording, waits for
 * samples, fires, waits for the unit's log to grow, stops, and then compares the log and the
 * stored block with what they should be.
 */
#include "CUsbEmulator.h"
#include "KxSerialTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CSerialUnit.h"
#include "acquisition/CUsbLink.h"
#include "acquisition/KxStimulatorLink.h"
#include "acquisition/KxUsbProtocol.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "stimulator/CStimPanelValues.h"
#include "stimulator/KxStimProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

// The live panel during a recording: FIRE hands its values to the session
// thread that owns the unit, which programs the unit while the stream goes
// on. Each unit's emulator logs what it received; the block must still hold
// every sample of the unit's signal.
namespace {
using Clock = std::chrono::steady_clock;
using F = CStimPanelValues::Field;
constexpr int kUp = CStimPanelValues::kRestPosition - 1;

// 5 ms on and 5 ms off make a period of 10 ms, which agrees with the 100 Hz set here. Keep the
// three in step when changing one.
StimSettings OneVoltPulses()
{
    StimSettings s;
    s.m_nMode = StimSettings::Pulses;
    s.m_fAmplitude = 1.0f;
    s.m_fPulseWidth = 5.0f;
    s.m_fInterval = 5.0f;
    s.m_fFrequency = 100.0f;
    s.m_nPulseCount = 2;
    return s;
}

// What the panel does on FIRE after its clicks: the record into the
// document, the request to the session.
StimSettings Fire(CKymaDoc& doc, CAcquisitionSession& session, std::initializer_list<F> clicks)
{
    CStimPanelValues panel;
    panel.Fill(doc.m_stim);
    for (F f : clicks)
        panel.OnSpin(f, kUp);
    StimSettings fired = doc.m_stim;
    const int request = panel.Fire(fired);
    // The document gets the new record before the request is raised, so the next Fire fills its
    // panel from the values last fired.
    doc.m_stim = fired;
    session.m_stimReprogram.Raise(request, fired);
    return fired;
}

// The session's UI side in wall-clock time, as the other session tests run it.
class PanelSession : public ::testing::Test {
protected:
    // Returns false when the time is up, so callers wrap it in ASSERT_TRUE. The condition is
    // tested before the clock, and one that already holds returns at once.
    template<class F2> bool RunUntil(F2 done, int ms = 30000)
    {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto last = Clock::now();
        while (!done()) {
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto now = Clock::now();
            // The timers are manual and move just by what is passed here. Without this loop the
            // session's timed work would stand still, however long a test slept.
            m_timers.Advance(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
            last = now;
            // The worker can merely ask for a stop. It is carried out here, on the thread that
            // plays the UI.
            if (m_session.HasStopRequest())
                m_session.StopOnWorkerRequest();
        }
        return true;
    }
    int Stored() const { return m_session.m_pBlock ? m_session.m_pBlock->m_nSamples.load() : 0; }
    void StopAndWait()
    {
        // OnStop is a toggle: on an idle session it would start a new recording, as the tests use
        // it, so the state is checked first.
        if (m_session.GetState() == CAcquisitionSession::State::Running)
            m_session.OnStop();
        ASSERT_TRUE(RunUntil([&] { return m_session.GetState() == CAcquisitionSession::State::Idle; }));
    }
    void TearDown() override
    {
        // Must happen here and not be left to the destructors: the members of a derived fixture,
        // the emulated unit among them, are destroyed before this class's session.
        m_session.StopNow();
        g_nSoftwareType = 0;
    }

    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CRecordingSessionView m_view;
    CManualTimers m_timers;
    // Declared last because it refers to the document, the view and the timers, and so has to be
    // destroyed before them.
    CAcquisitionSession m_session {m_doc, m_view, m_timers};
};

class UsbPanelSession : public PanelSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_config.m_dPace = 20.0;
        m_unit = std::make_unique<CUsbEmulator>(m_config);
        m_link = std::make_unique<CUsbLink>(*m_unit);
        m_link->Attach(m_discovery);
        KxAttachStimulator(*m_link, m_doc);
        m_timers.Attach(m_session);
        // Slot 4 is the data source number that discovery is expected to store in the document
        // below. The two must agree for the session to use this link.
        m_session.SetSource(4, &m_link->m_source);
        g_nSoftwareType = 1;
        m_discovery.FindHardware();
        ASSERT_EQ(m_doc.m_nDataSource, 4);
        m_doc.m_nChannels = 2;
        m_doc.m_templateBlock.m_nRate = 1000;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        // Drops what discovery reported, so that the check for no messages at the end covers the
        // recording alone.
        m_messages.Clear();
    }
    // Log entries after the start request.
    std::vector<CUsbEmulator::LogEntry> SinceStart() const
    {
        std::vector<CUsbEmulator::LogEntry> out;
        bool started = false;
        for (const CUsbEmulator::LogEntry& e : m_unit->Log()) {
            if (started)
                out.push_back(e);
            // Set after the push, so the start request itself is left out and index 0 is the first
            // thing the unit received after it.
            started = started || e.m_nRequest == kUsbReqStart;
        }
        return out;
    }

    CTempProgramDir m_dir;
    CSerialPort m_port; // never opened: the USB unit is found first
    CHardwareDiscovery m_discovery {m_doc, m_port};
    KxUsbEmulatorConfig m_config;
    // The link refers to the emulator, so it is declared after it and destroyed before it.
    std::unique_ptr<CUsbEmulator> m_unit;
    std::unique_ptr<CUsbLink> m_link;
};
} // namespace

TEST_F(UsbPanelSession, FireReprogramsTheStreamingUnitWithoutStoppingIt)
{
    using Kind = CUsbEmulator::LogEntry::Kind;
    m_doc.m_stim = OneVoltPulses();
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    ASSERT_TRUE(RunUntil([&] { return Stored() >= 1000; }));

    // Half a volt more and one pulse more: the table and the parameters.
    const StimSettings fired = Fire(m_doc, m_session,
        {F::Amplitude, F::Amplitude, F::Amplitude, F::Amplitude, F::Amplitude, F::PulseCount});
    // A changed amplitude needs two entries, the table through the pipe and then the parameter
    // request, in that order.
    ASSERT_TRUE(RunUntil([&] { return SinceStart().size() >= 2; }));
    auto log = SinceStart();
    ASSERT_EQ(log[0].m_eKind, Kind::PipeWrite);
    const auto table = kx::UsbTableBytes(fired);
    EXPECT_EQ(log[0].m_data, std::vector<uint8_t>(table.begin(), table.end()));
    // The level is sent low byte first.
    EXPECT_EQ(log[0].m_data[0] | (log[0].m_data[1] << 8), kx::UsbLevelCode(1.5f));
    uint16_t value = 0, index = 0;
    kx::UsbParameters(fired, value, index);
    EXPECT_EQ(log[1].m_nRequest, kUsbReqStimulator);
    EXPECT_EQ(log[1].m_nValue, value);
    // The pulse count sits in the high byte of the value: two pulses and one click make 3.
    EXPECT_EQ(value >> 8, 3) << "three pulses";

    // FIRE again with nothing changed: the parameters only.
    Fire(m_doc, m_session, {});
    ASSERT_TRUE(RunUntil([&] { return SinceStart().size() >= 3; }));
    EXPECT_EQ(SinceStart()[2].m_nRequest, kUsbReqStimulator);

    const int before = Stored();
    // Another 1000 samples after the last request show that the stream outlived the programming.
    ASSERT_TRUE(RunUntil([&] { return Stored() >= before + 1000; }));
    StopAndWait();
    log = SinceStart();
    int stops = 0, programs = 0;
    for (const auto& e : log) {
        stops += e.m_eKind == Kind::VendorOut && e.m_nRequest == kUsbReqStop;
        programs += e.m_eKind == Kind::PipeWrite || e.m_nRequest == kUsbReqStimulator;
    }
    EXPECT_EQ(stops, 1) << "only STOP stopped the stream";
    EXPECT_EQ(programs, 3) << "one table and two parameter requests";
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    EXPECT_EQ(m_session.GetLostSamples(), 0);
    const CBlock& block = m_doc.m_blocks.back();
    for (int c = 0; c < 2; ++c) {
        const CChannel& ch = block.GetChannel(c);
        // At least 1000 samples before the first FIRE and 1000 after the last. Without this check
        // an empty channel would pass the loop below.
        ASSERT_GE(ch.GetSampleCount(), 2000);
        int wrong = 0;
        // Every sample is compared by its position, so a single lost or doubled one would put the
        // rest out of step. Counting gives one failure instead of thousands. This emulator numbers
        // its channels from 1.
        for (int j = 0; j < ch.GetSampleCount(); ++j)
            wrong += ch.GetSample(j) != CUsbEmulator::SignalValue(m_config.m_eSignal, c + 1, j);
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
}

namespace {
class SerialPanelSession : public PanelSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        KxAttachStimulator(m_serial, m_doc, m_starter);
        m_timers.Attach(m_session);
        m_session.SetSource(1, &m_serial.m_source);
        // The unit has to be on port 1 before discovery looks there. The pointer is a view for
        // reading the log; the fixture does not own the unit.
        m_pUnit = &m_ports.StartUnit(1);
        m_doc.m_nComPort = 1;
        m_serial.m_discovery.FindOstrandHardware();
        ASSERT_EQ(m_doc.m_nDataSource, 1);
        m_doc.m_nChannels = 2;
        m_doc.m_templateBlock.m_nRate = 1000;
        m_doc.m_settings.m_nSpeed = 1000;
        for (CChannel& c : m_doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        m_messages.Clear();
    }
    // The unit's log as it would read the program's bytes.
    static std::vector<std::string> AsLogged(const std::vector<uint8_t>& bytes)
    {
        std::vector<std::string> out;
        for (size_t k = 0; k < bytes.size(); ++k) {
            if (bytes[k] == 'C' || bytes[k] == 'Q') {
                out.push_back(std::string(1, static_cast<char>(bytes[k])));
                // The number of argument bytes after the command: two for C, five for Q. The inner
                // loop steps over them, so an argument that happens to equal 'C' or 'Q' is not
                // taken for a command, and it stops early if the bytes run out.
                const size_t n = bytes[k] == 'C' ? 2 : 5; // firmware 6
                for (size_t j = 0; j < n && k + 1 < bytes.size(); ++j) {
                    char b[4];
                    std::snprintf(b, sizeof b, " %02x", bytes[++k]);
                    out.back() += b;
                }
            }
        }
        return out;
    }
    bool WaitForLog(size_t entries)
    {
        return RunUntil([&] { return m_pUnit->Log().size() >= entries; });
    }

    CEmulatedPorts m_ports;
    CStimulatorStarter m_starter;
    CSerialUnit m_serial {m_doc};
    CSerialEmulator* m_pUnit = nullptr;
};

const int kZero[8] = {7, 0, -3, 2, 0, 0, 0, 0}; // the emulator's default offsets
} // namespace

TEST_F(SerialPanelSession, FireReprogramsAndFiresTheRecordingUnit)
{
    m_doc.m_stim = OneVoltPulses();
    m_session.OnStop();
    ASSERT_EQ(m_session.GetState(), CAcquisitionSession::State::Running);
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(m_pUnit->Log()[0], "O") << "the output fired at the start";
    ASSERT_TRUE(RunUntil([&] { return Stored() >= 500; }));

    const StimSettings fired = Fire(m_doc, m_session, {F::Amplitude, F::PulseWidth, F::PulseCount});
    // One entry from the start plus C, Q and O. The new program is followed by a firing of its
    // own.
    ASSERT_TRUE(WaitForLog(4));
    StimSettings built = fired;
    // Built from the firmware and output zero that discovery stored, the same figures the session
    // has, so the expected bytes follow the emulated unit.
    const kx::KxSerialProgram program
        = kx::BuildSerialPulses(built, g_hardware.m_nFirmware, 1000, g_hardware.m_nOutputZero);
    ASSERT_TRUE(program.m_bOk);
    std::vector<std::string> expected = AsLogged(program.m_bytes);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(m_pUnit->Log()[1], expected[0]);
    EXPECT_EQ(m_pUnit->Log()[2], expected[1]);
    // One click makes the width 6 ms. The period stays at the 10 ms of 100 Hz, so the gap shrinks
    // from 5 ms to 4 ms.
    EXPECT_EQ(m_pUnit->Log()[2], "Q 01 06 01 04 06") << "6 ms on, 4 ms off, three pulses";
    EXPECT_EQ(m_pUnit->Log()[3], "O");

    Fire(m_doc, m_session, {});
    // Just one more entry: with an unchanged record neither C nor Q is sent again.
    ASSERT_TRUE(WaitForLog(5));
    EXPECT_EQ(m_pUnit->Log()[4], "O") << "unchanged: fired again as programmed";

    const int before = Stored();
    ASSERT_TRUE(RunUntil([&] { return Stored() >= before + 500; }));
    StopAndWait();
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Texts().front();
    EXPECT_EQ(m_session.GetLostSamples(), 0);
    const CBlock& block = m_doc.m_blocks.back();
    for (int c = 0; c < 2; ++c) {
        const CChannel& ch = block.GetChannel(c);
        ASSERT_GE(ch.GetSampleCount(), 1000);
        int wrong = 0;
        // A stored sample is twice the raw value less the channel's offset: with offset 7, a raw
        // 107 is stored as 200. A raw 5 gives -4, which the cast wraps to 65532, so the expected
        // value needs the cast as well. Channels count from 0 here, unlike on the USB unit.
        for (int j = 0; j < ch.GetSampleCount(); ++j)
            wrong += ch.GetSample(j)
                != static_cast<uint16_t>(2 * (CSerialEmulator::SignalValue(c, j) - kZero[c]));
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
}
