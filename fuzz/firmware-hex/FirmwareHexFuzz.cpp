// A firmware file goes straight into a unit's flash: the reader must survive
// every input, and whatever it accepts must make packets the loader can
// frame (length byte in range, checksum summing to 0) and lines that parse
// again to the same records.
#include "acquisition/KxFirmwareHex.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KxFirmwareImage image;
    std::string why;
    if (!ReadFirmwareHex(text, image, why)) {
        if (why.empty() || !image.m_lines.empty())
            std::abort();
        return 0;
    }
    if (image.m_records.empty() || image.m_lines.empty())
        std::abort();
    for (const KxHexRecord& record : image.m_records) {
        if (record.m_nType != 0 || record.m_data.empty() || record.m_data.size() > kHexMaxRecordData)
            std::abort();
        const std::vector<uint8_t> packet = LoaderWritePacket(record);
        if (packet.size() != packet[2] + 4u || packet[3] != 'W')
            std::abort();
        unsigned sum = 0;
        for (size_t i = 2; i < packet.size(); ++i)
            sum += packet[i];
        if ((sum & 0xFF) != 0)
            std::abort();
    }
    size_t matched = 0;
    for (const std::string& line : image.m_lines) {
        KxHexRecord record;
        if (line.size() > kHexMaxLine || !ParseHexRecord(line, record, why))
            std::abort();
        if (record.m_nType == 0 && !record.m_data.empty()) {
            if (matched >= image.m_records.size() || record.m_data != image.m_records[matched].m_data)
                std::abort();
            ++matched;
        }
    }
    if (matched != image.m_records.size())
        std::abort();
    return 0;
}
