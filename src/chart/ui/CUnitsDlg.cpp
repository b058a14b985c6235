/*
 * Collects the values that two cursor readings are to stand for, a unit name and an averaging
 * width, and returns them as one struct. The constructor fills the edits from the start values. OK
 * runs accept(), which parses the numbers before storing anything, while Off only sets a flag and
 * closes; the caller tells the two apart by that flag.
 */
#include "chart/ui/CUnitsDlg.h"

#include "base/KxCLocale.h"
#include "base/KxMessenger.h"
#include "chart/ui/KxDialogParts.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

CUnitsDlg::CUnitsDlg(double r1, double r2, const Values& start, QWidget* parent)
    : QDialog(parent)
    , m_values(start)
{
    setObjectName("161");
    setWindowTitle("Units Conversion");
    auto* reading1 = new QLabel(QString::fromStdString(KxFormat("%.3f", r1)), this);
    reading1->setObjectName("1352");
    auto* reading2 = new QLabel(QString::fromStdString(KxFormat("%.3f", r2)), this);
    reading2->setObjectName("1353");
    m_pTarget1 = kxdlg::NumberEdit(1213, kxdlg::FloatText(start.t1), this);
    m_pTarget2 = kxdlg::NumberEdit(1214, kxdlg::FloatText(start.t2), this);
    m_pName = new QLineEdit(QString::fromStdString(start.units), this);
    m_pName->setObjectName("1127");
    // A negative starting count is shown as 0.
    m_pAverage = kxdlg::NumberEdit(1495, QString::number(std::max(0, start.average)), this);
    auto* off = new QPushButton("Off", this);
    off->setObjectName("1267");
    // Calls the base class directly, so unreadable edits cannot hold up Off, and the targets, name
    // and average stay as they were passed in.
    connect(off, &QPushButton::clicked, this, [this] {
        m_values.off = true;
        QDialog::accept();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Value at Cursor1 =", this), 0, 0);
    grid->addWidget(reading1, 0, 1);
    grid->addWidget(new QLabel("=>", this), 0, 2);
    grid->addWidget(m_pTarget1, 0, 3);
    grid->addWidget(new QLabel("Value at Cursor2 =", this), 1, 0);
    grid->addWidget(reading2, 1, 1);
    grid->addWidget(new QLabel("=>", this), 1, 2);
    grid->addWidget(m_pTarget2, 1, 3);
    grid->addWidget(new QLabel("Name =", this), 2, 0);
    grid->addWidget(m_pName, 2, 1, 1, 3);
    grid->addWidget(new QLabel("Number of points on either side of cursor to average", this), 3, 0, 1, 3);
    grid->addWidget(m_pAverage, 3, 3);
    grid->addWidget(off, 4, 0);
    grid->addWidget(kxdlg::OkCancel(this), 4, 1, 1, 3);
}

void CUnitsDlg::accept()
{
    // Locals hold the numbers until all three have parsed, so a refused OK changes nothing in
    // m_values.
    float t1 = 0, t2 = 0;
    int average = 0;
    if (!kxdlg::ReadFloat(m_pTarget1, t1) || !kxdlg::ReadFloat(m_pTarget2, t2)
        || !kxdlg::ReadInt(m_pAverage, average)) {
        KxMessage("Please enter a number.");
        return;
    }
    m_values.t1 = t1;
    m_values.t2 = t2;
    m_values.units = m_pName->text().toStdString();
    m_values.average = average;
    // The start values may come with off set, so OK has to clear it.
    m_values.off = false;
    QDialog::accept();
}
