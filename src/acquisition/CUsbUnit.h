#pragma once
// The maker's USB unit (KDQ650, KDQ310) over a USB transport: open by unit
// number with the device descriptor, the vendor requests, the bulk reads of
// the sample stream with their messages, the writes to the device and the
// output pipe, identification with its identity repair, and the start
// preparation (gains, channel list, configure). The transport is libusb-1.0
// in the program and the USB-unit emulator in tests.
//
// One unit at a time, one owner at a time: the UI thread while idle, the
// session's transfer thread while it records (CUsbSource). Nothing here is
// shared between threads; the owner hands over by starting or joining the
// transfer thread.

#include "acquisition/IUsbTransport.h"
#include "acquisition/KxUsbProtocol.h"
#include "base/KxGlobals.h"

#include <functional>
#include <string>

class CUsbUnit {
public:
    enum { kDefaultReadTimeoutMs = 2000 };

    explicit CUsbUnit(IUsbTransport& transport);
    CUsbUnit(const CUsbUnit&) = delete;
    CUsbUnit& operator=(const CUsbUnit&) = delete;

    // The vendor and product ids (read from the profile at construction).
    void SetIds(const KxUsbIds& ids) { m_ids = ids; }
    const KxUsbIds& Ids() const { return m_ids; }
    IUsbTransport& Transport() { return m_transport; }

    // --- Link ------------------------------------------------------------
    // If already open, the stored model; otherwise units 0..14 are tried and
    // the first that answers with a descriptor is kept: with the maker's
    // vendor id its output pipe is opened too, and its product id names the
    // model (3 KDQ650, 4 KDQ310, else -1). -1 when no unit answered.
    int UsbOpenUnit();
    // Closes the unit and its pipe; true when one was open.
    bool UsbCloseUnit();
    bool IsOpen() const { return m_transport.IsOpen(); }
    int ModelFound() const { return m_nModelFound; }
    int ModelIdentified() const { return m_nModelIdentified; }
    // A unit was there but the user may not open it (the last UsbOpenUnit).
    bool PermissionRefused() const { return m_bPermissionRefused; }
    // The hint shown then: the udev rule, as the serial port's dialout hint.
    std::string PermissionHint() const;

    bool UsbVendorCmdRead(uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
    bool UsbVendorCmdWrite(
        uint8_t request, uint16_t value, uint16_t index, uint16_t length = 0, uint8_t* data = nullptr);
    // Reads exactly n bytes; on a failed read shows "Read File Failed error =
    // %d", on a short one "number of data returned %d  expected %d".
    bool UsbDataRead(uint8_t* buffer, int n);
    bool UsbWriteData(const uint8_t* buffer, int n);
    // False when no pipe is open.
    bool UsbDataWritePipe(const uint8_t* buffer, int n);
    // How long a bulk read may wait for its bytes.
    void SetReadTimeoutMs(int ms) { m_nReadTimeoutMs = ms; }

    // --- Identification (UI thread, or a discovery's helper thread) ----------
    // Closes and reopens the unit, reads its identity block and fills hw
    // (model, model string, firmware, year, batch, serial number), writing
    // the profile's "Model" and, when plausible, "Batch", "SerialNumber" and
    // "Year"; implausible ones are replaced by the profile's. An unreadable
    // identity shows " Please Restart the firmware " and downloads the
    // command file (m_fnDownloadCommandFile). Returns the model (<= 2: none).
    int IdentifyUsbUnit(KxHardwareState& hw);
    // The firmware update plugs the command-file download in here.
    std::function<bool(CUsbUnit&)> m_fnDownloadCommandFile;

    // --- Start preparation --------------------------------------------------
    // Ensures the unit is open, sends the gains of channels 1 and 2 (their
    // input modes), the channel list and the configure request of plan.
    // True when the unit took the channel list and the configuration.
    bool PrepareStart(const KxUsbPlan& plan, int mode1, int mode2);

private:
    IUsbTransport& m_transport;
    KxUsbIds m_ids;
    int m_nModelFound = kUsbModelNone;
    int m_nModelIdentified = kUsbModelNone;
    int m_nReadTimeoutMs = kDefaultReadTimeoutMs;
    bool m_bPermissionRefused = false;
    std::string m_strRefusedDevice;
};
