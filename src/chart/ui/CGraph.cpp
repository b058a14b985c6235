/*
 * Draws a chart from two cached images, background and traces, and paints the cursors over them
 * afresh each time. Model changes arrive in GraphChanged, which marks layers stale; the next
 * paintEvent or ControlImage has UpdateLayers redraw them, background first because the traces are
 * drawn on top of it. Layout and mouse work use logical pixels, the layers device pixels. The
 * mouse handlers find a cursor by its pixel, move it and report it by signal.
 */
#include "chart/ui/CGraph.h"

#include "chart/KxAxisMap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Room around the plot area: Y labels on the left, the strip header above.
constexpr int kLabelWidth = 50;
constexpr int kTop = 11;
constexpr int kRight = 5;
constexpr int kBottom = 6;
constexpr int kXLabelHeight = 14;
// Logical pixels. CursorAt starts at one more and wants a smaller distance, so 4 still grabs a
// cursor and 5 misses.
constexpr int kGrabDistance = 4;

QColor ColorOf(KxColorRef c)
{
    return QColor(KxRedOf(c), KxGreenOf(c), KxBlueOf(c));
}

// Fixed divisions take precedence: 4 divisions of 0 .. 10 give the five ticks 0, 2.5, 5, 7.5 and
// 10 with step 2.5. Otherwise the room decides: 400 pixels at spacing 80 pass 5 to KxNiceTicks,
// and a strip narrower than one spacing still passes 1.
std::vector<double> TicksOf(const CGraphAxis& axis, int pixels, int spacing, double* step)
{
    double lo = axis.GetMinimum();
    double hi = axis.GetMaximum();
    if (axis.GetMajorDivisions() > 0) {
        std::vector<double> ticks;
        int d = axis.GetMajorDivisions();
        double s = (hi - lo) / d;
        for (int i = 0; i <= d; ++i)
            ticks.push_back(lo + i * s);
        *step = std::fabs(s);
        return ticks;
    }
    return KxNiceTicks(lo, hi, std::max(1, pixels / spacing), step);
}
} // namespace

CGraph::CGraph(QWidget* parent)
    : QWidget(parent)
{
    m_model.SetChangeSink(this);
    m_model.Plots().Add();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the widget before paintEvent, so the image drawn there has to cover all
    // of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // UpdateLayers restarts this timer at each call, so the layers are freed only after
    // kKeepLayersMs without a paint or an image request.
    m_keepLayers.setSingleShot(true);
    m_keepLayers.setInterval(kKeepLayersMs);
    connect(&m_keepLayers, &QTimer::timeout, this, &CGraph::ReleaseLayers);
}

// Needs no dirty flag: the size of an empty image differs from the wanted one, which is at least 1
// x 1, and UpdateLayers takes that as stale.
void CGraph::ReleaseLayers()
{
    m_back = QImage();
    m_traces = QImage();
}

CGraph::~CGraph()
{
    // Undoes the constructor's registration, so that no late change calls into a graph being
    // destroyed.
    m_model.SetChangeSink(nullptr);
}

void CGraph::SetHideParkedCursors(bool hide)
{
    m_bHideParked = hide;
    update();
}

// In logical pixels. A 400 x 200 widget with both label rows shown gives left 50, top 11, width
// 400 - 50 - 5 = 345 and height 200 - 11 - 20 = 169. Sizes stop at 0 in a tiny widget, which the
// painting methods test with isEmpty.
QRect CGraph::PlotArea() const
{
    int left = m_model.YAxis().GetLabelsVisible() ? kLabelWidth : kRight;
    int bottom = kBottom + (m_model.XAxis().GetLabelsVisible() ? kXLabelHeight : 0);
    return QRect(left, kTop, std::max(0, width() - left - kRight), std::max(0, height() - kTop - bottom));
}

