#include "acquisition/KxFirmwareUpdate.h"

#include "acquisition/CFirmwareWizard.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialLoader.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/KxFirmwareHex.h"
#include "acquisition/KxHardwareProfile.h"
#include "acquisition/KxUsbFirmware.h"
#include "acquisition/KxUsbRedownload.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <chrono>
#include <thread>

const char* const kNoVersionFileMessage = " Error Opening update.txt file \n Run Check for updates first";

namespace {
const char* const kOpenPortMessage
    = " Error Opening Port:\n  Check that the Ostrand Data Acquisition Device is \n "
      "powered on and connected to the right port";

void RunBusy(const KxFirmwareUpdateUi& ui, const std::string& status, const std::function<void()>& work)
{
    if (ui.m_fnRunBusy)
        ui.m_fnRunBusy(status, work);
    else
        work();
}

// A missing list keeps its own text; one that is there but unusable says why.
bool VersionFileRefused(bool ok, const std::string& path, const std::string& why)
{
    if (ok)
        return false;
    if (why == "it cannot be opened")
        KxMessage(kNoVersionFileMessage, KxButtons::Ok, KxIcon::Error);
    else
        KxMessage(" The version list " + path + " cannot be used: " + why + "\n Run Check for updates first",
            KxButtons::Ok, KxIcon::Error);
    return true;
}

KxUnitIdentity ProfileIdentity()
{
    KxUnitIdentity id;
    id.m_nModel = HardwareProfileInt("Model", 0);
    id.m_nBatch = HardwareProfileInt("Batch", 1);
    id.m_nSerial = HardwareProfileInt("SerialNumber", 100);
    id.m_nYear = HardwareProfileInt("Year", 2000);
    return id;
}

bool IdentityRefused(bool ok, const std::string& why)
{
    if (ok)
        return false;
    KxMessage(" The unit's identity cannot be written back: " + why
            + "\n Correct it in the Serial Number dialog; nothing was sent to the unit",
        KxButtons::Ok, KxIcon::Error);
    return true;
}
} // namespace

KxUpdateOutcome RunSerialFirmwareUpdate(
    CHardwareDiscovery& discovery, ISerialPort& port, int comPort, const KxFirmwareUpdateUi& ui)
{
    WriteLogLine("Entering OnUpdateFirmware serial\n");
    const std::string versionPath = UpdateFilePath("version.txt");
    KxVersionLine available;
    std::string why;
    if (VersionFileRefused(ReadSerialVersionFile(versionPath, available, why), versionPath, why))
        return KxUpdateOutcome::Refused;

    KxUnitIdentity identity = ProfileIdentity();
    if (available.m_nVersion > g_hardware.m_nFirmware) {
        if (KxMessage(" You can update your firmware", KxButtons::OkCancel, KxIcon::Question) != KxAnswer::Ok)
            return KxUpdateOutcome::Declined;
        // Units before firmware 6 cannot tell their identity: the user gives it.
        if (g_hardware.m_nFirmware < 6 && ui.m_fnIdentityDialog)
            ui.m_fnIdentityDialog(identity, false);
    } else if (KxMessage(" You have updated firmware \n Do you want to reprogram the firmware",
                   KxButtons::YesNo, KxIcon::Question)
        != KxAnswer::Yes) {
        return KxUpdateOutcome::Declined;
    }
    if (IdentityRefused(SerialIdentityInRange(identity, why), why))
        return KxUpdateOutcome::Refused;

    // The whole image is checked before the loader is woken.
    const std::string hexPath = UpdateFilePath("kdq_firm.hex");
    KxFirmwareImage image;
    if (!ReadFirmwareHexFile(hexPath, image, why)) {
        KxMessage(LoaderResultText(KxLoaderResult::NoFile) + " The firmware file " + hexPath
                + " cannot be used: " + why + "\n Run Check for updates first",
            KxButtons::Ok, KxIcon::Error);
        return KxUpdateOutcome::Refused;
    }

    port.Close();
    if (!port.Open(comPort, CSerialLoader::kLoaderBaud)) {
        KxMessage(kOpenPortMessage, KxButtons::Ok, KxIcon::Error);
        if (port.LastOpenError() == KxPortError::Permission)
            KxMessage(SerialPermissionHint(port.LastDevice()));
        return KxUpdateOutcome::Refused;
    }
    {
        CFirmwareWizard wizard(port, image);
        wizard.m_nByteGapMs = ui.m_nByteGapMs;
        if (ui.m_fnRunWizard) {
            ui.m_fnRunWizard(wizard);
        } else {
            while (!wizard.Finished()) {
                wizard.Poll();
                if (wizard.Downloading())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                else
                    wizard.Next();
            }
        }
        // A window closed while the download runs stops it between packets.
        wizard.Cancel();
    }
    port.Close();
    port.SetBaud(ISerialPort::kDefaultBaud);

    // The identity and the offsets go back however the wizard ended: a
    // download may have cleared them before it failed.
    RunBusy(ui, "Writing the unit's identity and offsets...", [&] {
        discovery.RestoreSerialUnit(
            identity.m_nModel, identity.m_nYear, identity.m_nBatch, identity.m_nSerial);
    });
    return KxUpdateOutcome::Programmed;
}

KxUpdateOutcome RunUsbFirmwareUpdate(
    CUsbUnit& unit, CHardwareDiscovery& discovery, const KxFirmwareUpdateUi& ui)
{
    WriteLogLine("Entering OnUpdateFirmware USB\n");
    const std::string versionPath = UpdateFilePath("version.txt");
    KxVersionLine lines[kVersionUsbLines];
    std::string why;
    if (VersionFileRefused(ReadUsbVersionFile(versionPath, lines, why), versionPath, why))
        return KxUpdateOutcome::Refused;
    const std::string binPath = UpdateFilePath("vdrcmd.bin");
    std::vector<uint8_t> file;
    if (!ReadUsbCommandFile(binPath, file, why)) {
        KxMessage("Reprogram Failed !!!\n The command file " + binPath + " cannot be used: " + why
                + "\n Run Check for updates first",
            KxButtons::Ok, KxIcon::Error);
        return KxUpdateOutcome::Refused;
    }

    bool downloaded = false;
    RunBusy(
        ui, "Downloading the command file...", [&] { downloaded = UsbDownloadCommandFile(unit, file, why); });
    KxUpdateOutcome outcome = KxUpdateOutcome::Failed;
    if (!downloaded) {
        KxMessage("Reprogram Failed !!!\n " + why, KxButtons::Ok, KxIcon::Error);
    } else {
        KxUnitIdentity identity = ProfileIdentity();
        identity.m_nModel = 3;
        if (ui.m_fnIdentityDialog)
            ui.m_fnIdentityDialog(identity, true);
        KxUsbIdentity usb;
        usb.m_nFirmware = lines[0].m_nVersion;
        usb.m_nYear = identity.m_nYear;
        usb.m_nBatch = identity.m_nBatch;
        usb.m_nSerial = identity.m_nSerial;
        bool written = false;
        if (UsbIdentityInRange(usb, why))
            RunBusy(
                ui, "Writing the unit's identity...", [&] { written = UsbWriteIdentity(unit, usb, why); });
        if (written) {
            KxMessage("Reprogram Successful");
            outcome = KxUpdateOutcome::Programmed;
        } else {
            KxMessage("Reprogram Failed !!!\n The unit's identity cannot be written: " + why, KxButtons::Ok,
                KxIcon::Error);
        }
    }
    if (ui.m_fnFindHardware)
        ui.m_fnFindHardware();
    else
        discovery.OnFindHardware();
    return outcome;
}
