/*
 * Holds the data, limits and cursor state of one graph and turns every edit into a change report.
 * Data enters through the model's plotting methods, which pass it to a plot; the plot stores it as
 * values or as raw counts, takes a fresh serial and reports Data to its owner. The model then lets
 * autoscaled axes measure the plots again before it tells the sink. Axes and cursors report
 * through the same owner, but their kinds of change start no rescaling. Cursors store only an X; a
 * snapped one asks its plot for Y whenever it is read.
 */
#include "chart/CGraphModel.h"

#include "chart/KxTraceRender.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

// --- Plot ------------------------------------------------------------------

namespace {
// One count for all plots, so that no two data ever share a serial.
unsigned long long NextDataSerial()
{
    // Pre-increment makes the first serial 1, which leaves 0 for a plot that has never been given
    // data.
    static std::atomic<unsigned long long> s_nSerial {0};
    return ++s_nSerial;
}
} // namespace

// The common step of every data setter, whichever form the curve takes. It leaves the form now in
// use alone, empties the other one and turns the plot back into an index plot, so X values have to
// be stored after this call.
void CGraphPlot::NewData(bool counts)
{
    m_bCounts = counts;
    m_bYMade = !counts;
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity. The
    // counts below are only cleared, so their buffer can be reused.
    if (counts)
        std::vector<float>().swap(m_afY); // the values are made only when read
    else
        m_anCounts.clear();
    m_afX.clear();
    m_bXData = false;
    m_bXSorted = true;
    m_nDataSerial = NextDataSerial();
}

void CGraphPlot::SetYData(const float* y, int n)
{
    n = std::max(0, n);
    m_afY.assign(y, y + n);
    NewData(false);
    Changed(KxGraphChange::Data);
}

void CGraphPlot::SwapYData(std::vector<float>& y)
{
    m_afY.swap(y);
    NewData(false);
    Changed(KxGraphChange::Data);
}

void CGraphPlot::SetYCounts(const uint16_t* counts, int n, float scale, float offset)
{
    SetYCounts(counts, n, scale, offset, {});
}

bool CGraphPlot::SetYCounts(
    const uint16_t* counts, int n, float scale, float offset, const std::function<void(uint16_t* into)>& copy)
{
    n = std::max(0, n);
    // The calibration is linear, so if both ends of the 16-bit range are finite, every count
    // between them is too. Two evaluations replace a test of each sample.
    const float low = kx::Units(0, scale, offset);
    const float high = kx::Units(65535, scale, offset);
    if (!std::isfinite(low) || !std::isfinite(high)) {
        // NaN or infinite values: the values' own handling applies.
        m_afY.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m_afY[static_cast<size_t>(i)] = kx::Units(counts[i], scale, offset);
        NewData(false);
        Changed(KxGraphChange::Data);
        return false;
    }
    if (copy) {
        // Sized before the call because copy gets a bare pointer; it has to fill all n elements.
        m_anCounts.resize(static_cast<size_t>(n));
        copy(m_anCounts.data());
    } else {
        m_anCounts.assign(counts, counts + n);
    }
    // Scale and offset must be in place before Changed: an autoscaled Y axis calls GetYRange from
    // inside it and calibrates with them.
    m_fCountScale = scale;
    m_fCountOffset = offset;
    NewData(true);
    Changed(KxGraphChange::Data);
    return true;
}

const std::vector<float>& CGraphPlot::YData() const
{
    // NewData(true) lowers this flag, so values made from earlier counts are never returned for
    // new ones.
    if (!m_bYMade) {
        m_afY.resize(m_anCounts.size());
        for (size_t i = 0; i < m_anCounts.size(); ++i)
            m_afY[i] = Calibrated(m_anCounts[i]);
        m_bYMade = true;
    }
    return m_afY;
}

void CGraphPlot::SetXYData(const float* x, const float* y, int n)
{
    n = std::max(0, n);
    m_afY.assign(y, y + n);
    NewData(false);
    m_afX.assign(x, x + n);
    m_bXData = true;
    m_bXSorted = std::is_sorted(m_afX.begin(), m_afX.end());
    Changed(KxGraphChange::Data);
}

void CGraphPlot::ClearData()
{
    m_afY.clear();
    NewData(false);
    Changed(KxGraphChange::Data);
}

