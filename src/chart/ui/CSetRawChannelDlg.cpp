/*
 * Offers the given titles in a combo box and keeps the index of the chosen one for Selected(),
 * which follows the box even before OK.
 */
#include "chart/ui/CSetRawChannelDlg.h"

#include "chart/ui/KxDialogParts.h"

#include <QComboBox>
#include <QVBoxLayout>

CSetRawChannelDlg::CSetRawChannelDlg(const QStringList& titles, int current, QWidget* parent)
    : QDialog(parent)
    , m_nSelected(current)
{
    setObjectName("201");
    setWindowTitle("Set Raw Channel");
    m_pList = new QComboBox(this);
    m_pList->setObjectName("1040");
    m_pList->addItems(titles);
    if (current >= 0 && current < titles.size())
        m_pList->setCurrentIndex(current);
    // Qt reports -1 when no item is current; the last valid index is kept then.
    connect(m_pList, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_nSelected = i;
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(kxdlg::OkCancel(this));
}
