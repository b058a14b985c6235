/*
 * Turns RTF bytes into journal text in one forward pass. Parse walks the input and hands backslash
 * sequences to Control, which passes them on to Word, Symbol or Byte, while braces save and
 * restore the formatting state. 8-bit text gathers in m_strBytes until FlushBytes decodes it, and
 * the braces and format words flush first, because the bytes belong to the font and format in
 * force when they were read. Characters given by number go through Unicode and Emit, which flush
 * too, so the order of the text is kept. Font and colour tables are filled as they are read and
 * looked up when text is appended.
 */
#include "model/files/KxRtfReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <string_view>
#include <vector>

namespace {

// Picks one to four bytes by the size of cp; 0x20AC, for example, becomes E2 82 AC. Surrogates and
// values above 0x10FFFF are not checked here, so callers replace them beforehand.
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

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so the table covers just those 32
// values.
uint32_t Cp1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
}

// Code pages of the character sets a font table names.
int CodePageOfCharset(int charset)
{
    // Charset 204, for example, gives 1251. A charset not listed gives 0, which FlushBytes takes
    // as "use the document's code page".
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0; // the document's code page
    }
}

// In these code pages one character may take two bytes, so a table with one entry per byte cannot
// decode them.
bool IsDoubleByte(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

std::string IconvName(int cp)
{
    if (cp == 10000)
        return "MACINTOSH";
    char name[16];
    std::snprintf(name, sizeof name, "CP%d", cp);
    return name;
}

// 8-bit text to UTF-8 in the code pages the system's converter knows;
// Windows-1252 for the others.
class CCodePages {
public:
    ~CCodePages()
    {
        // Failed opens are cached as -1 too, and those must not be passed to iconv_close.
        for (auto& [cp, cd] : m_converters)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }

    void Decode(int cp, const std::string& bytes, std::string& out)
    {
        // Double-byte text goes to the converter as a whole. If there is no converter, each byte
        // is read as Windows-1252, so the text is wrong but not lost.
        if (IsDoubleByte(cp)) {
            iconv_t cd = Converter(cp);
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                DecodeWith(cd, bytes, out);
                return;
            }
            cp = 1252;
        }
        // Single-byte pages cost one iconv call per high byte when the table is first built; after
        // that each byte is a lookup.
        const std::array<uint32_t, 256>& table = Table(cp);
        out.reserve(out.size() + bytes.size());
        for (unsigned char b : bytes) {
            if (b < 0x80)
                out += static_cast<char>(b);
            else
                AppendUtf8(out, table[b]);
        }
    }

private:
    // Opens a converter on first use and keeps the result, even a failure, so an unknown code page
    // is tried just once.
    iconv_t Converter(int cp)
    {
        auto it = m_converters.find(cp);
        if (it == m_converters.end())
            it = m_converters.emplace(cp, iconv_open("UTF-8", IconvName(cp).c_str())).first;
        return it->second;
    }

    // Builds the table for a single-byte page once. The reference stays valid as more pages are
    // added, since std::map does not move its elements.
    const std::array<uint32_t, 256>& Table(int cp)
    {
        auto it = m_tables.find(cp);
        if (it != m_tables.end())
            return it->second;
        std::array<uint32_t, 256> table;
        // Start from Windows-1252, so a page without a converter, or a byte the converter rejects,
        // still has a value.
        for (int b = 0; b < 256; ++b)
            table[b] = Cp1252(static_cast<unsigned char>(b));
        // 1252 needs no converter, because the starting values are already its table.
        iconv_t cd = cp == 1252 ? reinterpret_cast<iconv_t>(-1) : Converter(cp);
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            for (int b = 0x80; b < 0x100; ++b) {
                std::string one(1, static_cast<char>(b)), utf8;
                // A rejected byte comes back as U+FFFD with a false result; testing the result
                // keeps the Windows-1252 value instead.
                if (DecodeWith(cd, one, utf8) && !utf8.empty())
                    table[b] = FirstCodePoint(utf8);
            }
        }
        return m_tables.emplace(cp, table).first->second;
    }

    // Reads the first character of the converter's output, which must not be empty. E2 82 AC gives
    // 0x2000 | 0x80 | 0x2C = 0x20AC. A sequence cut short in its three- or four-byte form gives
    // U+FFFD.
    static uint32_t FirstCodePoint(const std::string& s)
    {
        unsigned char c = static_cast<unsigned char>(s[0]);
        if (c < 0x80 || s.size() < 2)
            return c;
        if (c < 0xE0)
            return ((c & 0x1F) << 6) | (s[1] & 0x3F);
        if (c < 0xF0 && s.size() >= 3)
            return ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        if (s.size() >= 4)
            return ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        return 0xFFFD;
    }

    // True when every byte converted; bytes that do not are U+FFFD.
    static bool DecodeWith(iconv_t cd, const std::string& bytes, std::string& out)
    {
        // The converter is cached and shared between calls, so any shift state left by the
        // previous text is cleared first.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool clean = true;
        std::vector<char> in(bytes.begin(), bytes.end());
        char* src = in.data();
        size_t left = in.size();
        char buffer[256];
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            size_t r = iconv(cd, &src, &left, &dst, &room);
            // Whatever was converted before an error or a full buffer is kept. E2BIG means only
            // that the buffer is full, and the loop goes on with the rest.
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                clean = false;
                AppendUtf8(out, 0xFFFD);
                // Step over exactly one byte, so the loop always moves on; a lead byte cut off at
                // the end of the text also ends here.
                ++src;
                --left;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return clean;
    }

    std::map<int, iconv_t> m_converters;
    std::map<int, std::array<uint32_t, 256>> m_tables;
};

