#pragma once
// Live decoding of a serial unit's sample stream: tagged words, channels
// first to last, scan after scan (see model/KxSerialWord.h for one word).
//
// Each word must carry the tag of the channel expected next; when it does
// not, a byte was lost or gained on the line and the decoder slides forward
// one byte at a time until the expected tag appears. Groups of m consecutive
// scans are averaged into one output scan (the unit oversamples slow speeds).
// Bytes left over at the end of a packet are kept for the next one, so the
// stream stays aligned across packets and a slide costs only the scans it
// really skipped.
//
// Threads: one instance belongs to the thread that feeds it.

#include <cstdint>
#include <vector>

class CSerialDecoder {
public:
    enum { kMaxChannels = 16 };

    // zero: the unit's eight input offsets (channels 9-16 use 0).
    void Reset(int channels, int average, const int* zero);

    // Decodes n bytes; appends each finished output scan, channels in order,
    // to out (as 16-bit samples). Returns the number of output scans added.
    int Decode(const uint8_t* bytes, int n, std::vector<uint16_t>& out);

    // Output scans that bytes of this size can at most yield (with what is
    // carried over), to size the output once.
    int MaxScans(int bytes) const;

    int Channels() const { return m_nChannels; }
    int Average() const { return m_nAverage; }
    // Bytes slid over since Reset.
    long long SkippedBytes() const { return m_nSkippedBytes; }
    // Input scans lost to slides since Reset: the bytes slid over, in scans,
    // rounded.
    long long LostScans() const;

private:
    int m_nChannels = 1;
    int m_nAverage = 1;
    int m_anZero[8] = {};
    // A byte carried from the previous packet (at most one).
    uint8_t m_nCarry = 0;
    bool m_bCarry = false;
    int m_nNextChannel = 0;
    int m_nScansInGroup = 0;
    long long m_anSum[kMaxChannels] = {};
    long long m_nSkippedBytes = 0;
};
