#pragma once
// The curves of the analysis window's graph for one stretch of a block:
// every plotted channel's displayed signal scaled into a band of height 1
// (stacked: the first plotted channel in the top band), against the sample
// offset or, in XY mode, against another channel's own values.
//
// A stretch of up to kExactPerColumn samples per pixel column is read whole
// (one row per document channel) and drawn sample by sample. A longer one is
// read in chunks into per-column envelopes (each column's smallest and
// largest value, drawn across the column), so zooming out on an hour of
// sixteen channels costs pixels, not samples. In XY mode a long stretch is drawn from
// at most kXYMaxPoints evenly spaced samples. The measurements always read
// the block's own values (ReadValues), whichever way the stretch was drawn.
//
// Threads: UI thread only (it reads the block through GetData).

#include <string>
#include <vector>

class CBlock;
struct DisplaySettings;

struct KxAnalysisCurve {
    int channel = 0;
    std::vector<float> x; // empty: X is the sample offset (0, 1, 2 ...)
    std::vector<float> y;
};

// Band of a row: the value range it is scaled from.
struct KxRowScale {
    double minimum = 0.0;
    double maximum = 1.0;
    float Scale(float v) const
    {
        return static_cast<float>((static_cast<double>(v) - minimum) / (maximum - minimum));
    }
};

// The band of values from lo to hi: widened to 0.01 when narrower, then by
// 1 % of each end's magnitude.
KxRowScale KxBandOf(double lo, double hi);

// The X axis of an XY plot from the X channel's range: 5 % beyond the top,
// and 5 % of the top's distance from the bottom below it; a flat X channel
// gets half a unit on each side.
void KxXYAxis(double lo, double hi, double& bottom, double& top);

class CAnalysisPlot {
public:
    enum { kExactPerColumn = 4, kXYMaxPoints = 20000, kChunk = 65536 };

    struct CRequest {
        int channels = 0; // document channels
        int first = 0;
        int count = 0;
        int columns = 1000; // pixel columns of the plot area
        std::vector<bool> plotted; // per channel
        bool stacked = true;
        int xyChannel = -1; // the X channel, -1 for a normal plot
    };

    void Load(CBlock& block, DisplaySettings& display, const CRequest& request);

    const std::vector<KxAnalysisCurve>& Curves() const { return m_curves; }
    bool IsEnvelope() const { return m_bEnvelope; }
    int PlottedCount() const { return m_nPlotted; }
    // Y axis range: 0 .. plotted count when stacked, 0 .. 1 otherwise.
    double YTop() const { return m_bStacked && m_nPlotted > 0 ? m_nPlotted : 1.0; }
    // X axis range: 0 .. count - 1, or the XY axis.
    double XMin() const { return m_dXMin; }
    double XMax() const { return m_dXMax; }
    const KxRowScale& Scale(int channel) const { return m_scales[static_cast<size_t>(channel)]; }
    // Values held, in floats (the whole-stretch rows or the envelopes).
    size_t HeldValues() const;

    // n displayed values of channel from offset inside the stretch: from the
    // rows when the stretch was read whole, else from the block.
    void ReadValues(int channel, int offset, int n, float* out);
    float ValueAt(int channel, int offset);

private:
    void LoadWhole(const CRequest& r);
    void LoadEnvelopes(const CRequest& r);
    void LoadXYSamples(const CRequest& r);
    void Read(int channel, int start, int n, float* out);

    CBlock* m_pBlock = nullptr;
    DisplaySettings* m_pDisplay = nullptr;
    int m_nChannels = 0;
    int m_nFirst = 0;
    int m_nCount = 0;
    bool m_bEnvelope = false;
    bool m_bStacked = true;
    int m_nPlotted = 0;
    double m_dXMin = 0.0;
    double m_dXMax = 1.0;
    std::vector<float> m_afValues; // whole stretch: count values per channel
    std::vector<float> m_afChunk;
    std::vector<KxRowScale> m_scales;
    std::vector<KxAnalysisCurve> m_curves;
};
