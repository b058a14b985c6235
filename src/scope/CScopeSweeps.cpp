/*
 * Builds one trace per block and keeps the mean of all traces current through a running sum and a
 * count for each point. Add does the main work: it copies the samples, finds their band,
 * normalises them, takes an older trace of the same block out of the mean and inserts the new one
 * in block order. PlotOrder and Matrix turn the stored traces into rows for drawing. Reset comes
 * first, as it sets the length the buffers share.
 */
#include "scope/CScopeSweeps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();
}

void CScopeSweeps::Reset(int count)
{
    m_nLength = std::max(0, count);
    m_sweeps.clear();
    m_adSum.assign(static_cast<size_t>(m_nLength), 0.0);
    m_anHave.assign(static_cast<size_t>(m_nLength), 0);
    m_afMean.assign(static_cast<size_t>(m_nLength), kNoValue);
}

int CScopeSweeps::PositionOf(int block) const
{
    for (size_t s = 0; s < m_sweeps.size(); ++s)
        if (m_sweeps[s].block == block)
            return static_cast<int>(s);
    return -1;
}

// A sign of 1 enters a sweep and -1 takes it out, with the same values it was entered with. Where
// sweeps of 2 and 4 meet, the mean is 3; taking out the 4 leaves sum 2, count 1, mean 2.
void CScopeSweeps::AddToMean(const std::vector<float>& values, int available, int sign)
{
    for (int i = 0; i < available; ++i) {
        const float v = values[static_cast<size_t>(i)];
        if (std::isnan(v))
            continue;
        const size_t k = static_cast<size_t>(i);
        m_adSum[k] += sign * static_cast<double>(v);
        m_anHave[k] += sign;
        m_afMean[k] = m_anHave[k] > 0 ? static_cast<float>(m_adSum[k] / m_anHave[k]) : kNoValue;
    }
}

void CScopeSweeps::Add(int block, const float* values, int available)
{
    KxSweepTrace t;
    t.block = block;
    // Reset does not restart the counter, so a serial from before it does not come back on another
    // trace.
    t.serial = ++m_nSerial;
    t.available = std::clamp(available, 0, m_nLength);
    if (!values)
        t.available = 0;
    t.values.assign(static_cast<size_t>(m_nLength), kNoValue);
    std::copy(values, values + t.available, t.values.begin());

    // If no sample is a number, lo stays at plus and hi at minus infinity, and KxBandOf gets that
    // inverted pair.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int i = 0; i < t.available; ++i) {
        const double v = t.values[static_cast<size_t>(i)];
        if (std::isnan(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    t.band = KxBandOf(lo, hi);
    t.normalised.assign(static_cast<size_t>(m_nLength), kNoValue);
    for (int i = 0; i < t.available; ++i)
        t.normalised[static_cast<size_t>(i)] = t.band.Scale(t.values[static_cast<size_t>(i)]);

    const int old = PositionOf(block);
    if (old >= 0) {
        // gone refers into m_sweeps, so it has to leave the mean before the erase.
        const KxSweepTrace& gone = m_sweeps[static_cast<size_t>(old)];
        AddToMean(gone.values, gone.available, -1);
        m_sweeps.erase(m_sweeps.begin() + old);
    }
    AddToMean(t.values, t.available, 1);
    auto at = std::lower_bound(
        m_sweeps.begin(), m_sweeps.end(), block, [](const KxSweepTrace& s, int b) { return s.block < b; });
    m_sweeps.insert(at, std::move(t));
}

std::vector<int> CScopeSweeps::PlotOrder(int valueBlock) const
{
    std::vector<int> order;
    order.reserve(m_sweeps.size());
    const int value = PositionOf(valueBlock);
    if (value >= 0)
        order.push_back(value);
    for (int s = 0; s < Count(); ++s)
        if (s != value)
            order.push_back(s);
    return order;
}

std::vector<float> CScopeSweeps::Matrix(int valueBlock, bool stacked) const
{
    std::vector<float> m;
    m.reserve(m_sweeps.size() * static_cast<size_t>(m_nLength));
    for (int s : PlotOrder(valueBlock)) {
        // The lift follows the position, not the row: of three stacked sweeps with the middle one
        // as value sweep, the rows are lifted by 2, 3 and 1. NaN stays NaN, so gaps survive.
        const float lift = static_cast<float>(Lift(s, stacked));
        for (float v : m_sweeps[static_cast<size_t>(s)].normalised)
            m.push_back(v + lift);
    }
    return m;
}

KxRowScale CScopeSweeps::MeanBand() const
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (float v : m_afMean) {
        if (std::isnan(v))
            continue;
        lo = std::min(lo, static_cast<double>(v));
        hi = std::max(hi, static_cast<double>(v));
    }
    return KxBandOf(lo, hi);
}
