#pragma once
// The USB link to the maker's unit, as the program uses it and nothing more:
// open the n-th unit and read its device descriptor, vendor requests with an
// 8-byte (or empty) data stage, bulk reads of the sample stream, bulk writes
// to the device (the command file) and to the output pipe (the stimulator's
// waveform table), close. CUsbUnit speaks the unit's protocol over it;
// CLibUsbTransport is libusb-1.0, and the USB-unit emulator (tools/) stands
// behind the same interface in tests and with --usb-emulator.
//
// Threads: one thread at a time uses a transport (the UI thread while idle,
// the session's transfer thread while it records); nothing here is shared.

#include <cstdint>
#include <string>

// Why the last call failed; callers add a hint for the user where it helps.
enum class KxUsbError { None, NotFound, Permission, Busy, NoDevice, Timeout, Pipe, Other };

class IUsbTransport {
public:
    enum { kDescriptorBytes = 18, kMaxIndex = 15, kDataStage = 8 };
    enum { kRequestIn = 0xC0, kRequestOut = 0x40 };

    virtual ~IUsbTransport() = default;

    // Opens unit number index (0..14) and reads its 18-byte device
    // descriptor; false (and closed) when there is no such unit or it does
    // not answer.
    virtual bool Open(int index, uint8_t descriptor[kDescriptorBytes]) = 0;
    // Opens the unit's output pipe (bulk OUT for the waveform table); the unit
    // must be open.
    virtual bool OpenPipe() = 0;
    // Closes the unit and its pipe; true when a unit was open.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsPipeOpen() const = 0;

    // A vendor request (type kRequestIn 0xC0 or kRequestOut 0x40) with a data
    // stage of length bytes (0..8) in data; true when the unit accepted it.
    virtual bool VendorRequest(
        uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
        = 0;
    // Reads up to n bytes of the sample stream, waiting at most timeoutMs;
    // returns the bytes read (fewer when the time ran out), -1 on an error.
    virtual int BulkRead(uint8_t* buffer, int n, int timeoutMs) = 0;
    // Writes n bytes to the device, or to its output pipe; returns the bytes
    // written, -1 on an error.
    virtual int BulkWrite(const uint8_t* buffer, int n) = 0;
    virtual int PipeWrite(const uint8_t* buffer, int n) = 0;

    // The last failure and its system error code (for messages).
    KxUsbError LastError() const { return m_eLastError; }
    int LastErrorCode() const { return m_nLastErrorCode; }
    // The device the last Open tried, as a user can find it ("bus 1 device 4").
    const std::string& LastDevice() const { return m_strLastDevice; }

protected:
    KxUsbError m_eLastError = KxUsbError::None;
    int m_nLastErrorCode = 0;
    std::string m_strLastDevice;
};
