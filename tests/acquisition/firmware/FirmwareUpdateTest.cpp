/*
 * Tests the firmware update from the bottom up: the version list and identity checks, the wizard
 * that steps through a download, and the complete serial and USB commands. The wizard has no
 * window here, so the tests call Next, Back and Cancel themselves and poll it until a download
 * ends. An emulated unit records what was programmed, while a scripted port shows exactly which
 * bytes were sent. The complete commands take their dialogs as callbacks, and find the version
 * list and firmware in the update folder and the identity and offsets in the hardware profile, so
 * a test fills these first.
 */
#include "CUsbEmulator.h"
#include "KxSerialTestSupport.h"
#include "acquisition/CFirmwareWizard.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxFirmwareUpdate.h"
#include "acquisition/KxHardwareProfile.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Four data records and the end line. With the erase that is five packets for a full download, the
// figure the cancel test counts against.
const char* kImage = ":10000000020030FFFFFFFFFFFFFFFFFFFFFFFFFFCB\n"
                     ":0300300002337A1E\n"
                     ":0400400001020304B2\n"
                     ":02020000AB123F\n"
                     ":00000001FF\n";

KxFirmwareImage Image()
{
    KxFirmwareImage image;
    std::string why;
    EXPECT_TRUE(ReadFirmwareHex(kImage, image, why)) << why;
    return image;
}

// The image laid out as address and byte. Comparing it for equality with the loader's memory finds
// missing and wrong bytes, and also bytes written where the image has none.
std::map<uint32_t, uint8_t> ImageMemory()
{
    std::map<uint32_t, uint8_t> memory;
    for (const KxHexRecord& r : Image().m_records)
        for (size_t i = 0; i < r.m_data.size(); ++i)
            memory[r.m_nAddress + static_cast<uint32_t>(i)] = r.m_data[i];
    return memory;
}

// Polls a running download until it ends (generous: a loaded machine).
void WaitForDownload(CFirmwareWizard& wizard)
{
    // Polling takes the place of the window's timer: the wizard's state is brought up to date by
    // Poll, so waiting on Downloading() alone would not be enough.
    EXPECT_TRUE(WaitUntil(
        [&] {
            wizard.Poll();
            return !wizard.Downloading();
        },
        30000));
}

// A file of the program folder's update folder.
void WriteUpdateFile(const std::string& dir, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(dir + "/update");
    KxWriteFile(dir + "/update/" + name, bytes);
}

// An empty in-memory profile installed for a test's lifetime.
struct CInstalledProfile {
    // The installed pointer refers to this object's own member, so the destructor takes it out
    // again before the member is gone.
    CInstalledProfile() { SetProfile(&m_profile); }
    ~CInstalledProfile() { SetProfile(nullptr); }
    CMemoryProfile m_profile;
};

// Gives the eight inputs different offsets, rising by one from firstInput, so a channel written to
// the wrong place shows up.
void SetProfileOffsets(int output, int firstInput)
{
    WriteHardwareProfileInt("daq_output_zero", output);
    for (int c = 0; c < 8; ++c)
        WriteHardwareProfileInt(KxFormat("daq_input_zero_%d", c), firstInput + c);
}
} // namespace

