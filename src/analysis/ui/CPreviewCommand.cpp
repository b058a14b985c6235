/*
 * Answers the Preview command, both when its enabled state is asked for and when it is carried
 * out. A run picks the device for the document's data source, shows the dialog on it and stops the
 * unit afterwards.
 */
#include "analysis/ui/CPreviewCommand.h"

#include "acquisition/CSerialPort.h"
#include "analysis/CPreviewCard.h"
#include "analysis/CPreviewSerial.h"
#include "analysis/CPreviewUsb.h"
#include "analysis/KxPreviewSetup.h"
#include "analysis/ui/CPreviewDlg.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"

CPreviewCommand::CPreviewCommand(CKymaDoc& doc, CUsbUnit& usb, IDaqCard& card)
    : m_doc(doc)
    , m_usb(usb)
    , m_card(card)
{
}

CPreviewCommand::~CPreviewCommand() = default;

bool CPreviewCommand::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    if (id != ID_PREVIEW)
        return false;
    // With no m_fnDevicesBusy set, the units count as free.
    const bool enabled = !m_doc.m_bRecording && !(m_fnDevicesBusy && m_fnDevicesBusy());
    if (pUpdate) {
        pUpdate->Enable(enabled);
        return true;
    }
    // The state is tested again for the command itself; when disabled it is still claimed, but
    // nothing runs.
    if (enabled)
        OnPreview();
    return true;
}

void CPreviewCommand::OnPreview()
{
    if (!PreviewSourceSupported(m_doc.m_nDataSource)) {
        KxMessage("Data Source not Selected");
        return;
    }
    // The port is declared before the device that refers to it, so it is destroyed after it.
    std::unique_ptr<ISerialPort> port;
    std::unique_ptr<IPreviewDevice> device;
    switch (m_doc.m_nDataSource) {
    case 0:
        device = std::make_unique<CPreviewCard>(m_card, m_doc.m_nNiDevice);
        break;
    case 1:
        port = m_fnMakePort ? m_fnMakePort() : std::make_unique<CSerialPort>();
        device = std::make_unique<CPreviewSerial>(*port, m_doc.m_nComPort);
        break;
    default:
        device = std::make_unique<CPreviewUsb>(m_usb);
        break;
    }
    CPreviewDlg dialog(*device, PreviewChannelCount(m_doc), PreviewChannelTitles(m_doc), m_pParent);
    if (m_fnRunDialog)
        m_fnRunDialog(dialog);
    else
        dialog.exec();
    // The unit is given back before the device and its port go.
    dialog.Monitor().StopPreview();
}
