/*
 * Asks for one number, the volts per litre, and hands it back through Value(), which still returns
 * the starting value after Cancel.
 */
#include "chart/ui/CSpiroCalDlg.h"

#include "base/KxMessenger.h"
#include "chart/ui/KxDialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CSpiroCalDlg::CSpiroCalDlg(float value, QWidget* parent)
    : QDialog(parent)
    , m_fValue(value)
{
    setObjectName("202");
    setWindowTitle("Spirometry Calibration");
    m_pEdit = kxdlg::NumberEdit(1627, kxdlg::FloatText(value), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("1 Lt. = ", this));
    row->addWidget(m_pEdit);
    row->addWidget(new QLabel("Vs.", this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Calibration for the Spirometer ", this));
    layout->addLayout(row);
    layout->addWidget(kxdlg::OkCancel(this));
}

void CSpiroCalDlg::accept()
{
    float v = 0;
    // ReadFloat refuses text that is no number, infinities and magnitudes above 3.0e38; the dialog
    // then stays open and m_fValue keeps its value.
    if (!kxdlg::ReadFloat(m_pEdit, v)) {
        KxMessage("Please enter a number.");
        return;
    }
    m_fValue = v;
    QDialog::accept();
}
