/*
 * Keeps the preview's vertices with their value ranges and scales them to the widget on each
 * paint, so a resize needs no new record. SetRecord computes points and ranges together and then
 * asks for a repaint; paintEvent only reads them. KxStimPreviewDrawer wraps this for callers that
 * know just the surrounding frame, creating the plot on first use.
 */
#include "stimulator/ui/CStimPreviewPlot.h"

#include "base/KxCLocale.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CStimPreviewPlot::CStimPreviewPlot(QWidget* parent)
    : QWidget(parent)
{
    // KxStimPreviewDrawer finds the plot by this name; with a different one it would add another
    // plot at every call.
    setObjectName("stimulus-plot");
    setMinimumSize(200, 120);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void CStimPreviewPlot::SetRecord(const StimSettings& stim)
{
    m_points = KxStimPreviewPoints(stim);
    // The ranges start from 0 rather than from the first point, so time 0 and 0 V are always in
    // view.
    m_dMinX = 0;
    m_dMaxX = 0;
    m_dMinY = 0;
    m_dMaxY = 0;
    for (const KxPreviewPoint& p : m_points) {
        m_dMinX = std::min(m_dMinX, p.m_dX);
        m_dMaxX = std::max(m_dMaxX, p.m_dX);
        m_dMinY = std::min(m_dMinY, p.m_dY);
        m_dMaxY = std::max(m_dMaxY, p.m_dY);
    }
    // A flat line still gets a volt either side, a waveform a margin.
    const double span = m_dMaxY - m_dMinY;
    // A waveform from 0 to 5 V gets an axis from -0.5 to 5.5 V. The 1 V for a flat line also keeps
    // the height that paintEvent divides by above 0.
    const double margin = span > 0 ? span * 0.1 : 1.0;
    m_dMinY -= margin;
    m_dMaxY += margin;
    // Points that all lie at time 0 would give no width to divide by, so the axis becomes 1 s
    // long.
    if (m_dMaxX <= m_dMinX)
        m_dMaxX = m_dMinX + 1;
    update();
}

void CStimPreviewPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance("-00.00") + 6;
    const int bottom = fm.height() + 4;
    // The lower bound of 1 keeps the frame from turning inside out when the widget is smaller than
    // its labels.
    const QRectF area(left, 4, std::max(1, width() - left - 6), std::max(1, height() - bottom - 8));
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(area);
    painter.setPen(Qt::lightGray);
    auto text = [](double v) { return QString::fromStdString(KxFormat("%.2f", v)); };
    painter.drawText(QRectF(0, area.top(), left - 4, fm.height()), Qt::AlignRight, text(m_dMaxY));
    painter.drawText(
        QRectF(0, area.bottom() - fm.height(), left - 4, fm.height()), Qt::AlignRight, text(m_dMinY));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, 80, fm.height()), Qt::AlignLeft, text(m_dMinX));
    painter.drawText(
        QRectF(area.right() - 80, area.bottom() + 2, 80, fm.height()), Qt::AlignRight, text(m_dMaxX) + " s");
    // The frame and labels are drawn even without points; front() below needs at least one.
    if (m_points.empty())
        return;
    // Scales linearly into the frame. Y is subtracted from the bottom because widget coordinates
    // grow downwards, so m_dMaxY lands on the top edge.
    auto map = [&](const KxPreviewPoint& p) {
        return QPointF(area.left() + (p.m_dX - m_dMinX) / (m_dMaxX - m_dMinX) * area.width(),
            area.bottom() - (p.m_dY - m_dMinY) / (m_dMaxY - m_dMinY) * area.height());
    };
    QPainterPath path(map(m_points.front()));
    for (size_t k = 1; k < m_points.size(); ++k)
        path.lineTo(map(m_points[k]));
    painter.setPen(QPen(QColor(0, 230, 0), 1.5));
    painter.drawPath(path);
}

std::function<void(const StimSettings&, QWidget* graph)> KxStimPreviewDrawer()
{
    return [](const StimSettings& stim, QWidget* graph) {
        // By name: without its own meta-object the class would match any child.
        auto* plot = dynamic_cast<CStimPreviewPlot*>(graph->findChild<QWidget*>("stimulus-plot"));
        if (!plot) {
            // The frame becomes the parent and so owns the plot; later calls find this same child
            // and only give it a new record.
            plot = new CStimPreviewPlot(graph);
            // The plot takes the frame's room below its caption.
            if (auto* box = qobject_cast<QBoxLayout*>(graph->layout()))
                box->addWidget(plot, 1);
            else if (graph->layout())
                graph->layout()->addWidget(plot);
        }
        plot->SetRecord(stim);
    };
}
