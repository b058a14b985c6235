#pragma once
// The "Hardware" section of the per-user profile (model/KxProfile.h): the
// unit's identity and offsets, and the device behind each serial port number.
// Callable from any thread.

#include <string>

int HardwareProfileInt(const std::string& key, int def);
void WriteHardwareProfileInt(const std::string& key, int value);
std::string HardwareProfileString(const std::string& key, const std::string& def = std::string());
void WriteHardwareProfileString(const std::string& key, const std::string& value);

// Device path of serial port number n: the entry "PortDevice%d" when set,
// else /dev/ttyUSB(n-1).
std::string SerialPortDevice(int port);
