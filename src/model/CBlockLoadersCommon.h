#pragma once
// Steps shared by CBlock's live buffer loaders (CBlockLoaders*.cpp); not for
// other callers.
//
// Rules for values no recorder writes (a buffer left by a crash can be cut
// anywhere, a damaged disk can leave garbage):
// - a file shorter than its 48-byte header, or a channel count outside 1-16
//   (USB: no word per scan, or more than 16 channels), makes the header
//   unusable: the block is left with 0 samples and the file is deleted, kept
//   as "recover.buf" when it held more than a header;
// - an averaging factor below 1 counts as 1;
// - a speed outside 1-1000000 leaves the block's rate as it was;
// - no loader reads past the data or sizes a scratch array beyond what the
//   file holds; arithmetic on counts is 64-bit and saturating.

#include "model/CBlock.h"
#include "model/CButterworthFilter.h"
#include "model/CLiveBufferFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kxlive {

enum { kMaxChannels = 16, kMaxSpeed = 1000000, kPlainSamples = 20 };

enum class Opened { kMissing, kDamaged, kReady };

// Steps 1 and 2 of every file loader: open read-only, read the header.
Opened OpenBuffer(CLiveBufferReader& reader, LiveBufferHeader& header, int64_t& length);
// The block's rate from the header's speed, under the rule above.
void ApplySpeed(CBlock& block, int32_t speed);
// Makes the block hold at least n channels and uses n of them.
void UseChannels(CBlock& block, int n);
// Common step 4: live rings released, sample arrays of the channels in use
// sized to m_nSamples.
void SizeChannels(CBlock& block);
// An unusable header: 0 samples, the file kept as a copy when it held more
// than a header, then deleted.
void FinishDamaged(CBlock& block, int64_t length);
// A buffer too large for memory: 0 samples, and the file stays where it is so
// that nothing is lost (the next start offers it again).
void FinishUnloaded(CBlock& block);
// Common step 6 (the file is closed by then): the copy where due, delete.
void FinishFile(bool keepCopy);

inline uint64_t SatMul(uint64_t a, uint64_t b)
{
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// A value truncated toward zero to a 32-bit integer, as its unsigned bit
// pattern (negative values wrap, as they do in 32-bit arithmetic).
inline uint32_t TruncU32(double v)
{
    if (!(v == v))
        return 0;
    v = std::clamp(v, -4.0e18, 4.0e18);
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

// Output samples of channels from their rows of decoded values: lane l's
// value at column k is base[l][k * stride]. Sample j averages columns
// j*m ... j*m+m-1, the sum truncated to 32 bits and divided as unsigned, its
// low 16 bits stored. Above 20 samples, and with m > 1, samples from 20 on
// come from the values passed through the decimation filter from column 0;
// the first 20 stay plain averages, clear of the filter's start-up
// transient. Only whole groups the rows hold are stored; later samples keep
// their value (0).
template<class T>
void AverageRows(CChannel* const* channels, const T* const* base, int count, uint64_t stride,
    uint64_t columns, uint32_t m, int64_t samples, const CButterworthFilter& filter);

// The filter over two rows at once, one in each half of a vector: each lane
// computes exactly what CButterworthFilter::Filter does (the same IEEE
// operations in the same order), but two independent rows keep the
// processor's pipelines full where one alone would wait on its recurrence.
typedef double KxLanes __attribute__((vector_size(16)));
enum { kLanes = 2 };

template<class T>
void FilteredLanes(CChannel* const* channels, const T* const* base, int count, uint64_t stride, int64_t first,
    int64_t held, uint32_t m, const CButterworthFilter& filter)
{
    const int S = CButterworthFilter::kSections;
    KxLanes b0[S], b1[S], b2[S], a1[S], a2[S];
    for (int s = 0; s < S; ++s) {
        const CBiquad& q = filter.GetSection(s);
        b0[s] = KxLanes {q.m_b0, q.m_b0};
        b1[s] = KxLanes {q.m_b1, q.m_b1};
        b2[s] = KxLanes {q.m_b2, q.m_b2};
        a1[s] = KxLanes {q.m_a1, q.m_a1};
        a2[s] = KxLanes {q.m_a2, q.m_a2};
    }
    const KxLanes gain = {filter.GetGain(), filter.GetGain()};
    const T* p0 = base[0];
    const T* p1 = base[count > 1 ? 1 : 0];
    // Reset state: every section's history is zero.
    KxLanes x1[S] = {}, x2[S] = {}, y1[S] = {}, y2[S] = {};
    auto step = [&](KxLanes v) {
        for (int s = 0; s < S; ++s) {
            const KxLanes y = b0[s] * v + b1[s] * x1[s] + b2[s] * x2[s] - a1[s] * y1[s] - a2[s] * y2[s];
            x2[s] = x1[s];
            x1[s] = v;
            y2[s] = y1[s];
            y1[s] = y;
            v = y;
        }
        return v * gain;
    };
    auto load = [&](uint64_t k) {
        return KxLanes {static_cast<double>(p0[k * stride]), static_cast<double>(p1[k * stride])};
    };
    uint64_t k = 0;
    const uint64_t warm = static_cast<uint64_t>(first) * m;
    for (; k < warm; ++k)
        step(load(k));
    for (int64_t j = first; j < held; ++j) {
        uint32_t sum0 = 0, sum1 = 0;
        for (uint32_t i = 0; i < m; ++i, ++k) {
            const KxLanes v = step(load(k));
            sum0 += TruncU32(v[0]);
            sum1 += TruncU32(v[1]);
        }
        channels[0]->SetSample(static_cast<uint16_t>(sum0 / m), static_cast<int>(j));
        if (count > 1)
            channels[1]->SetSample(static_cast<uint16_t>(sum1 / m), static_cast<int>(j));
    }
}

template<class T>
void AverageRows(CChannel* const* channels, const T* const* base, int count, uint64_t stride,
    uint64_t columns, uint32_t m, int64_t samples, const CButterworthFilter& filter)
{
    if (count <= 0)
        return;
    const int64_t held = std::min<int64_t>(samples, static_cast<int64_t>(columns / m));
    const int64_t plain = samples <= kPlainSamples ? held : std::min<int64_t>(kPlainSamples, held);
    for (int l = 0; l < count; ++l) {
        const T* row = base[l];
        uint64_t k = 0;
        for (int64_t j = 0; j < plain; ++j) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < m; ++i, ++k)
                sum += static_cast<uint32_t>(row[k * stride]);
            channels[l]->SetSample(static_cast<uint16_t>(sum / m), static_cast<int>(j));
        }
        if (m == 1)
            for (int64_t j = plain; j < held; ++j)
                channels[l]->SetSample(
                    static_cast<uint16_t>(row[static_cast<uint64_t>(j) * stride]), static_cast<int>(j));
    }
    if (held <= plain || m == 1)
        return;
    for (int l = 0; l < count; l += kLanes)
        FilteredLanes(
            channels + l, base + l, std::min<int>(kLanes, count - l), stride, plain, held, m, filter);
}

} // namespace kxlive
