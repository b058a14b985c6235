#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxHardwareProfile.h"

#include <gtest/gtest.h>

namespace {
KxUsbEmulatorConfig Config(const std::string& options)
{
    KxUsbEmulatorConfig config;
    std::string why;
    EXPECT_TRUE(KxParseUsbEmulatorOptions(options, config, why)) << why;
    return config;
}
} // namespace

TEST(UsbUnit, OpenFindsTheUnitByNumberAndItsModelByProductId)
{
    for (const char* model : {"650", "310"}) {
        CUsbEmulator emulator(Config(std::string("index=3,model=") + model));
        CUsbUnit unit(emulator);
        EXPECT_EQ(unit.UsbOpenUnit(), model[0] == '6' ? 3 : 4);
        EXPECT_TRUE(unit.IsOpen());
        EXPECT_TRUE(emulator.IsPipeOpen());
        // Closing closes the pipe too, so the next open opens it again.
        EXPECT_TRUE(unit.UsbCloseUnit());
        EXPECT_FALSE(emulator.IsPipeOpen());
        EXPECT_FALSE(unit.UsbCloseUnit());
        EXPECT_EQ(unit.UsbOpenUnit(), model[0] == '6' ? 3 : 4);
        EXPECT_TRUE(emulator.IsPipeOpen());
    }
    // Another maker's device answers but is no unit: no model, no pipe.
    CUsbEmulator other(Config("vid=0x4242"));
    CUsbUnit unit(other);
    EXPECT_EQ(unit.UsbOpenUnit(), -1);
    EXPECT_FALSE(other.IsPipeOpen());
    EXPECT_FALSE(unit.UsbDataWritePipe(reinterpret_cast<const uint8_t*>("x"), 1));
}

TEST(UsbUnit, IdentificationReadsTheIdentityOrRepairsItFromTheProfile)
{
    CRecordingMessenger messages;
    {
        CUsbEmulator emulator(Config("model=650,identity=9:2023:5:77"));
        CUsbUnit unit(emulator);
        KxHardwareState hw;
        EXPECT_EQ(unit.IdentifyUsbUnit(hw), 3);
        EXPECT_EQ(hw.m_strModel, "KDQ650");
        EXPECT_EQ(hw.m_nFirmware, 9);
        EXPECT_EQ(hw.m_nYear, 2023);
        EXPECT_EQ(hw.m_nBatch, 5);
        EXPECT_EQ(hw.m_nSerialNumber, 77);
        EXPECT_EQ(HardwareProfileInt("Model", 0), 3);
        EXPECT_EQ(HardwareProfileInt("SerialNumber", 0), 77);
    }
    {
        // Implausible bytes (year 2250, batch 255): the profile's copy is used.
        WriteHardwareProfileInt("Year", 2021);
        WriteHardwareProfileInt("Batch", 4);
        WriteHardwareProfileInt("SerialNumber", 12);
        CUsbEmulator emulator(Config("damaged-identity"));
        CUsbUnit unit(emulator);
        KxHardwareState hw;
        EXPECT_EQ(unit.IdentifyUsbUnit(hw), 3);
        EXPECT_EQ(hw.m_nYear, 2021);
        EXPECT_EQ(hw.m_nBatch, 4);
        EXPECT_EQ(hw.m_nSerialNumber, 12);
        EXPECT_EQ(HardwareProfileInt("Year", 0), 2021);
    }
    EXPECT_TRUE(messages.Texts().empty());
    {
        // No identity: the firmware must be restarted, the command file goes down again.
        CUsbEmulator emulator(Config("model=310,no-identity"));
        CUsbUnit unit(emulator);
        int downloads = 0;
        unit.m_fnDownloadCommandFile = [&](CUsbUnit&) { return ++downloads > 0; };
        KxHardwareState hw;
        EXPECT_EQ(unit.IdentifyUsbUnit(hw), 4);
        EXPECT_EQ(hw.m_strModel, "KDQ310");
        EXPECT_TRUE(messages.Saw(" Please Restart the firmware "));
        EXPECT_EQ(downloads, 1);
    }
    {
        CUsbEmulator emulator(Config("index=14"));
        emulator.Unplug();
        CUsbUnit unit(emulator);
        KxHardwareState hw;
        EXPECT_EQ(unit.IdentifyUsbUnit(hw), -1);
        EXPECT_EQ(hw.m_strModel, "None");
    }
}

// The emulator checks what it is sent as a unit would.
TEST(UsbUnit, TheUnitRefusesRequestsItCannotTake)
{
    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    ASSERT_EQ(unit.UsbOpenUnit(), 3);
    // Start before any configuration, a code the KDQ650 lacks, a gap in the list.
    EXPECT_FALSE(unit.UsbVendorCmdWrite(kUsbReqStart, kUsbStartValue, 1));
    EXPECT_FALSE(unit.UsbVendorCmdRead(kUsbReqChannels, 0x0087, 0, 8, nullptr));
    EXPECT_FALSE(unit.UsbVendorCmdRead(kUsbReqChannels, 0x0097, 0x00A7, 8, nullptr));
    ASSERT_TRUE(unit.UsbVendorCmdRead(kUsbReqChannels, 0xD797, 0, 8, nullptr));
    // Configure value 0, or a count other than the list's.
    EXPECT_FALSE(unit.UsbVendorCmdRead(kUsbReqConfigure, 0, 2, 8, nullptr));
    EXPECT_FALSE(unit.UsbVendorCmdRead(kUsbReqConfigure, 99, 3, 8, nullptr));
    EXPECT_TRUE(unit.UsbVendorCmdRead(kUsbReqConfigure, 99, 2, 8, nullptr));
    EXPECT_EQ(emulator.StreamRate(), 1000);
    EXPECT_TRUE(unit.UsbVendorCmdWrite(kUsbReqStart, kUsbStartValue, 1));
    EXPECT_TRUE(emulator.IsStreaming());
    EXPECT_TRUE(unit.UsbVendorCmdWrite(kUsbReqStop, kUsbStopValue, 0));
    EXPECT_FALSE(emulator.IsStreaming());

    // The start preparation fails with the configure request.
    CUsbEmulator refusing([] {
        KxUsbEmulatorConfig c;
        c.m_bRefuseConfigure = true;
        return c;
    }());
    CUsbUnit other(refusing);
    EXPECT_FALSE(other.PrepareStart(UsbMakePlan(3, 1000, {1, 1}, false), 1, 1));
    EXPECT_TRUE(unit.PrepareStart(UsbMakePlan(3, 100, {1, 3}, true), 1, 3));
    EXPECT_EQ(emulator.GainBits(), 3 + 0x04);
    EXPECT_TRUE(emulator.MarkerOn());
    EXPECT_EQ(emulator.ChannelInputs(), (std::vector<int> {1, 2}));
    // Every request is in the log.
    std::vector<std::string> log = emulator.LogText();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("vendor-in 0x4D value=0x0063 index=0x0102 length=8 ok"), std::string::npos);
}
