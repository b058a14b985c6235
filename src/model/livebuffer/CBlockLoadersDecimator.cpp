/*
 * Averages columns of channel values into samples, after a low-pass filter where one is due.
 * Values gather in m_buffer until a block is full or a single-lane value arrives; Flush then runs
 * them through two or four lanes at a time, or one by one when the filter's numerators are not 1,
 * 2, 1. Both routes share the group counters and filter state, so a lane can change route between
 * columns. The block route needs the lanes at the same column, which m_bInStep tracks. Finish must
 * come last: it pads with the fill value and flushes the rest.
 */
#include "model/livebuffer/CBlockLoadersDecimator.h"

#include <cstring>
#include <limits>

namespace kxlive {

namespace {
typedef double KxLanes2 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef double KxLanes4 __attribute__((vector_size(32)));
#endif

bool HasWideLanes()
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}
} // namespace

// Sizes are taken from m_lanes, declared ahead of m_nLanes, because the lanes argument has been
// moved from by then. A width of 4 without AVX2 falls back to 2.
CDecimator::CDecimator(std::vector<CChannel*> lanes, const CButterworthFilter& filter, uint32_t m,
    int64_t samples, uint64_t columns, uint32_t fill, int width)
    : m_lanes(std::move(lanes))
    , m_nLanes(static_cast<int>(m_lanes.size()))
    , m_nWidth((width == 4 || width == kWidestLanes) && HasWideLanes() ? 4 : 2)
    , m_nM(std::max<uint32_t>(1, m))
    , m_nFill(fill)
{
    m_state.resize(m_lanes.size());
    // Every lane starts from a reset filter; the arrays reach whole vectors.
    const size_t padded = (m_lanes.size() + 3) / 4 * 4;
    // 5 lanes get 8 entries, so the four-wide load that starts at lane 4 ends inside the array.
    for (std::vector<double>& a : m_adState)
        a.assign(padded, 0.0);
    m_buffer.resize(kBlock * m_lanes.size() + kSlack);
    // 200 samples wanted, 1005 columns and m = 10 give 100 held samples; the last 5 columns make
    // no whole group and are ignored.
    m_nHeld = std::max<int64_t>(0, std::min<int64_t>(samples, static_cast<int64_t>(columns / m_nM)));
    // Samples are written straight into the arrays (SetSample's own checks,
    // made once): never past what every lane holds.
    for (CChannel* c : m_lanes)
        m_nHeld = std::min<int64_t>(m_nHeld, std::min(c->GetSampleCount(), c->GetLiveCount()));
    const int64_t plain = samples <= kPlainSamples ? m_nHeld : std::min<int64_t>(kPlainSamples, m_nHeld);
    // Filtering is skipped when no held sample lies beyond the plain ones, as with 100 samples
    // wanted but 15 held.
    m_bFilter = samples > kPlainSamples && m_nM > 1 && m_nHeld > plain;
    m_nPlain = m_bFilter ? plain : std::numeric_limits<int64_t>::max();
    m_nHeldColumns = static_cast<uint64_t>(m_nHeld) * m_nM;

    // RunLanes and StepLane have the numerators 1, 2, 1 written into their sums, so any other
    // design must go through m_general; its being non-empty selects that route.
    bool standard = true;
    for (int s = 0; s < kSections; ++s) {
        const CBiquad& q = filter.GetSection(s);
        standard = standard && q.m_b0 == 1.0 && q.m_b1 == 2.0 && q.m_b2 == 1.0;
        m_a1[s] = q.m_a1;
        m_a2[s] = q.m_a2;
    }
    m_dGain = filter.GetGain();
    if (!standard && m_bFilter) {
        m_general.assign(m_lanes.size(), filter);
        for (CButterworthFilter& f : m_general)
            f.Reset();
    }
}

