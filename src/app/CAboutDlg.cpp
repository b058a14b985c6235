/*
 * Shows a snapshot of the hardware identity together with the program's version and edition.
 * KxCurrentHardwareForAbout copies the global hardware record into a plain struct, the constructor
 * lays that struct out as caption and value rows, and ControlText finds a row again by its id. The
 * rows are filled once, so a unit found while the box is open does not change them.
 */
#include "app/CAboutDlg.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KxAboutHardware KxCurrentHardwareForAbout()
{
    KxAboutHardware hw;
    hw.m_strModel = g_hardware.m_strModel;
    hw.m_nFirmwareVersion = g_hardware.m_nFirmware;
    hw.m_nYear = g_hardware.m_nYear;
    hw.m_nBatch = g_hardware.m_nBatch;
    hw.m_nSerialNumber = g_hardware.m_nSerialNumber;
    return hw;
}

CAboutDlg::CAboutDlg(const KxAboutHardware& hw, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("100");
    setWindowTitle("About Kymodex");

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(":/icons/kymodex.svg").pixmap(48, 48));
    auto* title = new QLabel("<b>Kymodex</b><br>Data acquisition and analysis for physiology laboratories"
                             "<br>Ostrand",
        this);

    auto* grid = new QGridLayout;
    int row = 0;
    // The id becomes the value label's object name, which is the key ControlText searches by. row
    // is captured by reference, so the order of the calls below is the order on screen.
    auto addRow = [&](const char* caption, int id, const QString& value) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        auto* field = new QLabel(value, this);
        field->setObjectName(QString::number(id));
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow("Kymodex Version =", 1588,
        QString::fromStdString(KxFormat("%2.3f", static_cast<double>(g_fSoftwareVersion))));
    addRow("Software Type =", 1504, g_nSoftwareType == 0 ? "NI Cards compatible " : "Ostrand Compatible ");
    addRow("Hardware Connected = ", 1490, QString::fromStdString(hw.m_strModel));
    addRow("Firmware Version = ", 1503, QString::number(hw.m_nFirmwareVersion));
    // Without a unit the identity is only the defaults discovery starts
    // from, no unit's serial number.
    const bool unit = !hw.m_strModel.empty() && hw.m_strModel != "None";
    // Year 12, batch 3 and serial number 45 read "12-3-45". Without a unit the row stays, with an
    // empty value.
    addRow("Serial Number =", 1505,
        unit ? QString::fromStdString(KxFormat("%d-%d-%d", hw.m_nYear, hw.m_nBatch, hw.m_nSerialNumber))
             : QString());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(title, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

QString CAboutDlg::ControlText(int id) const
{
    // An unknown id gives an empty string, just as a row with an empty value does.
    auto* label = findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QString();
}
