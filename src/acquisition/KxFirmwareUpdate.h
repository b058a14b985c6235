#pragma once
// Help > Update Firmware without its windows: the serial unit through the
// "Download Firmware" wizard, the USB unit through its command file, and the
// identity and calibration offsets given back afterwards, because
// reprogramming clears them.
//
// Everything the update needs (version.txt, the firmware file, an identity
// in range, the port) is read and checked first: a refusal says why and
// sends nothing to the unit. Questions and messages go through the
// messenger; the windows (the identity dialog, the wizard) and the
// off-UI-thread runner are hooks, so the logic runs without a window.
//
// Threads: the UI thread. Device exchanges that sleep run through
// m_fnRunBusy (a helper thread while the window paints); the wizard's
// download has its own worker.

#include "acquisition/KxFirmwareFiles.h"

#include <functional>
#include <string>

class CFirmwareWizard;
class CHardwareDiscovery;
class CUsbUnit;
class ISerialPort;

struct KxFirmwareUpdateUi {
    // The "Serial Number" dialog: true on OK, with the identity as edited.
    // usb: the list offers the USB model only. Without it: OK, unchanged.
    std::function<bool(KxUnitIdentity&, bool usb)> m_fnIdentityDialog;
    // Shows the wizard until it closes. Without it: NEXT until done.
    std::function<void(CFirmwareWizard&)> m_fnRunWizard;
    // Runs a device exchange so the window keeps painting. Without it: at once.
    std::function<void(const std::string& status, const std::function<void()>& work)> m_fnRunBusy;
    // Find Hardware after the USB update. Without it: the discovery's own.
    std::function<void()> m_fnFindHardware;
    // The wizard's pace between bytes (tests with scripted ports use 0).
    int m_nByteGapMs = 2;
};

enum class KxUpdateOutcome {
    Refused, // a file, the identity or the port was not usable; nothing sent
    Declined, // the user said no; nothing sent
    Programmed, // the wizard ran and the identity and offsets went back
    Failed, // USB: the command file download failed
};

// The serial unit on the document's port (data source 1); the port is
// discovery's and is closed on return.
KxUpdateOutcome RunSerialFirmwareUpdate(
    CHardwareDiscovery& discovery, ISerialPort& port, int comPort, const KxFirmwareUpdateUi& ui);
// The USB unit (data source 4). Ends with Find Hardware either way.
KxUpdateOutcome RunUsbFirmwareUpdate(
    CUsbUnit& unit, CHardwareDiscovery& discovery, const KxFirmwareUpdateUi& ui);

// The texts.
extern const char* const
    kNoVersionFileMessage; // " Error Opening update.txt file \n Run Check for updates first"