// Forced inline so that the body is compiled for its caller's instruction set, AVX2 in RunLanes4.
// The lanes must stand at the same column, that of the first one in m_buffer.
template<class V, int W, bool filtered>
inline __attribute__((always_inline)) void CDecimator::RunLanes(int first, size_t count)
{
    int lane[W];
    bool real[W];
    for (int h = 0; h < W; ++h) {
        // With 5 lanes and W = 4, first = 4 gives one real lane and three repeats of lane 4, so
        // the pointers below stay valid.
        real[h] = first + h < m_nLanes;
        lane[h] = real[h] ? first + h : m_nLanes - 1;
    }
    // The lanes are in step: they share the column counters.
    const Lane& lead = m_state[static_cast<size_t>(lane[0])];
    uint32_t inGroup = lead.m_nInGroup;
    int64_t sample = lead.m_nSample;
    const uint64_t column = lead.m_nColumn;
    uint32_t sum[W];
    const uint32_t* in[W];
    uint16_t* out[W];
    for (int h = 0; h < W; ++h) {
        sum[h] = m_state[static_cast<size_t>(lane[h])].m_nSum;
        in[h] = m_buffer.data() + lane[h];
        out[h] = m_lanes[static_cast<size_t>(lane[h])]->m_samples.data();
    }
    // Columns past the held ones are counted but not computed: at column 900 of 1000, a block of
    // 512 runs 100 and leaves the lane at 1412. This also keeps sample below m_nHeld, on which the
    // unchecked stores rely.
    const size_t run = column >= m_nHeldColumns
        ? 0
        : static_cast<size_t>(std::min<uint64_t>(count, m_nHeldColumns - column));

    V st[kStates];
    for (int q = 0; q < kStates; ++q)
        std::memcpy(&st[q], m_adState[q].data() + first, sizeof(V));
    V a1[kSections], a2[kSections], gain, lo, hi;
    for (int h = 0; h < W; ++h) {
        for (int s = 0; s < kSections; ++s) {
            a1[s][h] = m_a1[s];
            a2[s][h] = m_a2[s];
        }
        gain[h] = m_dGain;
        lo[h] = 0.0;
        hi[h] = kMaxFiltered;
    }
    const size_t stride = static_cast<size_t>(m_nLanes);

    for (size_t c = 0; c < run; ++c) {
        uint32_t v[W];
        for (int h = 0; h < W; ++h)
            v[h] = in[h][c * stride];
        if (filtered) {
            V x;
            for (int h = 0; h < W; ++h)
                x[h] = static_cast<double>(v[h]);
            // Numerators are 1, 2, 1: multiplying by them is exact, so these
            // sums are bit for bit those of b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
            const V o0 = x + 2.0 * st[0] + st[1] - a1[0] * st[2] - a2[0] * st[3];
            const V o1 = o0 + 2.0 * st[2] + st[3] - a1[1] * st[4] - a2[1] * st[5];
            const V o2 = o1 + 2.0 * st[4] + st[5] - a1[2] * st[6] - a2[2] * st[7];
            // Shifted only after the three outputs are computed from the old values, and the older
            // entry first; otherwise st[1] would get x.
            st[1] = st[0];
            st[0] = x;
            st[3] = st[2];
            st[2] = o0;
            st[5] = st[4];
            st[4] = o1;
            st[7] = st[6];
            st[6] = o2;
            if (sample >= m_nPlain) {
                V y = o2 * gain;
                // Clamped to the sample range (NaN lands on 0), as in
                // ClampFiltered.
                y = y > lo ? y : lo;
                y = y < hi ? y : hi;
                for (int h = 0; h < W; ++h)
                    v[h] = static_cast<uint32_t>(static_cast<int64_t>(y[h]));
            }
        }
        for (int h = 0; h < W; ++h)
            sum[h] += v[h];
        if (++inGroup == m_nM) {
            for (int h = 0; h < W; ++h) {
                if (real[h])
                    out[h][sample] = static_cast<uint16_t>(sum[h] / m_nM);
                sum[h] = 0;
            }
            inGroup = 0;
            ++sample;
        }
    }

    for (int q = 0; q < kStates; ++q)
        std::memcpy(m_adState[q].data() + first, &st[q], sizeof(V));
    // Repeated lanes are skipped: StepLane moves only the real lane's filter entry, so the
    // repeats' sums may differ from the lane's own.
    for (int h = 0; h < W; ++h) {
        if (!real[h])
            continue;
        Lane& l = m_state[static_cast<size_t>(lane[h])];
        l.m_nColumn = column + count;
        l.m_nInGroup = inGroup;
        l.m_nSample = sample;
        l.m_nSum = sum[h];
    }
}

void CDecimator::RunLanes2(int first, size_t count)
{
    if (m_bFilter)
        RunLanes<KxLanes2, 2, true>(first, count);
    else
        RunLanes<KxLanes2, 2, false>(first, count);
}

#if defined(__x86_64__)
// Reached only with m_nWidth at 4, which the constructor sets only when the processor has AVX2;
// without it these instructions would fault.
__attribute__((target("avx2"))) void CDecimator::RunLanes4(int first, size_t count)
{
    if (m_bFilter)
        RunLanes<KxLanes4, 4, true>(first, count);
    else
        RunLanes<KxLanes4, 4, false>(first, count);
}
#endif

