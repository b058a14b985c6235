#pragma once
// The output stage of the serial and USB loaders (CBlockLoaders*.cpp; not
// for other callers): turns each channel's decoded values, fed column by
// column as the decoder meets them, into the channel's samples.
//
// Sample j of a channel averages its columns j*m ... j*m+m-1: the values
// truncated toward zero to 32-bit integers, summed in 32 bits, divided as
// unsigned, the low 16 bits stored. Above 20 samples, and with m > 1, the
// values pass through the decimation filter first (from column 0, so its
// start-up transient has died down by then) and samples from 20 on come from
// the filtered values; samples 0-19 stay plain averages. Only whole groups the
// data reaches are stored; later samples keep their value (0).
//
// Values are streamed through a small block of columns instead of a row per
// channel, so the loaders need no scratch array beyond their read buffer; a
// decoder whose words are already in order can hand whole scans over instead
// (FeedSerialScans, FeedWordScans), decoded inside the filter pass.
// The filter runs over several channels at once, one in each lane of a
// vector (two lanes, four where the processor has AVX2, eight with AVX-512),
// two vectors side by side where there are channels enough, a whole block at
// a time with its state in registers: each lane computes exactly what
// CButterworthFilter::Filter computes (the same IEEE operations in the same
// order, never contracted into fused multiply-adds: this file is compiled
// with -ffp-contract=off), while the independent lanes keep the processor's
// pipelines full. Values enter and leave the lanes as whole vectors, and each
// sum is divided by a multiply with a reciprocal: per-lane conversions and
// divisions used to cost more than the filter itself.

#include "model/livebuffer/CBlockLoadersCommon.h"

#include <vector>

namespace kxlive {

constexpr double kMaxFiltered = 65535.0;

// One filtered value as it enters a sample's sum: clamped to 0-65535 (NaN
// reads 0), then truncated toward zero.
inline uint32_t ClampFiltered(double v)
{
    v = v > 0.0 ? v : 0.0;
    v = v < kMaxFiltered ? v : kMaxFiltered;
    return static_cast<uint32_t>(v);
}

class CDecimator {
public:
    // Vector width of the filter: 0 the widest the processor offers, else 2,
    // 4 or 8 lanes (tests compare them; a width the processor lacks falls
    // back to the next narrower one).
    enum { kWidestLanes = 0 };
    enum { kSlack = 8 };
    // The scan sources below read up to this many words from each scan's
    // first word (past the last lane; what they read there is never stored).
    enum { kReach = 16 };

    // lanes: the channels to fill, in the order their values are fed;
    // columns: how many columns the data reaches; fill: the value of a column
    // the decoder passed over.
    CDecimator(std::vector<CChannel*> lanes, const CButterworthFilter& filter, uint32_t m, int64_t samples,
        uint64_t columns, uint32_t fill, int width = kWidestLanes);

    int GetLaneCount() const { return m_nLanes; }
    // All lanes' values of their next column; every lane must be at the same
    // column (AllAt).
    void FeedColumn(const uint32_t* values)
    {
        uint32_t* to = Slot();
        for (int l = 0; l < m_nLanes; ++l)
            to[l] = values[l];
        Commit();
    }
    // The slot of the next column's values, to fill in place; Commit takes
    // it (FeedColumn in two steps, for a decoder that may give up half-way).
    // A decoder may write up to kSlack values past the slot's lanes.
    uint32_t* Slot() { return m_buffer.data() + m_nBuffered * static_cast<size_t>(m_nLanes); }
    void Commit()
    {
        if (m_nLanes > 0 && ++m_nBuffered == kBlock)
            Flush();
    }
    // True when every lane's next column is column.
    bool AllAt(uint64_t column) const
    {
        return m_bInStep && (m_nLanes == 0 || m_state[0].m_nColumn + m_nBuffered == column);
    }
    // One lane's value at a column; columns it skipped read as the fill value.
    // Columns must rise per lane.
    void Feed(int lane, uint64_t column, uint32_t value);
    // count whole scans of the serial unit, 2 * lanes bytes each, every tag
    // checked already and lane c fed by channel c: each word gives
    // SerialWordSampleBits(word, zero[c]). Every lane must be in step (AllAt).
    void FeedSerialScans(const unsigned char* scans, size_t count, const uint32_t zero[]);
    // count scans of stride 16-bit words, lane l fed by word l of each scan
    // (kReach words from each scan's start must be readable). Every lane
    // must be in step (AllAt).
    void FeedWordScans(const uint16_t* words, size_t count, size_t stride);
    // Columns the decoder never reached read as the fill value; stores the
    // last samples.
    void Finish();
    // Lowers the columns the data reaches (before Finish, never below a column
    // already fed), for a decoder that knows them only at its end.
    void LimitColumns(uint64_t columns);

private:
    enum { kBlock = 512 };
    // Filter state, one array per quantity with one entry per lane (padded to
    // whole vectors): x1, x2 (the first section's inputs), then y1, y2 of each
    // section. The input history of a section is the output history of the
    // one before, so only the first section keeps its own.
    enum { kSections = CButterworthFilter::kSections, kStates = 2 + 2 * kSections };
    // Group bookkeeping of one lane.
    struct Lane {
        uint64_t m_nColumn = 0; // next column
        uint32_t m_nInGroup = 0;
        int64_t m_nSample = 0;
        uint32_t m_nSum = 0;
    };

    void Flush();
    // count columns of src through every lane, in groups of one or two
    // vectors of the chosen width.
    template<class Src> void Run(const Src& src, size_t count);
    // count columns of src through K vectors of W lanes from first (lanes
    // past the last one compute the last one again and are not stored).
    template<class Src, int W, int K, bool filtered> void RunGroup(const Src& src, int first, size_t count);
    // One group of W lanes (one or two vectors) from first; returns the lanes
    // it covered. Inlined into the functions below, each compiled for the
    // instructions its width needs.
    template<class Src, int W> int Group(const Src& src, int first, size_t count);
    // One group of the given width from first; returns the lanes it covered.
    template<class Src> int Group2(const Src& src, int first, size_t count);
#if defined(__x86_64__)
    template<class Src> __attribute__((target("avx2"))) int Group4(const Src& src, int first, size_t count);
    template<class Src>
    __attribute__((target("avx512f"))) int Group8(const Src& src, int first, size_t count);
#endif
    template<class Src> void FeedScans(const Src& src, size_t count);
    double StepLane(int lane, double v);
    void FeedOne(int lane, uint32_t value);

    std::vector<CChannel*> m_lanes;
    int m_nLanes;
    int m_nWidth;
    std::vector<Lane> m_state;
    std::vector<double> m_adState[kStates];
    std::vector<uint32_t> m_buffer; // kBlock columns of m_nLanes values, and the reach of a group
    size_t m_nBuffered = 0;
    double m_a1[kSections], m_a2[kSections], m_dGain;
    uint32_t m_nM;
    uint64_t m_nReciprocal; // ceil(2^64 / m): a 32-bit sum / m is (sum * this) >> 64
    int64_t m_nPlain;
    int64_t m_nHeld;
    uint64_t m_nHeldColumns;
    uint32_t m_nFill;
    bool m_bFilter;
    bool m_bInStep = true;
    // For a design other than (1 + z^-1)^2 numerators: one filter per lane,
    // fed one value at a time.
    std::vector<CButterworthFilter> m_general;
};

} // namespace kxlive
