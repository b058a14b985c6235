/*
 * Turns numbers, texts and sample arrays into little-endian bytes and back, over either memory or
 * a file descriptor. When storing, the Put methods go through Write, which collects small pieces
 * for a file and passes them to WriteOut; data for a string is appended directly. When loading,
 * the Get methods go through Read, which copies from a window that Refill tops up from the file.
 * m_nPos counts the bytes consumed, and Remaining, derived from it, is the limit that counts and
 * lengths are checked against before memory is allocated. A file being stored needs a final Flush,
 * since destruction writes nothing.
 */
#include "model/files/KxArchive.h"

#include "base/KxCLocale.h"
#include "base/KxUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
// Also the threshold from which Read bypasses the window.
constexpr size_t kLoadBuffer = 256 * 1024;
constexpr size_t kStoreBuffer = 1024 * 1024;

// 0x1234 becomes 0x3412. The shift works on an int, and the cast drops the bits above 16.
uint16_t Swap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Reversing bytes is its own inverse, so the same function serves loading and storing.
template<typename T> T FromLittle(T v)
{
    if constexpr (kLittleEndian || sizeof(T) == 1) {
        return v;
    } else {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        std::reverse(b, b + sizeof(T));
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
}
} // namespace

CKxArchive CKxArchive::LoadFromMemory(const void* data, size_t size)
{
    CKxArchive ar;
    // The whole input is the window from the start. m_fd stays -1, which makes Refill report that
    // there is no more.
    ar.m_pData = static_cast<const uint8_t*>(data);
    ar.m_nDataSize = size;
    ar.m_nSize = static_cast<int64_t>(size);
    return ar;
}

CKxArchive CKxArchive::LoadFromFile(int fd, int64_t size)
{
    CKxArchive ar;
    ar.m_fd = fd;
    // A negative size counts as an empty input, so Remaining starts at zero or above.
    ar.m_nSize = std::max<int64_t>(0, size);
    ar.m_buffer.reset(new uint8_t[kLoadBuffer]);
    // Points into the heap buffer, whose address does not change when the archive is moved, so the
    // defaulted move keeps it valid. The window is empty until the first Read.
    ar.m_pData = ar.m_buffer.get();
    return ar;
}

CKxArchive CKxArchive::StoreToMemory(std::string* out)
{
    CKxArchive ar;
    ar.m_bStoring = true;
    // A set m_pOut is what tells Write and WriteOut to append here instead of using the
    // descriptor.
    ar.m_pOut = out;
    return ar;
}

CKxArchive CKxArchive::StoreToFile(int fd)
{
    CKxArchive ar;
    ar.m_bStoring = true;
    ar.m_fd = fd;
    ar.m_outBuffer.reserve(kStoreBuffer);
    return ar;
}

CKxArchive::CKxArchive(CKxArchive&&) noexcept = default;
CKxArchive& CKxArchive::operator=(CKxArchive&&) noexcept = default;
CKxArchive::~CKxArchive() = default;

void CKxArchive::Fail(const std::string& text) const
{
    throw CKxArchiveException(text);
}

// --- Storing -------------------------------------------------------------

void CKxArchive::WriteOut(const void* src, size_t n)
{
    if (m_pOut) {
        m_pOut->append(static_cast<const char*>(src), n);
        return;
    }
    const char* p = static_cast<const char*>(src);
    while (n > 0) {
        // write may take fewer bytes than offered, so the loop goes on with the rest; an
        // interrupted call is simply repeated.
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::strerror(errno));
        }
        // Without this a call that makes no progress would loop forever.
        if (w == 0)
            Fail("the file takes no more bytes");
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void CKxArchive::Write(const void* src, size_t n)
{
    if (m_pOut) {
        WriteOut(src, n);
        return;
    }
    // With 1,000,000 bytes waiting, 100,000 more would pass the 1,048,576 limit, so the buffer
    // goes out first. Large pieces are then written directly, and flushing before them keeps the
    // bytes in order.
    if (m_outBuffer.size() + n > kStoreBuffer) {
        Flush();
        if (n >= kStoreBuffer) {
            WriteOut(src, n);
            return;
        }
    }
    const uint8_t* p = static_cast<const uint8_t*>(src);
    m_outBuffer.insert(m_outBuffer.end(), p, p + n);
}

void CKxArchive::Flush()
{
    if (!m_outBuffer.empty()) {
        // Emptied first, so a failed write is not retried by a later Flush.
        std::vector<uint8_t> pending;
        pending.swap(m_outBuffer);
        // The swap left m_outBuffer without capacity; reserving again avoids repeated growth.
        m_outBuffer.reserve(kStoreBuffer);
        WriteOut(pending.data(), pending.size());
    }
}

void CKxArchive::PutByte(uint8_t v)
{
    Write(&v, 1);
}

void CKxArchive::PutUInt16(uint16_t v)
{
    v = FromLittle(v);
    Write(&v, 2);
}

void CKxArchive::PutUInt32(uint32_t v)
{
    v = FromLittle(v);
    Write(&v, 4);
}

