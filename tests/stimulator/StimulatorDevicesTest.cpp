/*
 * Sends stimulator programs through the real port and unit classes to emulated hardware and
 * compares what the emulators logged. The serial emulator's log is polled with a deadline, while
 * the USB log can be read as soon as the call returns. Refusals are tested by their absence: the
 * log must not grow, and the recording messenger must hold one message for the user. The tests
 * also cover the delayed start, which depends on the session's running flag.
 */
#include "CUsbEmulator.h"
#include "KxSerialTestSupport.h"
#include "SessionTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxStimulatorLink.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "stimulator/KxStimProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;

// The interval is set by hand and has to agree with the other two values: a 10 ms period at 100 Hz
// less 5 ms of pulse.
StimSettings Pulses(int count)
{
    StimSettings s;
    s.m_nMode = StimSettings::Pulses;
    s.m_fPulseWidth = 5.0f;
    s.m_fFrequency = 100.0f;
    s.m_fInterval = 5.0f;
    s.m_nPulseCount = count;
    return s;
}

// Polls because the bytes arrive some time after the sending call returns. It gives up after 10 s
// with false, and callers wrap it in ASSERT_TRUE so that a missing entry ends the test before the
// log is indexed.
bool WaitForLog(CSerialEmulator& unit, size_t entries)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (unit.Log().size() < entries) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(SerialStimulatorUnit, TheUnitReceivesTheProgramByteForByteAndNothingWhenItIsRefused)
{
    CRecordingMessenger messages;
    CEmulatedPorts ports;
    SerialEmulatorConfig config;
    config.m_nFirmware = 4;
    CSerialEmulator& unit = ports.StartUnit(1, config);
    // The programming call takes neither firmware nor output offset as an argument, so both are
    // set in the hardware globals. The firmware has to match the one the emulator is configured
    // with.
    g_hardware.m_nFirmware = 4;
    g_hardware.m_nOutputZero = 0;
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, 115200));

    StimSettings stim = Pulses(3);
    ASSERT_TRUE(KxProgramSerialStimulator(stim, port, 1000));
    ASSERT_TRUE(WaitForLog(unit, 2));
    // Code 2048 is 0x0800, logged low byte first. The pulse program follows as a second command,
    // so the level is in place before the pulses are set.
    EXPECT_EQ(unit.Log()[0], "C 00 08");
    EXPECT_EQ(unit.Log()[1], "Q 01 05 01 05 06");
    EXPECT_EQ(stim.m_nLastProgrammed, 1);

    // 2 x 128 does not fit the count byte, so the program is refused and the user sees one
    // message.
    StimSettings wraps = Pulses(128);
    EXPECT_FALSE(KxProgramSerialStimulator(wraps, port, 1000));
    EXPECT_EQ(messages.Texts().size(), 1u);
    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    constant.m_fAmplitude = 2.0f;
    // Sending a valid program next turns absence into something that can be checked: had any
    // refused command got through, it would occupy entry 2 in place of this level. 2 V is 2048 +
    // 819 = 2867 = 0x0B33.
    ASSERT_TRUE(KxProgramSerialStimulator(constant, port, 1000));
    ASSERT_TRUE(WaitForLog(unit, 3));
    EXPECT_EQ(unit.Log()[2], "C 33 0b") << "nothing of the refused program reached the unit";
    port.Close();
}

TEST(SerialStimulatorUnit, TheOutputFiresAfterTheStartDelayOnlyWhileTheSessionRuns)
{
    CEmulatedPorts ports;
    CSerialEmulator& unit = ports.StartUnit(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, 115200));
    CKymaDoc doc;
    CRecordingSessionView view;
    CManualTimers timers;
    CAcquisitionSession session(doc, view, timers);
    // Declared last, so it is destroyed first, while the session and port handed to Start still
    // exist.
    CStimulatorStarter starter;

    StimSettings stim = Pulses(1);
    stim.m_fStartDelay = 30.0f;
    // The flag is set directly because the starter needs a running session, not an actual
    // acquisition.
    session.m_bRunning.store(true);
    // Taken before Start, so the measured time includes the full 30 ms delay and can only be
    // longer.
    const auto started = std::chrono::steady_clock::now();
    starter.Start(session, port, stim);
    ASSERT_TRUE(WaitForLog(unit, 1));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    EXPECT_EQ(unit.Log()[0], "O");

    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    starter.Start(session, port, constant);
    ASSERT_TRUE(WaitForLog(unit, 2));
    // A constant level is started with a different command from pulses: "A" where pulses used "O".
    EXPECT_EQ(unit.Log()[1], "A");

    // STOP within the delay: nothing fires.
    stim.m_fStartDelay = 5000.0f;
    starter.Start(session, port, stim);
    session.m_bRunning.store(false);
    starter.Join();
    // Nothing can be waited for when nothing should arrive, so a short pause after Join gives a
    // stray command time to reach the log before it is counted.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(unit.Log().size(), 2u);
    port.Close();
}

TEST(UsbStimulatorUnit, TheTableGoesToThePipeAndTheParametersFollow)
{
    CRecordingMessenger messages;
    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    ASSERT_GE(unit.UsbOpenUnit(), 3);
    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    constant.m_fAmplitude = 2.0f;
    ASSERT_TRUE(KxProgramUsbStimulator(constant, unit));
    // Opening the unit may log requests of its own, so the entries of interest are counted back
    // from the end.
    const auto log = emulator.Log();
    ASSERT_GE(log.size(), 3u);
    const auto& stop = log[log.size() - 3];
    const auto& pipe = log[log.size() - 2];
    const auto& parameters = log.back();
    EXPECT_EQ(stop.m_nRequest, 0x4F);
    // 0x07FF = 2047 is the code for 0 V, so the output is brought to zero before the table is
    // replaced.
    EXPECT_EQ(stop.m_nValue, 0x07FF);
    ASSERT_EQ(pipe.m_eKind, CUsbEmulator::LogEntry::Kind::PipeWrite);
    // 32 segments of 4 bytes each. The whole table is written even when one segment is in use.
    ASSERT_EQ(pipe.m_data.size(), 128u);
    EXPECT_EQ((std::vector<uint8_t>(pipe.m_data.begin(), pipe.m_data.begin() + 8)),
        (std::vector<uint8_t> {0x32, 0x0B, 0xFF, 0xFF, 0xFF, 0x07, 0x01, 0x01}));
    EXPECT_EQ(parameters.m_nRequest, 0x50);
    EXPECT_EQ(parameters.m_nValue, 0x0001) << "repeat 0 (continuous), one point";
    EXPECT_EQ(parameters.m_nIndex, 0);

    // A refused program sends nothing at all.
    const size_t before = emulator.Log().size();
    StimSettings steps;
    steps.m_nMode = StimSettings::Step;
    steps.m_nStepCount = 0;
    EXPECT_FALSE(KxProgramUsbStimulator(steps, unit));
    EXPECT_EQ(emulator.Log().size(), before);
    EXPECT_EQ(messages.Texts().size(), 1u);
    // The panel's parameter request resends 0x50 only.
    StimSettings built = constant;
    // Reprogramming sends just the parameters, so the record must already have been through
    // BuildTable for its point and repeat counts to be right.
    std::string why;
    ASSERT_TRUE(kx::BuildTable(built, why));
    ASSERT_TRUE(KxReprogramUsbStimulator(built, unit, 1));
    ASSERT_EQ(emulator.Log().size(), before + 1);
    EXPECT_EQ(emulator.Log().back().m_nRequest, 0x50);
}
} // namespace
