#pragma once
// Checks on laid-out widgets for the GUI tests (header only: the plain
// tests' support library has no Qt widgets).

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <string>
#include <vector>

// Texts of the shown labels and combo entries lying left of `right` in
// `view` that their widgets cut off: what a user could not read whole.
inline std::vector<std::string> KxClippedTexts(QWidget* view, int right)
{
    std::vector<std::string> clipped;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty() || label->geometry().right() >= right)
            continue;
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            clipped.push_back(label->text().toStdString());
    }
    for (QComboBox* combo : view->findChildren<QComboBox*>()) {
        if (combo->isHidden() || combo->geometry().right() >= right)
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.frame = combo->hasFrame();
        const int room
            = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width();
        for (int i = 0; i < combo->count(); ++i)
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > room)
                clipped.push_back(combo->itemText(i).toStdString());
    }
    return clipped;
}
