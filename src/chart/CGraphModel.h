#pragma once
// What a graph shows, without any drawing: its plots, its X and Y axes and its
// cursors, addressed the way the views address them (collections with 1-based
// items; axis 1 is X, axis 2 is Y). A graph widget draws a model; every change
// is reported to the model's change sink so the widget knows which of its
// layers to redraw.
//
// Threads: UI thread only.

#include "chart/KxColor.h"
#include "model/signals/KxSignalPatterns.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CGraphModel;

// What changed, so the drawing can redraw only the layers it must.
enum class KxGraphChange { Data, Axis, Cursor, Look };

class IGraphChangeSink {
public:
    virtual ~IGraphChangeSink() = default;
    virtual void GraphChanged(KxGraphChange what) = 0;
};

class CGraphPlot {
public:
    explicit CGraphPlot(CGraphModel* owner = nullptr)
        : m_pOwner(owner)
    {
    }

    // One curve of y against the element index (0, 1, 2 ...).
    void SetYData(const float* y, int n);
    // The same, taking y's values without copying them; y receives the
    // plot's previous buffer, so a caller that hands over window after
    // window reuses two buffers.
    void SwapYData(std::vector<float>& y);
    // A curve of converter counts shown as float(c) * scale + offset, the
    // calibration of a recorded channel. The plot keeps the counts (half the
    // bytes of the values) and the drawing finds its columns on them; every
    // reader below sees the calibrated values. A calibration that is not
    // finite over the counts' range is kept as values instead.
    void SetYCounts(const uint16_t* counts, int n, float scale, float offset);
    // The same, the plot's copy of the counts written by copy(into) in place
    // of a plain copy (a drawing that reads them for its columns meanwhile);
    // returns false, without calling it, when they are kept as values.
    bool SetYCounts(const uint16_t* counts, int n, float scale, float offset,
        const std::function<void(uint16_t* into)>& copy);
    // One curve of y over x, both arrays n long.
    void SetXYData(const float* x, const float* y, int n);
    void ClearData();

    int GetPointCount() const
    {
        return m_bCounts ? static_cast<int>(m_anCounts.size()) : static_cast<int>(m_afY.size());
    }
    bool HasXData() const { return m_bXData; }
    double GetX(int i) const { return m_bXData ? static_cast<double>(m_afX[static_cast<size_t>(i)]) : i; }
    float GetY(int i) const
    {
        return m_bCounts ? Calibrated(m_anCounts[static_cast<size_t>(i)]) : m_afY[static_cast<size_t>(i)];
    }
    // All values; a curve of counts is calibrated here on the first call.
    const std::vector<float>& YData() const;
    // The counts of a curve held as counts, else nullptr.
    const uint16_t* CountData() const { return m_bCounts ? m_anCounts.data() : nullptr; }
    float GetCountScale() const { return m_fCountScale; }
    float GetCountOffset() const { return m_fCountOffset; }
    const std::vector<float>& XData() const { return m_afX; }
    // Changes with every change of the data, and is never the same for two
    // different data (nor 0), so a drawing may keep what it found in them.
    unsigned long long GetDataSerial() const { return m_nDataSerial; }

    // Y of the point nearest to x (index plots: the element at round(x),
    // clamped to the data); 0 without data.
    double ValueAt(double x) const;
    // X of the point nearest to x, the place a snapped cursor moves to.
    double SnapX(double x) const;
    // Range of the finite values; false when there are none.
    bool GetYRange(double& lo, double& hi) const;
    bool GetXRange(double& lo, double& hi) const;

    KxColorRef GetLineColor() const { return m_lineColor; }
    void SetLineColor(KxColorRef color);

    // The curve is drawn, read (ValueAt) and ranged lifted by offset. The
    // data and its serial stay, so restacking curves reads no sample again.
    double GetYOffset() const { return m_dYOffset; }
    void SetYOffset(double offset);

private:
    int NearestIndex(double x) const;
    void Changed(KxGraphChange what);
    void NewData(bool counts);
    float Calibrated(unsigned c) const { return kx::Units(c, m_fCountScale, m_fCountOffset); }

    CGraphModel* m_pOwner;
    // Counts form: m_afY is empty until YData() is asked for.
    mutable std::vector<float> m_afY;
    mutable bool m_bYMade = false;
    std::vector<uint16_t> m_anCounts;
    bool m_bCounts = false;
    float m_fCountScale = 1.0f;
    float m_fCountOffset = 0.0f;
    std::vector<float> m_afX;
    unsigned long long m_nDataSerial = 0;
    bool m_bXData = false;
    bool m_bXSorted = true;
    KxColorRef m_lineColor = 0x000000;
    double m_dYOffset = 0.0;
};

class CGraphAxis {
public:
    CGraphAxis(CGraphModel* owner, bool isX)
        : m_pOwner(owner)
        , m_bIsX(isX)
    {
    }

    double GetMinimum() const { return m_dMin; }
    double GetMaximum() const { return m_dMax; }
    void SetMinimum(double v);
    void SetMaximum(double v);
    // The visible range is exactly [lo, hi] (given in either order).
    void SetMinMax(double lo, double hi);
    // With the switch on, the limits follow the plotted data whenever it
    // changes; with it off they stay as set.
    bool GetAutoScale() const { return m_bAutoScale; }
    void SetAutoScale(bool on);
    // Limits := the range of the plotted data, once (kept when there is none).
    void AutoScaleNow();

    bool GetMajorGrid() const { return m_bMajorGrid; }
    void SetMajorGrid(bool on);
    KxColorRef GetMajorGridColor() const { return m_gridColor; }
    void SetMajorGridColor(KxColorRef color);
    // Tick labels beside the plot area.
    bool GetLabelsVisible() const { return m_bLabels; }
    void SetLabelsVisible(bool on);
    // Major ticks (and grid lines) at this many equal divisions of the range;
    // 0 places them on round values.
    int GetMajorDivisions() const { return m_nDivisions; }
    void SetMajorDivisions(int divisions);

private:
    void Changed();

