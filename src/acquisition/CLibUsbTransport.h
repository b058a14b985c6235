#pragma once
// The USB transport on libusb-1.0. Unit number n is the n-th attached device
// with the maker's vendor id (in bus and address order), so other USB
// devices never take a unit number. Opening claims interface 0 and finds the
// bulk endpoints from its descriptor: the first bulk IN endpoint carries the
// sample stream, the first bulk OUT endpoint is the device, and the output
// pipe is the interface's third endpoint (pipe 2) when that is bulk OUT,
// else its last bulk OUT endpoint. Bulk reads go through a carry-over
// buffer in whole packets, so a read of any size never overflows.
//
// A unit the user may not open (no udev rule yet) fails with
// KxUsbError::Permission and names the device node.
//
// Threads: one thread at a time (see IUsbTransport).

#include "acquisition/IUsbTransport.h"

#include <vector>

struct libusb_context;
struct libusb_device_handle;

class CLibUsbTransport : public IUsbTransport {
public:
    enum { kControlTimeoutMs = 1000, kWriteTimeoutMs = 2000 };

    explicit CLibUsbTransport(uint16_t vendorId);
    ~CLibUsbTransport() override;
    CLibUsbTransport(const CLibUsbTransport&) = delete;
    CLibUsbTransport& operator=(const CLibUsbTransport&) = delete;

    bool Open(int index, uint8_t descriptor[kDescriptorBytes]) override;
    bool OpenPipe() override;
    bool Close() override;
    bool IsOpen() const override { return m_pHandle != nullptr; }
    bool IsPipeOpen() const override { return m_bPipeOpen; }
    bool VendorRequest(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
        uint16_t length) override;
    int BulkRead(uint8_t* buffer, int n, int timeoutMs) override;
    int BulkWrite(const uint8_t* buffer, int n) override;
    int PipeWrite(const uint8_t* buffer, int n) override;

    // Devices with the vendor id now attached (for tests and messages).
    int CountUnits();

private:
    void Fail(int libusbError);
    // Starts libusb once; false when it cannot start.
    bool Context();

    uint16_t m_nVendor;
    libusb_context* m_pContext = nullptr;
    bool m_bInitTried = false;
    libusb_device_handle* m_pHandle = nullptr;
    bool m_bClaimed = false;
    bool m_bPipeOpen = false;
    uint8_t m_nEpIn = 0, m_nEpOut = 0, m_nEpPipe = 0;
    int m_nPacket = 512;
    std::vector<uint8_t> m_carry; // bytes read beyond the last request
    size_t m_nCarryPos = 0;
    std::vector<uint8_t> m_packets;
};
