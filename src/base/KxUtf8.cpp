/*
 * Converts between UTF-8, UTF-16 and Windows-1252 by way of code points. For the functions that
 * take byte strings, KxIsUtf8 decides first: text that passes is kept or decoded with
 * NextCodePoint, and anything else is treated as code page bytes. That order matters, because
 * NextCodePoint does no checking of its own.
 */
#include "base/KxUtf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {
// Encodes one code point in one to four bytes: 0x20AC takes the three-byte branch and gives E2 82
// AC. The range is not checked, so callers pass valid code points.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their Latin-1 value.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Decodes the UTF-8 character at i (well-formed text only) and moves i past it.
uint32_t NextCodePoint(const std::string& text, size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and the bytes after it are read without a bounds
    // check; callers must have run KxIsUtf8 on the text.
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += len;
    return cp;
}

uint32_t Cp1252CodePoint(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}
} // namespace

std::string KxUtf16ToUtf8(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // A high surrogate takes the next unit with it only when that is a low one, so a broken
        // pair never swallows an ordinary character.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            uint32_t lo = units[++i];
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

bool KxIsUtf8(const std::string& bytes)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A character cut off at the end is rejected before its missing bytes are read.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0 with length 2, below the minimum of 0x80.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string KxTextForDisplay(const std::string& bytes)
{
    if (KxIsUtf8(bytes))
        return bytes;
    std::string out;
    // Only a starting capacity, since a byte such as 0x80 grows to three.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes)
        AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(ch)));
    return out;
}

std::u16string KxUtf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    auto append = [&out](uint32_t cp) {
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    };
    // The choice covers the whole text: a single malformed byte makes each byte a character of its
    // own, including those of otherwise valid sequences.
    if (!KxIsUtf8(text)) {
        for (char ch : text)
            append(Cp1252CodePoint(static_cast<unsigned char>(ch)));
        return out;
    }
    for (size_t i = 0; i < text.size();)
        append(NextCodePoint(text, i));
    return out;
}

bool KxUtf8ToCp1252(const std::string& text, std::string& out)
{
    if (!KxIsUtf8(text)) {
        out = text;
        return true;
    }
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        // These code points equal their byte values, so U+00E9 becomes E9. The range 0x80 to 0x9F
        // is left to the table, where the bytes mostly mean other characters.
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
            out += static_cast<char>(cp);
            continue;
        }
        // 0x80-0x9F hold the typographic characters (and five unassigned
        // bytes, which stand for themselves).
        const uint16_t* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
        // The table is searched by code point and the index gives the byte: 0x20AC at index 0
        // becomes 0x80. U+0080 itself has no entry and fails.
        if (high == std::end(kCp1252High))
            return false;
        out += static_cast<char>(0x80 + (high - std::begin(kCp1252High)));
    }
    return true;
}
