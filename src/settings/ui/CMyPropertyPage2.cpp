/*
 * Builds one page of channel rows over the sheet's m_aRows, beginning at a given first row, so one
 * class serves both channel pages. All rows are created once; Refresh then shows those below the
 * channel count and hides the rest without changing their data.
 */
#include "settings/ui/CMyPropertyPage2.h"

#include "settings/ui/CPrefsFields.h"
#include "settings/ui/KxChannelRowFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

CMyPropertyPage2::CMyPropertyPage2(CPrefsSheet& sheet, QWidget* parent)
    : CMyPropertyPage2(sheet, 104, 0, parent)
{
}

CMyPropertyPage2::CMyPropertyPage2(CPrefsSheet& sheet, int templateId, int firstRow, QWidget* parent)
    : CPrefsPage(sheet, templateId, parent)
    , m_nFirstRow(firstRow)
{
    auto* grid = new QGridLayout;
    KxAddChannelRowHeadings(this, grid, 0);
    for (int r = 0; r < CPrefsSheet::kRowsPerPage; ++r) {
        // r counts rows on the page and i rows in the sheet. Grid rows 0 and 1 are left to the
        // headings, hence 2 + r.
        const int i = firstRow + r;
        CPrefsSheet::Row& row = m_sheet.m_aRows[i];
        m_aRowWidgets[r] = KxAddChannelRowFields(*m_pFields, this, grid, 2 + r, i, row);
        m_apEnable[r] = new QCheckBox("Enable", this);
        m_apEnable[r]->setObjectName(QString::number(1551 + i));
        grid->addWidget(m_apEnable[r], 2 + r, kKxChannelRowColumns);
        // Added to the row's widgets so that Refresh hides the box together with the fields.
        m_aRowWidgets[r].push_back(m_apEnable[r]);
        connect(m_apEnable[r], &QCheckBox::clicked, this,
            [this, i](bool on) { m_sheet.m_aRows[i].m_bEnabled = on; });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    Refresh();
}

void CMyPropertyPage2::Refresh()
{
    const int count = m_sheet.m_sampling.m_nChannels;
    for (int r = 0; r < CPrefsSheet::kRowsPerPage; ++r) {
        const int i = m_nFirstRow + r;
        for (QWidget* w : m_aRowWidgets[r])
            w->setVisible(i < count);
        m_apEnable[r]->setChecked(m_sheet.m_aRows[i].m_bEnabled != 0);
    }
    CPrefsPage::Refresh();
}