// Where the current group's content goes: into the journal, nowhere, or into one of the two
// tables.
enum class Dest { Text, Skip, FontTable, ColorTable };

// What "{" saves and "}" restores. The code page, the default font and the tables belong to the
// whole document and are kept in the parser instead.
struct GroupState {
    Dest m_dest = Dest::Text;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    int m_nFont = -1; // index into the font table
    int m_nHalfPoints = 0;
    int m_nColor = 0; // index into the colour table; 0 automatic
    int m_nUc = 1; // fallback characters after "\uN"
};

struct FontEntry {
    std::string m_strName;
    int m_nCodePage = 0; // 0: the document's
};

// m_bSet tells an empty entry, which means the automatic colour, from an explicit black, since
// both have the value 0.
struct ColorEntry {
    bool m_bSet = false;
    uint32_t m_nRgb = 0;
};

// Groups nested deeper than this share the state of the last one kept, so
// a flood of "{" costs no memory.
constexpr size_t kMaxDepth = 512;

// Words that turn the rest of their group into skipped content. The match is exact and
// case-sensitive. A word that is neither here nor handled in Word is ignored, and the text of its
// group is read as text.
const char* const kSkipped[] = {"stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
    "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable",
    "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
    "latentstyles", "datastore", "filetbl", "nonshppict", "xe", "tc", "private", "pgdsctbl", "listpicture",
    "mmathPr", "bkmkstart", "bkmkend", "annotation", "atnid", "atnauthor", "atrfstart", "atrfend",
    "userprops", "docvar", "shpinst", "pn", "objdata", "template", "fldtype"};

bool IsSkippedDestination(std::string_view word)
{
    for (const char* name : kSkipped)
        if (word == name)
            return true;
    return false;
}

bool IsUnderlineOn(std::string_view word)
{
    // \ul and its styles (\uld, \uldb, \ulwave...), but not \ulnone or the
    // underline colour \ulc.
    return word.size() >= 2 && word.substr(0, 2) == "ul" && word != "ulnone" && word != "ulc";
}

// Serves for one parse: Parse moves the result out. It keeps a reference to the input, which must
// outlive it.
class CRtfParser {
public:
    explicit CRtfParser(const std::string& bytes)
        : m_bytes(bytes)
    {
    }

