/*
 * Downloads command files, reads them from disk and writes the identity fields, with an emulated
 * unit at the other end of the USB calls. A CUsbUnit wraps a CUsbEmulator, and the tests judge the
 * result by what the emulator stored and logged. The refused cases rest on that log too: when
 * input is turned down, it must stay empty, which shows that the check came before the first
 * request.
 */
#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "acquisition/KxUsbFirmware.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Byte i holds i modulo 256, so in files of up to 256 bytes no value repeats and a block that is
// swapped or sent twice shows in the comparison.
Bytes Counting(size_t n)
{
    Bytes file(n);
    for (size_t i = 0; i < n; ++i)
        file[i] = static_cast<uint8_t>(i);
    return file;
}

// Keeps the order of the log, so entry 0 is the first request of that kind.
std::vector<CUsbEmulator::LogEntry> Entries(const CUsbEmulator& emulator, CUsbEmulator::LogEntry::Kind kind)
{
    std::vector<CUsbEmulator::LogEntry> entries;
    for (const auto& e : emulator.Log())
        if (e.m_eKind == kind)
            entries.push_back(e);
    return entries;
}
} // namespace

TEST(FirmwareUsb, CommandFileGoesInWholeBlocksAfterItsAnnouncement)
{
    // The block count is the length divided by 64, rounded up: 130 = 2 * 64 + 2 needs 3 blocks,
    // while 128 fills exactly 2 and must not bring an empty third.
    const struct {
        size_t length;
        int blocks;
    } cases[] = {{130, 3}, {128, 2}, {1, 1}, {64, 1}};
    for (const auto& c : cases) {
        CUsbEmulator emulator;
        CUsbUnit unit(emulator);
        const Bytes file = Counting(c.length);
        std::string why;
        std::vector<int> progress;
        ASSERT_TRUE(UsbDownloadCommandFile(unit, file, why,
            [&](int sent, int total) {
                EXPECT_EQ(total, c.blocks);
                progress.push_back(sent);
            }))
            << c.length << ": " << why;
        // The last block is filled up with 0xFF: 130 bytes grow to 192, 62 of them filler, and 128
        // or 64 bytes stay as they are.
        Bytes expected = file;
        expected.resize(static_cast<size_t>(c.blocks) * 64, 0xFF);
        EXPECT_EQ(emulator.CommandFile(), expected) << c.length;
        const auto announced = Entries(emulator, CUsbEmulator::LogEntry::Kind::VendorIn);
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(announced[0].m_nRequest, 0x47);
        EXPECT_EQ(announced[0].m_nValue, 0x10);
        EXPECT_EQ(announced[0].m_nIndex, c.blocks) << c.length;
        EXPECT_EQ(Entries(emulator, CUsbEmulator::LogEntry::Kind::DeviceWrite).size(),
            static_cast<size_t>(c.blocks));
        EXPECT_EQ(progress.size(), static_cast<size_t>(c.blocks));
        EXPECT_TRUE(unit.IsOpen()) << "reopened after the download";
    }
}

TEST(FirmwareUsb, CommandFilesThatCannotBeSentAreRefusedUntouched)
{
    CTempProgramDir dir;
    Bytes file;
    std::string why;
    EXPECT_FALSE(ReadUsbCommandFile(dir.File("vdrcmd.bin"), file, why));
    EXPECT_EQ(why, "it cannot be opened");
    // The unnamed stream creates the file and closes it at the end of the statement, which leaves
    // a file of zero bytes.
    std::ofstream(dir.File("empty.bin"));
    EXPECT_FALSE(ReadUsbCommandFile(dir.File("empty.bin"), file, why));
    EXPECT_EQ(why, "it is empty");
    std::ofstream(dir.File("vdrcmd.bin"), std::ios::binary) << "abc";
    ASSERT_TRUE(ReadUsbCommandFile(dir.File("vdrcmd.bin"), file, why)) << why;
    EXPECT_EQ(file, (Bytes {'a', 'b', 'c'}));

    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    EXPECT_FALSE(UsbDownloadCommandFile(unit, {}, why));
    EXPECT_TRUE(emulator.Log().empty());
    // No unit: nothing to send to.
    CUsbEmulator other(KxUsbEmulatorConfig {});
    other.Unplug();
    CUsbUnit none(other);
    // The file still holds the three bytes read above, so the refusal comes from the absent unit
    // and not from an empty file.
    EXPECT_FALSE(UsbDownloadCommandFile(none, file, why));
    EXPECT_EQ(why, "no USB unit answers");
}

TEST(FirmwareUsb, IdentityIsWrittenBackAndOutOfRangeFieldsAreRefused)
{
    CUsbEmulator emulator;
    CUsbUnit unit(emulator);
    std::string why;
    ASSERT_TRUE(UsbWriteIdentity(unit, {8, 2025, 6, 91}, why)) << why;
    uint8_t block[8] = {};
    emulator.IdentityBlock(block);
    // The identity sits in the last four bytes of the block, with the year counted from 2000: 2025
    // is stored as 25.
    EXPECT_EQ(Bytes(block + 4, block + 8), (Bytes {8, 25, 6, 91}));

    // Each entry breaks one field. The year must fit a byte once 2000 is taken off: 1999 would
    // give -1 and 2256 would give 256.
    const KxUsbIdentity bad[] = {{256, 2025, 6, 91}, {8, 1999, 6, 91}, {8, 2256, 6, 91}, {8, 2025, -1, 91},
        {8, 2025, 256, 91}, {8, 2025, 6, 256}};
    emulator.ClearLog();
    for (const KxUsbIdentity& identity : bad) {
        EXPECT_FALSE(UsbWriteIdentity(unit, identity, why));
        EXPECT_EQ(why.rfind("The ", 0), 0u) << why;
    }
    EXPECT_TRUE(emulator.Log().empty()) << "nothing sent";
}
