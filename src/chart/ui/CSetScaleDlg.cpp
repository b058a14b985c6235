/*
 * Edits two limits as text and stores them only when OK finds both readable, so after Cancel
 * YMax() and YMin() still return the values passed in.
 */
#include "chart/ui/CSetScaleDlg.h"

#include "base/KxMessenger.h"
#include "chart/ui/KxDialogParts.h"

#include <QFormLayout>

CSetScaleDlg::CSetScaleDlg(float yMax, float yMin, QWidget* parent)
    : QDialog(parent)
    , m_fMax(yMax)
    , m_fMin(yMin)
{
    setObjectName("186");
    setWindowTitle("Set Scale");
    m_pMax = kxdlg::NumberEdit(1525, kxdlg::FloatText(yMax), this);
    m_pMin = kxdlg::NumberEdit(1526, kxdlg::FloatText(yMin), this);
    auto* form = new QFormLayout(this);
    form->addRow("Y_max =", m_pMax);
    form->addRow("Y_min =", m_pMin);
    form->addRow(kxdlg::OkCancel(this));
}

void CSetScaleDlg::accept()
{
    // Parsed into locals first, so one bad edit leaves both members unchanged.
    float max = 0, min = 0;
    if (!kxdlg::ReadFloat(m_pMax, max) || !kxdlg::ReadFloat(m_pMin, min)) {
        KxMessage("Please enter a number.");
        return;
    }
    m_fMax = max;
    m_fMin = min;
    QDialog::accept();
}