    CJournalText Parse()
    {
        size_t i = 0, n = m_bytes.size();
        while (i < n) {
            char c = m_bytes[i];
            if (c == '{') {
                // The text before the brace belongs to the outer state, so it is flushed before
                // that state is saved.
                FlushBytes();
                m_nSkip = 0;
                if (m_stack.size() < kMaxDepth)
                    m_stack.push_back(m_state);
                else
                    ++m_nOverflow;
                ++i;
            } else if (c == '}') {
                // Flushed before PopGroup, or the group's last text would take the outer group's
                // font and format.
                FlushBytes();
                m_nSkip = 0;
                ++i;
                if (!PopGroup())
                    break; // the document's group has closed
            } else if (c == '\\') {
                i = Control(i + 1);
            } else if (c == '\r' || c == '\n') {
                // Raw line ends only wrap the source: they are not text and do not count as
                // fallback characters. Pending bytes are not flushed here, so a double-byte
                // character split by one is still decoded whole.
                ++i;
            } else if (m_state.m_dest == Dest::Text && m_nSkip == 0) {
                // A stretch of plain text goes in whole.
                size_t end = i + 1;
                while (end < n && m_bytes[end] != '\\' && m_bytes[end] != '{' && m_bytes[end] != '}'
                    && m_bytes[end] != '\r' && m_bytes[end] != '\n')
                    ++end;
                m_strBytes.append(m_bytes, i, end - i);
                i = end;
            } else {
                Byte(static_cast<unsigned char>(c));
                ++i;
            }
        }
        // Input cut off before its last "}" still yields the text read so far.
        FlushBytes();
        return std::move(m_out);
    }

private:
    // Returns false when the outermost group closes, which ends the parse and leaves out whatever
    // follows it.
    bool PopGroup()
    {
        // Groups beyond kMaxDepth are the innermost ones, so their closing braces come first and
        // are matched by count, without touching the state.
        if (m_nOverflow > 0) {
            --m_nOverflow;
            return true;
        }
        if (m_stack.empty())
            return true; // a stray "}" before any group
        // An entry whose ";" is absent is stored when its group closes. After a normal ";" this
        // call finds no entry number and stores nothing.
        if (m_state.m_dest == Dest::FontTable)
            CommitFont();
        m_state = m_stack.back();
        m_stack.pop_back();
        return !m_stack.empty();
    }

    // Reads one control sequence, with i just past the backslash, and returns the position after
    // it, never beyond the end of the input.
    size_t Control(size_t i)
    {
        const size_t n = m_bytes.size();
        if (i >= n)
            return n;
        unsigned char c = static_cast<unsigned char>(m_bytes[i]);
        if (IsLetter(c)) {
            size_t start = i;
            while (i < n && IsLetter(static_cast<unsigned char>(m_bytes[i])))
                ++i;
            // Control words are at most 32 letters; longer ones are nothing we know.
            std::string_view word(m_bytes.data() + start, std::min<size_t>(i - start, 32));
            bool hasParam = false, negative = false;
            long long param = 0;
            // "-" is a sign only when a digit follows; otherwise it stays in the input as text.
            if (i + 1 < n && m_bytes[i] == '-' && IsDigit(static_cast<unsigned char>(m_bytes[i + 1]))) {
                negative = true;
                ++i;
            }
            int digits = 0;
            while (i < n && IsDigit(static_cast<unsigned char>(m_bytes[i]))) {
                // Ten digits fit easily in a long long. Further digits are consumed without being
                // added, so a long number can neither overflow nor spill into the text.
                if (digits++ < 10)
                    param = param * 10 + (m_bytes[i] - '0');
                hasParam = true;
                ++i;
            }
            if (negative)
                param = -param;
            // The range is symmetric and fits an int: 9999999999 becomes 2147483647.
            param = std::clamp<long long>(param, -2147483647LL, 2147483647LL);
            // One space ends the word and belongs to it; a second one is text.
            if (i < n && m_bytes[i] == ' ')
                ++i;
            // Handled here and not in Word, because the bytes must be jumped over in skipped
            // groups as well: a brace among them would upset the nesting.
            if (word == "bin") {
                // Binary data: skipped whole, never read as text.
                size_t count = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
                // A count larger than the rest of the input stops at its end.
                return i + std::min(count, n - i);
            }
            Word(word, hasParam, static_cast<int>(param));
            return i;
        }
        if (c == '\'') {
            int hi = i + 1 < n ? Hex(m_bytes[i + 1]) : -1;
            int lo = i + 2 < n ? Hex(m_bytes[i + 2]) : -1;
            // Only the valid part of a damaged escape is consumed, so a brace or backslash after
            // it still has its effect.
            if (hi < 0)
                return i + 1;
            if (lo < 0)
                return i + 2;
            // \'e9 gives 14 * 16 + 9 = 233. It is marked as escaped, so \'3b is not taken for the
            // ";" that ends a table entry.
            Byte(static_cast<unsigned char>(hi * 16 + lo), true);
            return i + 3;
        }
        Symbol(static_cast<char>(c));
        return i + 1;
    }

