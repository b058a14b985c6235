#pragma once
// Our chart widget: plots, X and Y axes and cursors of a CGraphModel, drawn
// in layers (background and grid, then the curves, then the cursors) so that
// moving a cursor repaints no curve and new data redraws no grid. Dense
// curves are drawn as one min-max span per pixel column. A graph not drawn
// for kKeepLayersMs lets both layers go (the window's backing store still
// holds its picture, so an idle program keeps no second and third copy); the
// next paint draws them again, the same.
//
// The user drags enabled cursors with the mouse (CursorChange while dragging
// and once more when released) and the widget reports keys (KeyDown).
//
// Threads: UI thread only.

#include "chart/CGraphModel.h"
#include "chart/ui/CGraphPainter.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class CGraph : public QWidget, private IGraphChangeSink {
    Q_OBJECT
public:
    explicit CGraph(QWidget* parent = nullptr);
    ~CGraph() override;

    CGraphModel& Model() { return m_model; }
    const CGraphModel& Model() const { return m_model; }
    CGraphPlots& Plots() { return m_model.Plots(); }
    // Item 1 is the X axis, item 2 the Y axis.
    CGraphAxis& Axes(int item) { return m_model.Axes(item); }
    CGraphCursors& Cursors() { return m_model.Cursors(); }

    void PlotY(const float* y, int n) { m_model.PlotY(y, n); }
    void SwapPlotY(std::vector<float>& y) { m_model.SwapPlotY(y); }
    // Its columns for the present size are found while the counts are copied.
    void PlotYCounts(const uint16_t* counts, int n, float scale, float offset);
    void PlotYMatrix(const float* values, int rows, int columns)
    {
        m_model.PlotYMatrix(values, rows, columns);
    }
    void PlotXvsY(const float* x, const float* y, int n) { m_model.PlotXvsY(x, y, n); }
    void ClearData() { m_model.ClearData(); }
    void SetBackColor(KxColorRef color) { m_model.SetBackColor(color); }
    KxColorRef GetBackColor() const { return m_model.GetBackColor(); }

    // Cursors at X position 0 mean "not in use" to the chart view: drawn or not.
    void SetHideParkedCursors(bool hide);

    // The current drawing (curves, grid and cursors), for printing.
    QImage ControlImage();
    // Renders the current drawing into a rectangle of another painter.
    void RenderControlImage(QPainter& painter, const QRectF& target);

    enum { kKeepLayersMs = 1000 };
    // Lets the layers go now (as the idle timer does).
    void ReleaseLayers();

    // The plot area in widget coordinates.
    QRect PlotArea() const;
    // X axis value at a widget x coordinate, and back.
    double XValueAt(int x) const;
    int XPixelOf(double value) const;

signals:
    // The user moved cursor `index` (1-based) to x; y is the plot value
    // there. A handler may change x (the cursor then goes there).
    void CursorChange(int& index, double& x, double& y, bool& tracking);
    // A key pressed on the graph; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void KeyDown(int& key, int& shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QSize sizeHint() const override { return QSize(400, 150); }

private:
    void GraphChanged(KxGraphChange what) override;
    void UpdateLayers();
    // The plot area in the pixels of the layers, and their pen width.
    KxPixelRect TraceArea() const;
    int TracePenWidth() const;
    void PaintBackground(QImage& image, qreal dpr);
    void PaintCursors(QPainter& p);
    int CursorAt(int x) const;
    void MoveDraggedCursor(int x, bool tracking);

    CGraphModel m_model;
    CGraphPainter m_painter;
    QImage m_back; // background, plot area, grid and tick labels
    QImage m_traces; // m_back with the curves
    QTimer m_keepLayers; // started at every paint
    bool m_bBackDirty = true;
    bool m_bTracesDirty = true;
    bool m_bHideParked = false;
    int m_nDragCursor = 0; // 1-based, 0 = none
};
