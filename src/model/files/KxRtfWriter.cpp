#include "model/files/KxRtfWriter.h"

#include "model/files/KxRtfReader.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Windows-1252 bytes 0x80..0x9F by the character they stand for.
const uint16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The Windows-1252 byte for a character, 0 when it has none.
unsigned char Cp1252Byte(uint32_t cp)
{
    // From 0xA0 to 0xFF the byte equals the character. AppendText asks only about characters from
    // 0x80 up, so the zeros that mark unassigned bytes in the table are never matched.
    if (cp >= 0xA0 && cp <= 0xFF)
        return static_cast<unsigned char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Decodes one character at i and moves past it; invalid bytes give U+FFFD.
uint32_t NextCodePoint(const std::string& s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    // min is the smallest value that needs this length; anything below it is an overlong form and
    // is refused after the loop.
    uint32_t cp, min;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < len; ++k) {
        // A cut-off sequence is one replacement character.
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            // Skips only the bytes that fitted, so the byte that broke the sequence is read as the
            // start of the next character.
            i += k;
            return 0xFFFD;
        }
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void AppendHex(std::string& out, unsigned char b)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\'";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

void AppendUnit(std::string& out, uint32_t unit, unsigned char fallback)
{
    char word[16];
    // "\uN" takes a signed 16-bit value.
    int value = unit > 32767 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
    std::snprintf(word, sizeof word, "\\u%d", value);
    out += word;
    if (fallback)
        AppendHex(out, fallback);
    else
        out += '?';
}

void AppendText(std::string& out, const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = NextCodePoint(text, i);
        // Characters with a meaning in RTF are escaped, and line breaks and tabs become words. The
        // space or line end after a word closes it, so letters that follow are not read as part of
        // it.
        switch (cp) {
        case '\\':
            out += "\\\\";
            continue;
        case '{':
            out += "\\{";
            continue;
        case '}':
            out += "\\}";
            continue;
        case '\n':
            out += "\\par\n";
            continue;
        case '\t':
            out += "\\tab ";
            continue;
        case 0x2028:
            out += "\\line ";
            continue;
        default:
            break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x80) {
            // Other control characters keep their byte, so they read back.
            AppendHex(out, static_cast<unsigned char>(cp));
        } else if (cp < 0x10000) {
            AppendUnit(out, cp, Cp1252Byte(cp));
        } else {
            // Characters above 0xFFFF go out as a surrogate pair: for 0x1F600, v is 0xF600, which
            // gives D83D and DE00, each with its own "?".
            uint32_t v = cp - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10), 0);
            AppendUnit(out, 0xDC00 + (v & 0x3FF), 0);
        }
    }
}

} // namespace

std::string KxWriteRtf(const CJournalText& text)
{
    std::map<std::string, int> fonts;
    std::vector<std::string> fontNames;
    std::map<uint32_t, int> colors;
    std::vector<uint32_t> colorValues;
    for (const CJournalRun& run : text.Runs()) {
        const KxTextFormat& f = run.m_format;
        std::string font = KxCleanFontName(f.m_strFont);
        // emplace succeeds only for a new name, so a font's number is its position in fontNames.
        if (!font.empty() && fonts.emplace(font, static_cast<int>(fontNames.size())).second)
            fontNames.push_back(font);
        // Colours are numbered from 1, since entry 0 is the empty one that stands for the
        // automatic colour.
        if (f.m_bColor && colors.emplace(f.m_nColor, static_cast<int>(colorValues.size()) + 1).second)
            colorValues.push_back(f.m_nColor);
    }

    std::string out;
    out.reserve(text.PlainText().size() * 11 / 10 + 256);
    // No \deff: a run without a font is in the reader's own default font.
    out += "{\\rtf1\\ansi\\ansicpg1252\\uc1\n{\\fonttbl";
    char word[96];
    if (fontNames.empty())
        out += "{\\f0\\fswiss\\fcharset0 Arial;}"; // some readers want one entry; no run names it
    for (size_t i = 0; i < fontNames.size(); ++i) {
        std::snprintf(word, sizeof word, "{\\f%zu\\fnil\\fcharset0 ", i);
        out += word;
        AppendText(out, fontNames[i]);
        out += ";}";
    }
    // The ";" right after \colortbl is that empty entry 0.
    out += "}\n{\\colortbl;";
    for (uint32_t rgb : colorValues) {
        std::snprintf(word, sizeof word, "\\red%u\\green%u\\blue%u;", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
            rgb & 0xFF);
        out += word;
    }
    out += "}\n\\pard\\plain\n";

    for (const CJournalRun& run : text.Runs()) {
        const KxTextFormat& f = run.m_format;
        std::string words;
        if (f.m_bBold)
            words += "\\b";
        if (f.m_bItalic)
            words += "\\i";
        if (f.m_bUnderline)
            words += "\\ul";
        std::string font = KxCleanFontName(f.m_strFont);
        if (!font.empty()) {
            // The first pass entered every non-empty name, so this lookup finds a number and never
            // adds one; the same goes for the colours below.
            std::snprintf(word, sizeof word, "\\f%d", fonts[font]);
            words += word;
        }
        if (f.m_nHalfPoints > 0) {
            std::snprintf(word, sizeof word, "\\fs%d", f.m_nHalfPoints);
            words += word;
        }
        if (f.m_bColor) {
            std::snprintf(word, sizeof word, "\\cf%d", colors[f.m_nColor]);
            words += word;
        }
        // A run without any format needs no group: \plain above and the closed groups before it
        // leave the default state.
        if (words.empty()) {
            AppendText(out, run.m_strText);
        } else {
            out += '{';
            out += words;
            // The space ends the last control word and is not text; without it the run's first
            // letters or digits would be read as part of that word.
            out += ' ';
            AppendText(out, run.m_strText);
            out += '}';
        }
    }
    out += "}\n";
    return out;
}