    static bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
    static int Hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A character of the input: text, or part of a font or colour entry.
    void Byte(unsigned char b, bool escaped = false)
    {
        switch (m_state.m_dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            if (m_nSkip > 0)
                --m_nSkip;
            else if (b == ';' && !escaped)
                CommitFont();
            else
                m_strFontBytes += static_cast<char>(b);
            return;
        case Dest::ColorTable:
            if (b == ';' && !escaped) {
                // Each ";" closes an entry, even an empty one, since position is the colour's
                // number: in "\colortbl;\red255;" entry 0 stays unset and entry 1 is red.
                m_colors.push_back(m_color);
                m_color = ColorEntry();
            }
            return;
        case Dest::Text:
            if (m_nSkip > 0) {
                --m_nSkip;
                return;
            }
            m_strBytes += static_cast<char>(b);
            return;
        }
    }

    // Handles a backslash followed by something that is neither a letter nor a quote.
    void Symbol(char c)
    {
        if (m_state.m_dest == Dest::Skip)
            return;
        if (c == '*') {
            // An ignorable destination: none of them holds journal text.
            m_state.m_dest = Dest::Skip;
            return;
        }
        if (c == '\\' || c == '{' || c == '}') {
            Byte(static_cast<unsigned char>(c), true);
            return;
        }
        if (m_state.m_dest != Dest::Text)
            return;
        // A symbol in a fallback counts as one character, as a byte does.
        if (m_nSkip > 0) {
            --m_nSkip;
            return;
        }
        switch (c) {
        case '~':
            Unicode(0x00A0);
            break;
        case '_':
            Unicode(0x2011);
            break;
        // For "\" before CR LF the CR gives the paragraph mark and Parse drops the LF, so there is
        // just one.
        case '\n':
        case '\r':
            Unicode('\n');
            break; // "\" before a line end is a paragraph mark
        default:
            break; // "\-" optional hyphen, "\:" index entry and unknown ones
        }
    }