void CDecimator::Flush()
{
    if (m_nBuffered == 0)
        return;
    if (!m_general.empty()) {
        for (size_t k = 0; k < m_nBuffered; ++k)
            for (int l = 0; l < m_nLanes; ++l)
                FeedOne(l, m_buffer[k * static_cast<size_t>(m_nLanes) + static_cast<size_t>(l)]);
    } else {
        for (int first = 0; first < m_nLanes; first += m_nWidth) {
#if defined(__x86_64__)
            if (m_nWidth == 4) {
                RunLanes4(first, m_nBuffered);
                continue;
            }
#endif
            RunLanes2(first, m_nBuffered);
        }
    }
    m_nBuffered = 0;
}

double CDecimator::StepLane(int lane, double v)
{
    if (!m_general.empty())
        return m_general[static_cast<size_t>(lane)].Filter(v);
    // The lane's entries of the state, with the operations of RunLanes.
    double* s[kStates];
    for (int q = 0; q < kStates; ++q)
        s[q] = &m_adState[q][static_cast<size_t>(lane)];
    // The order of additions must stay that of RunLanes: rounding depends on it, and one lane can
    // pass through both.
    const double o0 = v + 2.0 * *s[0] + *s[1] - m_a1[0] * *s[2] - m_a2[0] * *s[3];
    const double o1 = o0 + 2.0 * *s[2] + *s[3] - m_a1[1] * *s[4] - m_a2[1] * *s[5];
    const double o2 = o1 + 2.0 * *s[4] + *s[5] - m_a1[2] * *s[6] - m_a2[2] * *s[7];
    *s[1] = *s[0];
    *s[0] = v;
    *s[3] = *s[2];
    *s[2] = o0;
    *s[5] = *s[4];
    *s[4] = o1;
    *s[7] = *s[6];
    *s[6] = o2;
    return o2 * m_dGain;
}

void CDecimator::FeedOne(int lane, uint32_t value)
{
    Lane& st = m_state[static_cast<size_t>(lane)];
    // Still counted, so that AllAt and Feed see where the lane stands.
    if (st.m_nColumn >= m_nHeldColumns) {
        ++st.m_nColumn;
        return;
    }
    uint32_t used = value;
    if (m_bFilter) {
        const uint32_t filtered = ClampFiltered(StepLane(lane, static_cast<double>(value)));
        if (st.m_nSample >= m_nPlain)
            used = filtered;
    }
    st.m_nSum += used;
    if (++st.m_nInGroup == m_nM) {
        m_lanes[static_cast<size_t>(lane)]->m_samples[static_cast<size_t>(st.m_nSample)]
            = static_cast<uint16_t>(st.m_nSum / m_nM);
        st.m_nSum = 0;
        st.m_nInGroup = 0;
        ++st.m_nSample;
    }
    ++st.m_nColumn;
}

// Buffered columns come before this one, so they are flushed first. A lane at column 3 fed column
// 6 takes the fill value for 3, 4 and 5, then the value, and ends at 7; a column already passed is
// dropped.
void CDecimator::Feed(int lane, uint64_t column, uint32_t value)
{
    Flush();
    Lane& st = m_state[static_cast<size_t>(lane)];
    if (column < st.m_nColumn)
        return;
    if (column >= m_nHeldColumns) {
        st.m_nColumn = column + 1;
    } else {
        while (st.m_nColumn < column)
            FeedOne(lane, m_nFill);
        FeedOne(lane, value);
    }
    // Worked out over the lanes afresh, because this value may have put one ahead or brought the
    // last one level, which reopens the block route.
    m_bInStep = true;
    for (const Lane& l : m_state)
        m_bInStep = m_bInStep && l.m_nColumn == m_state[0].m_nColumn;
}

// Can only lower the limit: with m = 10, 95 columns leave at most 9 samples and 90 columns.
void CDecimator::LimitColumns(uint64_t columns)
{
    const int64_t held = std::min<int64_t>(m_nHeld, static_cast<int64_t>(columns / m_nM));
    m_nHeld = std::max<int64_t>(0, held);
    m_nHeldColumns = static_cast<uint64_t>(m_nHeld) * m_nM;
}

void CDecimator::Finish()
{
    if (m_nLanes == 0)
        return;
    if (m_bInStep) {
        const std::vector<uint32_t> fill(static_cast<size_t>(m_nLanes), m_nFill);
        // m_nColumn moves on only at a flush, so the columns still buffered are added.
        while (m_state[0].m_nColumn + m_nBuffered < m_nHeldColumns)
            FeedColumn(fill.data());
        Flush();
        return;
    }
    Flush();
    for (int l = 0; l < m_nLanes; ++l)
        while (m_state[static_cast<size_t>(l)].m_nColumn < m_nHeldColumns)
            FeedOne(l, m_nFill);
}

} // namespace kxlive