// Index of the point closest to x, or -1 when there are no points or x is NaN; callers test for
// the negative result before they index.
int CGraphPlot::NearestIndex(double x) const
{
    int n = GetPointCount();
    if (n == 0 || std::isnan(x))
        return -1;
    if (!m_bXData) {
        double r = std::round(x);
        // The limits are compared as doubles before the cast, so a huge x cannot overflow the int.
        // With 100 points, 41.6 gives 42, -3 gives 0 and 1e12 gives 99.
        if (r <= 0)
            return 0;
        if (r >= n - 1)
            return n - 1;
        return static_cast<int>(r);
    }
    if (m_bXSorted) {
        auto it = std::lower_bound(
            m_afX.begin(), m_afX.end(), x, [](float a, double v) { return static_cast<double>(a) < v; });
        if (it == m_afX.end())
            return n - 1;
        int i = static_cast<int>(it - m_afX.begin());
        // lower_bound finds the first X not below x, so the nearest point is that one or the one
        // before it. A tie goes to the left: for X values 0, 10, 20 and x = 15 both lie 5 away and
        // index 1 is returned.
        if (i > 0 && std::fabs(m_afX[static_cast<size_t>(i - 1)] - x) <= std::fabs(*it - x))
            return i - 1;
        return i;
    }
    // Unsorted X needs the full scan. The strict comparison keeps the first of equally near points
    // and passes over NaN distances.
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < n; ++i) {
        double d = std::fabs(m_afX[static_cast<size_t>(i)] - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

double CGraphPlot::ValueAt(double x) const
{
    int i = NearestIndex(x);
    return i < 0 ? 0.0 : static_cast<double>(GetY(i)) + m_dYOffset;
}

double CGraphPlot::SnapX(double x) const
{
    int i = NearestIndex(x);
    return i < 0 ? x : GetX(i);
}

namespace {
bool FiniteRange(const std::vector<float>& v, double& lo, double& hi)
{
    // The vectorised pass of the curves' columns: autoscaling a long window
    // costs one read of its samples.
    float mn = 0;
    float mx = 0;
    KxMinMax(v.data(), static_cast<int>(std::min<size_t>(v.size(), INT_MAX)), mn, mx);
    // Infinities are not a range one can show.
    if (!(mn <= mx) || std::isinf(mn) || std::isinf(mx))
        return false;
    lo = mn;
    hi = mx;
    return true;
}
} // namespace

bool CGraphPlot::GetYRange(double& lo, double& hi) const
{
    if (m_bCounts) {
        if (m_anCounts.empty())
            return false;
        // Finite by construction; a falling calibration swaps the ends.
        uint16_t least = 0;
        uint16_t most = 0;
        KxMinMaxCounts(
            m_anCounts.data(), static_cast<int>(std::min<size_t>(m_anCounts.size(), INT_MAX)), least, most);
        // With scale -0.5 and offset 10, counts 4 to 20 give a = 8 and b = 0, so the range becomes
        // 0 to 8.
        float a = Calibrated(least);
        float b = Calibrated(most);
        lo = std::min(a, b);
        hi = std::max(a, b);
    } else if (!FiniteRange(m_afY, lo, hi)) {
        return false;
    }
    // Added for both forms, so that an autoscaled axis covers the curve where it is drawn.
    lo += m_dYOffset;
    hi += m_dYOffset;
    return true;
}

bool CGraphPlot::GetXRange(double& lo, double& hi) const
{
    const int n = GetPointCount();
    if (n == 0)
        return false;
    if (!m_bXData) {
        lo = 0;
        // The last index, not the count: 100 points give 0 to 99. On an autoscaled X axis this
        // becomes the maximum that CChartCursors::LastSample reads.
        hi = static_cast<double>(n - 1);
        return true;
    }
    return FiniteRange(m_afX, lo, hi);
}

void CGraphPlot::SetLineColor(KxColorRef color)
{
    m_lineColor = color;
    // Reported as Data although the samples and their serial stay the same; autoscaled axes are
    // therefore measured again too.
    Changed(KxGraphChange::Data);
}

void CGraphPlot::SetYOffset(double offset)
{
    if (offset == m_dYOffset)
        return;
    m_dYOffset = offset;
    Changed(KxGraphChange::Data);
}

void CGraphPlot::Changed(KxGraphChange what)
{
    if (m_pOwner)
        m_pOwner->Changed(what);
}

// --- Axis --------------------------------------------------------------------

void CGraphAxis::SetMinimum(double v)
{
    m_dMin = v;
    Changed();
}

void CGraphAxis::SetMaximum(double v)
{
    m_dMax = v;
    Changed();
}

void CGraphAxis::SetMinMax(double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    m_dMin = lo;
    m_dMax = hi;
    Changed();
}

void CGraphAxis::SetAutoScale(bool on)
{
    m_bAutoScale = on;
    if (on)
        AutoScaleNow();
}

void CGraphAxis::AutoScaleNow()
{
    if (!m_pOwner)
        return;
    double lo = 0;
    double hi = 0;
    bool found = m_bIsX ? m_pOwner->GetDataXRange(lo, hi) : m_pOwner->GetDataYRange(lo, hi);
    // SetMinMax reports Axis, not Data, so the model does not call back into autoscaling. Without
    // a range the old limits stay.
    if (found)
        SetMinMax(lo, hi);
}

void CGraphAxis::SetMajorGrid(bool on)
{
    m_bMajorGrid = on;
    Changed();
}

void CGraphAxis::SetMajorGridColor(KxColorRef color)
{
    m_gridColor = color;
    Changed();
}

void CGraphAxis::SetLabelsVisible(bool on)
{
    m_bLabels = on;
    Changed();
}

void CGraphAxis::SetMajorDivisions(int divisions)
{
    m_nDivisions = divisions < 0 ? 0 : divisions;
    Changed();
}

void CGraphAxis::Changed()
{
    if (m_pOwner)
        m_pOwner->Changed(KxGraphChange::Axis);
}

// --- Cursor ------------------------------------------------------------------

void CGraphCursor::SetXPosition(double x)
{
    // CChartCursors writes positions to all its graphs on each redraw; an unchanged one ends here
    // and causes no report.
    if (x == m_dX)
        return;
    m_dX = x;
    Changed();
}

double CGraphCursor::GetYPosition() const
{
    // Looked up at each call, so the value follows new data without the cursor being moved. If the
    // snap plot does not exist, the stored Y is used.
    if (m_nSnapPlot > 0 && m_pOwner && m_pOwner->Plots().Has(m_nSnapPlot))
        return m_pOwner->Plots().Item(m_nSnapPlot).ValueAt(m_dX);
    return m_dY;
}

void CGraphCursor::SetYPosition(double y)
{
    m_dY = y;
    Changed();
}

void CGraphCursor::SetVisible(bool on)
{
    if (on == m_bVisible)
        return;
    m_bVisible = on;
    Changed();
}

void CGraphCursor::SetColor(KxColorRef color)
{
    m_color = color;
    Changed();
}

void CGraphCursor::SetSnapPlot(int plot)
{
    m_nSnapPlot = plot;
    Changed();
}

void CGraphCursor::SetStyle(KxCursorStyle style)
{
    m_style = style;
    Changed();
}

void CGraphCursor::Changed()
{
    if (m_pOwner)
        m_pOwner->Changed(KxGraphChange::Cursor);
}

// --- Model -------------------------------------------------------------------

CGraphModel::CGraphModel()
    : m_plots(this)
    , m_xAxis(this, true)
    , m_yAxis(this, false)
    , m_cursors(this)
{
}

void CGraphModel::PlotY(const float* y, int n)
{
    if (m_plots.Count() == 0)
        m_plots.Add();
    m_plots.Item(1).SetYData(y, n);
}

void CGraphModel::SwapPlotY(std::vector<float>& y)
{
    if (m_plots.Count() == 0)
        m_plots.Add();
    m_plots.Item(1).SwapYData(y);
}

void CGraphModel::PlotYCounts(const uint16_t* counts, int n, float scale, float offset)
{
    if (m_plots.Count() == 0)
        m_plots.Add();
    m_plots.Item(1).SetYCounts(counts, n, scale, offset);
}

void CGraphModel::PlotYMatrix(const float* values, int rows, int columns)
{
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    while (m_plots.Count() < rows)
        m_plots.Add();
    // Multiplied as size_t because the offset can exceed an int: row 49999 of 50000 columns starts
    // at element 2,499,950,000.
    for (int k = 0; k < rows; ++k)
        m_plots.Item(k + 1).SetYData(values + static_cast<size_t>(k) * static_cast<size_t>(columns), columns);
    // Plots left from a taller matrix are emptied, not removed, so they keep their colours. After
    // 5 rows, a matrix of 3 clears plots 4 and 5.
    for (int k = rows + 1; k <= m_plots.Count(); ++k)
        m_plots.Item(k).ClearData();
}

void CGraphModel::PlotXvsY(const float* x, const float* y, int n)
{
    if (m_plots.Count() == 0)
        m_plots.Add();
    m_plots.Item(1).SetXYData(x, y, n);
}

void CGraphModel::ClearData()
{
    for (CGraphPlot& p : m_plots)
        p.ClearData();
}

void CGraphModel::SetBackColor(KxColorRef color)
{
    m_backColor = color;
    Changed(KxGraphChange::Look);
}

void CGraphModel::SetPlotAreaColor(KxColorRef color)
{
    m_plotAreaColor = color;
    Changed(KxGraphChange::Look);
}

bool CGraphModel::GetDataXRange(double& lo, double& hi) const
{
    bool found = false;
    for (const CGraphPlot& p : m_plots) {
        double a = 0;
        double b = 0;
        if (!p.GetXRange(a, b))
            continue;
        // The first plot with data sets both limits; merging with the caller's initial values
        // would pull them into the range. If no plot has data, lo and hi are left untouched.
        lo = found ? std::min(lo, a) : a;
        hi = found ? std::max(hi, b) : b;
        found = true;
    }
    return found;
}

bool CGraphModel::GetDataYRange(double& lo, double& hi) const
{
    bool found = false;
    for (const CGraphPlot& p : m_plots) {
        double a = 0;
        double b = 0;
        if (!p.GetYRange(a, b))
            continue;
        lo = found ? std::min(lo, a) : a;
        hi = found ? std::max(hi, b) : b;
        found = true;
    }
    return found;
}

void CGraphModel::Changed(KxGraphChange what)
{
    // Axes are updated first, so the sink finds limits that fit the data when it hears of Data.
    // Each rescale sends its own Axis report, so one data change can reach the sink as Axis, Axis,
    // Data.
    if (what == KxGraphChange::Data) {
        // Autoscaled axes follow the data.
        if (m_xAxis.GetAutoScale())
            m_xAxis.AutoScaleNow();
        if (m_yAxis.GetAutoScale())
            m_yAxis.AutoScaleNow();
    }
    if (m_pSink)
        m_pSink->GraphChanged(what);
}
