/*
 * Cuts a command file into fixed blocks and sends them to the USB unit, and checks and writes the
 * unit's identity. A download expects a file that ReadUsbCommandFile has already accepted,
 * announces the number of blocks, sends them in order with pauses, then closes and reopens the
 * unit. Each step that can fail returns false and leaves a phrase in why for the caller's message.
 * Both operations on the unit open it first when it is closed, and the identity write leaves it
 * open.
 */
#include "acquisition/KxUsbFirmware.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {
constexpr int kAnnouncePauseMs = 100;
constexpr int kBlockPauseMs = 20;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

std::vector<std::vector<uint8_t>> UsbCommandBlocks(const std::vector<uint8_t>& file)
{
    // A length that is a multiple of 64 needs no block of padding after it.
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t at = 0; at < file.size(); at += kUsbCommandBlock) {
        // The block starts out full of 0xFF, so the copy needs no separate padding step: for 130
        // bytes the third pass copies 2 bytes and leaves 62 of 0xFF.
        std::vector<uint8_t> block(kUsbCommandBlock, 0xFF);
        const size_t n = std::min<size_t>(kUsbCommandBlock, file.size() - at);
        std::copy(
            file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n), block.begin());
        blocks.push_back(std::move(block));
    }
    return blocks;
}

bool ReadUsbCommandFile(const std::string& path, std::vector<uint8_t>& file, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be opened";
        return false;
    }
    std::vector<uint8_t> read;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and puts the stream in a failed state, yet gcount
        // still tells how many bytes arrived, so they are appended before the loop tests the
        // stream again.
        read.insert(read.end(), buffer, buffer + in.gcount());
        // Checked after each chunk, so a huge file is given up just past 65535 * 64 = 4194240
        // bytes instead of being read whole.
        if (read.size() > static_cast<size_t>(kUsbMaxCommandBlocks) * kUsbCommandBlock) {
            why = "it is too big for a command file";
            return false;
        }
    }
    // Reaching the end of the file also sets the fail bit, so only bad() tells a real read error
    // from a normal end.
    if (in.bad()) {
        why = "it cannot be read";
        return false;
    }
    if (read.empty()) {
        why = "it is empty";
        return false;
    }
    file = std::move(read);
    return true;
}

bool UsbDownloadCommandFile(CUsbUnit& unit, const std::vector<uint8_t>& file, std::string& why,
    const std::function<void(int sent, int total)>& onBlock)
{
    const std::vector<std::vector<uint8_t>> blocks = UsbCommandBlocks(file);
    if (blocks.empty() || blocks.size() > kUsbMaxCommandBlocks) {
        why = "the command file is empty or too big";
        return false;
    }
    if (!unit.IsOpen() && unit.UsbOpenUnit() < 0) {
        why = "no USB unit answers";
        return false;
    }
    const int total = static_cast<int>(blocks.size());
    uint8_t stage[IUsbTransport::kDataStage] = {};
    // The cast loses nothing, because more than 0xFFFF blocks were turned away above.
    bool ok = unit.UsbVendorCmdRead(kUsbReqDownload, 0x10, static_cast<uint16_t>(total), 0, stage);
    if (!ok)
        why = "the unit refused the download";
    SleepMs(kAnnouncePauseMs);
    for (int i = 0; ok && i < total; ++i) {
        ok = unit.UsbWriteData(blocks[static_cast<size_t>(i)].data(), kUsbCommandBlock);
        if (!ok)
            why = "block " + std::to_string(i + 1) + " of " + std::to_string(total) + " was not taken";
        else if (onBlock)
            onBlock(i + 1, total);
        SleepMs(kBlockPauseMs);
    }
    unit.UsbCloseUnit();
    // The unit is reopened after a failed download too, but why keeps the earlier reason: a failed
    // reopen is reported only when all went well until then.
    if (unit.UsbOpenUnit() < 0 && ok) {
        why = "the unit did not come back after the download";
        ok = false;
    }
    return ok;
}

bool UsbIdentityInRange(const KxUsbIdentity& identity, std::string& why)
{
    const struct {
        const char* name;
        int value, low, high;
    } fields[] = {
        {"firmware version", identity.m_nFirmware, 0, 255},
        {"year", identity.m_nYear, 2000, 2255},
        {"batch", identity.m_nBatch, 0, 255},
        {"serial number", identity.m_nSerial, 0, 255},
    };
    // Stops at the first field out of range, so why names one field and its limits.
    for (const auto& f : fields)
        if (f.value < f.low || f.value > f.high) {
            why = std::string("The ") + f.name + " must be from " + std::to_string(f.low) + " to "
                + std::to_string(f.high);
            return false;
        }
    return true;
}

bool UsbWriteIdentity(CUsbUnit& unit, const KxUsbIdentity& identity, std::string& why)
{
    if (!UsbIdentityInRange(identity, why))
        return false;
    if (!unit.IsOpen() && unit.UsbOpenUnit() < 0) {
        why = "no USB unit answers";
        return false;
    }
    // Each part fits in one byte after the range check, so the sums cannot carry into the upper
    // byte: year 2024 with firmware 5 gives (24 << 8) + 5 = 0x1805.
    const auto value = static_cast<uint16_t>(((identity.m_nYear - 2000) << 8) + identity.m_nFirmware);
    const auto index = static_cast<uint16_t>((identity.m_nSerial << 8) + identity.m_nBatch);
    if (!unit.UsbVendorCmdWrite(kUsbReqWriteIdentity, value, index)) {
        why = "the unit refused its identity";
        return false;
    }
    return true;
}
