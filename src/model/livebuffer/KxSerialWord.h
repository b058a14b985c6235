#pragma once
// The serial unit's sample word, shared by the live decoder of the serial
// recorder and the serial live-buffer loader: a 16-bit little-endian word with
// the channel index in bits 15-12 and the 12-bit converter value in bits 11-0.
// A sample is twice the value less the channel's zero offset, so the 12-bit
// range fills the 10/8192 V per count raw scale.

#include <cmath>
#include <cstddef>
#include <cstdint>

enum { kSerialZeroChannels = 8 }; // the unit keeps offsets for channels 1-8 only

inline uint16_t SerialWordAt(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int SerialWordTag(uint16_t word)
{
    return word >> 12;
}

// The sample: twice the value less the zero offset. A value below its zero
// offset is the converter at its bottom rail, so it reads as 0 (-5 V), never
// as a difference wrapped round to the top of the range.
inline int SerialWordSample(uint16_t word, int zero)
{
    const long long v = (static_cast<long long>(word & 0x0FFF) - zero) * 2;
    return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : static_cast<int>(v);
}

// The same for the live-buffer loader's unsigned sums.
inline uint32_t SerialWordSampleBits(uint32_t word, uint32_t zero)
{
    return static_cast<uint32_t>(SerialWordSample(static_cast<uint16_t>(word), static_cast<int>(zero)));
}

// The zero offset that applies to a channel; channels 9-16 have none.
inline int SerialChannelZero(const int* zero, int channel)
{
    return channel < kSerialZeroChannels ? zero[channel] : 0;
}

// Realignment after a word whose tag is not the channel expected next. A
// stray byte and a lost one look alike at the first wrong word; the tags
// that follow tell them apart: the stream is back in step at the first byte
// q >= p where kSerialConfirmWords words in a row carry consecutive channel
// tags (modulo the channel count n).
enum { kSerialConfirmWords = 3 };
enum class KxRealign { kFound, kNeedMore, kNone };

// Searches bytes [p, size) for that point. At the end of the data a candidate
// with fewer words to confirm it is taken when atEnd, else kNeedMore says
// more bytes are needed (from q on). kNone: no candidate up to the end.
inline KxRealign SerialRealign(const uint8_t* d, size_t size, size_t p, int n, bool atEnd, size_t& q)
{
    for (q = p; q + 2 <= size; ++q) {
        const int t = d[q + 1] >> 4;
        if (t >= n)
            continue;
        bool ok = true;
        int k = 1;
        for (; k < kSerialConfirmWords && q + 2 * static_cast<size_t>(k) + 2 <= size; ++k)
            if ((d[q + 2 * static_cast<size_t>(k) + 1] >> 4) != (t + k) % n) {
                ok = false;
                break;
            }
        if (!ok)
            continue;
        if (k < kSerialConfirmWords && !atEnd)
            return KxRealign::kNeedMore;
        return KxRealign::kFound;
    }
    return KxRealign::kNone;
}

// The words lost between the word expected at byte p (channel c) and the
// word found at byte q (channel t): the channels between c and t, plus whole
// scans when the bytes passed over hold more than that. Stray bytes add no
// words: a byte inserted before channel c's word gives t = c and nothing lost.
inline uint64_t SerialLostWords(size_t p, size_t q, int c, int t, int n)
{
    const uint64_t between = static_cast<uint64_t>(((t - c) % n + n) % n);
    const double words = static_cast<double>(q - p) / 2.0;
    const double extra
        = words > static_cast<double>(between) ? (words - static_cast<double>(between)) / n : 0.0;
    return between + static_cast<uint64_t>(n) * static_cast<uint64_t>(std::llround(std::floor(extra + 0.5)));
}
