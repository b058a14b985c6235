/*
 * Shows a unit's identity as editable text and turns it back into a KxUnitIdentity on OK. The
 * constructor fills the fields from the identity it is given, and accept() passes the texts to
 * IdentityFromFields. Cancel leaves Identity() at the value the dialog was opened with.
 */
#include "acquisition/ui/CSerialNumberDlg.h"

#include "base/KxMessenger.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

CSerialNumberDlg::CSerialNumberDlg(const KxUnitIdentity& identity, bool usb, QWidget* parent)
    : QDialog(parent)
    , m_identity(identity)
    , m_bUsb(usb)
{
    setObjectName("SerialNumber");
    setWindowTitle("Serial Number");
    m_pHardware = new QComboBox(this);
    m_pHardware->setObjectName("Hardware");
    if (usb)
        m_pHardware->addItem("kdq650");
    else
        m_pHardware->addItems({"kdq210", "kdq220", "kdq620"});
    // The USB list starts at model 3, so its index is the model less 3; a serial model is its own
    // index. A model outside the list selects the first entry, such as model 1 with usb set (index
    // -2).
    const int index = usb ? identity.m_nModel - 3 : identity.m_nModel;
    m_pHardware->setCurrentIndex(index >= 0 && index < m_pHardware->count() ? index : 0);
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    m_pPrefix = edit("Prefix", usb ? "KDQ650" : QString());
    m_pBatch = edit("Batch", QString::number(identity.m_nBatch));
    m_pYear = edit("Year", QString::number(identity.m_nYear - 2000));
    m_pSerial = edit("SerialNumber", QString::number(identity.m_nSerial));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // accept() is virtual, so OK runs the override below with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow("Hardware", m_pHardware);
    form->addRow("Prefix", m_pPrefix);
    form->addRow("Batch", m_pBatch);
    form->addRow("Year - 2000", m_pYear);
    form->addRow("Serial number", m_pSerial);
    form->addRow(buttons);
}

void CSerialNumberDlg::accept()
{
    std::string why;
    KxUnitIdentity id;
    // The result goes into a local id, so a refused field leaves m_identity as it was. Returning
    // without QDialog::accept() keeps the dialog open.
    if (!IdentityFromFields(m_pHardware->currentIndex(), m_pBatch->text().toStdString(),
            m_pYear->text().toStdString(), m_pSerial->text().toStdString(), m_bUsb, id, why)) {
        KxMessage(why, KxButtons::Ok, KxIcon::Warning);
        return;
    }
    m_identity = id;
    QDialog::accept();
}
