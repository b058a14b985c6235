#pragma once
// The shown stretch of every selected sweep of one channel: its values in
// the channel's units, its band (the sweep's own range, widened as the
// analysis bands are), its values normalised into that band, and the
// point-by-point mean of all of them. Sweeps are held in ascending block
// order. Adding a sweep costs that sweep's samples only: the mean is kept
// as running sums, and the other sweeps' bands and normalised values stay,
// since stacking lifts whole curves (Lift) without touching their values.
//
// A sweep shorter than the stretch has NaN past its end; it is drawn with a
// gap there, and the mean of a point counts only the sweeps that reach it.
//
// Threads: UI thread only.

#include "analysis/CAnalysisPlot.h"

#include <vector>

struct KxSweepTrace {
    int block = 0;
    int available = 0; // values that are samples of the sweep (the rest NaN)
    KxRowScale band;
    std::vector<float> values;
    std::vector<float> normalised;
    // Differs for every sweep added, so a drawing can tell what it already has.
    unsigned long long serial = 0;
};

class CScopeSweeps {
public:
    // Drops every sweep; each sweep added next holds count values.
    void Reset(int count);
    int Length() const { return m_nLength; }

    // Adds block's stretch: values[0 .. available) are its samples (more
    // than Length() are cut). A block already held is replaced.
    void Add(int block, const float* values, int available);
    int Count() const { return static_cast<int>(m_sweeps.size()); }
    // Position s (0-based) of the ascending order.
    const KxSweepTrace& Sweep(int s) const { return m_sweeps[static_cast<size_t>(s)]; }
    // Position of block, -1 when it is not held.
    int PositionOf(int block) const;

    // Stacked, the sweep at position s is lifted by Count() - s: the first
    // sweep lies highest, one unit above the next. Overlaid, no lift.
    double Lift(int s, bool stacked) const { return stacked ? static_cast<double>(Count() - s) : 0.0; }
    // The Y range all bands lie in.
    double YBottom(bool stacked) const { return stacked && Count() > 0 ? 1.0 : 0.0; }
    double YTop(bool stacked) const { return stacked && Count() > 0 ? Count() + 1.0 : 1.0; }

    // Positions in drawing order: the sweep of valueBlock first (when held),
    // then the others in ascending order.
    std::vector<int> PlotOrder(int valueBlock) const;
    // The normalised curves as one matrix, a row per curve in PlotOrder, the
    // lift added.
    std::vector<float> Matrix(int valueBlock, bool stacked) const;

    // The mean of the held sweeps at every point (NaN where none reaches).
    const std::vector<float>& Mean() const { return m_afMean; }
    // Its band, for the lower graph's axis.
    KxRowScale MeanBand() const;

private:
    void AddToMean(const std::vector<float>& values, int available, int sign);

    int m_nLength = 0;
    unsigned long long m_nSerial = 0;
    std::vector<KxSweepTrace> m_sweeps;
    std::vector<double> m_adSum;
    std::vector<int> m_anHave;
    std::vector<float> m_afMean;
};