void CKxArchive::PutFloat(float v)
{
    uint32_t bits;
    // Copies the bit pattern, so the value passes unchanged, with no conversion or rounding.
    std::memcpy(&bits, &v, 4);
    PutUInt32(bits);
}

void CKxArchive::PutDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = FromLittle(bits);
    Write(&bits, 8);
}

void CKxArchive::PutLength(size_t n)
{
    // Lengths to 254 take one byte, to 65533 three, above that seven. 254 is FE, 300 is FF 2C 01,
    // and 65534 is FF FF FF FE FF 00 00.
    if (n < 0xFF) {
        PutByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        // 0xFFFE after the first 0xFF would announce a wide string.
        PutByte(0xFF);
        PutUInt16(static_cast<uint16_t>(n));
    } else {
        // The all-ones value is excluded because the loader treats it as the sign of an 8-byte
        // length and refuses it.
        if (n >= 0xFFFFFFFFu)
            Fail("a text is too long for the file");
        PutByte(0xFF);
        PutUInt16(0xFFFF);
        PutUInt32(static_cast<uint32_t>(n));
    }
}

void CKxArchive::PutString(const std::string& text)
{
    // The format's text is single-byte (Windows-1252), which other readers
    // of the format expect; text the code page cannot hold takes the wide
    // form, UTF-16 after the marker 0xFF 0xFFFE.
    std::string bytes;
    if (KxUtf8ToCp1252(text, bytes)) {
        // The length is that of the converted bytes, which can be shorter than the UTF-8 text:
        // U+00E9 takes two bytes there and one here.
        PutLength(bytes.size());
        Write(bytes.data(), bytes.size());
        return;
    }
    std::u16string units = KxUtf8ToUtf16(text);
    PutByte(0xFF);
    PutUInt16(0xFFFE);
    // Counts UTF-16 units, not bytes. The single character U+03A9 is stored as FF FE FF 01 A9 03.
    PutLength(units.size());
    for (char16_t& c : units)
        c = FromLittle(c);
    Write(units.data(), units.size() * 2);
}

void CKxArchive::PutSamples(const std::vector<uint16_t>& samples)
{
    size_t m = samples.size();
    // Unlike a text length, this has no leading 0xFF byte, and 0xFFFE is an ordinary count.
    // Exactly 65535 samples already need the long form, because 0xFFFF is its marker.
    if (m < 0xFFFF) {
        PutUInt16(static_cast<uint16_t>(m));
    } else {
        if (m > 0xFFFFFFFFu)
            Fail("a channel holds too many samples for the file");
        PutUInt16(0xFFFF);
        PutUInt32(static_cast<uint32_t>(m));
    }
    if constexpr (kLittleEndian) {
        Write(samples.data(), m * 2);
    } else {
        // Swaps through a small copy, so the caller's samples stay unchanged and no second full
        // array is needed. 10,000 samples go out as 4096, 4096 and 1808.
        uint16_t chunk[4096];
        for (size_t i = 0; i < m; i += 4096) {
            size_t k = std::min<size_t>(4096, m - i);
            for (size_t j = 0; j < k; ++j)
                chunk[j] = Swap16(samples[i + j]);
            Write(chunk, k * 2);
        }
    }
}

// --- Loading -------------------------------------------------------------

bool CKxArchive::Refill()
{
    if (m_fd < 0)
        return false;
    // Unread bytes move to the front, making room for new ones behind them. Returns false at the
    // end of the file or for a memory archive.
    size_t left = m_nDataSize - m_nDataPos;
    std::memmove(m_buffer.get(), m_buffer.get() + m_nDataPos, left);
    m_nDataPos = 0;
    m_nDataSize = left;
    for (;;) {
        ssize_t r = ::read(m_fd, m_buffer.get() + m_nDataSize, kLoadBuffer - m_nDataSize);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(KxFormat(
                "reading failed at byte %lld: %s", static_cast<long long>(m_nPos), std::strerror(errno)));
        }
        m_nDataSize += static_cast<size_t>(r);
        return r > 0;
    }
}

// Checks the whole request first, so a request beyond the stated size fails before any byte is
// copied. The text in what names the item for the message.
void CKxArchive::Read(void* dst, size_t n, const char* what)
{
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(Remaining()))
        Fail(KxFormat("it ends at byte %lld, inside %s", static_cast<long long>(m_nSize), what));
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        size_t have = m_nDataSize - m_nDataPos;
        if (have == 0) {
            // Allowed only with an empty window, when the descriptor stands exactly at m_nPos;
            // otherwise bytes still in the window would be skipped.
            if (m_fd >= 0 && n >= kLoadBuffer) {
                // Large arrays go straight from the file into their place.
                ssize_t r = ::read(m_fd, out, n);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    Fail(KxFormat("reading failed at byte %lld: %s", static_cast<long long>(m_nPos),
                        std::strerror(errno)));
                // The request was within the size given at the start, so an early end means the
                // file has shrunk since.
                if (r == 0)
                    Fail(KxFormat(
                        "it became shorter while being read (at byte %lld)", static_cast<long long>(m_nPos)));
                out += r;
                n -= static_cast<size_t>(r);
                m_nPos += r;
                continue;
            }
            if (!Refill())
                Fail(KxFormat(
                    "it became shorter while being read (at byte %lld)", static_cast<long long>(m_nPos)));
            continue;
        }
        // A request may span windows: for 10 bytes with 4 at hand, 4 are copied, the window is
        // refilled and the other 6 follow.
        size_t k = std::min(have, n);
        std::memcpy(out, m_pData + m_nDataPos, k);
        m_nDataPos += k;
        out += k;
        n -= k;
        m_nPos += static_cast<int64_t>(k);
    }
}