double CGraph::XValueAt(int x) const
{
    QRect a = PlotArea();
    // QRect::right() is the last column inside, KxPixelRect::right the one after it, hence left +
    // width.
    KxPixelRect area {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    return KxColumnMap(m_model.XAxis().GetMinimum(), m_model.XAxis().GetMaximum(), area).ToValue(x);
}

int CGraph::XPixelOf(double value) const
{
    QRect a = PlotArea();
    KxPixelRect area {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    double p = KxColumnMap(m_model.XAxis().GetMinimum(), m_model.XAxis().GetMaximum(), area).ToPixel(value);
    // The clamp keeps a value far off a zoomed axis within int, where the cast would otherwise be
    // undefined. floor(p + 0.5) rounds to the nearest pixel on both sides of zero: -0.7 gives -1,
    // where a plain cast gives 0.
    return static_cast<int>(std::floor(std::clamp(p, -1e6, 1e6) + 0.5));
}

void CGraph::GraphChanged(KxGraphChange what)
{
    switch (what) {
    case KxGraphChange::Data:
        m_bTracesDirty = true;
        break;
    case KxGraphChange::Axis:
    case KxGraphChange::Look:
        m_bBackDirty = m_bTracesDirty = true;
        break;
    // Cursors are in neither layer, so moving one costs a repaint but no redrawing of curves.
    case KxGraphChange::Cursor:
        break;
    }
    update();
}

void CGraph::resizeEvent(QResizeEvent* event)
{
    m_bBackDirty = m_bTracesDirty = true;
    QWidget::resizeEvent(event);
}

void CGraph::changeEvent(QEvent* event)
{
    // The tick labels in the background layer are drawn with the widget's font and text colour.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_bBackDirty = m_bTracesDirty = true;
    QWidget::changeEvent(event);
}

void CGraph::PaintBackground(QImage& image, qreal dpr)
{
    image.fill(ColorOf(m_model.GetBackColor()));
    QPainter p(&image);
    // From here on logical coordinates reach the device-pixel image: at ratio 1.5, x 100 lands on
    // 150.
    p.scale(dpr, dpr);
    QRect area = PlotArea();
    p.fillRect(area, ColorOf(m_model.GetPlotAreaColor()));
    if (area.isEmpty())
        return;
    const CGraphAxis& xAxis = m_model.XAxis();
    const CGraphAxis& yAxis = m_model.YAxis();
    KxPixelRect pa {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    CAxisMap mx = KxColumnMap(xAxis.GetMinimum(), xAxis.GetMaximum(), pa);
    CAxisMap my = KxRowMap(yAxis.GetMinimum(), yAxis.GetMaximum(), pa);
    QFontMetrics fm(font());
    double xStep = 0;
    double yStep = 0;
    std::vector<double> xTicks = TicksOf(xAxis, area.width(), 80, &xStep);
    // Row spacing follows the font, with 18 as the least: a font height of 14 gives 20, so 169
    // rows ask for 8.
    std::vector<double> yTicks = TicksOf(yAxis, area.height(), std::max(18, fm.height() + 6), &yStep);

    if (xAxis.GetMajorGrid()) {
        // Width 0 makes a cosmetic pen, one device pixel wide whatever the scale.
        p.setPen(QPen(ColorOf(xAxis.GetMajorGridColor()), 0));
        for (double t : xTicks) {
            int x = static_cast<int>(std::floor(mx.ToPixel(t) + 0.5));
            if (x > area.left() && x < area.right())
                p.drawLine(x, area.top(), x, area.bottom());
        }
    }
    if (yAxis.GetMajorGrid()) {
        p.setPen(QPen(ColorOf(yAxis.GetMajorGridColor()), 0));
        for (double t : yTicks) {
            int y = static_cast<int>(std::floor(my.ToPixel(t) + 0.5));
            if (y > area.top() && y < area.bottom())
                p.drawLine(area.left(), y, area.right(), y);
        }
    }
    p.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 0));
    // drawRect strokes one pixel beyond a QRect's right and bottom, so only left and top are
    // moved. For columns 50 .. 394 the frame stands on 49 and 395, just outside the curves.
    p.drawRect(area.adjusted(-1, -1, 0, 0));

    p.setPen(palette().color(QPalette::WindowText));
    if (yAxis.GetLabelsVisible()) {
        int lastTop = -1000000;
        // From the bottom up, skipping labels that would overlap.
        for (auto it = yTicks.begin(); it != yTicks.end(); ++it) {
            int y = static_cast<int>(std::floor(my.ToPixel(*it) + 0.5));
            QRect r(0, y - fm.height() / 2, area.left() - 4, fm.height());
            // With a font height of 14, a label at row 100 fills 93 .. 106; one at 87 would end on
            // 93 and is skipped, one at 86 ends on 92 and is drawn.
            if (lastTop != -1000000 && r.bottom() >= lastTop)
                continue;
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(KxTickText(*it, yStep)));
            lastTop = r.top();
        }
    }
    if (xAxis.GetLabelsVisible()) {
        int lastRight = -1000000;
        for (double t : xTicks) {
            int x = static_cast<int>(std::floor(mx.ToPixel(t) + 0.5));
            QString text = QString::fromStdString(KxTickText(t, xStep));
            int w = fm.horizontalAdvance(text);
            QRect r(KxTickLabelLeft(x, w, width()), area.bottom() + 3, w, fm.height());
            if (r.left() <= lastRight)
                continue;
            p.drawText(r, Qt::AlignCenter, text);
            // Leaves four free columns between labels: after one ending on 100 the next may start
            // at 105.
            lastRight = r.right() + 4;
        }
    }
}

