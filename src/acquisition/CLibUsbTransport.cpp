/*
 * Reaches one maker's USB units through libusb: it picks a unit by its place among the attached
 * devices with the vendor id, opens it and moves control and bulk data. Open stores the handle,
 * the claim and the endpoint addresses that the transfers rely on, and Close clears them, so a
 * transfer without an open unit is refused. OpenPipe must follow Open before PipeWrite works. A
 * transfer that libusb fails leaves its cause as a kind and as an errno value.
 */
#include "acquisition/CLibUsbTransport.h"

#include "base/KxCLocale.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// Turns a libusb error, which is negative, into the positive errno value nearest to it.
int Errno(int e)
{
    switch (e) {
    case LIBUSB_ERROR_IO:
        return EIO;
    case LIBUSB_ERROR_INVALID_PARAM:
        return EINVAL;
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
        return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND:
        return ENOENT;
    case LIBUSB_ERROR_BUSY:
        return EBUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return ETIMEDOUT;
    case LIBUSB_ERROR_OVERFLOW:
        return EOVERFLOW;
    case LIBUSB_ERROR_PIPE:
        return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED:
        return EINTR;
    case LIBUSB_ERROR_NO_MEM:
        return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ENOSYS;
    default:
        return EIO;
    }
}

// Coarser than Errno: an I/O error, an overflow and an interrupted call all become Other, so only
// the errno value still tells an overflow from the rest.
KxUsbError Kind(int e)
{
    switch (e) {
    case LIBUSB_ERROR_ACCESS:
        return KxUsbError::Permission;
    case LIBUSB_ERROR_NO_DEVICE:
        return KxUsbError::NoDevice;
    case LIBUSB_ERROR_NOT_FOUND:
        return KxUsbError::NotFound;
    case LIBUSB_ERROR_BUSY:
        return KxUsbError::Busy;
    case LIBUSB_ERROR_TIMEOUT:
        return KxUsbError::Timeout;
    case LIBUSB_ERROR_PIPE:
        return KxUsbError::Pipe;
    default:
        return KxUsbError::Other;
    }
}

// Owns libusb's device list for one scope. The device pointers taken from it stay valid only as
// long as the list lives, so Open keeps it until its last use of the device.
struct DeviceList {
    libusb_device** m_pList = nullptr;
    ssize_t m_nCount = 0;
    explicit DeviceList(libusb_context* context)
    {
        if (context)
            m_nCount = libusb_get_device_list(context, &m_pList);
        if (m_nCount < 0)
            m_nCount = 0;
    }
    ~DeviceList()
    {
        if (m_pList)
            libusb_free_device_list(m_pList, 1);
    }
};

// The units (devices with vendor id), in bus and address order.
std::vector<libusb_device*> Units(const DeviceList& list, uint16_t vendor)
{
    std::vector<libusb_device*> units;
    for (ssize_t i = 0; i < list.m_nCount; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list.m_pList[i], &d) == 0 && d.idVendor == vendor)
            units.push_back(list.m_pList[i]);
    }
    // Unit numbers must not depend on the order in which libusb lists the devices. Bus 1 address 9
    // comes before bus 2 address 3, and on the same bus the lower address comes first.
    std::sort(units.begin(), units.end(), [](libusb_device* a, libusb_device* b) {
        int ba = libusb_get_bus_number(a), bb = libusb_get_bus_number(b);
        return ba != bb ? ba < bb : libusb_get_device_address(a) < libusb_get_device_address(b);
    });
    return units;
}
} // namespace

CLibUsbTransport::CLibUsbTransport(uint16_t vendorId)
    : m_nVendor(vendorId)
{
}

// libusb starts on first use, not with the program: its start scans the
// buses and starts an event thread, which the window need not wait for.
bool CLibUsbTransport::Context()
{
    // One attempt only: after a failed start each later call returns false at once.
    if (!m_pContext && !m_bInitTried) {
        m_bInitTried = true;
        if (libusb_init(&m_pContext) != 0)
            m_pContext = nullptr;
    }
    return m_pContext != nullptr;
}

CLibUsbTransport::~CLibUsbTransport()
{
    Close();
    if (m_pContext)
        libusb_exit(m_pContext);
}

