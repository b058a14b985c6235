#include "chart/ui/CGraphPainter.h"

#include "model/signals/KxSignalPatterns.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
QColor ColorOf(KxColorRef c)
{
    return QColor(KxRedOf(c), KxGreenOf(c), KxBlueOf(c));
}

// Pixel coordinates far off the image are clipped by the painter; keep them
// finite and moderate so the rasteriser never meets huge numbers.
double Moderate(double p)
{
    if (std::isnan(p))
        return 0;
    return std::clamp(p, -1e5, 1e5);
}

KxPixelRect Union(const KxPixelRect& a, const KxPixelRect& b)
{
    // An empty rectangle must not take part, or its zeros would stretch the result to the image's
    // origin.
    if (a.Width() <= 0 || a.Height() <= 0)
        return b;
    if (b.Width() <= 0 || b.Height() <= 0)
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom)};
}

KxPixelSurface SurfaceOf(QImage& image)
{
    KxPixelSurface s;
    // bits() detaches a shared image, and assigning a new image replaces the buffer, so the
    // surface must be fetched again after either.
    s.bits = reinterpret_cast<uint32_t*>(image.bits());
    s.width = image.width();
    s.height = image.height();
    s.stride = static_cast<int>(image.bytesPerLine() / 4);
    return s;
}
} // namespace

void CGraphPainter::Paint(
    QImage& image, const QImage& background, const CGraphModel& model, const KxPixelRect& area, int penWidth)
{
    m_curves.clear();
    for (const CGraphPlot& plot : model.Plots()) {
        if (plot.GetPointCount() == 0)
            continue;
        KxCurve c;
        c.x = plot.HasXData() ? plot.XData().data() : nullptr;
        c.counts = plot.CountData();
        c.y = c.counts ? nullptr : plot.YData().data();
        c.scale = plot.GetCountScale();
        c.offset = plot.GetCountOffset();
        c.n = plot.GetPointCount();
        c.color = plot.GetLineColor();
        c.serial = plot.GetDataSerial();
        c.yOffset = plot.GetYOffset();
        m_curves.push_back(c);
    }
    std::vector<KxCurve> curves;
    curves.swap(m_curves);
    Paint(image, background, curves, model.XAxis().GetMinimum(), model.XAxis().GetMaximum(),
        model.YAxis().GetMinimum(), model.YAxis().GetMaximum(), area, penWidth);
    m_curves.swap(curves);
}

void CGraphPainter::PlotCounts(
    CGraphModel& model, const uint16_t* counts, int n, float scale, float offset, const KxPixelRect& area)
{
    const CAxisMap mx = KxColumnMap(model.XAxis().GetMinimum(), model.XAxis().GetMaximum(), area);
    if (model.Plots().Count() == 0)
        model.Plots().Add();
    // Plot 1 comes first among the curves drawn as spans: the first cache.
    if (n <= 0 || area.Width() <= 0 || area.Height() <= 0
        || !KxUseEnvelope(mx.Min(), mx.Max(), area.Width())) {
        model.PlotYCounts(counts, n, scale, offset);
        return;
    }
    if (m_columns.empty()) {
        m_columns.resize(1);
        m_spans.resize(1);
    }
    CColumnCache& cache = m_columns[0];
    cache.serial = 0;
    CGraphPlot& plot = model.Plots().Item(1);
    if (!plot.SetYCounts(counts, n, scale, offset, [&](uint16_t* into) {
            KxCopyColumnRangesOfCounts(counts, n, into, scale, offset, mx, area, cache.columns);
        }))
        return;
    KxCurve curve;
    curve.counts = plot.CountData();
    curve.scale = scale;
    curve.offset = offset;
    curve.n = n;
    curve.serial = plot.GetDataSerial();
    cache.Found(curve, mx, area);
}

bool CGraphPainter::CColumnCache::Holds(const KxCurve& c, const CAxisMap& mx, const KxPixelRect& area) const
{
    return c.serial != 0 && serial == c.serial && y == c.y && counts == c.counts
        && (!c.counts || (scale == c.scale && offset == c.offset)) && n == c.n && xMin == mx.Min()
        && xMax == mx.Max() && left == area.left && right == area.right;
}

void CGraphPainter::CColumnCache::Found(const KxCurve& c, const CAxisMap& mx, const KxPixelRect& area)
{
    serial = c.serial;
    y = c.y;
    counts = c.counts;
    scale = c.scale;
    offset = c.offset;
    n = c.n;
    xMin = mx.Min();
    xMax = mx.Max();
    left = area.left;
    right = area.right;
    fresh = true;
}