TEST(FirmwareFiles, VersionListsAreReadOrRefusedWithTheReason)
{
    // A serial list needs one line with a number from 0 to 255 and a word; a USB list needs four
    // such lines, and the reason then names the line. An overlong number is quoted only in part.
    // The text with the control character is written as two literals because "\x01ease" would take
    // the "ea" into the escape.
    const struct {
        const char* text;
        bool usb;
        bool ok;
        int version;
        const char* word;
        const char* why; // start of the reason
    } cases[] = {
        {"7  release\n", false, true, 7, "release", ""},
        {"12 beta extra words", false, true, 12, "beta", ""},
        {"3 a\n4 b\n5 c\n6 d\n", true, true, 3, "a", ""},
        {"", false, false, 0, "", "a version number and its name are missing"},
        {"7\n", false, false, 0, "", "a version number and its name are missing"},
        {"seven release", false, false, 0, "", "\"seven\" is not a firmware version"},
        {"256 release", false, false, 0, "", "\"256\" is not a firmware version"},
        {"-1 release", false, false, 0, "", "\"-1\" is not a firmware version"},
        {"99999999999999999999 x", false, false, 0, "", "\"9999999999999999\" is not"},
        {"7 rel\x01"
         "ease",
            false, false, 0, "", "it is not a text file"},
        {"3 a\n4 b\n5 c\n", true, false, 0, "", "a version number and its name are missing on line 4"},
        {"3 a\nx b\n5 c\n6 d\n", true, false, 0, "", "\"x\" is not a firmware version (0-255) on line 2"},
    };
    for (const auto& c : cases) {
        std::string why;
        KxVersionLine line;
        KxVersionLine lines[kVersionUsbLines];
        const bool ok
            = c.usb ? ParseUsbVersionText(c.text, lines, why) : ParseSerialVersionText(c.text, line, why);
        // The parsed values are checked only on success and the reason only on refusal. Of a USB
        // list the first line is compared.
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.usb)
            line = lines[0];
        if (c.ok) {
            EXPECT_EQ(line.m_nVersion, c.version) << c.text;
            EXPECT_EQ(line.m_strWord, c.word) << c.text;
        } else {
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.text << ": " << why;
        }
    }
    CTempProgramDir dir;
    std::string why;
    KxVersionLine line;
    EXPECT_FALSE(ReadSerialVersionFile(dir.File("version.txt"), line, why));
    EXPECT_EQ(why, "it cannot be opened");
    // One byte over the limit, and all blanks: a reader that parsed it anyway would complain of a
    // missing version number, so the message shows that the size is checked first.
    dir.Write("version.txt", std::string(kVersionFileMaxBytes + 1, ' '));
    EXPECT_FALSE(ReadSerialVersionFile(dir.File("version.txt"), line, why));
    EXPECT_EQ(why, "it is too big for a version list");
}

