#include "acquisition/CSerialDecoder.h"

#include "model/livebuffer/KxSerialWord.h"

#include <algorithm>

void CSerialDecoder::Reset(int channels, int average, const int* zero)
{
    m_nChannels = std::clamp(channels, 1, static_cast<int>(kMaxChannels));
    m_nAverage = std::max(1, average);
    for (int i = 0; i < kSerialZeroChannels; ++i)
        m_anZero[i] = zero ? zero[i] : 0;
    m_carry.clear();
    m_nNextChannel = 0;
    m_nScansInGroup = 0;
    std::fill(std::begin(m_anSum), std::end(m_anSum), 0);
    std::fill(std::begin(m_anLast), std::end(m_anLast), 0);
    m_nSkippedBytes = 0;
    m_nLostWords = 0;
    m_nLostScans = 0;
}

int CSerialDecoder::MaxScans(int bytes) const
{
    // Words lost to a realignment are filled in, at most a scan more than
    // the bytes hold.
    long long words = (static_cast<long long>(bytes) + static_cast<long long>(m_carry.size()) + 1) / 2
        + m_nScansInGroup * m_nChannels + m_nNextChannel + m_nChannels;
    return static_cast<int>(words / (static_cast<long long>(m_nChannels) * m_nAverage)) + 1;
}

void CSerialDecoder::Put(int value, std::vector<uint16_t>& out, int& added)
{
    m_anSum[m_nNextChannel] += value;
    if (++m_nNextChannel < m_nChannels)
        return;
    m_nNextChannel = 0;
    if (++m_nScansInGroup < m_nAverage)
        return;
    m_nScansInGroup = 0;
    for (int c = 0; c < m_nChannels; ++c) {
        out.push_back(static_cast<uint16_t>(m_anSum[c] / m_nAverage));
        m_anSum[c] = 0;
    }
    ++added;
}

int CSerialDecoder::Decode(const uint8_t* bytes, int n, std::vector<uint16_t>& out)
{
    // What the last packet left undecided comes first.
    m_carry.insert(m_carry.end(), bytes, bytes + std::max(0, n));
    const uint8_t* d = m_carry.data();
    const size_t size = m_carry.size();
    int added = 0;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint16_t word = SerialWordAt(d + pos);
        if (SerialWordTag(word) == m_nNextChannel) {
            const int value = SerialWordSample(word, SerialChannelZero(m_anZero, m_nNextChannel));
            m_anLast[m_nNextChannel] = value;
            Put(value, out, added);
            pos += 2;
            continue;
        }
        size_t q = 0;
        const KxRealign found = SerialRealign(d, size, pos, m_nChannels, false, q);
        if (found == KxRealign::kNone) {
            // Nothing in step yet; the last byte may begin a word.
            m_nSkippedBytes += static_cast<long long>(size - 1 - pos);
            pos = size - 1;
            break;
        }
        m_nSkippedBytes += static_cast<long long>(q - pos);
        if (found == KxRealign::kNeedMore) {
            pos = q; // confirmed with the next packet
            break;
        }
        const int tag = SerialWordTag(SerialWordAt(d + q));
        const uint64_t lost = SerialLostWords(pos, q, m_nNextChannel, tag, m_nChannels);
        if (lost > 0) {
            // The scans the lost words belonged to; each lost value repeats
            // the channel's last one, so the trace keeps its time and level.
            const uint64_t first = static_cast<uint64_t>(m_nNextChannel);
            m_nLostScans
                += static_cast<long long>((first + lost - 1) / static_cast<uint64_t>(m_nChannels) + 1);
            m_nLostWords += static_cast<long long>(lost);
            for (uint64_t k = 0; k < lost; ++k)
                Put(m_anLast[m_nNextChannel], out, added);
        }
        pos = q;
    }
    m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(std::min(pos, size)));
    return added;
}
