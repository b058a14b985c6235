/*
 * Averages columns of decoded values into channel samples, with a three-section recursive filter
 * ahead of the averaging where it is needed. Single columns collect in m_buffer until Flush hands
 * them to Run, while whole scans go to Run directly after a flush. Run splits the lanes into
 * vector groups, and RunGroup filters, sums and stores them. FeedOne does the same work for one
 * value of one lane, for lanes fed separately or a filter the vector code does not cover. Both
 * routes share m_state and m_adState, so they can alternate between columns. The channels must be
 * sized before construction, and Finish comes last.
 */
#include "model/livebuffer/CBlockLoadersDecimator.h"

#include "model/livebuffer/KxSerialWord.h"

#include <cstring>
#include <limits>

namespace kxlive {

namespace {

// Vectors of W lanes: doubles, 32-bit integers, 16-bit words.
template<int W> struct KxLanes;
// Each vector size is W times its element size, so all four types have the same number of lanes
// and __builtin_convertvector can go from one to another lane by lane.
template<> struct KxLanes<2> {
    typedef double D __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(8)));
    typedef uint32_t U __attribute__((vector_size(8)));
    typedef uint16_t H __attribute__((vector_size(4)));
};
template<> struct KxLanes<4> {
    typedef double D __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(16)));
    typedef uint32_t U __attribute__((vector_size(16)));
    typedef uint16_t H __attribute__((vector_size(8)));
};
template<> struct KxLanes<8> {
    typedef double D __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef uint32_t U __attribute__((vector_size(32)));
    typedef uint16_t H __attribute__((vector_size(16)));
};

// Inlining is forced because the wide vector code has to end up inside Group4 or Group8, whose
// target attributes permit the instructions it needs.
#define KX_INLINE inline __attribute__((always_inline))

// The decimator's own block of columns: any 32-bit value.
struct KxBlockValues {
    enum { kBelow31 = 0 };
    const uint32_t* m_p;
    size_t m_nStride;
    template<int W> KX_INLINE void Load(size_t c, int lane, typename KxLanes<W>::U& u) const
    {
        // memcpy lets the vector start at any lane without being aligned. It reads W values even
        // when fewer lanes are left, which is why m_buffer extends past its last column.
        std::memcpy(&u, m_p + c * m_nStride + static_cast<size_t>(lane), sizeof u);
    }
    uint32_t One(size_t c, int lane) const { return m_p[c * m_nStride + static_cast<size_t>(lane)]; }
    void Advance(size_t columns) { m_p += columns * m_nStride; }
};

// Serial words, decoded as SerialWordSampleBits: twice the 12-bit value less
// the zero offset, held to 0-65535.
struct KxSerialValues {
    enum { kBelow31 = 1 };
    const unsigned char* m_p;
    size_t m_nStride; // words per scan
    // Longer than the channel count because Load copies W offsets at a time and may start at the
    // last lane.
    int32_t m_zero[kMaxChannels + CDecimator::kReach];
    template<int W> KX_INLINE void Load(size_t c, int lane, typename KxLanes<W>::U& u) const
    {
        typedef typename KxLanes<W>::I I;
        typename KxLanes<W>::H h;
        std::memcpy(&h, m_p + 2 * (c * m_nStride + static_cast<size_t>(lane)), sizeof h);
        I v = __builtin_convertvector(h & 0x0FFF, I);
        I zero;
        std::memcpy(&zero, m_zero + lane, sizeof zero);
        const I none = {};
        const I top = none + 0xFFFF;
        // With offset 100, a 12-bit value of 2048 gives 3896, and a value of 50 gives -100, which
        // the next step raises to 0. The arithmetic is signed so that this negative result can be
        // seen.
        v = (v - zero) * 2;
        v = v > none ? v : none;
        v = v < top ? v : top;
        u = reinterpret_cast<typename KxLanes<W>::U&>(v);
    }
    uint32_t One(size_t c, int lane) const
    {
        // Put together from single bytes, low byte first, so the scan may start at an odd address.
        const unsigned char* w = m_p + 2 * (c * m_nStride + static_cast<size_t>(lane));
        return static_cast<uint32_t>(SerialWordSample(static_cast<uint16_t>(w[0] | w[1] << 8), m_zero[lane]));
    }
    // The factor 2 is there because m_p counts bytes while the stride counts words.
    void Advance(size_t columns) { m_p += 2 * columns * m_nStride; }
};

