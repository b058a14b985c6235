#pragma once
// Draws the curves of a graph into its 32-bit image layer over a background
// layer of the same size: dense curves as min-max spans per pixel column,
// sparse ones and X-Y curves as lines. It remembers what it drew, so the
// next frame of a single dense curve is not a copy of the whole image: on
// another Y range, height or lift only the pixels the old and new curves
// cover are written, for new samples one ordered walk through the rows they
// cover (background back, new spans on); and what it found in a dense
// curve's samples, so a frame on another Y range or height reads no sample
// while the data and the X mapping stay.
// Callable from any thread on images that thread owns.

#include "chart/CGraphModel.h"
#include "chart/KxTraceRender.h"

#include <QImage>
#include <vector>

struct KxCurve {
    const float* x = nullptr; // nullptr: X is the element index
    const float* y = nullptr;
    // Instead of y: converter counts shown as float(c) * scale + offset
    // (CGraphPlot::SetYCounts); index curves only.
    const uint16_t* counts = nullptr;
    float scale = 1.0f;
    float offset = 0.0f;
    int n = 0;
    KxColorRef color = 0;
    // The data's serial (CGraphPlot::GetDataSerial), 0 when unknown: with
    // one, what the X mapping found in the samples is kept for the next
    // frame, which then reads no sample when only Y or the height changed.
    unsigned long long serial = 0;
    // Added to every y when drawn (a stacked curve's lift).
    double yOffset = 0.0;
};

class CGraphPainter {
public:
    // image := background with the curves in the area (pixels of the image;
    // X and Y ranges as given). Both images RGB32, the same size.
    void Paint(QImage& image, const QImage& background, const std::vector<KxCurve>& curves, double xMin,
        double xMax, double yMin, double yMax, const KxPixelRect& area, int penWidth = 1);
    // The same for the plots of a model, with its axes' ranges.
    void Paint(QImage& image, const QImage& background, const CGraphModel& model, const KxPixelRect& area,
        int penWidth = 1);
    // Plot 1 of the model := the counts (CGraphPlot::SetYCounts); when its
    // curve will be drawn as spans in this area, its columns are found in
    // the same read as the plot's copy and kept for the next Paint.
    void PlotCounts(CGraphModel& model, const uint16_t* counts, int n, float scale, float offset,
        const KxPixelRect& area);
    // The next Paint starts from a full copy of the background (it changed).
    void Invalidate() { m_bFullRestore = true; }

private:
    void PaintLines(QImage& image, const KxCurve& curve, const CAxisMap& mx, const CAxisMap& my,
        const KxPixelRect& area, int penWidth);

    // What the X mapping found in a dense curve's samples, and for what.
    struct CColumnCache {
        unsigned long long serial = 0;
        const float* y = nullptr;
        const uint16_t* counts = nullptr;
        float scale = 0.0f;
        float offset = 0.0f;
        int n = 0;
        double xMin = 0.0;
        double xMax = 0.0;
        int left = 0;
        int right = 0;
        KxColumnValues columns;
        bool fresh = false; // found since the last frame drew them

        // Whether the columns are those of c's samples in this mapping.
        bool Holds(const KxCurve& c, const CAxisMap& mx, const KxPixelRect& area) const;
        // The columns were just found for them.
        void Found(const KxCurve& c, const CAxisMap& mx, const KxPixelRect& area);
    };

    std::vector<std::vector<KxSpan>> m_spans; // per dense curve
    std::vector<CColumnCache> m_columns; // per dense curve
    std::vector<KxCurve> m_curves;
    KxPixelRect m_drawnBox; // where the last frame's spans lie
    // The last frame's curve when it drew one dense curve and nothing else
    // (m_bDrawnSpans): the image is then the background with these spans in
    // m_drawnPixel, and the next such frame writes only what differs.
    std::vector<KxSpan> m_drawnSpans;
    uint32_t m_drawnPixel = 0;
    bool m_bDrawnSpans = false;
    bool m_bFullRestore = true;
};
