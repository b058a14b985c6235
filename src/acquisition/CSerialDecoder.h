#pragma once
// Live decoding of a serial unit's sample stream: tagged words, channels
// first to last, scan after scan (see model/KxSerialWord.h for one word).
//
// Each word must carry the tag of the channel expected next; when it does
// not, a byte was lost or gained on the line. The decoder finds where the
// tags run in order again (SerialRealign): a stray byte costs nothing, and
// the words lost to a missing byte are filled with their channels' last
// values, so every later scan keeps its place in time. Groups of m
// consecutive scans are averaged into one output scan (the unit oversamples
// slow speeds). Bytes a packet leaves undecided are kept for the next one.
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
    // Bytes passed over by realignments since Reset.
    long long SkippedBytes() const { return m_nSkippedBytes; }
    // Input scans that lost a value to a missing byte since Reset (stray
    // bytes lose none).
    long long LostScans() const { return m_nLostScans; }
    // Values lost (and filled in) since Reset.
    long long LostWords() const { return m_nLostWords; }

private:
    void Put(int value, std::vector<uint16_t>& out, int& added);

    int m_nChannels = 1;
    int m_nAverage = 1;
    int m_anZero[8] = {};

    // Bytes the last packet left undecided (a word's first byte, or the
    // start of a realignment still to be confirmed).
    std::vector<uint8_t> m_carry;
    int m_nNextChannel = 0;
    int m_nScansInGroup = 0;
    long long m_anSum[kMaxChannels] = {};
    int m_anLast[kMaxChannels] = {};
    long long m_nSkippedBytes = 0;
    long long m_nLostWords = 0;
    long long m_nLostScans = 0;
};
