/*
 * Draws a vertical scale with wedge-shaped pointers and turns mouse drags into value changes. A
 * left press puts the nearest visible pointer within reach into m_nDragged, moves go through Drag,
 * and the release commits the stored value. RowOf and ValueAt convert between values and pixel
 * rows for painting, hit testing and dragging.
 */
#include "chart/ui/CSlide.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Reach in pixel rows: a pointer 5 rows from the mouse is caught, one 6 rows away is not.
constexpr int kGrab = 5;
const CSlidePointer kNoPointer;
} // namespace

CSlide::CSlide(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor shape could not
    // change on hovering.
    setMouseTracking(true);
}

void CSlide::SetAxisMinMax(double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    m_dMin = lo;
    m_dMax = hi;
    update();
}

void CSlide::SetPointerCount(int n)
{
    m_pointers.resize(static_cast<size_t>(std::max(0, n)));
    update();
}

// Needs i >= 1. Setting item 3 of an empty collection also creates 1 and 2, visible at value 0.
// Growing may move the items, so references taken earlier become invalid.
CSlidePointer& CSlide::Grow(int i)
{
    if (i > PointerCount())
        m_pointers.resize(static_cast<size_t>(i));
    return m_pointers[static_cast<size_t>(i - 1)];
}

const CSlidePointer& CSlide::Pointer(int i) const
{
    if (i < 1 || i > PointerCount())
        return kNoPointer;
    return m_pointers[static_cast<size_t>(i - 1)];
}

double CSlide::GetPointerValue(int i) const
{
    return Pointer(i).GetValue();
}

void CSlide::SetPointerValue(int i, double value)
{
    if (i < 1)
        return;
    Grow(i).m_dValue = value;
    update();
}

bool CSlide::GetPointerVisible(int i) const
{
    // Checks the range itself because the substitute Pointer() returns for a bad index counts as
    // visible.
    return i >= 1 && i <= PointerCount() && Pointer(i).GetVisible();
}

void CSlide::SetPointerVisible(int i, bool visible)
{
    if (i < 1)
        return;
    Grow(i).m_bVisible = visible;
    update();
}

int CSlide::RowOf(double value) const
{
    double span = m_dMax - m_dMin;
    // Written as a negation so that a NaN span ends here too.
    if (!(span > 0))
        return 0;
    // On an axis of 0 to 100 and a height of 200, value 25 falls on row 50. The clamp below keeps
    // the cast within int.
    double y = (value - m_dMin) * height() / span;
    return static_cast<int>(std::floor(std::clamp(y, -1e6, 1e6)));
}

double CSlide::ValueAt(int y) const
{
    if (height() <= 0)
        return m_dMin;
    // A drag can leave the widget, so y may be negative or beyond the height; the value stops at
    // the axis ends.
    return std::clamp(m_dMin + (m_dMax - m_dMin) * y / height(), m_dMin, m_dMax);
}

void CSlide::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // A thin groove down the middle, then the pointers as small wedges
    // pointing at the strip edges on the left.
    int cx = width() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::Mid));
    p.drawRoundedRect(QRectF(cx - 1.5, 0, 3, height()), 1.5, 1.5);
    for (int i = 1; i <= PointerCount(); ++i) {
        const CSlidePointer& ptr = Pointer(i);
        if (!ptr.GetVisible())
            continue;
        // The axis maximum maps to row height(), one past the last visible row.
        int y = std::clamp(RowOf(ptr.GetValue()), 0, std::max(0, height() - 1));
        QPainterPath wedge;
        wedge.moveTo(0.5, y + 0.5);
        wedge.lineTo(width() - 1.5, y - 5.5);
        wedge.lineTo(width() - 1.5, y + 6.5);
        wedge.closeSubpath();
        p.setBrush(i == m_nDragged ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
        p.setPen(QPen(pal.color(QPalette::Dark), 1));
        p.drawPath(wedge);
    }
}

int CSlide::PointerAt(int y) const
{
    int best = 0;
    int bestDistance = kGrab + 1;
    for (int i = 1; i <= PointerCount(); ++i) {
        if (!Pointer(i).GetVisible())
            continue;
        int d = std::abs(RowOf(Pointer(i).GetValue()) - y);
        // Strictly less, so of two equally near pointers the lower index wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void CSlide::Drag(int y)
{
    int index = m_nDragged;
    double value = ValueAt(y);
    // Both arguments go by reference: the handler may correct the value or redirect the index, and
    // an index below 1 drops the change. The item is looked up only afterwards, as the handler may
    // resize the collection.
    emit PointerValueChanged(index, value);
    if (index >= 1)
        Grow(index).m_dValue = value;
    update();
}

void CSlide::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_nDragged = PointerAt(static_cast<int>(event->position().y()));
    update();
}

void CSlide::mouseMoveEvent(QMouseEvent* event)
{
    int y = static_cast<int>(event->position().y());
    if (m_nDragged) {
        Drag(y);
        return;
    }
    if (PointerAt(y))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void CSlide::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_nDragged) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    int index = m_nDragged;
    m_nDragged = 0;
    update();
    emit PointerValueCommitted(index, GetPointerValue(index));
}

void CSlide::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends this in place of the second press, so no drag starts and the release that
        // follows commits nothing.
        m_nDragged = 0;
        emit DoubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