void CLibUsbTransport::Fail(int e)
{
    m_eLastError = Kind(e);
    m_nLastErrorCode = Errno(e);
}

int CLibUsbTransport::CountUnits()
{
    if (!Context())
        return 0;
    DeviceList list(m_pContext);
    return static_cast<int>(Units(list, m_nVendor).size());
}

bool CLibUsbTransport::Open(int index, uint8_t descriptor[kDescriptorBytes])
{
    Close();
    // Set beforehand for the returns below that have no libusb code: no context, or an index
    // outside the list.
    m_eLastError = KxUsbError::NotFound;
    m_nLastErrorCode = ENOENT;
    if (!Context())
        return false;
    DeviceList list(m_pContext);
    std::vector<libusb_device*> units = Units(list, m_nVendor);
    if (index < 0 || index >= static_cast<int>(units.size()))
        return false;
    libusb_device* device = units[static_cast<size_t>(index)];
    // Named before the open, so a refused open can still tell which node it was, for example
    // /dev/bus/usb/001/005 for bus 1, address 5.
    m_strLastDevice = KxFormat(
        "/dev/bus/usb/%03d/%03d", libusb_get_bus_number(device), libusb_get_device_address(device));
    libusb_device_descriptor d;
    int rc = libusb_get_device_descriptor(device, &d);
    if (rc == 0)
        rc = libusb_open(device, &m_pHandle);
    if (rc != 0) {
        m_pHandle = nullptr;
        Fail(rc);
        return false;
    }
    // A kernel driver bound to the interface would keep it from us.
    if (libusb_kernel_driver_active(m_pHandle, 0) == 1)
        libusb_detach_kernel_driver(m_pHandle, 0);
    rc = libusb_claim_interface(m_pHandle, 0);
    if (rc != 0) {
        Fail(rc);
        Close();
        return false;
    }
    m_bClaimed = true;
    // The bulk endpoints of interface 0.
    libusb_config_descriptor* config = nullptr;
    // An unreadable configuration does not fail the open; the endpoints stay 0 and the bulk calls
    // then refuse.
    if (libusb_get_active_config_descriptor(device, &config) == 0 && config) {
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
            std::vector<uint8_t> outs;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                    if (!m_nEpIn) {
                        m_nEpIn = ep.bEndpointAddress;
                        // At least 1, because BulkRead divides by it.
                        m_nPacket = std::max<int>(1, ep.wMaxPacketSize);
                    }
                } else {
                    outs.push_back(ep.bEndpointAddress);
                    // The index counts endpoints of other types too. With OUT 1, IN 1, OUT 2 in
                    // that order, OUT 1 becomes the device and OUT 2 the pipe.
                    if (e == 2)
                        m_nEpPipe = ep.bEndpointAddress;
                }
            }
            if (!outs.empty()) {
                m_nEpOut = outs.front();
                if (!m_nEpPipe)
                    m_nEpPipe = outs.back();
            }
        }
        libusb_free_config_descriptor(config);
    }
    // The descriptor as the unit sends it, little-endian.
    const uint8_t raw[kDescriptorBytes]
        = {d.bLength, d.bDescriptorType, static_cast<uint8_t>(d.bcdUSB & 0xFF),
            static_cast<uint8_t>(d.bcdUSB >> 8), d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol,
            d.bMaxPacketSize0, static_cast<uint8_t>(d.idVendor & 0xFF), static_cast<uint8_t>(d.idVendor >> 8),
            static_cast<uint8_t>(d.idProduct & 0xFF), static_cast<uint8_t>(d.idProduct >> 8),
            static_cast<uint8_t>(d.bcdDevice & 0xFF), static_cast<uint8_t>(d.bcdDevice >> 8), d.iManufacturer,
            d.iProduct, d.iSerialNumber, d.bNumConfigurations};
    std::memcpy(descriptor, raw, kDescriptorBytes);
    m_eLastError = KxUsbError::None;
    m_nLastErrorCode = 0;
    return true;
}

// Sends nothing to the unit: it only lets PipeWrite through, once Open has found an endpoint for
// it.
bool CLibUsbTransport::OpenPipe()
{
    m_bPipeOpen = m_pHandle != nullptr && m_nEpPipe != 0;
    return m_bPipeOpen;
}

