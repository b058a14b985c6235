#pragma once
// Steps shared by CBlock's live buffer loaders (CBlockLoaders*.cpp); not for
// other callers.
//
// Rules for values no recorder writes (a buffer left by a crash can be cut
// anywhere, a damaged disk can leave garbage):
// - a file shorter than its 48-byte header, or a channel count outside 1-16
//   (USB: no word per scan, or more than 16 channels), makes the header
//   unusable: the block is left with 0 samples, and the file is copied to
//   "recover.buf" when it held more than a header;
// - an averaging factor below 1 counts as 1;
// - a speed outside 1-1000000 leaves the block's rate as it was;
// - no loader reads past the data or sizes a scratch array beyond what the
//   file holds; arithmetic on counts is 64-bit and saturating.

#include "model/CBlock.h"
#include "model/signals/CButterworthFilter.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kxlive {

enum { kMaxChannels = 16, kMaxSpeed = 1000000, kPlainSamples = 20 };

enum class Opened { kMissing, kDamaged, kReady };

// Steps 1 and 2 of every file loader: open read-only, read the header.
Opened OpenBuffer(
    CLiveBufferReader& reader, LiveBufferHeader& header, int64_t& length, const KxBufferSource& source);
// The opening steps of the card, plain and serial loaders: the header read and
// checked (1-16 channels), the block's rate and channels taken from it. False
// when there is nothing to load (no file, or a damaged one already finished).
bool OpenScanBuffer(CBlock& block, CLiveBufferReader& reader, LiveBufferHeader& header, int64_t& length,
    const KxBufferSource& source);
// The block's rate from the header's speed, under the rule above.
void ApplySpeed(CBlock& block, int32_t speed);
// Makes the block hold at least n channels and uses n of them.
void UseChannels(CBlock& block, int n);
// Common step 4: live rings released, sample arrays of the channels in use
// sized to m_nSamples.
void SizeChannels(CBlock& block);
// An unusable header: 0 samples, the file kept as a copy when it held more
// than a header.
void FinishDamaged(CBlock& block, int64_t length, const KxBufferSource& source);
// A buffer too large for memory: 0 samples, and m_bBufferNotLoaded set so the
// file stays where it is even once the block is written (the next start
// offers it again).
void FinishUnloaded(CBlock& block);
// Common step 6 (the file is closed by then): the copy where due. The file
// itself is deleted only once the block is written (CKymaDoc::SaveBackup).
void FinishFile(bool keepCopy, const KxBufferSource& source);
// True when one of the first n channels lacks the data flag: its words are
// not stored, so the buffer is kept as "recover.buf" as well.
bool SkipsChannels(const CBlock& block, int n);

// The card averaging (mode 0) or plain copy (mode 1) of count output samples
// from first: w points at the words of sample first (n x m words per sample
// for the card, n for the plain copy); the channels are sized already.
void DecodeScans(CBlock& block, int mode, const uint16_t* w, int n, uint64_t m, int64_t first, int64_t count);

inline uint64_t SatMul(uint64_t a, uint64_t b)
{
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

} // namespace kxlive
