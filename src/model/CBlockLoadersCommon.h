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

// Output samples of one channel from its row of decoded values (row(k) for
// column k, columns of them): sample j averages columns j*m ... j*m+m-1 with
// the sum truncated to 32 bits and divided as unsigned, low 16 bits stored.
// Above 20 samples, and with m > 1, samples from 20 on come from the values
// passed through the decimation filter from column 0; the first 20 stay
// plain averages, clear of the filter's start-up transient. Only whole
// groups the row holds are stored; later samples keep their value (0).
template<class Row>
void AverageRow(CChannel& channel, const Row& row, uint64_t columns, uint32_t m, int64_t samples,
    CButterworthFilter& filter)
{
    const int64_t held = std::min<int64_t>(samples, static_cast<int64_t>(columns / m));
    const int64_t plain = samples <= kPlainSamples ? held : std::min<int64_t>(kPlainSamples, held);
    uint64_t k = 0;
    for (int64_t j = 0; j < plain; ++j) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m; ++i)
            sum += static_cast<uint32_t>(row(k++));
        channel.SetSample(static_cast<uint16_t>(sum / m), static_cast<int>(j));
    }
    if (held <= plain)
        return;
    if (m == 1) {
        for (int64_t j = plain; j < held; ++j)
            channel.SetSample(static_cast<uint16_t>(row(static_cast<uint64_t>(j))), static_cast<int>(j));
        return;
    }
    filter.Reset();
    // The filter runs from column 0 so its state is settled by sample 20;
    // what it makes of the first 20 groups is not used.
    k = 0;
    const uint64_t warm = static_cast<uint64_t>(plain) * m;
    for (; k < warm; ++k)
        filter.Filter(static_cast<double>(row(k)));
    for (int64_t j = plain; j < held; ++j) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m; ++i)
            sum += TruncU32(filter.Filter(static_cast<double>(row(k++))));
        channel.SetSample(static_cast<uint16_t>(sum / m), static_cast<int>(j));
    }
}

} // namespace kxlive