void CGraph::UpdateLayers()
{
    const qreal dpr = devicePixelRatioF();
    // Rounded up so that a fractional ratio leaves no uncovered edge: 333 x 1.5 gives 500.
    QSize size(std::max(1, static_cast<int>(std::ceil(width() * dpr))),
        std::max(1, static_cast<int>(std::ceil(height() * dpr))));
    m_keepLayers.start();
    // Released layers are drawn again from the model.
    if (m_traces.size() != size)
        m_bTracesDirty = true;
    if (!m_bTracesDirty && !m_bBackDirty)
        return;
    if (m_back.size() != size) {
        m_back = QImage(size, QImage::Format_RGB32);
        // A new image holds undefined pixels, so the background must be painted before anything
        // uses it.
        m_bBackDirty = m_bTracesDirty = true;
    }
    if (m_bBackDirty) {
        PaintBackground(m_back, dpr);
        m_bBackDirty = false;
        m_bTracesDirty = true;
        // Must come before Paint: the traces painted so far stand on the old background.
        m_painter.Invalidate();
    }
    if (m_bTracesDirty) {
        // Paint gets its area and pen width in device pixels, so the image is at ratio 1
        // meanwhile. Setting the real ratio afterwards makes paintEvent show it at its logical
        // size.
        m_traces.setDevicePixelRatio(1);
        m_painter.Paint(m_traces, m_back, m_model, TraceArea(), TracePenWidth());
        m_traces.setDevicePixelRatio(dpr);
        m_bTracesDirty = false;
    }
}

KxPixelRect CGraph::TraceArea() const
{
    const qreal dpr = devicePixelRatioF();
    QRect a = PlotArea();
    // Each edge is rounded by itself: at ratio 1.25, edges 50 and 395 become 63 and 494.
    return {static_cast<int>(std::round(a.left() * dpr)), static_cast<int>(std::round(a.top() * dpr)),
        static_cast<int>(std::round((a.left() + a.width()) * dpr)),
        static_cast<int>(std::round((a.top() + a.height()) * dpr))};
}

int CGraph::TracePenWidth() const
{
    // Ratio 1.25 still gives 1, ratio 1.5 gives 2 and so sends PlotYCounts the other way.
    return std::max(1, static_cast<int>(std::round(devicePixelRatioF())));
}

// The painter gets the same TraceArea that UpdateLayers later hands to Paint, so both work on the
// same columns while size and labels stay as they are.
void CGraph::PlotYCounts(const uint16_t* counts, int n, float scale, float offset)
{
    // Wider pens draw every curve as lines: no columns to find.
    if (TracePenWidth() == 1)
        m_painter.PlotCounts(m_model, counts, n, scale, offset, TraceArea());
    else
        m_model.PlotYCounts(counts, n, scale, offset);
}

void CGraph::PaintCursors(QPainter& p)
{
    QRect area = PlotArea();
    if (area.isEmpty())
        return;
    KxPixelRect pa {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    CAxisMap my = KxRowMap(m_model.YAxis().GetMinimum(), m_model.YAxis().GetMaximum(), pa);
    p.save();
    // Keeps the point marker of a cursor near the edge inside the plot. The restore at the end
    // matters to paintEvent, whose focus frame lies outside this clip.
    p.setClipRect(area);
    // From the last to the first, so the first cursors (the ones the user
    // measures with) lie on top of any others at the same place.
    const CGraphCursors& cursors = m_model.Cursors();
    // Cursor numbers start at 1; 0 means no cursor in CursorAt and m_nDragCursor.
    for (int i = cursors.Count(); i >= 1; --i) {
        const CGraphCursor& c = cursors.Item(i);
        if (!c.GetVisible() || (m_bHideParked && c.GetXPosition() == 0))
            continue;
        int x = XPixelOf(c.GetXPosition());
        if (x < area.left() || x > area.right())
            continue;
        p.setPen(QPen(ColorOf(c.GetColor()), 0));
        p.drawLine(x, area.top(), x, area.bottom());
        if (c.GetStyle() == KxCursorStyle::LineWithPoint) {
            double y = my.ToPixel(c.GetYPosition());
            // Tested before the cast, so a value far off the axis never has to fit an int.
            if (y >= area.top() && y <= area.bottom()) {
                int yi = static_cast<int>(std::floor(y + 0.5));
                p.fillRect(QRect(x - 2, yi - 2, 5, 5), ColorOf(c.GetColor()));
            }
        }
    }
    p.restore();
}

void CGraph::paintEvent(QPaintEvent*)
{
    UpdateLayers();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_traces);
    PaintCursors(p);
    if (hasFocus()) {
        // A quiet mark of keyboard focus: the arrow keys move the cursors here.
        p.setPen(QPen(palette().color(QPalette::Highlight), 0));
        // One pixel outside the plot frame: for columns 50 .. 394 it stands on 48 and 396.
        p.drawRect(PlotArea().adjusted(-2, -2, 1, 1));
    }
}

