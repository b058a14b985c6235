/*
 * Reports a left-button release over a label as a click, and shortens text wider than its label
 * only while painting it.
 */
#include "chart/ui/CClickLabel.h"

#include <QMouseEvent>
#include <QPainter>

void CClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The position test drops a release that comes after dragging off the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void CElidedLabel::paintEvent(QPaintEvent* event)
{
    QFontMetrics fm(font());
    if (fm.horizontalAdvance(text()) <= contentsRect().width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), static_cast<int>(alignment()),
        fm.elidedText(text(), Qt::ElideRight, contentsRect().width()));
}
