#include "model/CSettings.h"
#include "settings/KxSettingsFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
CSettings ReadText(const std::string& text, int version)
{
    CSettings s;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f)
        std::abort();
    s.ReadSettings(f, version);
    std::fclose(f);
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f)
        return 0;
    // As New reads a file: the header, then the experiments one after
    // another into one record.
    int version = 5, count = 0;
    KxReadSettingsHeader(f, version, count);
    count = std::clamp(count, 0, static_cast<int>(CSettings::kMaxExperiments));
    // A newer file's records are not read at all.
    if (version > 5)
        count = 0;
    CSettings record;
    for (int i = 0; i < count || (i == 0 && version <= 5); ++i) {
        record.ReadSettings(f, version);
        if (record.m_nChannelRows < 0 || record.m_nChannelRows > CSettings::kChannels
            || record.m_nChannels < 1 || record.m_nChannels > CSettings::kChannels)
            std::abort();
        // What was read is written as version 5, and that text reads back
        // to itself.
        std::string first = record.ToText();
        if (ReadText(first, 5).ToText() != first)
            std::abort();
    }
    std::fclose(f);
    return 0;
}