// 16-bit words as they are.
struct KxWordValues {
    enum { kBelow31 = 1 };
    const uint16_t* m_p;
    size_t m_nStride;
    template<int W> KX_INLINE void Load(size_t c, int lane, typename KxLanes<W>::U& u) const
    {
        typename KxLanes<W>::H h;
        std::memcpy(&h, m_p + c * m_nStride + static_cast<size_t>(lane), sizeof h);
        u = __builtin_convertvector(h, typename KxLanes<W>::U);
    }
    uint32_t One(size_t c, int lane) const { return m_p[c * m_nStride + static_cast<size_t>(lane)]; }
    void Advance(size_t columns) { m_p += columns * m_nStride; }
};

// Exact conversions between the values and doubles: below 2^31 straight,
// else by way of the signed range (both steps exact).
template<int W, bool below31>
KX_INLINE void ToDouble(const typename KxLanes<W>::U& u, typename KxLanes<W>::D& x)
{
    typedef typename KxLanes<W>::I I;
    typedef typename KxLanes<W>::D D;
    if (below31) {
        x = __builtin_convertvector(reinterpret_cast<const I&>(u), D);
    } else {
        // Flipping the top bit subtracts 2^31 in signed terms: 3000000000 becomes 852516352, and
        // adding 2147483648 as a double restores it.
        const typename KxLanes<W>::U flipped = u ^ 0x80000000u;
        x = __builtin_convertvector(reinterpret_cast<const I&>(flipped), D) + 2147483648.0;
    }
}

bool HasLanes(int width)
{
#if defined(__x86_64__)
    // Static, so the processor is asked once and not for each decimator.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return width == 8 ? avx512 : width == 4 ? avx2 : true;
#else
    return width == 2;
#endif
}

int ChooseWidth(int width)
{
    // Tries the wider width first: a request for 8 without AVX-512 gets 4 if AVX2 is there,
    // otherwise 2.
    for (int w : {8, 4}) {
        if ((width == CDecimator::kWidestLanes || width >= w) && HasLanes(w))
            return w;
    }
    return 2;
}
} // namespace

CDecimator::CDecimator(std::vector<CChannel*> lanes, const CButterworthFilter& filter, uint32_t m,
    int64_t samples, uint64_t columns, uint32_t fill, int width)
    : m_lanes(std::move(lanes))
    , m_nLanes(static_cast<int>(m_lanes.size()))
    , m_nWidth(ChooseWidth(width))
    , m_nM(std::max<uint32_t>(1, m))
    , m_nFill(fill)
{
    // For m = 1 the sums are stored as they are.
    m_nReciprocal = m_nM > 1 ? UINT64_MAX / m_nM + 1 : 0;
    m_state.resize(m_lanes.size());
    // Every lane starts from a reset filter; the arrays reach whole groups.
    const size_t padded = (m_lanes.size() + kReach - 1) / kReach * kReach;
    // Rounded up to a multiple of 16, so 5 lanes get 16 entries and a vector that starts at the
    // last lanes still loads and stores inside the array.
    for (std::vector<double>& a : m_adState)
        a.assign(padded, 0.0);
    m_buffer.resize(kBlock * m_lanes.size() + std::max<size_t>(kSlack, kReach));
    // Only complete groups count: 950 columns with m = 10 hold 95 samples, even if 100 were asked
    // for.
    m_nHeld = std::max<int64_t>(0, std::min<int64_t>(samples, static_cast<int64_t>(columns / m_nM)));
    // Samples are written straight into the arrays (SetSample's own checks,
    // made once): never past what every lane holds.
    for (CChannel* c : m_lanes)
        m_nHeld = std::min<int64_t>(m_nHeld, std::min(c->GetSampleCount(), c->GetLiveCount()));
    // With 100 samples asked for and 95 held, plain is 20 and the filter runs. With only 15 held,
    // plain is 15 and the filter stays off, as no stored sample would use its output.
    const int64_t plain = samples <= kPlainSamples ? m_nHeld : std::min<int64_t>(kPlainSamples, m_nHeld);
    m_bFilter = samples > kPlainSamples && m_nM > 1 && m_nHeld > plain;
    // Without the filter the limit is out of reach, so no sample counts as filtered.
    m_nPlain = m_bFilter ? plain : std::numeric_limits<int64_t>::max();
    m_nHeldColumns = static_cast<uint64_t>(m_nHeld) * m_nM;

    bool standard = true;
    for (int s = 0; s < kSections; ++s) {
        const CBiquad& q = filter.GetSection(s);
        // The vector code has the numerators 1, 2, 1 written into its sums, so an exact match is
        // required. The gain may be anything, as it is applied separately.
        standard = standard && q.m_b0 == 1.0 && q.m_b1 == 2.0 && q.m_b2 == 1.0;
        m_a1[s] = q.m_a1;
        m_a2[s] = q.m_a2;
    }
    m_dGain = filter.GetGain();
    // From here on a non-empty m_general is the switch that sends each value through FeedOne.
    // Every lane gets its own copy because the filter carries history.
    if (!standard && m_bFilter) {
        m_general.assign(m_lanes.size(), filter);
        for (CButterworthFilter& f : m_general)
            f.Reset();
    }
}

