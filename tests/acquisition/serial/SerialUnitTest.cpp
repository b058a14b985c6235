/*
 * Runs the serial protocol code against an emulated unit: identification, start and stop, decoding
 * of the sample stream, settings and reprogramming through the loader. A test configures a unit,
 * opens a port to it and compares what the port delivers with what the emulator reports about
 * itself. The emulator works on a thread of its own, so a byte just written may not have been
 * acted on yet; that is why the tests wait for bytes or for a state under a time limit. Faults
 * such as silence or a lost byte are part of the configuration, or are switched on while the unit
 * runs.
 */
#include "KxSerialTestSupport.h"
#include "acquisition/CSerialDecoder.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxGlobals.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {
// The port is declared after the emulated ports and so is destroyed before them, while the unit it
// is connected to still exists. The emulator pointer refers to what StartUnit returned and is not
// deleted here.
struct Unit {
    CEmulatedPorts ports;
    CSerialEmulator* emulator = nullptr;
    CSerialPort port;

    explicit Unit(SerialEmulatorConfig config = SerialEmulatorConfig())
    {
        // Both calls use port number 1, and the unit must be started before the port is opened.
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed open is
        // recorded and the test body still runs.
        emulator = &ports.StartUnit(1, config);
        EXPECT_TRUE(port.Open(1, 115200));
    }
};

// Handed to the decoder's Reset as eight zeros, which lets the stream test expect exactly twice
// the signal value with no shift per channel.
const int kNoZero[8] = {};
} // namespace

TEST(SerialIdentify, EveryModelAndFirmware)
{
    // Model 0 sends no firmware byte and must still come out as firmware 1. Model 2 appears with
    // firmware 5 and 3, so the version has to come from the reply and not from the model. Year,
    // batch and serial number are expected from models 3 and 4 only.
    struct Case {
        int model, firmware;
        bool firmwareByte;
        int expectFirmware;
        bool identity;
    } cases[] = {
        {0, 1, false, 1, false},
        {1, 4, true, 4, false},
        {2, 5, true, 5, false},
        {3, 6, true, 6, true},
        {4, 9, true, 9, true},
        {2, 3, true, 3, false},
    };
    for (const Case& c : cases) {
        for (KxIdentifyStyle style : {KxIdentifyStyle::Check, KxIdentifyStyle::Discovery}) {
            SerialEmulatorConfig config;
            config.m_nModel = c.model;
            config.m_nFirmware = c.firmware;
            config.m_bFirmwareByte = c.firmwareByte;
            Unit u(config);
            KxSerialIdentity id;
            ASSERT_TRUE(SerialIdentify(u.port, style, id)) << c.model;
            EXPECT_EQ(id.m_nModel, c.model);
            EXPECT_EQ(id.m_strModel, SerialModelString(c.model));
            EXPECT_EQ(id.m_nFirmware, c.expectFirmware);
            EXPECT_EQ(id.m_bFirmwareByte, c.firmwareByte);
            EXPECT_EQ(id.m_bIdentity, c.identity);
            if (c.identity) {
                EXPECT_EQ(id.m_nYear, 2021);
                EXPECT_EQ(id.m_nBatch, 3);
                EXPECT_EQ(id.m_nSerialNumber, 142);
            }
            // Bytes left in the queue would be taken for the beginning of the next reply, so a
            // correct identity alone is not enough.
            EXPECT_EQ(u.port.BytesInQueue(), 0) << "reply read whole";
        }
    }
}

TEST(SerialIdentify, ASilentPortIsNoUnit)
{
    SerialEmulatorConfig config;
    config.m_faults.m_bSilent = true;
    Unit u(config);
    KxSerialIdentity id;
    EXPECT_FALSE(SerialIdentify(u.port, KxIdentifyStyle::Check, id));
}

