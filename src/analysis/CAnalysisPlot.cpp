/*
 * Prepares a stretch of a block's channels as curves ready to draw. Load picks one of three ways:
 * a short stretch is kept whole, a long one is reduced to a lowest and highest value per column,
 * and a long X-Y plot is thinned to evenly spaced samples. All three scale each plotted channel to
 * its own band and, when stacked, lift the curves apart. The reduced ways read the block in chunks
 * and keep no raw samples, so ReadValues goes back to the block for them.
 */
#include "analysis/CAnalysisPlot.h"

#include "chart/KxTraceRender.h"
#include "model/CBlock.h"
#include "model/DisplaySettings.h"

#include <algorithm>
#include <cmath>

KxRowScale KxBandOf(double lo, double hi)
{
    KxRowScale s;
    // Written as a negation so that NaN limits are caught along with the crossed limits of a
    // channel without values.
    if (!(lo <= hi)) {
        lo = 0.0;
        hi = 0.0;
    }
    // A flat channel gets some height, so scaling does not divide a zero range: 0 to 0 becomes
    // -0.005 to 0.005 before the margin.
    if (hi - lo < 0.01) {
        hi += 0.005;
        lo -= 0.005;
    }
    // The absolute value makes the margin point outwards for negative limits too: -4 to -2 becomes
    // -4.04 to -1.98.
    hi += std::fabs(hi) * 0.01;
    lo -= std::fabs(lo) * 0.01;
    s.minimum = lo;
    s.maximum = hi;
    return s;
}

void KxXYAxis(double lo, double hi, double& bottom, double& top)
{
    if (!(lo < hi)) {
        // A flat (or empty) X channel would give the axis no width.
        const double v = lo <= hi ? lo : 0.0;
        bottom = v - 0.5;
        top = v + 0.5;
        return;
    }
    top = hi + (hi - lo) * 0.05;
    // Uses the already raised top, so the lower margin is slightly larger: 0 to 100 gives 105 and
    // -5.25.
    bottom = lo - (top - lo) * 0.05;
}

namespace {

// Widens lo and hi rather than setting them, so several chunks can add to one range. Callers start
// from crossed infinities; a channel of nothing but NaN leaves them crossed, which KxBandOf and
// KxXYAxis treat as empty.
void Range(const float* v, int n, double& lo, double& hi)
{
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (std::isnan(x))
            continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
}

} // namespace

void CAnalysisPlot::Read(int channel, int start, int n, float* out)
{
    if (n <= 0)
        return;
    m_pBlock->GetData(channel, out, n, start, *m_pDisplay, n);
}

void CAnalysisPlot::Load(CBlock& block, DisplaySettings& display, const CRequest& request)
{
    // Only the addresses are kept, and ReadValues uses them long after Load, so the block and the
    // display settings must outlive the plot or the next Load.
    m_pBlock = &block;
    m_pDisplay = &display;
    m_nChannels = std::clamp(request.channels, 0, static_cast<int>(DisplaySettings::kChannels));
    m_nFirst = std::max(0, request.first);
    m_nCount = std::max(0, request.count);
    m_bStacked = request.stacked;
    m_afValues.clear();
    m_curves.clear();
    m_scales.assign(static_cast<size_t>(m_nChannels), KxRowScale());
    m_nPlotted = 0;
    // Counted before any curve is built, because the lift of the first one already depends on the
    // total. Channels beyond the end of request.plotted count as not plotted.
    for (int c = 0; c < m_nChannels; ++c)
        if (c < static_cast<int>(request.plotted.size()) && request.plotted[static_cast<size_t>(c)])
            ++m_nPlotted;
    m_dXMin = 0.0;
    m_dXMax = std::max(1, m_nCount - 1);

    const bool xy = request.xyChannel >= 0 && request.xyChannel < m_nChannels;
    const long long columns = std::max(1, request.columns);
    // An X-Y plot is kept whole up to at least kXYMaxPoints even in a narrow window, since it has
    // no columns to reduce to.
    const long long wholeLimit
        = std::max<long long>(kExactPerColumn * columns, xy ? static_cast<long long>(kXYMaxPoints) : 0);
    m_bEnvelope = m_nCount > wholeLimit;
    if (!m_bEnvelope)
        LoadWhole(request);
    else if (xy)
        LoadXYSamples(request);
    else
        LoadEnvelopes(request);
    m_afChunk.clear();
    // clear alone would keep the memory; the chunk is needed only while loading.
    m_afChunk.shrink_to_fit();
}

