#pragma once
// Pieces the chart's small dialogs share: OK and Cancel with the template's
// ids, numeric edits named by control id, and reading them back in the "C"
// notation the files use.
//
// UI thread only.

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace kxdlg {

inline QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

inline QLineEdit* NumberEdit(int id, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

inline QString FloatText(double v)
{
    return QString::number(v, 'g', 7);
}

// False when the edit does not hold a finite number.
inline bool ReadFloat(const QLineEdit* edit, float& value)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return false;
    value = static_cast<float>(v);
    return true;
}

inline bool ReadInt(const QLineEdit* edit, int& value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace kxdlg
