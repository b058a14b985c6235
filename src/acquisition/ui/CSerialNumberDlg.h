#pragma once
// The "Serial Number" dialog: the unit's identity as the user confirms it
// before the firmware update writes it back. The "Hardware" list offers the
// serial models (kdq210, kdq220, kdq620: models 0-2) or the USB model
// (kdq650: model 3); the fields are a free text prefix, the batch, the year
// - 2000 and the serial number. OK refuses a field that is not a whole number
// in the range the unit can keep, saying which (through the messenger).
//
// UI thread only.

#include "acquisition/KxFirmwareFiles.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class CSerialNumberDlg : public QDialog {
    Q_OBJECT
public:
    CSerialNumberDlg(const KxUnitIdentity& identity, bool usb, QWidget* parent = nullptr);

    const KxUnitIdentity& Identity() const { return m_identity; }

    void accept() override;

private:
    KxUnitIdentity m_identity;
    bool m_bUsb;
    QComboBox* m_pHardware;
    QLineEdit* m_pPrefix;
    QLineEdit* m_pBatch;
    QLineEdit* m_pYear;
    QLineEdit* m_pSerial;
};