bool CLibUsbTransport::Close()
{
    bool was = m_pHandle != nullptr;
    if (m_pHandle) {
        if (m_bClaimed)
            libusb_release_interface(m_pHandle, 0);
        libusb_close(m_pHandle);
    }
    m_pHandle = nullptr;
    m_bClaimed = false;
    m_bPipeOpen = false;
    m_nEpIn = m_nEpOut = m_nEpPipe = 0;
    // Bytes left from this unit must not reach the reader of the next one.
    m_carry.clear();
    m_nCarryPos = 0;
    return was;
}

bool CLibUsbTransport::VendorRequest(
    uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
{
    if (!m_pHandle)
        return false;
    int rc = libusb_control_transfer(m_pHandle, type, request, value, index, data, length, kControlTimeoutMs);
    // libusb returns the number of bytes moved, so zero is a success, as for a request without
    // data.
    if (rc < 0) {
        Fail(rc);
        return false;
    }
    return true;
}

// Returns the bytes delivered, fewer than n when the time runs out, or -1 on another error. The
// time limit covers the whole call, not each transfer, and with 0 just the carried-over bytes are
// served.
int CLibUsbTransport::BulkRead(uint8_t* buffer, int n, int timeoutMs)
{
    if (!m_pHandle || !m_nEpIn) {
        Fail(LIBUSB_ERROR_NO_DEVICE);
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    int got = 0;
    while (got < n) {
        if (m_nCarryPos < m_carry.size()) {
            size_t take = std::min(m_carry.size() - m_nCarryPos, static_cast<size_t>(n - got));
            std::memcpy(buffer + got, m_carry.data() + m_nCarryPos, take);
            m_nCarryPos += take;
            got += static_cast<int>(take);
            continue;
        }
        const long long left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // libusb takes a timeout of 0 as no limit, so a spent deadline must return here.
        if (left <= 0) {
            Fail(LIBUSB_ERROR_TIMEOUT);
            return got;
        }
        // Whole packets: the unit may always send a full one.
        const int want = (n - got + m_nPacket - 1) / m_nPacket * m_nPacket;
        // Rounded up to whole packets: with 512-byte packets and 600 bytes missing, 1024 are
        // requested; if all arrive, 600 go to the caller and 424 stay in the carry-over.
        m_packets.resize(static_cast<size_t>(want));
        int actual = 0;
        int rc = libusb_bulk_transfer(
            m_pHandle, m_nEpIn, m_packets.data(), want, &actual, static_cast<unsigned>(std::max(1LL, left)));
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) {
            Fail(rc);
            return -1;
        }
        m_carry.assign(m_packets.begin(), m_packets.begin() + std::max(0, actual));
        m_nCarryPos = 0;
        // A timed-out transfer may still have brought data; that is handed out in the next round
        // before the deadline is looked at.
        if (rc == LIBUSB_ERROR_TIMEOUT && actual == 0) {
            Fail(rc);
            return got;
        }
    }
    m_eLastError = KxUsbError::None;
    m_nLastErrorCode = 0;
    return got;
}

// A timeout returns the part that was sent and sets the last error, so a caller must compare the
// result with n; other errors give -1.
int CLibUsbTransport::BulkWrite(const uint8_t* buffer, int n)
{
    if (!m_pHandle || !m_nEpOut) {
        Fail(LIBUSB_ERROR_NO_DEVICE);
        return -1;
    }
    int actual = 0;
    int rc = libusb_bulk_transfer(
        m_pHandle, m_nEpOut, const_cast<uint8_t*>(buffer), n, &actual, kWriteTimeoutMs);
    if (rc != 0) {
        Fail(rc);
        return rc == LIBUSB_ERROR_TIMEOUT ? actual : -1;
    }
    return actual;
}

int CLibUsbTransport::PipeWrite(const uint8_t* buffer, int n)
{
    if (!m_pHandle || !m_bPipeOpen) {
        Fail(LIBUSB_ERROR_NO_DEVICE);
        return -1;
    }
    int actual = 0;
    int rc = libusb_bulk_transfer(
        m_pHandle, m_nEpPipe, const_cast<uint8_t*>(buffer), n, &actual, kWriteTimeoutMs);
    if (rc != 0) {
        Fail(rc);
        return rc == LIBUSB_ERROR_TIMEOUT ? actual : -1;
    }
    return actual;
}
