/*
 * Builds the headings and the edits of the channel table. Both functions count columns from 0 and
 * must agree on them: number, title, unit, six for calibration and two for the scale.
 */
#include "settings/ui/KxChannelRowFields.h"

#include "settings/ui/CPrefsFields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

void KxAddChannelRowHeadings(QWidget* page, QGridLayout* grid, int gridRow)
{
    grid->addWidget(new QLabel("Channel Titles", page), gridRow, 1);
    grid->addWidget(new QLabel("Unit", page), gridRow, 2);
    auto* calibration = new QLabel("Calibration", page);
    calibration->setAlignment(Qt::AlignCenter);
    // Covers columns 3 to 8; the scale heading covers 9 and 10.
    grid->addWidget(calibration, gridRow, 3, 1, 6);
    auto* scale = new QLabel("Set Scale", page);
    scale->setAlignment(Qt::AlignCenter);
    grid->addWidget(scale, gridRow, 9, 1, 2);
    // The empty names stand over the "=>" signs: index 1 falls on column 4 and index 4 on column
    // 7.
    const char* const heads[] = {"Raw", "", "Cal", "Raw", "", "Cal", "Ymax = ", "Y min"};
    for (int c = 0; c < 8; ++c)
        if (*heads[c])
            grid->addWidget(new QLabel(heads[c], page), gridRow + 1, 3 + c);
}

std::vector<QWidget*> KxAddChannelRowFields(
    CPrefsFields& fields, QWidget* page, QGridLayout* grid, int gridRow, int i, CPrefsSheet::Row& row)
{
    // The order of the calls is the column order, and the count must stay equal to
    // kKxChannelRowColumns.
    std::vector<QWidget*> w;
    auto* number = new QLabel(QString::number(i + 1), page);
    w.push_back(number);
    w.push_back(fields.Text(page, 1024 + i, &row.m_strTitle));
    w.push_back(fields.Text(page, 1128 + i, &row.m_strUnits));
    // The id ranges do not rise with the columns. For i = 2 the first point has 1199 and 1167, the
    // second 1183 and 1148.
    w.push_back(fields.Float(page, 1197 + i, &row.m_fPoint1Volts));
    w.push_back(new QLabel("=>", page));
    w.push_back(fields.Float(page, 1165 + i, &row.m_fPoint1Units));
    w.push_back(fields.Float(page, 1181 + i, &row.m_fPoint2Volts));
    w.push_back(new QLabel("=>", page));
    w.push_back(fields.Float(page, 1146 + i, &row.m_fPoint2Units));
    w.push_back(fields.Float(page, 1215 + i, &row.m_fYMax));
    w.push_back(fields.Float(page, 1231 + i, &row.m_fYMin));
    for (size_t c = 0; c < w.size(); ++c) {
        grid->addWidget(w[c], gridRow, static_cast<int>(c));
        // The cast gives null for the labels, which keep their natural width.
        if (auto* edit = qobject_cast<QLineEdit*>(w[c]))
            edit->setMinimumWidth(c <= 2 ? 90 : 50);
    }
    return w;
}