TEST(FirmwareFiles, SerialIdentityMustFitItsBytes)
{
    // Pairs of values on either side of each limit. The serial number runs from 100 to 355 because
    // it is stored less 100 in one byte.
    const struct {
        KxUnitIdentity id;
        const char* why;
    } cases[] = {
        {{0, 2000, 0, 100}, ""},
        {{4, 2255, 255, 355}, ""},
        {{5, 2020, 1, 100}, "The model must be from 0 to 4"},
        {{-1, 2020, 1, 100}, "The model must be from 0 to 4"},
        {{2, 1999, 1, 100}, "The year must be from 2000 to 2255"},
        {{2, 2256, 1, 100}, "The year must be from 2000 to 2255"},
        {{2, 2020, 256, 100}, "The batch must be from 0 to 255"},
        {{2, 2020, 1, 99}, "The serial number must be from 100 to 355"},
        {{2, 2020, 1, 356}, "The serial number must be from 100 to 355"},
    };
    for (const auto& c : cases) {
        std::string why;
        // An empty reason in the table means the identity is accepted, and the function must then
        // leave its own reason empty too.
        EXPECT_EQ(SerialIdentityInRange(c.id, why), *c.why == 0) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(FirmwareWizard, StepsProgramTheEmulatedUnitWithEitherLoader)
{
    // Both loader revisions have to end with the same memory; the status line is what shows which
    // of them the wizard recognised.
    for (int revision : {1, 2}) {
        CEmulatedPorts ports;
        SerialEmulatorConfig config;
        config.m_nLoaderRevision = revision;
        CSerialEmulator& unit = ports.StartUnit(1, config);
        CSerialPort port;
        ASSERT_TRUE(port.Open(1, CSerialLoader::kLoaderBaud));
        const KxFirmwareImage image = Image();
        CFirmwareWizard wizard(port, image);
        EXPECT_EQ(
            wizard.Message(), "Plug the Firmware Upgrade Adaptor into the GP port \n Restart the Hardware");
        // The step number must not go below 0.
        wizard.Back();
        EXPECT_EQ(wizard.Step(), 0) << "BACK on the first step does nothing";

        wizard.Next();
        EXPECT_EQ(wizard.Step(), 1);
        EXPECT_TRUE(wizard.Downloading());
        EXPECT_FALSE(wizard.CanNext());
        EXPECT_FALSE(wizard.CanBack());
        // A second NEXT during the download must neither move on nor start another one; the count
        // of one download at the end confirms it.
        wizard.Next();
        EXPECT_EQ(wizard.Step(), 1) << "NEXT waits for the download";
        WaitForDownload(wizard);
        EXPECT_EQ(wizard.Result(), KxLoaderResult::Ok) << "revision " << revision;
        EXPECT_EQ(wizard.Message(), " Downloaded OK!\n");
        EXPECT_EQ(wizard.Progress(), 150);
        EXPECT_EQ(wizard.Status(), revision == 1 ? "Download Rev1" : "Download Rev2");
        EXPECT_EQ(unit.LoaderMemory(), ImageMemory()) << "revision " << revision;

        EXPECT_EQ(wizard.NextLabel(), "NEXT");
        wizard.Next();
        EXPECT_EQ(wizard.Message(),
            "Remove the Firmware Upgrade Adaptor from the GP port \n Restart the Hardware before Clicking "
            "OK");
        EXPECT_EQ(wizard.NextLabel(), "Done");
        // The third NEXT that counts takes the wizard from the restart notice, step 2, to step 3,
        // where it is finished and ignores both buttons.
        wizard.Next();
        EXPECT_TRUE(wizard.Finished());
        wizard.Next();
        wizard.Back();
        EXPECT_EQ(wizard.Step(), 3) << "nothing moves once done";
        EXPECT_EQ(wizard.Downloads(), 1);
    }
}

TEST(FirmwareWizard, CancelStopsBetweenPacketsAndTheStepCanBeRunAgain)
{
    CEmulatedPorts ports;
    CSerialEmulator& unit = ports.StartUnit(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1, CSerialLoader::kLoaderBaud));
    const KxFirmwareImage image = Image();
    CFirmwareWizard wizard(port, image);
    wizard.Next();
    // The user cancels once the first record is in.
    ASSERT_TRUE(WaitUntil(
        [&] {
            wizard.Poll();
            return unit.LoaderPackets() >= 2 || !wizard.Downloading();
        },
        30000));
    wizard.Cancel();
    // The download may already have ended by the time the flag is looked at, so either state is
    // right.
    EXPECT_TRUE(wizard.Cancelling() || !wizard.Downloading());
    WaitForDownload(wizard);
    EXPECT_EQ(wizard.Result(), KxLoaderResult::Cancelled);
    EXPECT_EQ(wizard.Message(),
        "Download cancelled\n The unit has no working firmware until it is downloaded again\n");
    // Fewer than five packets proves that the cancel took effect before the whole image was sent.
    EXPECT_LT(unit.LoaderPackets(), 5) << "the erase and four records";

    // BACK and NEXT run the step again, which programs the whole image.
    unit.Restart();
    wizard.Back();
    EXPECT_EQ(wizard.Step(), 0);
    wizard.Next();
    WaitForDownload(wizard);
    EXPECT_EQ(wizard.Result(), KxLoaderResult::Ok);
    EXPECT_EQ(unit.LoaderMemory(), ImageMemory());
    // The cancelled run counts as a download as well.
    EXPECT_EQ(wizard.Downloads(), 2);
}

// A revision-2 loader that refuses its erase: three erase packets, no
// record, and the step says so.
TEST(FirmwareWizard, RefusedEraseEndsTheStepWithItsMessage)
{
    CScriptedPort port;
    // The scripted replies are keyed by the byte that closes each message: 0xA6 ends the greeting
    // and 0xBE the erase packet, whose answer 0x15 is the refusal.
    port.m_replies[0xA6] = {'A', 'D', 'I', '-', 'L', 'o', 'a', 'd', 'e', 'r', ':', '2', '0', '3'};
    port.m_replies[0xBE] = {0x15};
    port.Open(1, CSerialLoader::kLoaderBaud);
    const KxFirmwareImage image = Image();
    CFirmwareWizard wizard(port, image);
    // No pause between bytes is needed, as no real unit is listening.
    wizard.m_nByteGapMs = 0;
    wizard.Next();
    WaitForDownload(wizard);
    EXPECT_EQ(wizard.Result(), KxLoaderResult::EraseFailed);
    EXPECT_EQ(wizard.Message(), "Error: Failed to erase the firmware\n Restart the Hardware and try again\n");
    const Bytes erase {0x07, 0x0E, 0x01, 0x41, 0xBE};
    Bytes expected {'!', 'Z', 0x00, 0xA6};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), erase.begin(), erase.end());
    // Compares all that was sent: the greeting once, then the same erase three times. A record
    // sent after the refusals would make the lists differ.
    EXPECT_EQ(port.m_sent, expected);
    EXPECT_TRUE(wizard.CanNext()) << "the user may go on to restart the unit";
}

