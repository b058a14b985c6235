/*
 * Turns Intel HEX text into a checked firmware image and builds the byte packets the loader takes.
 * ReadFirmwareHexFile gathers a file's bytes and passes them to ReadFirmwareHex, which splits them
 * into lines and has ParseHexRecord check those that are not blank. The result is built in a local
 * image and handed over only once the text has passed, so a refusal leaves the caller's image as
 * it was. The packet functions do no parsing and expect data that already fits one packet.
 */
#include "acquisition/KxFirmwareHex.h"

#include <algorithm>
#include <fstream>

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string LineWhy(size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}
} // namespace

bool ParseHexRecord(const std::string& line, KxHexRecord& record, std::string& why)
{
    if (line.size() > static_cast<size_t>(kHexMaxLine)) {
        why = "the line is too long";
        return false;
    }
    if (line.empty() || line[0] != ':') {
        why = "not a record (no ':')";
        return false;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < line.size(); i += 2) {
        const int hi = HexDigit(line[i]);
        // An odd digit count leaves the last pair without a low digit, which becomes -1 and is
        // refused like a non-hex character.
        const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            why = "not a hex record";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // Count, two address bytes, type and checksum make 5 bytes besides the data: ":0100000041BE"
    // gives 6 bytes for a count of 1. The test for fewer than 5 comes first because a lone ':'
    // leaves no bytes[0] to read.
    if (bytes.size() < 5 || bytes.size() != static_cast<size_t>(bytes[0]) + 5) {
        why = "the record's length does not match its byte count";
        return false;
    }
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // The checksum byte is part of the sum, so a sound record ends on a zero low byte: 01 + 41 +
    // BE = 0x100.
    if ((sum & 0xFF) != 0) {
        why = "bad checksum";
        return false;
    }
    record.m_nType = bytes[3];
    record.m_nAddress = static_cast<uint16_t>((bytes[1] << 8) | bytes[2]);
    record.m_data.assign(bytes.begin() + 4, bytes.end() - 1);
    return true;
}

bool ReadFirmwareHex(const std::string& text, KxFirmwareImage& image, std::string& why)
{
    KxFirmwareImage read;
    size_t pos = 0, number = 0;
    bool ended = false;
    while (pos < text.size() && !ended) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // The copy is capped so a huge text without line breaks is not duplicated; the 2 extra
        // characters leave room for a '\r' and still show an overlong line.
        std::string line = text.substr(pos, std::min(end - pos, static_cast<size_t>(kHexMaxLine) + 2));
        const bool longLine = end - pos > static_cast<size_t>(kHexMaxLine) + 1;
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (longLine || line.size() > static_cast<size_t>(kHexMaxLine)) {
            why = LineWhy(number, "the line is too long");
            return false;
        }
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        KxHexRecord record;
        if (!ParseHexRecord(line, record, why)) {
            why = LineWhy(number, why);
            return false;
        }
        // The end record stops the loop, so text after it is not examined.
        if (record.m_nType == 1) {
            ended = true;
        } else if (record.m_nType != 0) {
            why = LineWhy(number, "record type " + std::to_string(record.m_nType) + " is not supported");
            return false;
        } else if (record.m_data.size() > static_cast<size_t>(kHexMaxRecordData)) {
            why = LineWhy(number,
                "the record holds " + std::to_string(record.m_data.size()) + " data bytes, more than the "
                    + std::to_string(kHexMaxRecordData) + " the loader takes");
            return false;
        }
        read.m_lines.push_back(line);
        // A data record with no bytes keeps its text line but yields no packet.
        if (record.m_nType == 0 && !record.m_data.empty())
            read.m_records.push_back(std::move(record));
    }
    if (!ended) {
        why = "the file ends without its end-of-file record";
        return false;
    }
    if (read.m_records.empty()) {
        why = "the file holds no data";
        return false;
    }
    image = std::move(read);
    return true;
}

bool ReadFirmwareHexFile(const std::string& path, KxFirmwareImage& image, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be opened";
        return false;
    }
    std::string text;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes count, so
        // gcount() decides how much is appended.
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > static_cast<size_t>(kHexMaxFileBytes)) {
            why = "it is too big for a firmware file";
            return false;
        }
    }
    // Reaching the end also sets failbit; only badbit means a real read error.
    if (in.bad()) {
        why = "it cannot be read";
        return false;
    }
    return ReadFirmwareHex(text, image, why);
}

std::vector<uint8_t> LoaderPacket(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> packet {kLoaderPacketStart0, kLoaderPacketStart1, static_cast<uint8_t>(data.size())};
    unsigned sum = static_cast<unsigned>(data.size());
    for (uint8_t b : data) {
        packet.push_back(b);
        sum += b;
    }
    // When the low byte of the sum is 0, 0x100 is narrowed to 0, which is the right checksum.
    packet.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return packet;
}

std::vector<uint8_t> LoaderErasePacket()
{
    return LoaderPacket({kLoaderErase});
}

// For address 0x0100 and the single byte 02 the result is 07 0E 05 57 00 01 00 02 A1. The four
// leading bytes count towards the length, so 251 data bytes fill the packet exactly.
std::vector<uint8_t> LoaderWritePacket(const KxHexRecord& record)
{
    std::vector<uint8_t> data {kLoaderWrite, 0, static_cast<uint8_t>(record.m_nAddress >> 8),
        static_cast<uint8_t>(record.m_nAddress & 0xFF)};
    data.insert(data.end(), record.m_data.begin(), record.m_data.end());
    return LoaderPacket(data);
}