// Brings the lanes' counters, sums and filter state into locals, runs the columns, then writes
// everything back, so a group or filter history can continue across calls. All lanes of the group
// must be at the same column on entry.
template<class Src, int W, int K, bool filtered>
KX_INLINE void CDecimator::RunGroup(const Src& src, int first, size_t count)
{
    typedef typename KxLanes<W>::D D;
    typedef typename KxLanes<W>::I I;
    typedef typename KxLanes<W>::U U;
    enum { G = W * K };
    int lane[G];
    bool real[G];
    for (int h = 0; h < G; ++h) {
        real[h] = first + h < m_nLanes;
        // Positions past the last lane borrow its index, which keeps the lookups in m_state and
        // m_lanes in range. With 3 lanes in a group of 4, position 3 uses lane 2 and real[3] stays
        // false, so its result is dropped.
        lane[h] = real[h] ? first + h : m_nLanes - 1;
    }
    // The lanes are in step: they share the column counters.
    const Lane& lead = m_state[static_cast<size_t>(lane[0])];
    uint32_t inGroup = lead.m_nInGroup;
    int64_t sample = lead.m_nSample;
    const uint64_t column = lead.m_nColumn;
    uint32_t sums[G];
    uint16_t* out[G];
    for (int h = 0; h < G; ++h) {
        sums[h] = m_state[static_cast<size_t>(lane[h])].m_nSum;
        out[h] = m_lanes[static_cast<size_t>(lane[h])]->m_samples.data();
    }
    U sum[K];
    std::memcpy(sum, sums, sizeof sum);
    // Columns past the held ones are not computed, only counted. At column 900 of 950 held, a call
    // with 512 columns runs 50 and still moves the lanes on to 1412.
    const size_t run = column >= m_nHeldColumns
        ? 0
        : static_cast<size_t>(std::min<uint64_t>(count, m_nHeldColumns - column));

    D st[K][kStates];
    for (int k = 0; k < K; ++k)
        for (int q = 0; q < kStates; ++q)
            std::memcpy(&st[k][q], m_adState[q].data() + first + k * W, sizeof(D));
    D a1[kSections], a2[kSections], gain, lo, hi;
    for (int h = 0; h < W; ++h) {
        for (int s = 0; s < kSections; ++s) {
            a1[s][h] = m_a1[s];
            a2[s][h] = m_a2[s];
        }
        gain[h] = m_dGain;
        lo[h] = 0.0;
        hi[h] = kMaxFiltered;
    }
    const uint32_t m = m_nM;
    const uint64_t reciprocal = m_nReciprocal;

    for (size_t c = 0; c < run; ++c) {
        U v[K];
        for (int k = 0; k < K; ++k)
            src.template Load<W>(c, first + k * W, v[k]);
        if (filtered) {
            // The filter steps even while take is false, to build up its history; v keeps the raw
            // value until then.
            const bool take = sample >= m_nPlain;
            for (int k = 0; k < K; ++k) {
                D x;
                ToDouble<W, Src::kBelow31 != 0>(v[k], x);
                D* s = st[k];
                // Numerators are 1, 2, 1: multiplying by them is exact, so these
                // sums are bit for bit those of b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
                const D o0 = x + 2.0 * s[0] + s[1] - a1[0] * s[2] - a2[0] * s[3];
                // s[2] and s[3] are the first section's past outputs and also this section's past
                // inputs, so they appear in both sums.
                const D o1 = o0 + 2.0 * s[2] + s[3] - a1[1] * s[4] - a2[1] * s[5];
                const D o2 = o1 + 2.0 * s[4] + s[5] - a1[2] * s[6] - a2[2] * s[7];
                // The older entry of each pair is overwritten first; the other way round both
                // would hold the new value.
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                s[2] = o0;
                s[5] = s[4];
                s[4] = o1;
                s[7] = s[6];
                s[6] = o2;
                if (take) {
                    D y = o2 * gain;
                    // Clamped to the sample range (NaN lands on 0), as in
                    // ClampFiltered; then truncated toward zero.
                    y = y > lo ? y : lo;
                    y = y < hi ? y : hi;
                    // After the clamp the value fits a signed 32-bit integer, so this conversion
                    // has no out-of-range case.
                    const I t = __builtin_convertvector(y, I);
                    v[k] = reinterpret_cast<const U&>(t);
                }
            }
        }
        // Unsigned lanes wrap modulo 2^32 just as m_nSum does in FeedOne, so both routes give the
        // same sum.
        for (int k = 0; k < K; ++k)
            sum[k] += v[k];
        if (++inGroup == m) {
            for (int h = 0; h < G; ++h) {
                // For m = 10 and a total of 99, the product's upper 64 bits are 9. m = 1 needs its
                // own case because its reciprocal, 2^64, does not fit in 64 bits.
                const uint32_t total = sum[h / W][h % W];
                // The quotient by the reciprocal: exact for every 32-bit sum.
                const uint32_t q = m == 1
                    ? total
                    : static_cast<uint32_t>((static_cast<unsigned __int128>(total) * reciprocal) >> 64);
                if (real[h])
                    out[h][sample] = static_cast<uint16_t>(q);
            }
            for (int k = 0; k < K; ++k)
                sum[k] = U {};
            inGroup = 0;
            ++sample;
        }
    }

    for (int k = 0; k < K; ++k)
        for (int q = 0; q < kStates; ++q)
            std::memcpy(m_adState[q].data() + first + k * W, &st[k][q], sizeof(D));
    for (int h = 0; h < G; ++h) {
        if (!real[h])
            continue;
        Lane& l = m_state[static_cast<size_t>(lane[h])];
        // Uses count and not run, so lanes past the held columns still report their true position
        // to AllAt.
        l.m_nColumn = column + count;
        l.m_nInGroup = inGroup;
        l.m_nSample = sample;
        // A group can straddle two calls: 512 columns with m = 10 leave the sum of 2 columns to
        // carry over.
        l.m_nSum = sum[h / W][h % W];
    }
}

