/*
 * Plays a unit whose identity cannot be read and follows what the program offers the user.
 * Identification through CUsbLink asks whether to send the command file again, and the recorded
 * answer decides whether the download runs. The file comes from the update folder of a temporary
 * program directory, and the emulator's log and stored file show whether anything was sent.
 */
#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "acquisition/CUsbLink.h"
#include "acquisition/KxUsbRedownload.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
KxUsbEmulatorConfig NoIdentity()
{
    KxUsbEmulatorConfig config;
    std::string why;
    EXPECT_TRUE(KxParseUsbEmulatorOptions("no-identity", config, why)) << why;
    return config;
}

// Looks for request 0x47, which announces a download before its blocks.
bool Announced(const CUsbEmulator& emulator)
{
    for (const auto& e : emulator.Log())
        if (e.m_nRequest == 0x47)
            return true;
    return false;
}
} // namespace

TEST(FirmwareUsb, LostIdentityDownloadsTheCommandFileAgainOnlyWhenTheUserAgrees)
{
    CTempProgramDir dir;
    ::mkdir(dir.File("update").c_str(), 0755);
    // 130 bytes need three blocks of 64, hence the 192 bytes expected in the unit after a Yes.
    dir.Write("update/vdrcmd.bin", std::string(130, 'c'));
    for (KxAnswer answer : {KxAnswer::No, KxAnswer::Yes}) {
        CRecordingMessenger messages;
        messages.Answer(answer);
        CUsbEmulator emulator(NoIdentity());
        CUsbLink link(emulator);
        KxHardwareState hw;
        link.m_unit.IdentifyUsbUnit(hw);
        EXPECT_TRUE(messages.Saw(" Please Restart the firmware "));
        EXPECT_TRUE(messages.Saw(" The unit's identity cannot be read \n Download its command file again?"));
        EXPECT_EQ(Announced(emulator), answer == KxAnswer::Yes);
        EXPECT_EQ(emulator.CommandFile().size(), answer == KxAnswer::Yes ? 192u : 0u);
    }
    // A missing file is said, and nothing is sent.
    ::remove(dir.File("update/vdrcmd.bin").c_str());
    CRecordingMessenger messages;
    messages.Answer(KxAnswer::Yes);
    CUsbEmulator emulator(NoIdentity());
    CUsbUnit unit(emulator);
    EXPECT_FALSE(UsbRedownloadCommandFile(unit));
    ASSERT_FALSE(messages.Texts().empty());
    // Compares the start of the text alone; what follows the fixed words is left open.
    EXPECT_EQ(messages.Texts().back().rfind("Reprogram Failed !!!\n The command file ", 0), 0u);
    EXPECT_FALSE(Announced(emulator));
}