QImage CGraph::ControlImage()
{
    UpdateLayers();
    // The cursors go onto a copy; painted into m_traces they would stay in the layer after moving.
    QImage image = m_traces.copy();
    image.setDevicePixelRatio(m_traces.devicePixelRatio());
    QPainter p(&image);
    PaintCursors(p);
    return image;
}

void CGraph::RenderControlImage(QPainter& painter, const QRectF& target)
{
    QImage image = ControlImage();
    // The source is given in the image's own pixels, so the whole image is stretched to the
    // target, whose proportions should match the widget's.
    painter.drawImage(target, image, QRectF(0, 0, image.width(), image.height()));
}

int CGraph::CursorAt(int x) const
{
    int best = 0;
    int bestDistance = kGrabDistance + 1;
    int i = 0;
    for (const CGraphCursor& c : m_model.Cursors()) {
        ++i;
        if (!c.GetVisible() || !c.GetEnabled() || (m_bHideParked && c.GetXPosition() == 0))
            continue;
        int d = std::abs(XPixelOf(c.GetXPosition()) - x);
        // Strictly smaller, so of two cursors at the same distance the first wins, which is also
        // the one PaintCursors puts on top.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void CGraph::MoveDraggedCursor(int px, bool tracking)
{
    if (!m_model.Cursors().Has(m_nDragCursor))
        return;
    CGraphCursor& c = m_model.Cursors().Item(m_nDragCursor);
    const CGraphAxis& xAxis = m_model.XAxis();
    // std::clamp needs its bounds in order, and the axis may run from high to low.
    double x = std::clamp(XValueAt(px), std::min(xAxis.GetMinimum(), xAxis.GetMaximum()),
        std::max(xAxis.GetMinimum(), xAxis.GetMaximum()));
    if (c.GetSnapPlot() > 0 && m_model.Plots().Has(c.GetSnapPlot())
        && m_model.Plots().Item(c.GetSnapPlot()).GetPointCount() > 0)
        x = m_model.Plots().Item(c.GetSnapPlot()).SnapX(x);
    c.SetXPosition(x);
    int index = m_nDragCursor;
    double y = c.GetYPosition();
    bool track = tracking;
    // Slots may remove or move cursors, so the reference c is not used after this. The cursor is
    // looked up again and, if it still exists, given x once more.
    emit CursorChange(index, x, y, track);
    if (m_model.Cursors().Has(m_nDragCursor))
        m_model.Cursors().Item(m_nDragCursor).SetXPosition(x);
}

void CGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Any number but 0 here means a drag is on, which the move and release handlers test.
        m_nDragCursor = CursorAt(static_cast<int>(event->position().x()));
        if (m_nDragCursor)
            return;
    }
    QWidget::mousePressEvent(event);
}

void CGraph::mouseMoveEvent(QMouseEvent* event)
{
    int x = static_cast<int>(event->position().x());
    // No hit test during a drag, so a fast pointer that gets far ahead of the cursor does not lose
    // it.
    if (m_nDragCursor) {
        MoveDraggedCursor(x, true);
        return;
    }
    if (CursorAt(x))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_nDragCursor) {
        // The closing report has tracking false. The drag number is cleared only afterwards,
        // because MoveDraggedCursor reads it.
        MoveDraggedCursor(static_cast<int>(event->position().x()), false);
        m_nDragCursor = 0;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CGraph::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // Bit mask sent with KeyDown: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift gives 3.
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= 1;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= 2;
    if (event->modifiers() & Qt::AltModifier)
        shift |= 4;
    emit KeyDown(key, shift);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrow keys end here after the signal; other keys go on to QWidget, which lets the parent
        // have them.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