    // Acts on a control word according to the destination: the font and colour tables take only
    // their own words, and a skipped group takes none.
    void Word(std::string_view word, bool hasParam, int param)
    {
        Dest dest = m_state.m_dest;
        if (dest == Dest::Skip)
            return;
        if (dest == Dest::FontTable) {
            if (word == "f") {
                // A new number begins a new entry, so one still open without its ";" is stored
                // first.
                CommitFont();
                m_nFontEntry = param;
            } else if (word == "fcharset") {
                m_nFontCodePage = CodePageOfCharset(param);
            } else if (word == "cpg" && param > 0) {
                m_nFontCodePage = param;
            } else if (word == "u") {
                // The 8-bit bytes read so far come before this character, so they are decoded into
                // the name first.
                FontNameBytes();
                // Font names keep to the basic plane: a surrogate stands for nothing there.
                uint32_t cp = static_cast<uint32_t>(std::clamp(param < 0 ? param + 65536 : param, 1, 0xFFFF));
                AppendUtf8(m_strFontName, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
                m_nSkip = m_state.m_nUc;
            } else if (m_nSkip > 0) {
                --m_nSkip;
            }
            return;
        }
        if (dest == Dest::ColorTable) {
            // Components are held to 0..255, so none can spill into its neighbour's bits; a word
            // without a number counts as 0.
            int v = std::clamp(param, 0, 255);
            if (word == "red")
                m_color.m_nRgb = (m_color.m_nRgb & 0x00FFFF) | (static_cast<uint32_t>(v) << 16);
            else if (word == "green")
                m_color.m_nRgb = (m_color.m_nRgb & 0xFF00FF) | (static_cast<uint32_t>(v) << 8);
            else if (word == "blue")
                m_color.m_nRgb = (m_color.m_nRgb & 0xFFFF00) | static_cast<uint32_t>(v);
            else
                return;
            // Any component marks the entry as set, so \red0\green0\blue0 is an explicit black and
            // not the automatic colour.
            m_color.m_bSet = true;
            return;
        }

        if (m_nSkip > 0) {
            // A fallback may be written as a control word; it counts as one character.
            --m_nSkip;
            return;
        }
        if (word == "fonttbl") {
            FlushBytes();
            m_state.m_dest = Dest::FontTable;
        } else if (word == "colortbl") {
            FlushBytes();
            m_state.m_dest = Dest::ColorTable;
            m_color = ColorEntry();
        } else if (IsSkippedDestination(word)) {
            FlushBytes();
            m_state.m_dest = Dest::Skip;
        } else if (word == "par" || word == "sect" || word == "page" || word == "row") {
            // Table rows end in a line break and cells in a tab, so a table comes out as lines of
            // tab-separated text.
            Unicode('\n');
        } else if (word == "line") {
            Unicode(0x2028);
        } else if (word == "tab" || word == "cell") {
            Unicode('\t');
        } else if (word == "u") {
            // The parameter is a signed 16-bit number: -3913 stands for -3913 + 65536 = 61623.
            int code = param < 0 ? param + 65536 : param;
            Unicode(static_cast<uint32_t>(std::clamp(code, 0, 0xFFFF)));
            m_nSkip = m_state.m_nUc;
        } else if (word == "uc") {
            m_state.m_nUc = std::clamp(param, 0, 16);
        } else if (word == "b") {
            // \b and \b1 switch on, \b0 switches off; italic and underline work the same way.
            Format().m_bBold = !hasParam || param != 0;
        } else if (word == "i") {
            Format().m_bItalic = !hasParam || param != 0;
        } else if (word == "ulnone") {
            Format().m_bUnderline = false;
        } else if (IsUnderlineOn(word)) {
            Format().m_bUnderline = !hasParam || param != 0;
        } else if (word == "plain") {
            GroupState& s = Format();
            s.m_bBold = s.m_bItalic = s.m_bUnderline = false;
            // -1 when no \deff was read, which leaves the text without a font name.
            s.m_nFont = m_nDefaultFont;
            s.m_nHalfPoints = 0;
            s.m_nColor = 0;
        } else if (word == "f") {
            Format().m_nFont = param;
        } else if (word == "fs") {
            // A size of 0 means that none is set; a missing, zero or negative number gives that.
            Format().m_nHalfPoints = hasParam && param > 0 ? std::min(param, 3276) : 0;
        } else if (word == "cf") {
            Format().m_nColor = std::max(param, 0);
        } else if (word == "deff") {
            m_nDefaultFont = param;
            // Text before the first \f takes the default font, but a font already chosen is kept.
            if (m_state.m_nFont < 0)
                m_state.m_nFont = param;
        } else if (word == "ansicpg" && param > 0) {
            m_nCodePage = param;
        } else if (word == "mac") {
            m_nCodePage = 10000;
        } else if (word == "pc") {
            m_nCodePage = 437;
        } else if (word == "pca") {
            m_nCodePage = 850;
        } else if (word == "emdash") {
            Unicode(0x2014);
        } else if (word == "endash") {
            Unicode(0x2013);
        } else if (word == "emspace") {
            Unicode(0x2003);
        } else if (word == "enspace") {
            Unicode(0x2002);
        } else if (word == "qmspace") {
            Unicode(0x2005);
        } else if (word == "bullet") {
            Unicode(0x2022);
        } else if (word == "lquote") {
            Unicode(0x2018);
        } else if (word == "rquote") {
            Unicode(0x2019);
        } else if (word == "ldblquote") {
            Unicode(0x201C);
        } else if (word == "rdblquote") {
            Unicode(0x201D);
        }
    }

    // The state a format word changes; text before it keeps the old format.
    GroupState& Format()
    {
        FlushBytes();
        return m_state;
    }

    void Unicode(uint32_t cp)
    {
        if (m_state.m_dest != Dest::Text)
            return;
        // Pending bytes come before this character in the text. If they follow a high surrogate,
        // FlushBytes also settles that broken pair.
        FlushBytes();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (m_nHighSurrogate)
                Emit(0xFFFD);
            m_nHighSurrogate = cp;
            return;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (m_nHighSurrogate) {
                uint32_t high = m_nHighSurrogate;
                // Cleared before Emit, which would otherwise take the half as unpaired and write
                // U+FFFD before the character.
                m_nHighSurrogate = 0;
                // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                Emit(0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00));
            } else {
                Emit(0xFFFD);
            }
            return;
        }
        // A zero character is left out of the journal.
        if (cp == 0)
            return;
        Emit(cp);
    }

    void Emit(uint32_t cp)
    {
        std::string utf8;
        // A high surrogate still waiting here has no partner, so U+FFFD takes its place before the
        // new character.
        if (m_nHighSurrogate && (cp < 0xDC00 || cp > 0xDFFF)) {
            m_nHighSurrogate = 0;
            AppendUtf8(utf8, 0xFFFD);
        }
        AppendUtf8(utf8, cp);
        m_out.Append(utf8, CurrentFormat());
    }

