/*
 * Checks the path from Intel HEX text to loader packets: a line becomes a record, a file becomes
 * an image of lines and data records, and a record becomes a write packet. Files that cannot be
 * sent must be refused with a reason and must leave the caller's image as it was.
 */
#include "KxTestSupport.h"
#include "acquisition/KxFirmwareHex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// A data record line of n bytes (all 0x11) at address 0x0100.
std::string RecordLine(int n)
{
    static const char* digits = "0123456789ABCDEF";
    Bytes bytes {static_cast<uint8_t>(n), 0x01, 0x00, 0x00};
    bytes.insert(bytes.end(), static_cast<size_t>(n), 0x11);
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // The checksum makes all bytes of the record add up to 0 modulo 256. For n = 251 the sum is
    // 4519, low byte 0xA7, so 0x59 is added.
    bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    std::string line = ":";
    for (uint8_t b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line;
}
} // namespace

TEST(FirmwareHex, RecordParsesToItsFieldsAndItsWritePacket)
{
    KxHexRecord record;
    std::string why;
    ASSERT_TRUE(ParseHexRecord(":0300300002337A1E", record, why)) << why;
    EXPECT_EQ(record.m_nType, 0);
    EXPECT_EQ(record.m_nAddress, 0x0030);
    EXPECT_EQ(record.m_data, (Bytes {0x02, 0x33, 0x7A}));
    // The length byte 0x07 counts 'W', three address bytes and three data bytes. The checksum
    // covers the length and what follows, not the two start bytes: the sum 0x13D gives 0x100 -
    // 0x3D = 0xC3.
    EXPECT_EQ(
        LoaderWritePacket(record), (Bytes {0x07, 0x0E, 0x07, 'W', 0x00, 0x00, 0x30, 0x02, 0x33, 0x7A, 0xC3}));
    EXPECT_EQ(LoaderErasePacket(), (Bytes {0x07, 0x0E, 0x01, 0x41, 0xBE}));
    EXPECT_EQ(LoaderPacket({}), (Bytes {0x07, 0x0E, 0x00, 0x00}));
}

TEST(FirmwareHex, FileGivesItsLinesAndDataRecords)
{
    KxFirmwareImage image;
    std::string why;
    ASSERT_TRUE(ReadFirmwareHex(
        ":0300300002337A1E\r\n\r\n:02000000AB1241\n:00000001FF\n:garbage after the end\n", image, why))
        << why;
    // The blank line and the text after the end record are dropped. The end record is kept as a
    // line but is not a data record.
    EXPECT_EQ(
        image.m_lines, (std::vector<std::string> {":0300300002337A1E", ":02000000AB1241", ":00000001FF"}));
    ASSERT_EQ(image.m_records.size(), 2u);
    EXPECT_EQ(image.m_records[1].m_data, (Bytes {0xAB, 0x12}));

    // The largest record a packet carries is taken, and its packet's length byte holds.
    ASSERT_TRUE(ReadFirmwareHex(RecordLine(251) + "\n:00000001FF", image, why)) << why;
    // 'W', three address bytes and 251 data bytes make 255, the most a length byte can hold. Two
    // start bytes, the length and the checksum are the other 4.
    EXPECT_EQ(LoaderWritePacket(image.m_records[0]).size(), 255u + 4u);
}

TEST(FirmwareHex, FilesTheLoaderCouldNotTakeAreRefused)
{
    const std::string end = "\n:00000001FF\n";
    const std::string good = ":0300300002337A1E\n";
    // The wrong-count and extended-address lines carry correct checksums, so each can fail only
    // for the reason it names.
    const struct {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"record of 252 data bytes", RecordLine(252) + end, "line 1: the record holds 252 data bytes"},
        {"bad checksum", good + ":0300300002337A1F" + end, "line 2: bad checksum"},
        {"non-hex digit", ":03003000023G7A1E" + end, "line 1: not a hex record"},
        {"text line", "firmware v7" + end, "line 1: not a record"},
        {"odd digit count", ":0300300002337A1" + end, "line 1: not a hex record"},
        {"count not matching", ":0400300002337A1D" + end, "line 1: the record's length"},
        {"over-long line", ":" + std::string(600, '0') + end, "line 1: the line is too long"},
        {"extended address record", ":020000040001F9" + end, "line 1: record type 4"},
        {"no end-of-file record", good, "the file ends without its end-of-file record"},
        {"no data", end, "holds no data"},
        {"empty", "", "ends without"},
    };
    for (const auto& c : cases) {
        KxFirmwareImage image;
        // A marker line shows that a refused file does not touch the image.
        image.m_lines = {"kept"};
        std::string why;
        EXPECT_FALSE(ReadFirmwareHex(c.text, image, why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(image.m_lines, std::vector<std::string> {"kept"}) << c.what;
    }
}

TEST(FirmwareHex, FileThatIsMissingIsRefused)
{
    CTempProgramDir dir;
    KxFirmwareImage image;
    std::string why;
    EXPECT_FALSE(ReadFirmwareHexFile(dir.File("none.hex"), image, why));
    EXPECT_EQ(why, "it cannot be opened");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(dir.File("kdq_firm.hex")) << ":0300300002337A1E\r\n:00000001FF\r\n";
    EXPECT_TRUE(ReadFirmwareHexFile(dir.File("kdq_firm.hex"), image, why)) << why;
}
