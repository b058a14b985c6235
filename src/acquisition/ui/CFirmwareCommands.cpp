/*
 * Offers the firmware update command and runs it for the serial or the USB unit, depending on the
 * document's data source. The update logic is called with a set of callbacks that open the
 * dialogs, run slow work through the hardware commands and look for the hardware again.
 */
#include "acquisition/ui/CFirmwareCommands.h"

#include "acquisition/CFirmwareWizard.h"
#include "acquisition/KxFirmwareUpdate.h"
#include "acquisition/ui/CFirmwareWizardDlg.h"
#include "acquisition/ui/CHardwareCommands.h"
#include "acquisition/ui/CSerialNumberDlg.h"
#include "model/CKymaDoc.h"

CFirmwareCommands::CFirmwareCommands(
    CKymaDoc& doc, ISerialPort& port, CUsbUnit* usb, CHardwareCommands& hardware)
    : m_doc(doc)
    , m_port(port)
    , m_pUsb(usb)
    , m_hardware(hardware)
{
}

bool CFirmwareCommands::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    if (id != ID_UPDATE_FIRMWARE)
        return false;
    // The session has the unit while recording.
    const bool enabled = !m_doc.m_bRecording && !m_hardware.Busy() && !m_bRunning;
    // With pUpdate the call only asks for the menu state. True means the id belongs here, even
    // when the command is disabled and nothing runs.
    if (pUpdate) {
        pUpdate->Enable(enabled);
        return true;
    }
    if (enabled)
        OnUpdateFirmware();
    return true;
}

void CFirmwareCommands::OnUpdateFirmware()
{
    const int source = m_doc.m_nDataSource;
    if (source != 1 && (source != 4 || !m_pUsb))
        return;
    // The dialogs run their own event loops, so the command can arrive again during an update;
    // this flag turns it away.
    m_bRunning = true;
    KxFirmwareUpdateUi ui;
    ui.m_fnIdentityDialog = [this](KxUnitIdentity& identity, bool usb) {
        CSerialNumberDlg dialog(identity, usb, m_pParent);
        // A cancelled dialog leaves the caller's identity unchanged.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        identity = dialog.Identity();
        return true;
    };
    ui.m_fnRunWizard = [this](CFirmwareWizard& wizard) {
        CFirmwareWizardDlg dialog(wizard, m_pParent);
        dialog.exec();
    };
    ui.m_fnRunBusy = [this](const std::string& status, const std::function<void()>& work) {
        m_hardware.RunStaged(status, work);
    };
    ui.m_fnFindHardware = [this] { m_hardware.OnFindHardware(); };
    if (source == 1)
        RunSerialFirmwareUpdate(m_hardware.Discovery(), m_port, m_doc.m_nComPort, ui);
    else
        RunUsbFirmwareUpdate(*m_pUsb, m_hardware.Discovery(), ui);
    m_bRunning = false;
}