void CAnalysisPlot::LoadWhole(const CRequest& r)
{
    const size_t count = static_cast<size_t>(m_nCount);
    // One row of m_nCount values per channel, including channels that are not plotted, so
    // ReadValues can copy any of them.
    m_afValues.assign(count * static_cast<size_t>(m_nChannels), 0.0f);
    for (int c = 0; c < m_nChannels; ++c) {
        float* row = m_afValues.data() + static_cast<size_t>(c) * count;
        Read(c, m_nFirst, m_nCount, row);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        Range(row, m_nCount, lo, hi);
        m_scales[static_cast<size_t>(c)] = KxBandOf(lo, hi);
    }
    const bool xy = r.xyChannel >= 0 && r.xyChannel < m_nChannels;
    const float* xRow = xy ? m_afValues.data() + static_cast<size_t>(r.xyChannel) * count : nullptr;
    if (xy) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        Range(xRow, m_nCount, lo, hi);
        KxXYAxis(lo, hi, m_dXMin, m_dXMax);
    }
    int k = 0;
    for (int c = 0; c < m_nChannels; ++c) {
        if (c >= static_cast<int>(r.plotted.size()) || !r.plotted[static_cast<size_t>(c)])
            continue;
        ++k;
        // The first plotted channel gets the greatest lift: three stacked curves are raised by 2,
        // 1 and 0.
        const float lift = m_bStacked ? static_cast<float>(m_nPlotted - k) : 0.0f;
        KxAnalysisCurve curve;
        curve.channel = c;
        const float* row = m_afValues.data() + static_cast<size_t>(c) * count;
        const KxRowScale& s = m_scales[static_cast<size_t>(c)];
        curve.y.resize(count);
        for (size_t i = 0; i < count; ++i)
            curve.y[i] = s.Scale(row[i]) + lift;
        // Without an X channel curve.x stays empty, and a value's index is its position.
        if (xy)
            curve.x.assign(xRow, xRow + count);
        m_curves.push_back(std::move(curve));
    }
}

void CAnalysisPlot::LoadEnvelopes(const CRequest& r)
{
    // No more columns than samples, so each column holds at least one.
    const int columns = std::max(1, std::min(r.columns, m_nCount));
    const long long count = m_nCount;
    // Column b holds the samples from ceil(b * count / columns) on.
    auto columnStart = [&](long long b) { return static_cast<int>((b * count + columns - 1) / columns); };
    m_afChunk.resize(static_cast<size_t>(std::min(m_nCount, static_cast<int>(kChunk))));
    std::vector<float> lo(static_cast<size_t>(columns)), hi(static_cast<size_t>(columns));
    std::vector<float> firstValue(static_cast<size_t>(columns));
    int k = 0;
    for (int c = 0; c < m_nChannels; ++c) {
        if (c >= static_cast<int>(r.plotted.size()) || !r.plotted[static_cast<size_t>(c)])
            continue;
        ++k;
        std::fill(lo.begin(), lo.end(), HUGE_VALF);
        std::fill(hi.begin(), hi.end(), -HUGE_VALF);
        for (int offset = 0; offset < m_nCount; offset += kChunk) {
            const int n = std::min(static_cast<int>(kChunk), m_nCount - offset);
            Read(c, m_nFirst + offset, n, m_afChunk.data());
            // Column by column, each part one vectorised min-max pass.
            int i = offset;
            while (i < offset + n) {
                const long long b = static_cast<long long>(i) * columns / count;
                // A part ends with its column or with the chunk, whichever comes first; a column
                // split over two chunks is merged by the min and max below.
                const int end = std::min(columnStart(b + 1), offset + n);
                const float* v = m_afChunk.data() + (i - offset);
                // Only at the true start of a column, or the rest of one carried into the next
                // chunk would overwrite its first value.
                if (i == columnStart(b))
                    firstValue[static_cast<size_t>(b)] = v[0];
                float a, z;
                KxMinMax(v, end - i, a, z);
                lo[static_cast<size_t>(b)] = std::min(lo[static_cast<size_t>(b)], a);
                hi[static_cast<size_t>(b)] = std::max(hi[static_cast<size_t>(b)], z);
                i = end;
            }
        }
        double minimum = HUGE_VAL, maximum = -HUGE_VAL;
        for (size_t b = 0; b < static_cast<size_t>(columns); ++b) {
            // Extremes still crossed mean the column got no usable value, so it must not touch the
            // range; the drawing loop below skips it too.
            if (lo[b] > hi[b])
                continue;
            minimum = std::min(minimum, static_cast<double>(lo[b]));
            maximum = std::max(maximum, static_cast<double>(hi[b]));
        }
        const KxRowScale s = KxBandOf(minimum, maximum);
        m_scales[static_cast<size_t>(c)] = s;
        const float lift = m_bStacked ? static_cast<float>(m_nPlotted - k) : 0.0f;
        KxAnalysisCurve curve;
        curve.channel = c;
        curve.x.reserve(2 * static_cast<size_t>(columns));
        curve.y.reserve(2 * static_cast<size_t>(columns));
        auto put = [&](int at, float v) {
            curve.x.push_back(static_cast<float>(at));
            curve.y.push_back(s.Scale(v) + lift);
        };
        for (long long b = 0; b < columns; ++b) {
            const size_t j = static_cast<size_t>(b);
            if (lo[j] > hi[j])
                continue;
            // Across the column from the extreme its first sample is nearer
            // to, so the curve joins the columns much as the signal ran.
            const int from = columnStart(b), to = columnStart(b + 1) - 1;
            // With a first value of 1 between 0 and 5, the low point comes first because 1 <= 4. A
            // tie also starts low, and a column of one sample puts the same point twice.
            if (firstValue[j] - lo[j] <= hi[j] - firstValue[j]) {
                put(from, lo[j]);
                put(to, hi[j]);
            } else {
                put(from, hi[j]);
                put(to, lo[j]);
            }
        }
        m_curves.push_back(std::move(curve));
    }
}