TEST(SerialStart, ReloadAndChannelRangeReachTheUnitAndOkConfirms)
{
    // A reload of 0 in the last row means that no fixed number is checked; that row still requires
    // the emulator to receive the value SerialTimerReload gave.
    struct Case {
        int speed, channels, reload;
    } cases[] = {{1000, 1, 64622}, {100, 4, 64967}, {250, 16, 0}};
    for (const Case& c : cases) {
        Unit u;
        KxSerialStartRequest r;
        r.m_nReload = SerialTimerReload(c.speed, c.channels, 6, false).m_nReload;
        if (c.reload) {
            EXPECT_EQ(r.m_nReload, c.reload);
        }
        r.m_nChannels = c.channels;
        KxSerialStartReply reply = SerialStartStreaming(u.port, r);
        EXPECT_TRUE(reply.m_bOk);
        EXPECT_EQ(u.emulator->Reload(), r.m_nReload);
        EXPECT_EQ(u.emulator->StreamChannels(), c.channels);
        EXPECT_TRUE(u.emulator->Streaming());
        // The emulator's record of the whole start: 'S' and then 'G', with nothing sent in between
        // or afterwards that it counts as a command.
        EXPECT_EQ(u.emulator->Commands(), "SG");
        EXPECT_TRUE(SerialQuietWait(u.port)); // 'I' stops it
        // The emulator's thread may not have taken the 'I' yet on a busy machine.
        for (int i = 0; i < 500 && u.emulator->Streaming(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(u.emulator->Streaming());
    }
}

TEST(SerialStart, WithoutOkTheStartFailsWithItsMessage)
{
    struct Case {
        SerialEmulatorFaults faults;
        const char* debugText;
    } cases[2];
    // A silent unit leaves both reply bytes at 0. The other unit skips the OK, so the handshake
    // reads the first sample word in its place, low byte first, and the expected text is built
    // from the emulator's own signal for channel 0, scan 0.
    cases[0].faults.m_bSilent = true;
    cases[0].debugText = "byte1 = 0 byte2 = 0";
    cases[1].faults.m_bNoOk = true; // streams at once: the two bytes are a sample word
    char text[64];
    uint16_t w = CSerialEmulator::SignalWord(0, 0);
    std::snprintf(text, sizeof text, "byte1 = %d byte2 = %d", w & 0xFF, w >> 8);
    cases[1].debugText = text;
    for (const Case& c : cases) {
        SerialEmulatorConfig config;
        config.m_faults = c.faults;
        Unit u(config);
        // Created before the handshake so that it catches the messages, and anew for each case so
        // that texts of the first cannot satisfy the second.
        CRecordingMessenger messages;
        // The flag is global and would carry over into later tests. The check between setting and
        // clearing it is a non-fatal EXPECT, so the reset is reached even when the check fails.
        g_bDebugMode = true;
        KxSerialStartRequest r;
        r.m_nReload = 64622;
        EXPECT_FALSE(SerialStartHandshake(u.port, r));
        g_bDebugMode = false;
        EXPECT_TRUE(messages.Saw(" error starting Ostrand DAQ: Not Received OK from Hardware"));
        EXPECT_TRUE(messages.Saw(c.debugText)) << messages.Texts().back();
        // The reload is reported whole and as two bytes: 252 * 256 + 110 = 64622.
        EXPECT_TRUE(messages.Saw("timer = 64622  timer high = 252,  timerlow = 110"));
    }
}

TEST(SerialStart, StartOnTriggerWaitsForTheExternalTrigger)
{
    Unit u;
    KxSerialStartRequest r;
    r.m_nReload = SerialTimerReload(1000, 2, 6, false).m_nReload;
    r.m_nChannels = 2;
    r.m_bOnTrigger = true;
    ASSERT_TRUE(SerialStartHandshake(u.port, r));
    // The handshake succeeds although no samples flow yet: the unit is armed and must stay quiet
    // until the trigger. The 400 bytes awaited afterwards are 100 scans of 2 channels at 2 bytes
    // each.
    EXPECT_TRUE(u.emulator->Armed());
    EXPECT_TRUE(ReadFor(u.port, 100).empty());
    u.emulator->FireTrigger();
    EXPECT_TRUE(SerialWaitForBytes(u.port, 400, 1000, 10));
}

// The live stream over a real terminal: paced by the unit, decoded in packets
// as they come, equal to the unit's signal once aligned.
TEST(SerialStream, DecodedPacketsEqualTheUnitsSignal)
{
    struct Case {
        const char* name;
        SerialEmulatorFaults faults;
    } cases[3];
    cases[0].name = "clean";
    cases[1].name = "one byte late";
    cases[1].faults.m_nStartLate = 1;
    cases[2].name = "byte lost mid-stream";
    // With 4 channels a scan takes 8 bytes, so byte 1001 falls in scan 125 and splits a sample
    // word, leaving the decoder to find the word boundary again.
    cases[2].faults.m_nDropAtByte = 1001;
    const int channels = 4;
    for (const Case& c : cases) {
        SerialEmulatorConfig config;
        config.m_faults = c.faults;
        Unit u(config);
        KxSerialStartRequest r;
        r.m_nReload = SerialTimerReload(1000, channels, 6, false).m_nReload;
        r.m_nChannels = channels;
        ASSERT_TRUE(SerialStartHandshake(u.port, r)) << c.name;
        CSerialDecoder d;
        d.Reset(channels, 1, kNoZero);
        std::vector<uint16_t> out;
        out.reserve(200000);
        std::vector<uint8_t> packet(20000);
        std::vector<size_t> scansAfterPacket;
        // Only the number of entries matters here: the loop ends after three packets of at least
        // 800 bytes, or 100 scans, each.
        while (scansAfterPacket.size() < 3) {
            // A tenth of a second per packet, as the recorder reads.
            if (!SerialWaitForBytes(u.port, 800, 10000, 1))
                FAIL() << c.name << ": no data";
            // Takes whole scans only: with 805 bytes waiting and 8 bytes per scan it reads 800,
            // and the other 5 stay queued for the next packet.
            int n = u.port.Read(packet.data(), u.port.BytesInQueue() / (2 * channels) * 2 * channels);
            d.Decode(packet.data(), n, out);
            scansAfterPacket.push_back(out.size() / channels);
        }
        SerialQuietWait(u.port);
        size_t got = out.size() / channels;
        long long lost = d.LostScans();
        // Lost scans must be reported for both faulty streams and must be 0 for the clean one. A
        // drop position below 0 means that no byte is dropped.
        EXPECT_EQ(lost > 0, c.faults.m_nStartLate > 0 || c.faults.m_nDropAtByte >= 0) << c.name;
        // Output scan j is stream scan j: the value a lost byte took is
        // filled in, and every later scan keeps its time.
        size_t from = c.faults.m_nDropAtByte >= 0 ? 200 : 2;
        for (size_t j = from; j < got; ++j)
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ(
                    out[j * channels + ch], CSerialEmulator::SignalValue(ch, static_cast<long long>(j)) * 2)
                    << c.name << ": channel " << ch << " scan " << j;
    }
}

TEST(SerialUnitEmulator, StoresSettingsEchoesAndLogsTheStimulatorCommands)
{
    SerialEmulatorConfig config;
    config.m_nFirmware = 4;
    Unit u(config);
    // The expected echo is the first six of the eight bytes between 'a' and 'e'; 0x01 and 0x14 do
    // not come back. The 3 after 'c' is what ModeFlags returns.
    SerialSend(u.port, {'c', 3, 'a', 0x00, 0x00, 0x02, 0x10, 0x05, 0x20, 0x01, 0x14, 'e'});
    std::vector<uint8_t> echo = ReadFor(u.port, 10000, 6);
    EXPECT_EQ(echo, (std::vector<uint8_t> {0x00, 0x00, 0x02, 0x10, 0x05, 0x20}));
    EXPECT_EQ(u.emulator->ModeFlags(), 3);
    SerialSend(u.port, {'C', 0x6E, 0x0C, 'Q', 0x01, 0x05, 0x01, 0x05, 0x0A, 'O', 'A'});
    // Eleven bytes sent in one go must be split into four log entries by the length of each
    // command: two parameters for 'C', five for 'Q', none for 'O' and 'A'. The earlier setting
    // commands leave no entry.
    ASSERT_TRUE(WaitUntil([&] { return u.emulator->Log().size() == 4; }, 10000));
    EXPECT_EQ(u.emulator->Log(), (std::vector<std::string> {"C 6e 0c", "Q 01 05 01 05 0a", "O", "A"}));
    // Offsets: three copies for 'U', one write sets all three; the output offset.
    SerialSend(u.port, {'W', 124, 125, 126, 127, 128, 129, 130, 131, 'U'});
    std::vector<uint8_t> copies = ReadFor(u.port, 10000, 24);
    ASSERT_EQ(copies.size(), 24u);
    // Copy k starts at byte 8 * k, so the last byte, 8 * 2 + 7 = 23, must be 131.
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ(copies[static_cast<size_t>(8 * k + ch)], 124 + ch);
    int offset = 0;
    SerialSend(u.port, {']', 120});
    ASSERT_TRUE(SerialReadOutputZero(u.port, offset));
    EXPECT_EQ(offset, -3);
}

TEST(SerialUnitEmulator, KeepsStreamingAfterStopWhenAskedTo)
{
    SerialEmulatorConfig config;
    config.m_faults.m_bIgnoreStop = true;
    Unit u(config);
    SerialSend(u.port, SerialStartBytes(2, false));
    ASSERT_TRUE(SerialWaitForBytes(u.port, 100, 1000, 10));
    u.port.WriteByte(kSerialStop);
    // Empties the queue, so the bytes counted below arrived after the stop was written.
    u.port.PurgeRx();
    EXPECT_TRUE(u.emulator->Streaming());
    EXPECT_GT(ReadFor(u.port, 10000, 101).size(), 100u);
}

// A unit that falls silent mid-stream (power lost) sends nothing more, so a
// stop that asks it who it is gets no reply at all.
TEST(SerialUnitEmulator, ASilentUnitStopsStreamingToo)
{
    Unit u;
    SerialSend(u.port, SerialStartBytes(2, false));
    ASSERT_TRUE(SerialWaitForBytes(u.port, 100, 1000, 10));
    SerialEmulatorFaults faults;
    faults.m_bSilent = true;
    u.emulator->SetFaults(faults);
    ReadFor(u.port, 500); // what was under way
    EXPECT_TRUE(ReadFor(u.port, 200).empty());
}

TEST(SerialUnitEmulator, LoaderAnswersResetAcknowledgesPacketsAndHexLines)
{
    for (int revision : {1, 2}) {
        SerialEmulatorConfig config;
        config.m_nLoaderRevision = revision;
        Unit u(config);
        SerialSend(u.port, {'!', 'Z', 0x00, 0xA6});
        std::vector<uint8_t> reply = ReadFor(u.port, 10000, revision == 1 ? 12 : 14);
        ASSERT_EQ(reply.size(), revision == 1 ? 12u : 14u);
        EXPECT_EQ(std::string(reply.begin(), reply.begin() + 3), revision == 1 ? "ADu" : "ADI");
        if (revision == 2) {
            EXPECT_EQ(reply[11], '2'); // loader revision 2, minor version 03
            EXPECT_EQ((reply[12] - '0') * 10 + (reply[13] - '0'), 3);
            // Byte 0x01 is the length of what follows, without the checksum. The checksum brings
            // the sum of length and data to 0 modulo 256: 0x01 + 0x41 + 0xBE = 0x100. With 0xBF
            // the same packet is answered by 0x15 instead of 0x06.
            SerialSend(u.port, {0x07, 0x0E, 0x01, 'A', 0xBE}); // erase
            EXPECT_EQ(ReadFor(u.port, 10000, 1), (std::vector<uint8_t> {0x06}));
            // Length 7 covers 'W', the three address bytes 00 00 30 and three data bytes, which
            // therefore land at 0x30 to 0x32.
            SerialSend(u.port, {0x07, 0x0E, 0x07, 'W', 0x00, 0x00, 0x30, 0x02, 0x33, 0x7A, 0xC3});
            EXPECT_EQ(ReadFor(u.port, 10000, 1), (std::vector<uint8_t> {0x06}));
            SerialSend(u.port, {0x07, 0x0E, 0x01, 'A', 0xBF}); // bad checksum
            EXPECT_EQ(ReadFor(u.port, 10000, 1), (std::vector<uint8_t> {0x15}));
        } else {
            // The same three bytes for the same address as an Intel HEX record: count 03, address
            // 0030, type 00, data, checksum 1E. It is sent without a line end, so the
            // acknowledgement must come once the checksum is in.
            std::string line = ":0300300002337A1E";
            SerialSend(u.port, std::vector<uint8_t>(line.begin(), line.end()));
            EXPECT_EQ(ReadFor(u.port, 10000, 1), (std::vector<uint8_t> {0x06}));
        }
        // Looking up an address that was not written yields 0 from the map, which fails the checks
        // below because the expected bytes are not 0.
        std::map<uint32_t, uint8_t> memory = u.emulator->LoaderMemory();
        EXPECT_EQ(memory[0x30], 0x02);
        EXPECT_EQ(memory[0x31], 0x33);
        EXPECT_EQ(memory[0x32], 0x7A);
        // Reprogramming cleared the identity and the offsets.
        EXPECT_EQ(u.emulator->IdentityBytes()[2], 0xFF);
        EXPECT_EQ(u.emulator->InputCopies()[0], 0xFF);
        // Leaves the loader and runs as firmware 7; identifying over the port that stayed open
        // shows that the unit answers normal commands again.
        u.emulator->Restart(7);
        EXPECT_FALSE(u.emulator->InLoader());
        KxSerialIdentity id;
        ASSERT_TRUE(SerialIdentify(u.port, KxIdentifyStyle::Check, id));
        EXPECT_EQ(id.m_nFirmware, 7);
    }
}
