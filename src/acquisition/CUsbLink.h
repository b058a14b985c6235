#pragma once
// The USB unit as the program holds it: the unit over its transport (libusb
// in the program, the emulator with --usb-emulator and in tests) and the
// recording source that streams from it. The main view plugs m_source into
// its session as source 4; Attach makes the unit the discovery's USB side.
//
// Threads: as its parts (the UI thread, or a discovery's helper thread while
// the UI thread waits; the session's threads while it records).

#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CUsbSource.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxUsbRedownload.h"

class CUsbLink {
public:
    explicit CUsbLink(IUsbTransport& transport)
        : m_unit(transport)
        , m_source(m_unit)
    {
        // An identity that cannot be read means the command file is lost.
        m_unit.m_fnDownloadCommandFile = [](CUsbUnit& unit) { return UsbRedownloadCommandFile(unit); };
    }
    CUsbLink(const CUsbLink&) = delete;
    CUsbLink& operator=(const CUsbLink&) = delete;

    // USB discovery of the discovery: identification fills the hardware
    // state; a unit is found with model 3 or 4.
    void Attach(CHardwareDiscovery& discovery)
    {
        discovery.m_fnUsbDiscovery = [this](KxHardwareState& hw) { return m_unit.IdentifyUsbUnit(hw) >= 3; };
        discovery.m_fnCloseUsb = [this] { m_unit.UsbCloseUnit(); };
    }

    CUsbUnit m_unit;
    CUsbSource m_source;
};
