/*
 * Builds the form for the sheet's m_functions. The number edits are given pointers to their
 * members, while the check box is set once from the sheet and writes back on each click. The class
 * has no Refresh of its own, so a later change of the flag from elsewhere would not reach the box.
 */
#include "settings/ui/CMyPropertyPage5.h"

#include "settings/ui/CPrefsFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CMyPropertyPage5::CMyPropertyPage5(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 163, parent)
{
    CPrefsSheet::Functions& f = m_sheet.m_functions;
    auto* integral = new QGroupBox("Integral", this);
    auto* zero = new QCheckBox("Use First ", integral);
    zero->setObjectName("1386");
    zero->setChecked(f.m_bZeroFromFirstPoints != 0);
    // Only the flag changes here; the number of points is kept and stays editable when the box is
    // cleared.
    connect(zero, &QCheckBox::clicked, this,
        [this](bool on) { m_sheet.m_functions.m_bZeroFromFirstPoints = on; });
    auto* ig = new QGridLayout(integral);
    ig->addWidget(zero, 0, 0);
    ig->addWidget(m_pFields->Int(integral, 1496, &f.m_nZeroPoints), 0, 1);
    ig->addWidget(new QLabel("points as zero", integral), 0, 2);
    ig->addWidget(new QLabel("Reset Every (sec)  ( 0 for no reset)", integral), 1, 0);
    ig->addWidget(m_pFields->Float(integral, 1364, &f.m_fIntegralReset), 1, 1);

    auto* periodic = new QGroupBox("Rate, Frequency, Period", this);
    auto* pg = new QGridLayout(periodic);
    pg->addWidget(new QLabel("Threshold \n(% of Max-Min)", periodic), 0, 0);
    // Threshold and tolerance are whole percentages, so a fraction of a percent cannot be stored.
    pg->addWidget(m_pFields->Int(periodic, 1362, &f.m_nThreshold), 0, 1);
    pg->addWidget(new QLabel("Tolerance \n(% of Max-Min) ", periodic), 1, 0);
    pg->addWidget(m_pFields->Int(periodic, 1363, &f.m_nTolerance), 1, 1);

    KeepLeft(ig);
    KeepLeft(pg);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(integral);
    layout->addWidget(periodic);
    layout->addStretch();
}
