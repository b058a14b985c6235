#pragma once
// The USB unit's firmware update: its command file ("vdrcmd.bin") sent in
// 64-byte blocks after request 0x47 announced how many, and the identity
// written back with request 0x49, because reprogramming clears it.
//
// The file is read whole and checked before the unit is touched. The unit
// needs a pause after the announcement and after each block, so a download
// runs on a worker thread (the callback reports each block there).
//
// Threads: the caller owns the unit for the duration (a worker thread while
// the UI thread waits with a progress dialog).

#include "acquisition/CUsbUnit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum {
    kUsbCommandBlock = 64,
    kUsbMaxCommandBlocks = 0xFFFF, // the announcement's 16-bit index
};

// The blocks of a command file: its length / 64 rounded up, the last padded
// with 0xFF. A file of 130 bytes gives 3 blocks, one of 128 bytes 2.
std::vector<std::vector<uint8_t>> UsbCommandBlocks(const std::vector<uint8_t>& file);

// Reads a command file; false with why when it cannot be read, is empty or
// holds more blocks than the announcement can name.
bool ReadUsbCommandFile(const std::string& path, std::vector<uint8_t>& file, std::string& why);

// Sends the file's blocks (opening the unit if needed), then closes and
// reopens the unit. False with why when a step failed. onBlock gets the
// blocks sent and their count.
bool UsbDownloadCommandFile(CUsbUnit& unit, const std::vector<uint8_t>& file, std::string& why,
    const std::function<void(int sent, int total)>& onBlock = nullptr);

// The identity the unit keeps: checked against what its fields hold.
struct KxUsbIdentity {
    int m_nFirmware = 0; // 0-255
    int m_nYear = 2000; // 2000-2255
    int m_nBatch = 0; // 0-255
    int m_nSerial = 0; // 0-255
};
bool UsbIdentityInRange(const KxUsbIdentity& identity, std::string& why);
// Request 0x49: value ((year - 2000) << 8) + firmware, index (serial << 8) +
// batch. Refused (nothing sent) when a field is out of range.
bool UsbWriteIdentity(CUsbUnit& unit, const KxUsbIdentity& identity, std::string& why);
