/*
 * Finds the USB unit, wraps its control requests and bulk transfers in checks on the link, and
 * turns a recording plan into start commands. Identification forces a fresh open, then reads the
 * identity block and settles what goes into the hardware state and the profile. Start preparation
 * reuses an open link and sends gains, channel list and configuration in that order. The found
 * model lives beside the transport's open state, so a second open call answers from memory without
 * scanning.
 */
#include "acquisition/CUsbUnit.h"

#include "acquisition/KxHardwareProfile.h"
#include "base/KxCLocale.h"
#include "base/KxMessenger.h"

CUsbUnit::CUsbUnit(IUsbTransport& transport)
    : m_transport(transport)
    , m_ids(KxUsbIdsFromProfile())
{
}

int CUsbUnit::UsbOpenUnit()
{
    if (m_transport.IsOpen())
        return m_nModelFound;
    m_nModelFound = kUsbModelNone;
    m_bPermissionRefused = false;
    for (int index = 0; index < IUsbTransport::kMaxIndex; ++index) {
        uint8_t d[IUsbTransport::kDescriptorBytes] = {};
        if (!m_transport.Open(index, d)) {
            // Only the first refused device is remembered for the hint; the scan goes on, since a
            // later index may still open.
            if (m_transport.LastError() == KxUsbError::Permission && !m_bPermissionRefused) {
                m_bPermissionRefused = true;
                m_strRefusedDevice = m_transport.LastDevice();
            }
            continue;
        }
        // The descriptor stores its ids low byte first: bytes 0x34, 0x12 give 0x1234.
        const uint16_t vendor = static_cast<uint16_t>(d[8] | (d[9] << 8));
        const uint16_t product = static_cast<uint16_t>(d[10] | (d[11] << 8));
        if (vendor == m_ids.m_nVendor) {
            m_transport.OpenPipe();
            m_nModelFound = UsbModelOfProduct(m_ids, product);
        }
        // An earlier refusal no longer matters once some device has opened, so the hint is left
        // for scans that opened nothing.
        m_bPermissionRefused = false;
        return m_nModelFound;
    }
    return m_nModelFound;
}

bool CUsbUnit::UsbCloseUnit()
{
    return m_transport.Close();
}

std::string CUsbUnit::PermissionHint() const
{
    return " Permission denied opening the Ostrand USB unit (" + m_strRefusedDevice
        + ")\n Install the udev rule 60-kymodex-usb.rules (cmake --install, or copy it to\n"
          " /etc/udev/rules.d), then unplug the unit and plug it in again";
}

bool CUsbUnit::UsbVendorCmdRead(
    uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* data)
{
    // Lets a caller pass null when only the acceptance matters; the reply lands here and is
    // dropped.
    uint8_t scratch[IUsbTransport::kDataStage] = {};
    if (!data)
        data = scratch;
    if (length > IUsbTransport::kDataStage)
        length = IUsbTransport::kDataStage;
    return m_transport.IsOpen()
        && m_transport.VendorRequest(IUsbTransport::kRequestIn, request, value, index, data, length);
}

bool CUsbUnit::UsbVendorCmdWrite(
    uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t* data)
{
    // Unlike the read, an overlong write is refused rather than shortened, so a cut-off command is
    // never sent.
    if (length > IUsbTransport::kDataStage || (length > 0 && !data))
        return false;
    return m_transport.IsOpen()
        && m_transport.VendorRequest(IUsbTransport::kRequestOut, request, value, index, data, length);
}

bool CUsbUnit::UsbDataRead(uint8_t* buffer, int n)
{
    // A closed unit counts as a failed read and takes the same message path as a transport error.
    int got = m_transport.IsOpen() ? m_transport.BulkRead(buffer, n, m_nReadTimeoutMs) : -1;
    if (got < 0) {
        KxMessage(KxFormat("Read File Failed error = %d", m_transport.LastErrorCode()), KxButtons::Ok,
            KxIcon::Error);
        return false;
    }
    if (got != n) {
        KxMessage(KxFormat("number of data returned %d  expected %d", got, n), KxButtons::Ok, KxIcon::Error);
        return false;
    }
    return true;
}

bool CUsbUnit::UsbWriteData(const uint8_t* buffer, int n)
{
    return m_transport.IsOpen() && m_transport.BulkWrite(buffer, n) == n;
}

bool CUsbUnit::UsbDataWritePipe(const uint8_t* buffer, int n)
{
    return m_transport.IsPipeOpen() && m_transport.PipeWrite(buffer, n) == n;
}

int CUsbUnit::IdentifyUsbUnit(KxHardwareState& hw)
{
    // Without this close, UsbOpenUnit would return the stored model and miss a unit that was
    // swapped.
    if (m_transport.IsOpen())
        UsbCloseUnit();
    const int model = UsbOpenUnit();
    // Stored before the early return, so a failed search also replaces the previous result.
    m_nModelIdentified = model;
    if (model <= 2)
        return model;
    hw.m_nModel = model;
    hw.m_strModel = UsbModelString(model);
    uint8_t id[8] = {};
    if (!UsbVendorCmdRead(kUsbReqIdentity, kUsbIdentityValue, 0, 8, id)) {
        KxMessage(" Please Restart the firmware ");
        if (m_fnDownloadCommandFile)
            m_fnDownloadCommandFile(*this);
        return model;
    }
    // Byte 3 names the product; anything else is not an identity block.
    if (id[3] != (m_ids.m_nProduct650 & 0xFF) && id[3] != (m_ids.m_nProduct310 & 0xFF))
        return model;
    hw.m_nFirmware = id[4];
    // The year travels as an offset in one byte: 21 means 2021.
    const int year = 2000 + id[5], batch = id[6], serial = id[7];
    WriteHardwareProfileInt("Model", model);
    if (UsbIdentityPlausible(model, year, batch, serial)) {
        WriteHardwareProfileInt("Batch", batch);
        WriteHardwareProfileInt("SerialNumber", serial);
        WriteHardwareProfileInt("Year", year);
        hw.m_nYear = year;
        hw.m_nBatch = batch;
        hw.m_nSerialNumber = serial;
    } else {
        // The profile is only read here, so implausible bytes from the unit never overwrite the
        // stored numbers.
        hw.m_nYear = HardwareProfileInt("Year", 2000);
        hw.m_nBatch = HardwareProfileInt("Batch", 1);
        hw.m_nSerialNumber = HardwareProfileInt("SerialNumber", 100);
    }
    return model;
}

bool CUsbUnit::PrepareStart(const KxUsbPlan& plan, int mode1, int mode2)
{
    if (!m_transport.IsOpen() && UsbOpenUnit() < kUsbModel650)
        return false;
    // The result is ignored: a refused gain does not stop the start.
    UsbVendorCmdWrite(kUsbReqGain, 0, static_cast<uint16_t>(UsbGainBits(mode1, mode2)));
    // A refused channel list would leave the unit scanning the previous one.
    if (!UsbVendorCmdRead(kUsbReqChannels, plan.m_nChannelsValue, plan.m_nChannelsIndex, 8, nullptr))
        return false;
    // The value is sent as 16 bits; unchecked, 65536 would be cut to 0 and 65537 to 1.
    if (plan.m_nConfigureValue <= 0 || plan.m_nConfigureValue > 0xFFFF)
        return false;
    return UsbVendorCmdRead(
        kUsbReqConfigure, static_cast<uint16_t>(plan.m_nConfigureValue), plan.m_nConfigureIndex, 8, nullptr);
}
