#pragma once
// Tools > Preview (32933): the Preview dialog on the document's data source,
// a serial unit (through a port of the preview's own), the USB unit or a
// National Instruments card; any other source is refused with "Data Source
// not Selected". Disabled while recording (the session has the units then)
// and while another device exchange holds them.
//
// Threads: UI thread only.

#include "base/KxCommandTarget.h"

#include <functional>
#include <memory>

class CKymaDoc;
class CUsbUnit;
class IDaqCard;
class IPreviewDevice;
class ISerialPort;
class QWidget;

class CPreviewCommand : public ICommandTarget {
public:
    enum { ID_PREVIEW = 32933 };

    CPreviewCommand(CKymaDoc& doc, CUsbUnit& usb, IDaqCard& card);
    ~CPreviewCommand() override;

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    void OnPreview();

    QWidget* m_pParent = nullptr;
    // True while another exchange holds the units (Find Hardware).
    std::function<bool()> m_fnDevicesBusy;
    // Runs the dialog; by default modally. Tests drive it instead.
    std::function<void(QWidget& dialog)> m_fnRunDialog;
    // The serial port the preview opens (a CSerialPort by default).
    std::function<std::unique_ptr<ISerialPort>()> m_fnMakePort;

private:
    CKymaDoc& m_doc;
    CUsbUnit& m_usb;
    IDaqCard& m_card;
};
