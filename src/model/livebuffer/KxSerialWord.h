#pragma once
// The serial unit's sample word, shared by the live decoder of the serial
// recorder and the serial live-buffer loader: a 16-bit little-endian word with
// the channel index in bits 15-12 and the 12-bit converter value in bits 11-0.
// A sample is twice the value less the channel's zero offset, so the 12-bit
// range fills the 10/8192 V per count raw scale.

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