    CGraphModel* m_pOwner;
    bool m_bIsX;
    double m_dMin = 0.0;
    double m_dMax = 10.0;
    bool m_bAutoScale = false;
    bool m_bMajorGrid = false;
    KxColorRef m_gridColor = 0xEFEFEF;
    bool m_bLabels = true;
    int m_nDivisions = 0;
};

enum class KxCursorStyle { Line, LineWithPoint };

class CGraphCursor {
public:
    explicit CGraphCursor(CGraphModel* owner)
        : m_pOwner(owner)
    {
    }

    double GetXPosition() const { return m_dX; }
    void SetXPosition(double x);
    // With a snap plot: the plot's value at the cursor's X; otherwise the
    // stored Y position.
    double GetYPosition() const;
    void SetYPosition(double y);
    bool GetVisible() const { return m_bVisible; }
    void SetVisible(bool on);
    KxColorRef GetColor() const { return m_color; }
    void SetColor(KxColorRef color);
    // 1-based plot index, 0 for a free cursor.
    int GetSnapPlot() const { return m_nSnapPlot; }
    void SetSnapPlot(int plot);
    KxCursorStyle GetStyle() const { return m_style; }
    void SetStyle(KxCursorStyle style);
    // The user may drag it.
    bool GetEnabled() const { return m_bEnabled; }
    void SetEnabled(bool on) { m_bEnabled = on; }

private:
    void Changed();

    CGraphModel* m_pOwner;
    double m_dX = 0.0;
    double m_dY = 0.0;
    bool m_bVisible = true;
    KxColorRef m_color = 0xFF0000;
    int m_nSnapPlot = 0;
    KxCursorStyle m_style = KxCursorStyle::Line;
    bool m_bEnabled = true;
};

// A 1-based collection whose items keep their addresses while it grows.
template<class T> class CGraphCollection {
public:
    explicit CGraphCollection(CGraphModel* owner)
        : m_pOwner(owner)
    {
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    T& Add()
    {
        m_items.emplace_back(m_pOwner);
        return m_items.back();
    }
    // Item i (1-based); out-of-range indices are a caller error.
    T& Item(int i) { return m_items.at(static_cast<size_t>(i - 1)); }
    const T& Item(int i) const { return m_items.at(static_cast<size_t>(i - 1)); }
    bool Has(int i) const { return i >= 1 && i <= Count(); }
    void Remove(int i)
    {
        if (Has(i))
            m_items.erase(m_items.begin() + (i - 1));
    }
    void RemoveAll() { m_items.clear(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    CGraphModel* m_pOwner;
    std::deque<T> m_items;
};

class CGraphPlots : public CGraphCollection<CGraphPlot> {
public:
    using CGraphCollection::CGraphCollection;
};

class CGraphCursors : public CGraphCollection<CGraphCursor> {
public:
    using CGraphCollection::CGraphCollection;
};

class CGraphModel {
public:
    CGraphModel();
    CGraphModel(const CGraphModel&) = delete;
    CGraphModel& operator=(const CGraphModel&) = delete;

    void SetChangeSink(IGraphChangeSink* sink) { m_pSink = sink; }

    CGraphPlots& Plots() { return m_plots; }
    const CGraphPlots& Plots() const { return m_plots; }
    // Item 1 is the X axis, item 2 the Y axis.
    CGraphAxis& Axes(int item) { return item == 1 ? m_xAxis : m_yAxis; }
    const CGraphAxis& Axes(int item) const { return item == 1 ? m_xAxis : m_yAxis; }
    CGraphAxis& XAxis() { return m_xAxis; }
    CGraphAxis& YAxis() { return m_yAxis; }
    const CGraphAxis& XAxis() const { return m_xAxis; }
    const CGraphAxis& YAxis() const { return m_yAxis; }
    CGraphCursors& Cursors() { return m_cursors; }
    const CGraphCursors& Cursors() const { return m_cursors; }

    // Plot 1 := y against its index (added when there is no plot yet).
    void PlotY(const float* y, int n);
    // The same without a copy, and from counts (CGraphPlot::SwapYData,
    // SetYCounts).
    void SwapPlotY(std::vector<float>& y);
    void PlotYCounts(const uint16_t* counts, int n, float scale, float offset);
    // Row k of a rows x columns matrix becomes plot k + 1 (plots are added as
    // needed; plots beyond the rows are emptied), X = column index.
    void PlotYMatrix(const float* values, int rows, int columns);
    // Plot 1 := y over x.
    void PlotXvsY(const float* x, const float* y, int n);
    // Every curve is removed (the plots keep their colours).
    void ClearData();

    // Around the plot area (light grey on screen, white when printed).
    KxColorRef GetBackColor() const { return m_backColor; }
    void SetBackColor(KxColorRef color);
    KxColorRef GetPlotAreaColor() const { return m_plotAreaColor; }
    void SetPlotAreaColor(KxColorRef color);

    // Ranges over all plots; false when no plot has data.
    bool GetDataXRange(double& lo, double& hi) const;
    bool GetDataYRange(double& lo, double& hi) const;

    // Called by the items.
    void Changed(KxGraphChange what);

private:
    void DataChanged();

    IGraphChangeSink* m_pSink = nullptr;
    CGraphPlots m_plots;
    CGraphAxis m_xAxis;
    CGraphAxis m_yAxis;
    CGraphCursors m_cursors;
    KxColorRef m_backColor = 0xF0F0F0;
    KxColorRef m_plotAreaColor = 0xFFFFFF;
};
