/*
 * Reads and writes per-user profile entries under one fixed section name and derives a serial
 * port's device path from them.
 */
#include "acquisition/KxHardwareProfile.h"

#include "base/KxCLocale.h"
#include "base/KxProfile.h"

namespace {
const char* const kSection = "Hardware";
}

int HardwareProfileInt(const std::string& key, int def)
{
    return GetProfileInt(kSection, key, def);
}

void WriteHardwareProfileInt(const std::string& key, int value)
{
    WriteProfileInt(kSection, key, value);
}

std::string HardwareProfileString(const std::string& key, const std::string& def)
{
    return GetProfileString(kSection, key, def);
}

void WriteHardwareProfileString(const std::string& key, const std::string& value)
{
    WriteProfileString(kSection, key, value);
}

std::string SerialPortDevice(int port)
{
    // An empty entry counts as unset, so port 1 falls back to /dev/ttyUSB0.
    std::string device = HardwareProfileString(KxFormat("PortDevice%d", port));
    if (!device.empty())
        return device;
    return KxFormat("/dev/ttyUSB%d", port - 1);
}
