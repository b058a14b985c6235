/*
 * Reads and writes settings through the installed profile, or through an in-memory one while none
 * is installed. Integers are a layer over the string functions, so every value is stored as text.
 * CMemoryProfile keeps profile values and machine strings in separate maps under one mutex.
 */
#include "base/KxProfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
CMemoryProfile& StandIn()
{
    // Lives until the process ends; values written here are not carried over when SetProfile
    // installs another profile.
    static CMemoryProfile profile;
    return profile;
}
std::atomic<IProfile*> g_pProfile {nullptr};
} // namespace

std::string CMemoryProfile::GetString(
    const std::string& section, const std::string& entry, const std::string& def)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find({section, entry});
    // The default stands in only for a missing entry; a stored empty string comes back empty.
    return it == m_values.end() ? def : it->second;
}

bool CMemoryProfile::WriteString(
    const std::string& section, const std::string& entry, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, entry}] = value;
    return true;
}

std::string CMemoryProfile::GetMachineString(const std::string& key, const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_machine.find({key, entry});
    return it == m_machine.end() ? std::string() : it->second;
}

void CMemoryProfile::SetMachineString(
    const std::string& key, const std::string& entry, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_machine[{key, entry}] = value;
}

IProfile& Profile()
{
    IProfile* p = g_pProfile.load();
    return p ? *p : StandIn();
}

void SetProfile(IProfile* profile)
{
    g_pProfile.store(profile);
}

std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& def)
{
    return Profile().GetString(section, entry, def);
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return Profile().WriteString(section, entry, value);
}

int GetProfileInt(const std::string& section, const std::string& entry, int def)
{
    const std::string text = Profile().GetString(section, entry, std::string());
    // The empty default makes a missing entry and an empty one look alike, and both give def.
    if (text.empty())
        return def;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Trailing blanks are accepted: "42 " gives 42, while "42x" stops at the x and gives def.
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Where long is 64 bits, 3000000000 gets through strtol, and the INT_MAX test turns it into
    // def.
    if (errno != 0 || !end || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return def;
    return static_cast<int>(v);
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return Profile().WriteString(section, entry, std::to_string(value));
}