void CKxArchive::RequireRecords(int64_t count, int64_t minBytes, const char* what)
{
    if (count < 0)
        Fail(KxFormat("it gives a negative number of %s (%lld) at byte %lld", what,
            static_cast<long long>(count), static_cast<long long>(m_nPos)));
    // Divides instead of multiplying, so a huge count cannot overflow. With 100 bytes left and a
    // minimum of 36, two records pass and three fail. It proves only that the smallest records
    // would fit; Read still guards the real ones.
    if (count > Remaining() / std::max<int64_t>(1, minBytes))
        Fail(KxFormat("it claims %lld %s at byte %lld, more than the %lld bytes left can hold",
            static_cast<long long>(count), what, static_cast<long long>(m_nPos),
            static_cast<long long>(Remaining())));
}

uint8_t CKxArchive::GetByte()
{
    uint8_t v;
    Read(&v, 1, "a number");
    return v;
}

uint16_t CKxArchive::GetUInt16()
{
    uint16_t v;
    Read(&v, 2, "a number");
    return FromLittle(v);
}

uint32_t CKxArchive::GetUInt32()
{
    uint32_t v;
    Read(&v, 4, "a number");
    return FromLittle(v);
}

float CKxArchive::GetFloat()
{
    uint32_t bits = GetUInt32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double CKxArchive::GetDouble()
{
    uint64_t bits;
    Read(&bits, 8, "a number");
    bits = FromLittle(bits);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reads the unit count after the wide marker, so 0xFFFE has no special meaning here.
uint64_t CKxArchive::GetLength(const char* what)
{
    uint8_t b = GetByte();
    if (b < 0xFF)
        return b;
    uint16_t w = GetUInt16();
    if (w < 0xFFFF)
        return w;
    uint32_t d = GetUInt32();
    if (d == 0xFFFFFFFFu)
        Fail(KxFormat("it gives %s an 8-byte length at byte %lld", what, static_cast<long long>(m_nPos)));
    return d;
}

std::string CKxArchive::GetString()
{
    // Kept so that messages give the offset where the text begins, not where its length ended.
    int64_t at = m_nPos;
    uint8_t b = GetByte();
    uint64_t n = b;
    bool wide = false;
    if (b == 0xFF) {
        uint16_t w = GetUInt16();
        // The length is decoded here and not by GetLength, because in this place 0xFFFE switches
        // to the wide form and a second length follows.
        if (w == 0xFFFE) {
            wide = true;
            n = GetLength("a text");
        } else if (w < 0xFFFF) {
            n = w;
        } else {
            uint32_t d = GetUInt32();
            if (d == 0xFFFFFFFFu)
                Fail(KxFormat("it gives a text an 8-byte length at byte %lld", static_cast<long long>(at)));
            n = d;
        }
    }
    // n is below 2^32, so doubling it cannot overflow 64 bits.
    uint64_t bytes = wide ? n * 2 : n;
    if (bytes > static_cast<uint64_t>(Remaining()))
        Fail(KxFormat("it claims a text of %llu characters at byte %lld, but only %lld bytes are left",
            static_cast<unsigned long long>(n), static_cast<long long>(at),
            static_cast<long long>(Remaining())));
    if (!wide) {
        std::string s(static_cast<size_t>(n), '\0');
        Read(s.data(), s.size(), "a text");
        return KxTextForDisplay(s);
    }
    std::u16string units(static_cast<size_t>(n), u'\0');
    Read(units.data(), units.size() * 2, "a text");
    for (char16_t& c : units)
        c = FromLittle(c);
    return KxUtf16ToUtf8(units);
}

void CKxArchive::GetSamples(std::vector<uint16_t>& samples)
{
    int64_t at = m_nPos;
    uint64_t m = GetUInt16();
    if (m == 0xFFFF)
        m = GetUInt32();
    if (m * 2 > static_cast<uint64_t>(Remaining()))
        Fail(KxFormat("it claims %llu samples at byte %lld, but only %lld bytes are left",
            static_cast<unsigned long long>(m), static_cast<long long>(at),
            static_cast<long long>(Remaining())));
    // Exactly sized: a recording's samples are most of the program's memory.
    std::vector<uint16_t> fresh;
    // The old storage goes to fresh and is released on return. Resizing the old vector instead
    // would keep its capacity when the new array is shorter.
    samples.swap(fresh);
    samples.resize(static_cast<size_t>(m));
    Read(samples.data(), samples.size() * 2, "a sample array");
    if constexpr (!kLittleEndian)
        for (uint16_t& v : samples)
            v = Swap16(v);
}