// The whole command: the unit is reprogrammed through its loader, then comes
// back with the identity the user confirmed and the profile's offsets.
TEST(FirmwareUpdate, SerialUnitComesBackWithItsIdentityAndOffsets)
{
    for (int revision : {1, 2}) {
        CEmulatedPorts ports;
        SerialEmulatorConfig config;
        config.m_nLoaderRevision = revision;
        config.m_nFirmware = 5; // too old to tell its identity
        CSerialEmulator& unit = ports.StartUnit(3, config);
        WriteUpdateFile(ports.Dir(), "version.txt", "7  release\n");
        WriteUpdateFile(ports.Dir(), "kdq_firm.hex", kImage);
        SetProfileOffsets(4, -3);
        // The unit cannot tell its identity at this firmware, so the dialog has to be filled from
        // the profile: model 2 as set here, and serial number 100 by default.
        WriteHardwareProfileInt("Model", 2);
        g_hardware.m_nFirmware = 5;
        CRecordingMessenger messages;
        messages.Answer(KxAnswer::Ok);
        CKymaDoc doc;
        doc.m_nDataSource = 1;
        doc.m_nComPort = 3;
        CSerialPort port;
        CHardwareDiscovery discovery(doc, port);

        KxFirmwareUpdateUi ui;
        KxUnitIdentity shown;
        // Stands in for the dialog: it keeps what was offered and answers with other values in all
        // four fields, so the checks below can tell the confirmed identity from the profile's.
        ui.m_fnIdentityDialog = [&](KxUnitIdentity& id, bool usb) {
            EXPECT_FALSE(usb);
            shown = id;
            id = {1, 2024, 7, 250};
            return true;
        };
        std::vector<std::string> texts;
        // Plays the user's part and has to take the wizard to its end before returning, because
        // the command goes on from there.
        ui.m_fnRunWizard = [&](CFirmwareWizard& wizard) {
            texts.push_back(wizard.Message());
            wizard.Next();
            WaitForDownload(wizard);
            texts.push_back(wizard.Message());
            wizard.Next();
            // Once the wizard is finished the command talks to the unit's normal firmware again,
            // so the unit must be out of its loader before the last NEXT.
            unit.Restart(7); // the user restarts the unit without the adaptor
            wizard.Next();
        };
        EXPECT_EQ(RunSerialFirmwareUpdate(discovery, port, 3, ui), KxUpdateOutcome::Programmed);

        EXPECT_EQ(messages.Texts(), (std::vector<std::string> {" You can update your firmware"}));
        EXPECT_EQ(shown.m_nModel, 2) << "the dialog starts from the profile";
        EXPECT_EQ(shown.m_nSerial, 100);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], " Downloaded OK!\n");
        EXPECT_EQ(unit.LoaderMemory(), ImageMemory()) << "revision " << revision;
        // Waited for, not read once, since the last bytes may still be on their way to the unit.
        // The confirmed 2024 is kept as 24 and serial number 250 as 150.
        EXPECT_TRUE(WaitUntil([&] {
            return unit.IdentityBytes() == Bytes {'1', 24, 7, 150};
        })) << "revision "
            << revision;
        const Bytes copies = unit.InputCopies();
        // Three copies of the eight input offsets follow one another. An offset is stored as 123
        // plus its value, so -3 to 4 become 120 to 127 in each copy.
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(copies[static_cast<size_t>(8 * k + c)], 123 - 3 + c)
                    << "copy " << k << " channel " << c;
        EXPECT_EQ(unit.OutputZeroByte(), 123 + 4);
        // The profile takes over the confirmed identity, so a later update starts from it.
        EXPECT_EQ(HardwareProfileInt("SerialNumber", 0), 250);
        EXPECT_EQ(HardwareProfileInt("Model", 0), 1);
        // The download ran at the loader's speed; the port must be left closed and back at the
        // default speed for normal use.
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.GetBaud(), ISerialPort::kDefaultBaud);
    }
}

