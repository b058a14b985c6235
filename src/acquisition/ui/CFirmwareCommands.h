#pragma once
// Help > Update Firmware (32960): the update of the serial or USB unit
// (KxFirmwareUpdate.h) with its windows, the "Serial Number" dialog and the
// "Download Firmware" wizard. Other sources do nothing. The exchanges that
// sleep (writing the identity and offsets, the USB command file) run through
// the hardware commands' helper thread, so the window keeps painting.
//
// Threads: the UI thread. Refused while a recording runs and while another
// device exchange is under way.

#include "base/KxCommandTarget.h"

class CHardwareCommands;
class CKymaDoc;
class CUsbUnit;
class ISerialPort;
class QWidget;

class CFirmwareCommands : public ICommandTarget {
public:
    enum { ID_UPDATE_FIRMWARE = 32960 };

    // The port is the serial unit's; usb may be null (no USB unit built in).
    CFirmwareCommands(CKymaDoc& doc, ISerialPort& port, CUsbUnit* usb, CHardwareCommands& hardware);

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    void OnUpdateFirmware();

    // The windows' parent.
    QWidget* m_pParent = nullptr;

private:
    CKymaDoc& m_doc;
    ISerialPort& m_port;
    CUsbUnit* m_pUsb;
    CHardwareCommands& m_hardware;
    bool m_bRunning = false;
};
