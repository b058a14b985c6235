// Runs the USB unit over libusb on whatever devices the system (or umockdev)
// presents, and prints what it saw, one fact per line, for UsbLibUsbTest.

#include "acquisition/CLibUsbTransport.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxHardwareProfile.h"

#include <cstdio>

int main()
{
    KxUsbIds ids;
    CLibUsbTransport transport(ids.m_nVendor);
    std::printf("units %d\n", transport.CountUnits());
    CUsbUnit unit(transport);
    unit.SetIds(ids);
    KxHardwareState hw;
    const int model = unit.IdentifyUsbUnit(hw);
    std::printf("model %d %s\n", model, hw.m_strModel.c_str());
    std::printf("open %d pipe %d device %s\n", unit.IsOpen() ? 1 : 0, transport.IsPipeOpen() ? 1 : 0,
        transport.LastDevice().c_str());
    if (unit.IsOpen())
        std::printf("stop %d\n", unit.UsbVendorCmdWrite(kUsbReqStop, kUsbStopValue, 0) ? 1 : 0);
    std::printf("closed %d\n", unit.UsbCloseUnit() ? 1 : 0);
    return 0;
}