// Every refusal says why and leaves the unit untouched.
TEST(FirmwareUpdate, SerialRefusalsSendNothing)
{
    const struct {
        const char* what;
        const char* version; // nullptr: no version.txt
        const char* hex; // nullptr: no firmware file
        // The installed version. A list with 7 against 5 brings the offer to update, while 6
        // against 6 asks whether to reprogram; the two declined cases depend on this difference.
        int firmware;
        // 400 is over the limit of 355. It has to be caught before the download, since afterwards
        // the unit could not be given its identity back.
        int serial; // in the profile
        KxAnswer answer;
        KxPortError open;
        KxUpdateOutcome outcome;
        const char* message; // start of the last message
    } cases[] = {
        {"no version list", nullptr, kImage, 5, 100, KxAnswer::Ok, KxPortError::None,
            KxUpdateOutcome::Refused, " Error Opening update.txt file \n Run Check for updates first"},
        {"bad version list", "new 7", kImage, 5, 100, KxAnswer::Ok, KxPortError::None,
            KxUpdateOutcome::Refused, " The version list "},
        {"no firmware file", "7 x", nullptr, 5, 100, KxAnswer::Ok, KxPortError::None,
            KxUpdateOutcome::Refused, "Error: File not found\n The firmware file "},
        {"bad checksum", "7 x", ":0300300002337A1F\n:00000001FF\n", 5, 100, KxAnswer::Ok, KxPortError::None,
            KxUpdateOutcome::Refused, "Error: File not found\n The firmware file "},
        {"serial out of range", "7 x", kImage, 6, 400, KxAnswer::Ok, KxPortError::None,
            KxUpdateOutcome::Refused,
            " The unit's identity cannot be written back: The serial number must be from 100 to 355"},
        {"update declined", "7 x", kImage, 5, 100, KxAnswer::Cancel, KxPortError::None,
            KxUpdateOutcome::Declined, " You can update your firmware"},
        {"reprogram declined", "6 x", kImage, 6, 100, KxAnswer::No, KxPortError::None,
            KxUpdateOutcome::Declined, " You have updated firmware \n Do you want to reprogram the firmware"},
        {"port busy", "7 x", kImage, 6, 100, KxAnswer::Ok, KxPortError::Busy, KxUpdateOutcome::Refused,
            " Error Opening Port:"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and profile, so a file or a number from the case before
        // cannot let a refusal pass.
        CTempProgramDir dir;
        CInstalledProfile profile;
        if (c.version)
            WriteUpdateFile(dir.Path(), "version.txt", c.version);
        if (c.hex)
            WriteUpdateFile(dir.Path(), "kdq_firm.hex", c.hex);
        WriteHardwareProfileInt("SerialNumber", c.serial);
        g_hardware.m_nFirmware = c.firmware;
        CRecordingMessenger messages;
        // Any question in the case gets this answer, however many are asked before the refusal.
        messages.SetDefaultAnswer(c.answer);
        CKymaDoc doc;
        doc.m_nDataSource = 1;
        CScriptedPort port;
        port.m_eOpenResult = c.open;
        CHardwareDiscovery discovery(doc, port);
        KxFirmwareUpdateUi ui;
        bool wizard = false;
        // The wizard callback only notes that it was called; a refusal must come before it.
        ui.m_fnRunWizard = [&](CFirmwareWizard&) { wizard = true; };
        EXPECT_EQ(RunSerialFirmwareUpdate(discovery, port, 1, ui), c.outcome) << c.what;
        // An empty list of sent bytes is the proof that the unit was left as it was. For the busy
        // port the refusal comes from the opening itself.
        EXPECT_TRUE(port.m_sent.empty()) << c.what;
        EXPECT_FALSE(wizard) << c.what;
        // Also protects the next check, as back() on an empty list is undefined.
        ASSERT_FALSE(messages.Texts().empty()) << c.what;
        // Only the start is compared, because some messages go on with a file name or a reason.
        // The last message counts, since a question may have come before it.
        EXPECT_EQ(messages.Texts().back().rfind(c.message, 0), 0u)
            << c.what << ": " << messages.Texts().back();
    }
}

TEST(FirmwareUpdate, UsbUnitTakesItsCommandFileAndIdentity)
{
    CTempProgramDir dir;
    CInstalledProfile profile;
    // A USB list has four lines. Only the first, 9, is expected in the unit's identity below.
    WriteUpdateFile(dir.Path(), "version.txt", "9 firmware\n2 a\n3 b\n4 c\n");
    WriteUpdateFile(dir.Path(), "vdrcmd.bin", std::string(130, '\x5A'));
    WriteHardwareProfileInt("Batch", 2);
    WriteHardwareProfileInt("SerialNumber", 17);
    WriteHardwareProfileInt("Year", 2023);
    CRecordingMessenger messages;
    CKymaDoc doc;
    CScriptedPort port;
    CHardwareDiscovery discovery(doc, port);
    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    KxFirmwareUpdateUi ui;
    KxUnitIdentity shown;
    // Changes the serial number alone, so the year and batch in the unit must be those of the
    // profile. 18 is below the serial unit's minimum of 100 and is allowed here.
    ui.m_fnIdentityDialog = [&](KxUnitIdentity& id, bool usb) {
        EXPECT_TRUE(usb);
        shown = id;
        id.m_nSerial = 18;
        return true;
    };
    int finds = 0;
    ui.m_fnFindHardware = [&] { ++finds; };
    EXPECT_EQ(RunUsbFirmwareUpdate(unit, discovery, ui), KxUpdateOutcome::Programmed);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string> {"Reprogram Successful"}));
    // The profile was given no model; a USB unit is offered as model 3 regardless.
    EXPECT_EQ(shown.m_nModel, 3);
    EXPECT_EQ(shown.m_nBatch, 2);
    EXPECT_EQ(shown.m_nYear, 2023);
    // The 130 bytes of the file arrive as 192, the remainder filled with 0xFF.
    Bytes expected(130, 0x5A);
    expected.resize(192, 0xFF);
    EXPECT_EQ(emulator.CommandFile(), expected);
    uint8_t id[8] = {};
    emulator.IdentityBlock(id);
    EXPECT_EQ(id[4], 9) << "the first version of the list";
    // The year is kept as 2023 less 2000, while the serial number goes in unchanged, without the
    // 100 that a serial unit takes off.
    EXPECT_EQ(id[5], 23);
    EXPECT_EQ(id[6], 2);
    EXPECT_EQ(id[7], 18);
    // The hardware is looked for again once after the reprogramming.
    EXPECT_EQ(finds, 1);

    // A missing command file is said, and nothing reaches the unit.
    CUsbEmulator untouched;
    CUsbUnit other(untouched);
    messages.Clear();
    // The file is left in place but emptied, which has to be refused in the same way as one that
    // is not there.
    WriteUpdateFile(dir.Path(), "vdrcmd.bin", "");
    EXPECT_EQ(RunUsbFirmwareUpdate(other, discovery, ui), KxUpdateOutcome::Refused);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Reprogram Failed !!!\n The command file ", 0), 0u);
    // An empty log shows that the file is checked before the first transfer to the unit.
    EXPECT_TRUE(untouched.Log().empty());
}