// Two vectors where more than one vector's lanes are left: their recursions
// are independent, so they overlap. Returns the lanes it covered.
template<class Src, int W> KX_INLINE int CDecimator::Group(const Src& src, int first, size_t count)
{
    // With W = 2, five lanes go as one group of 4 and one of 2. The covered count may exceed the
    // lanes left, which simply ends the loop in Run.
    const bool two = m_nLanes - first > W;
    if (two && m_bFilter)
        RunGroup<Src, W, 2, true>(src, first, count);
    else if (two)
        RunGroup<Src, W, 2, false>(src, first, count);
    else if (m_bFilter)
        RunGroup<Src, W, 1, true>(src, first, count);
    else
        RunGroup<Src, W, 1, false>(src, first, count);
    return two ? 2 * W : W;
}

template<class Src> int CDecimator::Group2(const Src& src, int first, size_t count)
{
    return Group<Src, 2>(src, first, count);
}

#if defined(__x86_64__)
// The target attribute applies to a whole function, hence one function per width. Calling this on
// a processor without AVX2 would fault; ChooseWidth rules that out.
template<class Src>
__attribute__((target("avx2"))) int CDecimator::Group4(const Src& src, int first, size_t count)
{
    return Group<Src, 4>(src, first, count);
}

template<class Src>
__attribute__((target("avx512f"))) int CDecimator::Group8(const Src& src, int first, size_t count)
{
    return Group<Src, 8>(src, first, count);
}
#endif

template<class Src> void CDecimator::Run(const Src& src, size_t count)
{
    // One group runs through all count columns before the next begins. That works because lanes do
    // not depend on each other and each group reads its position from its own first lane.
    for (int first = 0; first < m_nLanes;) {
#if defined(__x86_64__)
        if (m_nWidth == 8) {
            first += Group8(src, first, count);
            continue;
        }
        if (m_nWidth == 4) {
            first += Group4(src, first, count);
            continue;
        }
#endif
        first += Group2(src, first, count);
    }
}

void CDecimator::Flush()
{
    if (m_nBuffered == 0)
        return;
    // Column by column, as m_buffer is laid out, with one entry per lane in each column.
    if (!m_general.empty()) {
        for (size_t k = 0; k < m_nBuffered; ++k)
            for (int l = 0; l < m_nLanes; ++l)
                FeedOne(l, m_buffer[k * static_cast<size_t>(m_nLanes) + static_cast<size_t>(l)]);
    } else {
        Run(KxBlockValues {m_buffer.data(), static_cast<size_t>(m_nLanes)}, m_nBuffered);
    }
    m_nBuffered = 0;
}