void CAnalysisPlot::LoadXYSamples(const CRequest& r)
{
    // Rounded up, so the samples kept never exceed kXYMaxPoints; as Load comes here only with more
    // samples than that, the step is at least 2.
    const int step = (m_nCount + kXYMaxPoints - 1) / kXYMaxPoints;
    const int picks = (m_nCount + step - 1) / step;
    m_afChunk.resize(static_cast<size_t>(std::min(m_nCount, static_cast<int>(kChunk))));
    // Every kept sample of channel c, and the channel's whole range.
    auto pick = [&](int c, std::vector<float>& kept, double& lo, double& hi) {
        kept.clear();
        kept.reserve(static_cast<size_t>(picks));
        lo = HUGE_VAL;
        hi = -HUGE_VAL;
        for (int offset = 0; offset < m_nCount; offset += kChunk) {
            const int n = std::min(static_cast<int>(kChunk), m_nCount - offset);
            Read(c, m_nFirst + offset, n, m_afChunk.data());
            // The range is taken before thinning, so a spike between two kept samples still widens
            // the scale.
            Range(m_afChunk.data(), n, lo, hi);
            // Keeps the picks on multiples of step across chunk borders: with step 3 and offset 8,
            // j starts at 1, which is sample 9. Each channel thus keeps the same positions, and
            // the X and Y values stay paired.
            for (int j = (step - offset % step) % step; j < n; j += step)
                kept.push_back(m_afChunk[static_cast<size_t>(j)]);
        }
    };
    std::vector<float> xs;
    double lo = 0.0, hi = 0.0;
    pick(r.xyChannel, xs, lo, hi);
    KxXYAxis(lo, hi, m_dXMin, m_dXMax);
    int k = 0;
    for (int c = 0; c < m_nChannels; ++c) {
        if (c >= static_cast<int>(r.plotted.size()) || !r.plotted[static_cast<size_t>(c)])
            continue;
        ++k;
        KxAnalysisCurve curve;
        curve.channel = c;
        pick(c, curve.y, lo, hi);
        const KxRowScale s = KxBandOf(lo, hi);
        // Set for plotted channels only; the others keep the default scale from Load, unlike in
        // LoadWhole.
        m_scales[static_cast<size_t>(c)] = s;
        const float lift = m_bStacked ? static_cast<float>(m_nPlotted - k) : 0.0f;
        for (float& v : curve.y)
            v = s.Scale(v) + lift;
        curve.x = xs;
        m_curves.push_back(std::move(curve));
    }
}

// Counts the stored floats, not bytes, including a curve's own copy of the X values.
size_t CAnalysisPlot::HeldValues() const
{
    size_t n = m_afValues.size() + m_afChunk.size();
    for (const KxAnalysisCurve& c : m_curves)
        n += c.x.size() + c.y.size();
    return n;
}

void CAnalysisPlot::ReadValues(int channel, int offset, int n, float* out)
{
    if (n <= 0 || !m_pBlock)
        return;
    const size_t count = static_cast<size_t>(m_nCount);
    // The sum is made in 64 bits so that a large offset cannot overflow. A reduced plot, or a
    // request reaching outside the loaded stretch, is read from the block instead.
    if (!m_bEnvelope && channel >= 0 && channel < m_nChannels && offset >= 0
        && static_cast<long long>(offset) + n <= m_nCount) {
        const float* row = m_afValues.data() + static_cast<size_t>(channel) * count;
        std::copy(row + offset, row + offset + n, out);
        return;
    }
    Read(channel, m_nFirst + offset, n, out);
}

float CAnalysisPlot::ValueAt(int channel, int offset)
{
    // Stays 0 when nothing has been loaded, because ReadValues then returns without writing.
    float v = 0.0f;
    ReadValues(channel, offset, 1, &v);
    return v;
}