void CGraphPainter::Paint(QImage& image, const QImage& background, const std::vector<KxCurve>& curves,
    double xMin, double xMax, double yMin, double yMax, const KxPixelRect& area, int penWidth)
{
    bool full = m_bFullRestore || image.size() != background.size() || image.format() != background.format();
    if (full)
        image = background.copy();
    CAxisMap mx = KxColumnMap(xMin, xMax, area);
    CAxisMap my = KxRowMap(yMin, yMax, area);
    const bool dense = area.Width() > 0 && area.Height() > 0 && penWidth == 1
        && KxUseEnvelope(mx.Min(), mx.Max(), area.Width());

    // Spans of every dense index curve; the rest is drawn as lines.
    std::vector<const KxCurve*> lines;
    size_t spanCurves = 0;
    bool newColumns = false; // and the colour, of the first of them
    uint32_t pixel = 0;
    KxPixelRect box;
    auto hasValues = [](const KxCurve& c) { return c.n > 0 && (c.y || (c.counts && !c.x)); };
    for (const KxCurve& c : curves) {
        if (!hasValues(c))
            continue;
        if (c.x || !dense) {
            lines.push_back(&c);
            continue;
        }
        if (m_spans.size() <= spanCurves) {
            m_spans.resize(spanCurves + 1);
            m_columns.resize(spanCurves + 1);
        }
        CColumnCache& cache = m_columns[spanCurves];
        if (!cache.Holds(c, mx, area)) {
            if (c.counts)
                KxColumnRangesOfCounts(c.counts, c.n, c.scale, c.offset, mx, area, cache.columns);
            else
                KxColumnRanges(c.y, c.n, mx, area, cache.columns);
            cache.Found(c, mx, area);
        }
        if (spanCurves == 0) {
            newColumns = cache.fresh;
            pixel = KxPixelOf(c.color);
        }
        cache.fresh = false;
        // A lifted curve is the same columns on a map shifted down by the lift.
        if (c.yOffset != 0.0)
            KxSpansOfColumns(cache.columns, KxRowMap(yMin - c.yOffset, yMax - c.yOffset, area), area,
                m_spans[spanCurves]);
        else
            KxSpansOfColumns(cache.columns, my, area, m_spans[spanCurves]);
        box = Union(box, KxSpanBounds(m_spans[spanCurves]));
        ++spanCurves;
    }

    KxPixelSurface surface = SurfaceOf(image);
    const uint32_t* back = reinterpret_cast<const uint32_t*>(background.constBits());
    size_t k = 0;
    if (!full && lines.empty() && spanCurves == 1) {
        // The common frame: one dense curve replacing the last one.
        // Only the rows changed (another Y range, height or lift): the curve
        // moves by a few rows, and writing just those pays. New columns (new
        // samples, another X range) draw another curve: the box is walked.
        if (m_bDrawnSpans && !newColumns)
            KxReplaceSpans(surface, back, Union(m_drawnBox, box), m_drawnSpans, m_drawnPixel, m_spans[0], pixel);
        else
            KxComposeSpans(surface, back, Union(m_drawnBox, box), m_spans[0], pixel);
    } else {
        if (!full)
            image = background.copy(), surface = SurfaceOf(image);
        for (const KxCurve& c : curves) {
            if (!hasValues(c) || c.x || !dense)
                continue;
            KxFillSpans(surface, m_spans[k++], KxPixelOf(c.color));
        }
    }
    for (const KxCurve* c : lines)
        PaintLines(image, *c, mx, my, area, penWidth);
    m_drawnBox = box;
    // Lines leave pixels no span list knows of.
    m_bFullRestore = !lines.empty();
    // Either way the image is now the background with at most this curve.
    m_bDrawnSpans = lines.empty() && spanCurves <= 1;
    if (spanCurves == 1) {
        m_drawnSpans.swap(m_spans[0]);
        m_drawnPixel = pixel;
    } else {
        m_drawnSpans.clear();
    }
}

void CGraphPainter::PaintLines(QImage& image, const KxCurve& curve, const CAxisMap& mx, const CAxisMap& my,
    const KxPixelRect& area, int penWidth)
{
    int i0 = 0;
    int i1 = curve.n - 1;
    if (!curve.x) {
        // Index curves: the visible samples and one beyond each side.
        double lo = std::floor(std::min(mx.Min(), mx.Max())) - 1;
        double hi = std::ceil(std::max(mx.Min(), mx.Max())) + 1;
        i0 = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(curve.n - 1)));
        i1 = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(curve.n - 1)));
    }
    QPainter p(&image);
    p.setClipRect(QRect(area.left, area.top, area.Width(), area.Height()));
    QPen pen(ColorOf(curve.color), penWidth);
    pen.setCosmetic(true);
    p.setPen(pen);
    QPolygonF line;
    line.reserve(i1 - i0 + 1);
    auto flushLine = [&]() {
        if (line.size() == 1)
            p.drawPoint(line.front());
        else if (line.size() > 1)
            p.drawPolyline(line);
        line.clear();
    };
    for (int i = i0; i <= i1; ++i) {
        double x = curve.x ? static_cast<double>(curve.x[i]) : i;
        // A count's value is the calibrated float the values form would hold.
        const float y = curve.counts ? kx::Units(curve.counts[i], curve.scale, curve.offset) : curve.y[i];
        double v = y + curve.yOffset;
        if (std::isnan(x) || std::isnan(v)) { // a gap
            flushLine();
            continue;
        }
        QPointF q(Moderate(std::floor(mx.ToPixel(x) + 0.5)), Moderate(std::floor(my.ToPixel(v) + 0.5)));
        // Points on the same pixel add nothing to the drawing.
        if (!line.isEmpty() && line.back() == q)
            continue;
        line.append(q);
    }
    flushLine();
}