template<class Src> void CDecimator::FeedScans(const Src& source, size_t count)
{
    if (m_nLanes == 0 || count == 0)
        return;
    // Buffered columns come before these scans, and the filter needs them in order.
    Flush();
    // A copy, because Advance moves the source's pointer.
    Src src = source;
    if (!m_general.empty()) {
        for (size_t c = 0; c < count; ++c)
            for (int l = 0; l < m_nLanes; ++l)
                FeedOne(l, src.One(c, l));
        return;
    }
    // A block at a time, so that every group of lanes finds the words in
    // the cache.
    while (count > 0) {
        const size_t now = std::min<size_t>(count, kBlock);
        Run(src, now);
        src.Advance(now);
        count -= now;
    }
}

void CDecimator::FeedSerialScans(const unsigned char* scans, size_t count, const uint32_t zero[])
{
    KxSerialValues src;
    src.m_p = scans;
    src.m_nStride = static_cast<size_t>(m_nLanes);
    // The caller's zero array is read only up to the lane count; the remaining entries are set to
    // 0 because Load reads them.
    for (int c = 0; c < kMaxChannels + kReach; ++c)
        src.m_zero[c] = c < m_nLanes ? static_cast<int32_t>(zero[c]) : 0;
    FeedScans(src, count);
}

void CDecimator::FeedWordScans(const uint16_t* words, size_t count, size_t stride)
{
    FeedScans(KxWordValues {words, stride}, count);
}

double CDecimator::StepLane(int lane, double v)
{
    if (!m_general.empty())
        return m_general[static_cast<size_t>(lane)].Filter(v);
    // The lane's entries of the state, with the operations of RunLanes.
    double* s[kStates];
    for (int q = 0; q < kStates; ++q)
        s[q] = &m_adState[q][static_cast<size_t>(lane)];
    // The terms must stay in the order RunGroup uses. Regrouping them would round differently, and
    // a sample would then depend on which route fed its columns.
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
    // Values past the held columns are only counted, which keeps writes within the arrays and the
    // lanes comparable.
    if (st.m_nColumn >= m_nHeldColumns) {
        ++st.m_nColumn;
        return;
    }
    uint32_t used = value;
    if (m_bFilter) {
        // Computed even when the plain value is used, since every column has to enter the filter's
        // history.
        const uint32_t filtered = ClampFiltered(StepLane(lane, static_cast<double>(value)));
        if (st.m_nSample >= m_nPlain)
            used = filtered;
    }
    st.m_nSum += used;
    // With m = 4, the values 3, 4, 4, 4 sum to 15 and store 3, the remainder being dropped.
    if (++st.m_nInGroup == m_nM) {
        m_lanes[static_cast<size_t>(lane)]->m_samples[static_cast<size_t>(st.m_nSample)]
            = static_cast<uint16_t>(st.m_nSum / m_nM);
        st.m_nSum = 0;
        st.m_nInGroup = 0;
        ++st.m_nSample;
    }
    ++st.m_nColumn;
}

void CDecimator::Feed(int lane, uint64_t column, uint32_t value)
{
    // Buffered columns are not yet counted in m_nColumn, so the comparison below needs them
    // flushed.
    Flush();
    Lane& st = m_state[static_cast<size_t>(lane)];
    // A column the lane has already passed, a repeated one included, is ignored.
    if (column < st.m_nColumn)
        return;
    if (column >= m_nHeldColumns) {
        st.m_nColumn = column + 1;
    } else {
        // Skipped columns go through the filter and the sums like real ones: if the lane is at 7
        // and column is 10, the fill value is fed for 7, 8 and 9.
        while (st.m_nColumn < column)
            FeedOne(lane, m_nFill);
        FeedOne(lane, value);
    }
    // Lanes fed one after another are out of step in the middle of a column and back in step after
    // its last lane, so this is worked out again on each call.
    m_bInStep = true;
    for (const Lane& l : m_state)
        m_bInStep = m_bInStep && l.m_nColumn == m_state[0].m_nColumn;
}

void CDecimator::LimitColumns(uint64_t columns)
{
    // The minimum means the limit can only fall: 437 columns with m = 10 leave at most 43 samples,
    // or 430 columns.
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
        // Buffered columns have to be added, as m_nColumn moves only on a flush. The target is a
        // multiple of m, so the last group ends complete.
        while (m_state[0].m_nColumn + m_nBuffered < m_nHeldColumns)
            FeedColumn(fill.data());
        Flush();
        return;
    }
    Flush();
    // Lanes at different columns cannot share a vector pass, so each is filled up by itself from
    // its own position.
    for (int l = 0; l < m_nLanes; ++l)
        while (m_state[static_cast<size_t>(l)].m_nColumn < m_nHeldColumns)
            FeedOne(l, m_nFill);
}

} // namespace kxlive
