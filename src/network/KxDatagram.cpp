/*
 * Writes and reads the text form of a packet of samples. Both AppendDatagram forms write their
 * numbers through AppendNumber; ReadDatagramHeader and ParseDatagram take them apart through
 * CNumberReader. The header read is a quick look that needs no closing zero and checks no ranges,
 * while ParseDatagram accepts a datagram only when header, sample count and end agree, and leaves
 * the sample vector empty otherwise.
 */
#include "network/KxDatagram.h"

#include <cstring>

namespace kx {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads datagram text without any locale: the sender writes plain ASCII.
class CNumberReader {
public:
    CNumberReader(const char* p, const char* end)
        : m_p(p)
        , m_end(end)
    {
    }
    enum class Result { Number, End, Bad };

    // End means that only white space was left, Bad that something other than a whole number stood
    // there; value is written only for Number. "-12 " gives -12, while "-", "12a" and "1.5" are
    // Bad, because a number must be followed by white space or the end.
    Result Next(long& value)
    {
        while (m_p < m_end && IsSpace(*m_p))
            ++m_p;
        if (m_p == m_end)
            return Result::End;
        bool negative = false;
        if (*m_p == '-' || *m_p == '+') {
            negative = *m_p == '-';
            ++m_p;
        }
        long v = 0;
        int digits = 0;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            // Ten digits hold every value a datagram may carry; more is garbage.
            if (++digits > 10)
                return Result::Bad;
            v = v * 10 + (*m_p - '0');
            ++m_p;
        }
        if (digits == 0 || (m_p < m_end && !IsSpace(*m_p)))
            return Result::Bad;
        value = negative ? -v : v;
        return Result::Number;
    }

private:
    const char* m_p;
    const char* m_end;
};

// Finds the first zero byte, where the text ends even if more bytes follow; null when there is
// none within length.
const char* TextEnd(const char* data, size_t length)
{
    const void* zero = std::memchr(data, 0, length);
    return zero ? static_cast<const char*>(zero) : nullptr;
}

void AppendNumber(std::string& out, long v)
{
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    // Negating as unsigned also works for the lowest long, where -v would overflow.
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    // Digits come out lowest first and are written back in reverse: 120 is held as 0, 2, 1. The
    // loop runs at least once, so 0 still gives a digit.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        out += '-';
    while (n)
        out += digits[--n];
    out += ' ';
}

} // namespace

void AppendDatagram(std::string& out, int channels, int speed, int scans, const uint16_t* samples)
{
    AppendNumber(out, channels);
    AppendNumber(out, speed);
    AppendNumber(out, scans);
    // A negative count is taken as 0, so only the header is written then.
    const size_t n = static_cast<size_t>(scans > 0 ? scans : 0) * static_cast<size_t>(channels > 0 ? channels : 0);
    // Seven characters are the longest sample with its space, "-32768 ".
    out.reserve(out.size() + n * 7);
    // The stored word 65535 goes out as -1, which ParseDatagram turns back into 65535.
    for (size_t i = 0; i < n; ++i)
        AppendNumber(out, static_cast<int16_t>(samples[i]));
}

void AppendDatagram(std::string& out, int channels, int speed, int scans, const int* samples)
{
    AppendNumber(out, channels);
    AppendNumber(out, speed);
    AppendNumber(out, scans);
    const size_t n = static_cast<size_t>(scans > 0 ? scans : 0) * static_cast<size_t>(channels > 0 ? channels : 0);
    out.reserve(out.size() + n * 7);
    // The step through uint16_t keeps the low 16 bits: 65535 goes out as -1 and 65536 as 0.
    for (size_t i = 0; i < n; ++i)
        AppendNumber(out, static_cast<int16_t>(static_cast<uint16_t>(samples[i])));
}

bool ReadDatagramHeader(const char* data, size_t length, int count, long* values)
{
    if (!data || count < 1 || count > 3)
        return false;
    // Text without a closing zero is read up to length, so a cut-off datagram can still show its
    // header. When a later number fails, the values before it are already filled.
    const char* end = TextEnd(data, length);
    CNumberReader reader(data, end ? end : data + length);
    for (int i = 0; i < count; ++i) {
        if (reader.Next(values[i]) != CNumberReader::Result::Number)
            return false;
    }
    return true;
}

const char* DatagramErrorText(DatagramError e)
{
    switch (e) {
    case DatagramError::None:
        return "none";
    case DatagramError::NoTerminator:
        return "no terminating zero";
    case DatagramError::BadNumber:
        return "not a number";
    case DatagramError::BadChannels:
        return "channel count outside 1-16";
    case DatagramError::BadSpeed:
        return "speed below 1";
    case DatagramError::BadScanCount:
        return "scan count out of range";
    case DatagramError::Short:
        return "fewer samples than announced";
    case DatagramError::TrailingText:
        return "more samples than announced";
    }
    return "?";
}

DatagramError ParseDatagram(const char* data, size_t length, KxDatagram& out)
{
    out.m_anSamples.clear();
    const char* end = data ? TextEnd(data, length) : nullptr;
    if (!end)
        return DatagramError::NoTerminator;
    CNumberReader reader(data, end);
    long header[3];
    for (long& v : header) {
        CNumberReader::Result r = reader.Next(v);
        if (r == CNumberReader::Result::Bad)
            return DatagramError::BadNumber;
        if (r == CNumberReader::Result::End)
            return DatagramError::Short;
    }
    if (header[0] < 1 || header[0] > kDatagramMaxChannels)
        return DatagramError::BadChannels;
    if (header[1] < 1 || header[1] > 100000000L)
        return DatagramError::BadSpeed;
    // The product is limited, not the scan count alone: with 16 channels 1000 scans pass, while
    // 1001 make 16016 samples and are refused.
    if (header[2] < 1 || header[2] * header[0] > kMaxSamples)
        return DatagramError::BadScanCount;
    out.m_nChannels = static_cast<int>(header[0]);
    out.m_nSpeed = static_cast<int>(header[1]);
    out.m_nScans = static_cast<int>(header[2]);
    const size_t n = static_cast<size_t>(header[2] * header[0]);
    out.m_anSamples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        long v = 0;
        CNumberReader::Result r = reader.Next(v);
        if (r == CNumberReader::Result::End) {
            out.m_anSamples.clear();
            return DatagramError::Short;
        }
        // -1 and 65535 both pass and end as the same word; -32769 and 65536 are refused.
        if (r == CNumberReader::Result::Bad || v < -32768 || v > 65535) {
            out.m_anSamples.clear();
            return DatagramError::BadNumber;
        }
        out.m_anSamples[i] = static_cast<uint16_t>(v);
    }
    // Only white space may follow the last sample: "2 100 1 5 6 " passes, "2 100 1 5 6 7 " has one
    // number too many.
    long extra = 0;
    if (reader.Next(extra) != CNumberReader::Result::End) {
        out.m_anSamples.clear();
        return DatagramError::TrailingText;
    }
    return DatagramError::None;
}

} // namespace kx