    // Decodes the pending bytes and appends them in the current format, so it must run before that
    // format changes. With no bytes it does nothing and leaves a waiting surrogate alone.
    void FlushBytes()
    {
        if (m_strBytes.empty())
            return;
        std::string utf8;
        if (m_nHighSurrogate) {
            m_nHighSurrogate = 0;
            AppendUtf8(utf8, 0xFFFD);
        }
        int cp = m_nCodePage;
        auto font = m_fonts.find(m_state.m_nFont);
        // The font's own code page wins over the document's: after \fcharset204 the text is read
        // as 1251, whatever \ansicpg says.
        if (font != m_fonts.end() && font->second.m_nCodePage != 0)
            cp = font->second.m_nCodePage;
        m_codePages.Decode(cp, m_strBytes, utf8);
        m_strBytes.clear();
        m_out.Append(utf8, CurrentFormat());
    }

    KxTextFormat CurrentFormat() const
    {
        KxTextFormat f;
        f.m_bBold = m_state.m_bBold;
        f.m_bItalic = m_state.m_bItalic;
        f.m_bUnderline = m_state.m_bUnderline;
        auto font = m_fonts.find(m_state.m_nFont);
        if (font != m_fonts.end())
            f.m_strFont = font->second.m_strName;
        f.m_nHalfPoints = m_state.m_nHalfPoints;
        // Number 0, one beyond the table and one naming an empty entry all leave the automatic
        // colour.
        if (m_state.m_nColor > 0 && static_cast<size_t>(m_state.m_nColor) < m_colors.size()
            && m_colors[m_state.m_nColor].m_bSet) {
            f.m_bColor = true;
            f.m_nColor = m_colors[m_state.m_nColor].m_nRgb;
        }
        return f;
    }

    void FontNameBytes()
    {
        m_codePages.Decode(m_nCodePage, m_strFontBytes, m_strFontName);
        m_strFontBytes.clear();
    }

    // Ends the current font entry. It is stored only with a number and a name that is not empty
    // after cleaning; a repeated number replaces the earlier entry.
    void CommitFont()
    {
        FontNameBytes();
        std::string name = KxCleanFontName(m_strFontName);
        if (!name.empty() && m_nFontEntry >= 0)
            m_fonts[m_nFontEntry] = {name, m_nFontCodePage};
        // Reset even when nothing was stored, so no name, number or code page passes to the next
        // entry.
        m_strFontName.clear();
        m_nFontEntry = -1;
        m_nFontCodePage = 0;
    }

    const std::string& m_bytes;
    CJournalText m_out;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    // Open groups beyond kMaxDepth, which have no saved state of their own.
    size_t m_nOverflow = 0;
    int m_nSkip = 0; // fallback characters still to skip
    // The first half of a pair waiting for its second; 0 when there is none.
    uint32_t m_nHighSurrogate = 0;
    std::string m_strBytes; // 8-bit text not yet decoded
    int m_nCodePage = 1252;
    int m_nDefaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    std::string m_strFontName; // UTF-8, and the 8-bit bytes that follow it
    std::string m_strFontBytes;
    int m_nFontEntry = -1;
    int m_nFontCodePage = 0;
    std::vector<ColorEntry> m_colors;
    ColorEntry m_color;
    CCodePages m_codePages;
};

} // namespace

// Reader and writer both clean names with this, so a name written comes back the same. The
// unsigned comparison lets UTF-8 bytes from 0x80 up through. " Arial; " gives "Arial", and a name
// of blanks gives an empty string.
std::string KxCleanFontName(const std::string& name)
{
    std::string clean;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != ';')
            clean += c;
    size_t a = clean.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    return clean.substr(a, clean.find_last_not_of(' ') - a + 1);
}

bool KxIsRtf(const std::string& bytes)
{
    size_t i = bytes.find_first_not_of(" \t\r\n");
    // compare takes at most the bytes that are left, so a shorter input is simply unequal.
    return i != std::string::npos && bytes.compare(i, 5, "{\\rtf") == 0;
}

// Does not check KxIsRtf: bytes without any group are parsed by the same rules and come out as
// text.
CJournalText KxReadRtf(const std::string& bytes)
{
    return CRtfParser(bytes).Parse();
}
