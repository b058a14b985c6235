/*
 * Asks for a lower sampling speed and returns it, or 0 for none. Ask takes the possible speeds
 * from CBlock and ends with a message when there are none; otherwise the caller's replacement or a
 * modal dialog answers. The dialog keeps each speed as item data in the combo box, from which
 * Chosen reads it back.
 */
#include "chart/ui/CDownSampleDlg.h"

#include "base/KxMessenger.h"
#include "chart/ui/KxDialogParts.h"
#include "model/CBlock.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

CDownSampleDlg::CDownSampleDlg(int rate, const std::vector<int>& rates, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("204");
    setWindowTitle("Down Sample");
    auto* current = new QLabel(QString::number(rate));
    current->setObjectName(QString::number(IDC_CURRENT_RATE));
    m_pRates = new QComboBox;
    m_pRates->setObjectName(QString::number(IDC_NEW_RATE));
    for (int r : rates)
        m_pRates->addItem(QString::number(r), r);
    // The mildest change first: the highest speed offered.
    m_pRates->setCurrentIndex(m_pRates->count() - 1);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Current Sampling Speed = "), 0, 0);
    grid->addWidget(current, 0, 1);
    grid->addWidget(new QLabel("New Sampling Speed = "), 1, 0);
    grid->addWidget(m_pRates, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(kxdlg::OkCancel(this));
}

int CDownSampleDlg::Chosen() const
{
    return m_pRates->currentData().toInt();
}

int CDownSampleDlg::Ask(int rate, const Dialog& dialog, QWidget* parent)
{
    const std::vector<int> rates = CBlock::DownSampleRates(rate);
    // Must come before the dialog: with an empty list the combo box would have no current item and
    // Chosen would return 0 even after OK.
    if (rates.empty()) {
        KxMessage("There is no lower sampling speed: this block is sampled at " + std::to_string(rate)
                + " per second, and a block can only be resampled to a third of its speed or less.",
            KxButtons::Ok, KxIcon::Information);
        return 0;
    }
    if (dialog)
        return dialog(rate, rates);
    CDownSampleDlg dlg(rate, rates, parent);
    // 0 on Cancel is the same answer as for an empty list, so a caller needs one test.
    return dlg.exec() == QDialog::Accepted ? dlg.Chosen() : 0;
}
