#pragma once
// Pieces the chart's small dialogs share: OK and Cancel with the template's
// ids, numeric edits named by control id, and reading them back in the "C"
// notation the files use.
//
// UI thread only.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

// Narrow columns of fixed width (the views' left-hand controls): the labels'
// texts and the combos' longest entries are set in one smaller type until
// they all fit, down to 6 points, instead of being cut off. Always measured
// from the widgets' normal font, so calling it again after a refill never
// shrinks further than the texts need.
inline void FitTexts(std::initializer_list<QWidget*> widgets)
{
    double size = 1e9;
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        QStringList texts;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
            room = label->contentsRect().width() - 2 * std::max(0, label->indent()) - 1;
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = combo->isEditable();
            opt.frame = combo->hasFrame();
            room = combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
                       .width()
                - 4;
        } else {
            continue;
        }
        QFont font = QApplication::font(w);
        if (font.pointSizeF() <= 0)
            continue;
        auto widest = [&texts](const QFont& f) {
            const QFontMetrics metrics(f);
            int most = 0;
            for (const QString& t : texts)
                most = std::max(most, metrics.horizontalAdvance(t));
            return most;
        };
        while (widest(font) > room && font.pointSizeF() > 6.0)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
        size = std::min(size, font.pointSizeF());
    }
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        QFont font = QApplication::font(w);
        if (font.pointSizeF() > size)
            font.setPointSizeF(size);
        w->setFont(font);
    }
}

} // namespace kxdlg
