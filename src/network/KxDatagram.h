#pragma once
// The text datagram of live sharing: "%d %d %d " (channel count, speed in
// samples per second per channel, scan count n), then n x channels times
// "%d " with the samples scan after scan, then one zero byte, which is sent.
// Every number is followed by one space; there is no line break.
//
// Any host on the network can send to the group, so the reader trusts
// nothing: it never reads past the bytes received, writes at most
// kMaxSamples samples, and refuses a datagram whole (nothing of it is
// recorded) when anything in it is off.
//
// Plain functions; no state, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

enum {
    kDatagramBufferBytes = 32000, // the receive buffer: a datagram must fit it
    kDatagramMaxChannels = 16,
    kMaxSamples = 16000,          // what a datagram of 32000 bytes can carry
};

// Appends the datagram text for `scans` scans of `channels` samples (scan
// after scan) to out, without the terminating zero (SendText adds it). Each
// sample goes out as the signed 16-bit value stored for it.
void AppendDatagram(std::string& out, int channels, int speed, int scans, const uint16_t* samples);
// The same for samples held as ints (values taken to 16 bits).
void AppendDatagram(std::string& out, int channels, int speed, int scans, const int* samples);

// The first numbers of a datagram, as the waiting player and the transmit
// conflict rule read them: false unless the bytes start with up to `count`
// whitespace-separated decimal integers (count 1..3), each in int range.
bool ReadDatagramHeader(const char* data, size_t length, int count, long* values);

enum class DatagramError {
    None,
    NoTerminator,  // no zero byte within what was received
    BadNumber,     // not a decimal integer, or outside its range
    BadChannels,   // channel count outside 1..16
    BadSpeed,      // speed below 1
    BadScanCount,  // below 1, or more samples than a datagram can carry
    Short,         // fewer samples than the header promised
    TrailingText,  // more than the promised samples
};
const char* DatagramErrorText(DatagramError e);

struct KxDatagram {
    int m_nChannels = 0;
    int m_nSpeed = 0;
    int m_nScans = 0;
    std::vector<uint16_t> m_anSamples; // scan after scan, m_nScans x m_nChannels
};

// Reads a whole datagram of `length` bytes (the zero byte included, or text
// ending before it). Samples may be written signed (-32768..-1) or unsigned
// (0..65535); both are kept as the same 16 bits.
DatagramError ParseDatagram(const char* data, size_t length, KxDatagram& out);

} // namespace kx
