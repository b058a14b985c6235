#pragma once
// The serial units' firmware image (Intel HEX) and the loader's packets as
// plain values. The whole file is read and checked before the unit is
// touched: a unit left half programmed by a bad file is worse than one left
// alone, so any line the loader could not take refuses the file.
//
// Packets: 0x07, 0x0E, data length n, n data bytes, and a checksum that makes
// n plus the data sum to 0 modulo 256. One length byte limits the data to 255
// bytes, so a write packet ('W' and three address bytes) carries at most 251
// bytes of a record.
//
// Threads: plain functions, any thread.

#include <cstdint>
#include <string>
#include <vector>

enum {
    kHexMaxRecordData = 251, // data bytes a write packet can carry
    kHexMaxLine = 1 + 2 * (4 + 255 + 1), // the longest line Intel HEX can hold
    kHexMaxFileBytes = 4 << 20, // far above any unit's flash as text
};

enum : uint8_t {
    kLoaderAck = 0x06,
    kLoaderPacketStart0 = 0x07,
    kLoaderPacketStart1 = 0x0E,
    kLoaderErase = 'A',
    kLoaderWrite = 'W',
};

struct KxHexRecord {
    int m_nType = 0; // 0 data, 1 end of file
    uint16_t m_nAddress = 0;
    std::vector<uint8_t> m_data;
};

struct KxFirmwareImage {
    // The record lines as the file has them (no line end), up to and
    // including the end-of-file record: the revision-1 loader takes text.
    std::vector<std::string> m_lines;
    // The data records, in file order: the revision-2 loader takes packets.
    std::vector<KxHexRecord> m_records;
};

// One record line (':' and hex digits, no line end). False with why set when
// it is not a sound record: a non-hex character, an odd or wrong length, a
// bad checksum.
bool ParseHexRecord(const std::string& line, KxHexRecord& record, std::string& why);
// A whole file's text. Blank lines are skipped (a trailing '\r' is a line
// end); every other line must be a data record of at most 251 bytes or the
// end-of-file record, which must come. False with why naming the line.
bool ReadFirmwareHex(const std::string& text, KxFirmwareImage& image, std::string& why);
// The same from a file; false with why when it cannot be read or is too big.
bool ReadFirmwareHexFile(const std::string& path, KxFirmwareImage& image, std::string& why);

// 0x07 0x0E n data checksum; data must hold at most 255 bytes.
std::vector<uint8_t> LoaderPacket(const std::vector<uint8_t>& data);
// The erase packet: 07 0E 01 41 BE.
std::vector<uint8_t> LoaderErasePacket();
// The packet writing a data record: 'W', 0 (address bits 23-16), address high
// and low byte, the data.
std::vector<uint8_t> LoaderWritePacket(const KxHexRecord& record);
