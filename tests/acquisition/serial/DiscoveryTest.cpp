/*
 * Checks how a serial unit is found, identified, calibrated and tested before a recording. Most
 * tests start an emulated unit on a numbered port, set the document's port and source, call
 * CHardwareDiscovery, and then compare the places a result lands in: g_hardware, the document, the
 * stored hardware profile, the messages and the unit's own bytes. Tests that need exact port
 * behaviour, such as endless sending or a refused open, use a scripted port instead. g_hardware,
 * g_bScopeMode and g_nSoftwareType are globals shared between tests, so a test that changes a mode
 * sets it back.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/KxHardwareProfile.h"
#include "acquisition/KxSerialUnit.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <gtest/gtest.h>

namespace {
const char* const kUpgrade
    = "Firmware upgrade is available \n Try Help->Update Firmware \n Or Contact Ostrand for more info \n";

// The order of the members matters. hw is built from doc and port, so both must be declared before
// it, and ports comes first so that the emulated units are destroyed last, after the port that
// talks to them.
struct Discovery {
    CEmulatedPorts ports;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CSerialPort port;
    CHardwareDiscovery hw {doc, port};

    std::string Log() const { return KxReadFile(ports.Dir() + "/ostrand.log"); }
};

// The first index is the copy and the second the channel, so each row of the table is one full set
// of eight channels.
SerialEmulatorConfig UnitWithCopies(const uint8_t copies[3][8])
{
    SerialEmulatorConfig config;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 8; ++c)
            config.m_anInputCopies[k][c] = copies[k][c];
    return config;
}
} // namespace

TEST(FindHardware, AUnitOnPort5IsFoundWhilePort1IsConfigured)
{
    Discovery d;
    SerialEmulatorConfig config; // model 2, firmware 6, 2021-3-142
    CSerialEmulator& unit = d.ports.StartUnit(5, config);
    // Nothing is started on port 1, so the search has to go past the configured port to reach port
    // 5 and then store that number in the document.
    d.doc.m_nComPort = 1;
    EXPECT_EQ(d.hw.OnFindHardware(), "KDQ620");
    EXPECT_EQ(d.doc.m_nComPort, 5);
    EXPECT_EQ(d.doc.m_nDataSource, 1);
    EXPECT_EQ(d.doc.m_nDetectedSource, 1);
    EXPECT_EQ(d.doc.GetTitle(), "untitled - KDQ620");
    EXPECT_EQ(d.messages.Texts(), (std::vector<std::string> {"Hardware found =KDQ620"}));
    EXPECT_EQ(g_hardware.m_nModel, 2);
    EXPECT_EQ(g_hardware.m_nFirmware, 6);
    EXPECT_EQ(g_hardware.m_nYear, 2021);
    // The second argument is the default for a missing entry. A value that no unit sends, such as
    // -1 or -99, tells "not written" from a real result.
    EXPECT_EQ(HardwareProfileInt("Model", -1), 2);
    EXPECT_EQ(HardwareProfileInt("Batch", -1), 3);
    EXPECT_EQ(HardwareProfileInt("SerialNumber", -1), 142);
    EXPECT_EQ(HardwareProfileInt("Year", -1), 2021);
    // The offsets came from the unit: input copies 130, 123, 120, 125, ... and
    // output byte 128.
    const int zero[8] = {7, 0, -3, 2, 0, 0, 0, 0};
    // An offset is the unit's byte less 123: 130 gives 7, 123 gives 0, 120 gives -3 and 125 gives
    // 2.
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(g_hardware.m_anInputZero[c], zero[c]) << c;
        EXPECT_EQ(HardwareProfileInt("daq_input_zero_" + std::to_string(c), -99), zero[c]);
    }
    // The output byte follows the same rule: 128 - 123 = 5.
    EXPECT_EQ(g_hardware.m_nOutputZero, 5);
    EXPECT_EQ(HardwareProfileInt("daq_output_zero", -99), 5);
    EXPECT_EQ(unit.OutputZeroByte(), 128); // written back unchanged
    EXPECT_FLOAT_EQ(d.doc.m_templateBlock.GetChannel(0).GetVoltsPerCount(), 10.0f / 8192.0f);
    EXPECT_FLOAT_EQ(d.doc.m_templateBlock.GetChannel(0).GetVoltsOffset(), -5.0f);
    std::string log = d.Log();
    EXPECT_NE(log.find("Entering CKymaView OnFindHardware\n"), std::string::npos);
    EXPECT_NE(log.find("End FindOstrandHardware Hardware = KDQ620, Firmware = 6\n"), std::string::npos);
    EXPECT_NE(log.find("Entering DaqOutputZeroValueRead\n"), std::string::npos);
    EXPECT_NE(log.find("Exiting CKymaView OnFindHardware\n"), std::string::npos);
}

// A helper thread runs the exchange on a staged copy while the UI thread
// paints: nothing the paint reads changes until Commit.
TEST(FindHardware, AStagedRunChangesNothingUntilCommitted)
{
    Discovery d;
    d.ports.StartUnit(6);
    d.doc.m_nComPort = 2;
    // Sets a calibration that differs from the serial one, so the later change to 10/8192 can be
    // traced to Commit.
    d.doc.m_templateBlock.SetHardwareCalibration(1.0f, 0.0f);
    // Must come before FindHardware. From here on the results collect in the staged copy, and the
    // name that FindHardware returns is the one thing the caller sees before Commit.
    d.hw.Stage();
    EXPECT_EQ(d.hw.FindHardware(), "KDQ620");
    EXPECT_EQ(g_hardware.m_strModel, "None");
    EXPECT_EQ(g_hardware.m_anInputZero[0], 0);
    EXPECT_EQ(d.doc.m_nDataSource, 2);
    EXPECT_EQ(d.doc.m_nComPort, 2);
    EXPECT_EQ(d.doc.GetTitle(), "untitled");
    EXPECT_FLOAT_EQ(d.doc.m_templateBlock.GetChannel(0).GetVoltsPerCount(), 1.0f);
    // Publishes the whole result in one step: the global state, the document's source, port and
    // title, and the calibration of its channels.
    d.hw.Commit();
    EXPECT_EQ(g_hardware.m_strModel, "KDQ620");
    EXPECT_EQ(g_hardware.m_anInputZero[0], 7);
    EXPECT_EQ(d.doc.m_nDataSource, 1);
    EXPECT_EQ(d.doc.m_nDetectedSource, 1);
    EXPECT_EQ(d.doc.m_nComPort, 6);
    EXPECT_EQ(d.doc.GetTitle(), "untitled - KDQ620");
    EXPECT_FLOAT_EQ(d.doc.m_templateBlock.GetChannel(0).GetVoltsPerCount(), 10.0f / 8192.0f);
}

TEST(FindHardware, NoUnitAnywhereFallsBackToTheSimulation)
{
    Discovery d;
    // Starts on source 1 so that the fall to source 2, the simulation, is a visible change. The
    // configured port stays at 3 because no other port answered.
    d.doc.m_nDataSource = 1;
    d.doc.m_nComPort = 3;
    d.doc.SetPathName("/data/rat 3 - day 2.kxd"); // " - " in the name stays
    // The title holds " - " twice. The last part alone is the hardware name, so "KDQ620" gives way
    // to "None" and "day 2.kxd" survives.
    d.doc.SetTitle("rat 3 - day 2.kxd - KDQ620");
    EXPECT_EQ(d.hw.OnFindHardware(), "None");
    EXPECT_EQ(d.doc.m_nDataSource, 2);
    EXPECT_EQ(d.doc.m_nDetectedSource, 2);
    EXPECT_EQ(d.doc.m_nComPort, 3);
    EXPECT_EQ(d.doc.GetTitle(), "rat 3 - day 2.kxd - None");
    EXPECT_EQ(d.messages.Texts(), (std::vector<std::string> {"Hardware found =None"}));
}

TEST(FindHardware, FirmwareWithoutIdentityBytesOffersTheUpgrade)
{
    // The offer is made for firmware 1, 4 and 5 and not for 6, which puts the limit between 5 and
    // 6. The first row's unit sends no firmware byte, and its firmware is then taken as 1.
    struct Case {
        int firmware;
        bool firmwareByte;
        int expectFirmware;
        bool upgrade;
    } cases[] = {{1, false, 1, true}, {4, true, 4, true}, {5, true, 5, true}, {6, true, 6, false}};
    for (const Case& c : cases) {
        Discovery d;
        SerialEmulatorConfig config;
        config.m_nModel = 1;
        config.m_nFirmware = c.firmware;
        config.m_bFirmwareByte = c.firmwareByte;
        d.ports.StartUnit(1, config);
        EXPECT_EQ(d.hw.FindOstrandHardware(), "KDQ220");
        EXPECT_EQ(g_hardware.m_nFirmware, c.expectFirmware);
        EXPECT_EQ(d.messages.Saw(kUpgrade), c.upgrade) << c.firmware;
        // -1 is the default for an entry that is not there, and 3 is the batch the emulated unit
        // sends.
        EXPECT_EQ(HardwareProfileInt("Batch", -1), c.upgrade ? -1 : 3) << "identity bytes read only above 5";
    }
}

TEST(FindHardware, ADamagedIdentityIsRepairedFromTheProfile)
{
    struct Case {
        int unitModel; // the model character the unit sends is '0' + this
        uint8_t modelByte; // written back
        const char* name;
    } cases[] = {
        {4, '4', "KDQ"}, // a real model: the unit's own is kept
        {9, '1', "KDQ220"}, // a damaged model byte: the profile's
    };
    for (const Case& k : cases) {
        Discovery d;
        // The profile must be filled before discovery runs, since it is the source of the repair.
        // Its values differ from the emulator's usual ones, so it is clear which side each result
        // came from.
        WriteHardwareProfileInt("Model", 1);
        WriteHardwareProfileInt("Year", 2019);
        WriteHardwareProfileInt("Batch", 4);
        WriteHardwareProfileInt("SerialNumber", 177);
        WriteHardwareProfileInt("daq_output_zero", -2);
        for (int c = 0; c < 8; ++c)
            WriteHardwareProfileInt("daq_input_zero_" + std::to_string(c), c);
        SerialEmulatorConfig config;
        config.m_nModel = k.unitModel;
        // A batch byte of 255 is the damage that starts the repair in both cases. With model 4 the
        // unit's own model character survives; 9 is no known model, so the profile's 1 replaces
        // it.
        config.m_nBatchByte = 255;
        CSerialEmulator& unit = d.ports.StartUnit(2, config);
        d.doc.m_nComPort = 2;
        EXPECT_EQ(d.hw.FindOstrandHardware(), k.name);
        // The bytes are the model character, year, batch and serial number: 2019 is sent as 19 and
        // 177 as 77, so each fits a byte.
        EXPECT_EQ(unit.IdentityBytes(), (std::vector<uint8_t> {k.modelByte, 19, 4, 77})) << k.name;
        // The profile's offsets went to the unit; the calibration then read them back.
        std::vector<uint8_t> copies = unit.InputCopies();
        for (int c = 0; c < 8; ++c) {
            // Offsets go back to bytes by adding 123: channel 0 gives 123 and channel 7 gives 130.
            EXPECT_EQ(copies[static_cast<size_t>(c)], 123 + c);
            EXPECT_EQ(g_hardware.m_anInputZero[c], c);
        }
        // A negative offset works the same way: -2 + 123 = 121.
        EXPECT_EQ(unit.OutputZeroByte(), 121);
        EXPECT_EQ(g_hardware.m_nOutputZero, -2);
        EXPECT_EQ(g_hardware.m_nBatch, 4);
        EXPECT_NE(d.Log().find("DaqOutputZeroValueWrite\n"), std::string::npos);
    }
}

TEST(OffsetCalibration, CopiesAreVotedAndWrittenBackToUnitAndProfile)
{
    Discovery d;
    // Read the table by columns. Channel 0 has 130 twice and 131 once, so 130 wins and gives 7;
    // channel 1 has 140 twice, which outvotes the 0 and gives 17. Channel 5 agrees on 100 and
    // gives -23. Channels 2, 3 and 7 end at 0: in the first no two copies agree, in the others all
    // three are 255 or 0.
    const uint8_t copies[3][8] = {{130, 0, 130, 255, 123, 100, 124, 0},
        {130, 140, 131, 255, 123, 100, 124, 0}, {131, 140, 132, 255, 123, 100, 124, 0}};
    CSerialEmulator& unit = d.ports.StartUnit(1, UnitWithCopies(copies));
    d.doc.m_nDataSource = 1;
    d.doc.m_nComPort = 1;
    ASSERT_TRUE(d.hw.CalibrateInputOffsets());
    const int expected[8] = {7, 17, 0, 0, 0, -23, 1, 0};
    std::vector<uint8_t> stored = unit.InputCopies();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(g_hardware.m_anInputZero[c], expected[c]) << c;
        EXPECT_EQ(HardwareProfileInt("daq_input_zero_" + std::to_string(c), -99), expected[c]);
        // The copies lie one set after another, so copy k of channel c is byte 8 * k + c; the
        // third copy of channel 1 is byte 17. A channel whose vote failed is rewritten too, with
        // 123 for offset 0.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stored[static_cast<size_t>(8 * k + c)], expected[c] + 123)
                << "all three copies restored";
    }
    // Two channels without calibration: one message, not one box per channel.
    EXPECT_EQ(d.messages.Texts(), (std::vector<std::string> {" Missing Offset Calibration: Recalibrate "}));
}

TEST(OffsetCalibration, AUnitThatDoesNotAnswerKeepsItsCalibration)
{
    Discovery d;
    SerialEmulatorConfig config;
    // The port opens but the unit does not answer, so the failure comes from the exchange and not
    // from opening.
    config.m_faults.m_bSilent = true;
    d.ports.StartUnit(1, config);
    d.doc.m_nDataSource = 1;
    d.doc.m_nComPort = 1;
    // Stands for an earlier calibration. A failed run must leave it alone rather than store 0 over
    // it.
    WriteHardwareProfileInt("daq_input_zero_0", 9);
    EXPECT_FALSE(d.hw.CalibrateInputOffsets());
    EXPECT_EQ(HardwareProfileInt("daq_input_zero_0", 0), 9);
    EXPECT_TRUE(
        d.messages.Saw(" Error Communicating with the Ostrand Hardware\n Check Power and Connections"));
    d.hw.DaqOutputZeroValueRead();
    // Getting the default 77 back shows that the failed read of the output offset stored nothing.
    EXPECT_EQ(HardwareProfileInt("daq_output_zero", 77), 77);
}

TEST(PreStartCheck, ModelCapsAndTheAggregateSpeedLimit)
{
    // The limit is on channels times speed. 2 channels at 3000 make 6000, so the speed falls to
    // 4000 / 2 = 2000; 16 channels at 250 make exactly 4000 and pass unchanged. In scope mode 4
    // channels at 5000 make 20000, so the speed becomes 16000 / 4 = 4000.
    struct Case {
        int model, channels, speed;
        bool scope;
        // The model's channel cap comes before the speed limit: model 1 cuts 16 channels to 8, and
        // 4000 / 8 gives 500, where 16 would have given 250. A cut in channels alone brings no
        // message, as the row with a null message and 8 channels shows.
        int acqChannels, newSpeed;
        const char* message;
    } cases[] = {
        {2, 2, 3000, false, 2, 2000,
            " Max aggregate sampling speed for serial devices is 4000 \n Speed has been adjusted"},
        {0, 8, 200, false, 4, 200, nullptr},
        {1, 16, 1000, false, 8, 500,
            " Max aggregate sampling speed for serial devices is 4000 \n Speed has been adjusted"},
        {3, 16, 250, false, 16, 250, nullptr},
        {2, 4, 5000, true, 4, 4000,
            " Max aggregate sampling speed for serial devices in ScopeMode is 16000\n Speed has been "
            "adjusted"},
    };
    for (const Case& c : cases) {
        Discovery d;
        SerialEmulatorConfig config;
        config.m_nModel = c.model;
        d.ports.StartUnit(1, config);
        d.doc.m_nComPort = 1;
        // The check talks to the unit only when a model is already known, so a name has to be set
        // first.
        g_hardware.m_strModel = SerialModelString(c.model);
        d.doc.m_templateBlock.SetRate(c.speed);
        // The speed is kept in the template block and in the settings. Both start equal and both
        // must follow an adjustment, or they would disagree.
        d.doc.m_settings.m_nSpeed = c.speed;
        g_bScopeMode = c.scope;
        int acq = c.channels;
        // The channel count is passed by reference and comes back capped.
        EXPECT_TRUE(d.hw.SerialPreStartCheck(acq));
        // Cleared right after the call, so that the next case and later tests do not start in
        // scope mode.
        g_bScopeMode = 0;
        EXPECT_EQ(acq, c.acqChannels);
        EXPECT_EQ(d.doc.m_templateBlock.GetRate(), c.newSpeed);
        EXPECT_EQ(d.doc.m_settings.m_nSpeed, c.newSpeed);
        EXPECT_EQ(d.messages.Texts().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_TRUE(d.messages.Saw(c.message));
        }
        // The check closes the port on success as well, so whoever records afterwards has to open
        // it again.
        EXPECT_FALSE(d.port.IsOpen());
    }
}

TEST(PreStartCheck, RefusalsEachWithTheirMessage)
{
    struct Case {
        const char* name;
        bool unit, scope;
        int batch, model; // model -1: a unit that answers nothing
        const char* message;
    } cases[] = {
        {"no port", false, false, 3, 2, "Error: opening port:"},
        {"silent unit", true, false, 3, -1, " Error: Can't locate Ostrand Hardware"},
        {"scope, batch 1, model 1", true, true, 1, 1, " You need kdq620 and firmware > 3 for Scope mode"},
    };
    for (const Case& c : cases) {
        Discovery d;
        // A known model is needed here too; without one the check would pass without opening the
        // port, and none of these refusals would come.
        g_hardware.m_strModel = "KDQ620";
        if (c.unit) {
            SerialEmulatorConfig config;
            // Model -1 is just this table's mark for a silent unit. The emulator gets 0 in its
            // place, and the silent fault below makes the number irrelevant.
            config.m_nModel = std::max(0, c.model);
            config.m_nBatchByte = static_cast<uint8_t>(c.batch);
            config.m_faults.m_bSilent = c.model < 0;
            d.ports.StartUnit(1, config);
        }
        d.doc.m_nComPort = 1;
        g_bScopeMode = c.scope;
        int acq = 4;
        EXPECT_FALSE(d.hw.SerialPreStartCheck(acq)) << c.name;
        g_bScopeMode = 0;
        // Comparing the whole list also shows that a refusal ends the check: no second message
        // follows the first.
        EXPECT_EQ(d.messages.Texts(), (std::vector<std::string> {c.message})) << c.name;
        EXPECT_FALSE(d.port.IsOpen());
    }
}

// A unit that keeps sending through every quiet round (a scripted port: an
// emulator's thread may be held up for a round on a loaded machine).
TEST(PreStartCheck, AUnitThatKeepsSendingIsBusy)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CScriptedPort port;
    port.m_bStreaming = true;
    CKymaDoc doc;
    CHardwareDiscovery hw(doc, port);
    g_hardware = KxHardwareState();
    g_hardware.m_strModel = "KDQ620";
    int acq = 4;
    EXPECT_FALSE(hw.SerialPreStartCheck(acq));
    EXPECT_EQ(messages.Texts(),
        (std::vector<std::string> {" Error stopping Hardware, Please Reset and try again"}));
    EXPECT_FALSE(port.IsOpen());
    // However long the unit goes on sending, one 'I' goes out and is not repeated.
    EXPECT_EQ(std::count(port.m_sent.begin(), port.m_sent.end(), 'I'), 1);
    g_hardware = KxHardwareState();
}

TEST(PreStartCheck, WithoutAKnownUnitItPassesWithoutTalking)
{
    CScriptedPort port;
    CKymaDoc doc;
    CHardwareDiscovery hw(doc, port);
    g_hardware = KxHardwareState();
    int acq = 16;
    EXPECT_TRUE(hw.SerialPreStartCheck(acq));
    EXPECT_EQ(port.m_nOpens, 0);
    // With no model known there is no cap to apply, so all 16 channels stay.
    EXPECT_EQ(acq, 16);
}

TEST(PortPermission, TheUserIsToldToJoinTheDialoutGroup)
{
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CScriptedPort port;
    // The open itself is refused, which is told apart from a port that is not there: the
    // permission hint follows the general message.
    port.m_eOpenResult = KxPortError::Permission;
    port.m_strDevice = "/dev/ttyUSB0";
    CKymaDoc doc;
    CHardwareDiscovery hw(doc, port);
    g_hardware = KxHardwareState();
    g_hardware.m_strModel = "KDQ620";
    int acq = 4;
    EXPECT_FALSE(hw.SerialPreStartCheck(acq));
    const std::string hint = SerialPermissionHint("/dev/ttyUSB0");
    EXPECT_NE(hint.find("dialout"), std::string::npos);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {"Error: opening port:", hint}));

    // Discovery tells it once, after every port refused.
    messages.Clear();
    g_nSoftwareType = 1;
    EXPECT_EQ(hw.OnFindHardware(), "None");
    g_nSoftwareType = 0;
    // The count includes refused opens: one from the check above and nine from discovery, which
    // goes on to the next port after each refusal.
    EXPECT_EQ(port.m_nOpens, 1 + 9);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {hint, "Hardware found =None"}));
    g_hardware = KxHardwareState();
}

TEST(ApplySettings, ASerialUnitIsIdentifiedAndProgrammed)
{
    Discovery d;
    d.ports.StartUnit(1);
    d.doc.m_nDataSource = 1;
    d.doc.m_nComPort = 1;
    int programmed = 0;
    // Called with the port still open, after the unit has been identified. The port is closed once
    // the callback has returned.
    d.hw.m_fnProgramStimulator = [&](ISerialPort& port) {
        EXPECT_TRUE(port.IsOpen());
        ++programmed;
    };
    d.hw.ApplySettingsToSerialUnit();
    EXPECT_EQ(programmed, 1);
    EXPECT_EQ(g_hardware.m_strModel, "KDQ620");
    EXPECT_TRUE(d.messages.Texts().empty());
    EXPECT_FALSE(d.port.IsOpen());

    d.doc.m_nComPort = 7; // nothing there
    d.hw.ApplySettingsToSerialUnit();
    // The count stays at 1 because the callback is skipped when the port cannot be opened.
    EXPECT_EQ(programmed, 1);
    EXPECT_EQ(d.messages.Texts(),
        (std::vector<std::string> {
            " Error Opening Port:\n  Check that the Ostrand Data Acquisition Device is \n "
            "powered on and connected to the right port"}));
}
