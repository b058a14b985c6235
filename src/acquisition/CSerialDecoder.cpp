#include "acquisition/CSerialDecoder.h"

#include "model/livebuffer/KxSerialWord.h"

#include <algorithm>

void CSerialDecoder::Reset(int channels, int average, const int* zero)
{
    m_nChannels = std::clamp(channels, 1, static_cast<int>(kMaxChannels));
    m_nAverage = std::max(1, average);
    for (int i = 0; i < kSerialZeroChannels; ++i)
        m_anZero[i] = zero ? zero[i] : 0;
    m_bCarry = false;
    m_nNextChannel = 0;
    m_nScansInGroup = 0;
    std::fill(std::begin(m_anSum), std::end(m_anSum), 0);
    m_nSkippedBytes = 0;
}

int CSerialDecoder::MaxScans(int bytes) const
{
    long long words
        = (static_cast<long long>(bytes) + 1) / 2 + m_nScansInGroup * m_nChannels + m_nNextChannel;
    return static_cast<int>(words / (static_cast<long long>(m_nChannels) * m_nAverage)) + 1;
}

long long CSerialDecoder::LostScans() const
{
    // Once back in step the stream has moved on by whole scans, so the bytes
    // slid over are a whole number of scans give or take the bytes that went
    // missing or came extra; rounding recovers the scans.
    return (m_nSkippedBytes + m_nChannels) / (2 * m_nChannels);
}

int CSerialDecoder::Decode(const uint8_t* bytes, int n, std::vector<uint16_t>& out)
{
    const int carried = m_bCarry ? 1 : 0;
    const int total = n + carried;
    const uint8_t carry = m_nCarry;
    auto at = [&](int k) -> uint8_t { return k < carried ? carry : bytes[k - carried]; };
    int added = 0;
    int pos = 0;
    while (pos + 2 <= total) {
        uint16_t word = static_cast<uint16_t>(at(pos) | (at(pos + 1) << 8));
        if (SerialWordTag(word) != m_nNextChannel) {
            ++pos;
            ++m_nSkippedBytes;
            continue;
        }
        m_anSum[m_nNextChannel] += SerialWordSample(word, SerialChannelZero(m_anZero, m_nNextChannel));
        pos += 2;
        if (++m_nNextChannel < m_nChannels)
            continue;
        m_nNextChannel = 0;
        if (++m_nScansInGroup < m_nAverage)
            continue;
        m_nScansInGroup = 0;
        for (int c = 0; c < m_nChannels; ++c) {
            out.push_back(static_cast<uint16_t>(m_anSum[c] / m_nAverage));
            m_anSum[c] = 0;
        }
        ++added;
    }
    m_bCarry = pos < total;
    if (m_bCarry)
        m_nCarry = at(pos);
    return added;
}
