#pragma once
// The journal's text without widgets: a sequence of runs, each a stretch of
// UTF-8 text in one character format. This is what the journal file stores
// (as rich text, KxRtfReader / KxRtfWriter) and what the journal view edits.
//
// In the text, "\n" ends a paragraph, U+2028 is a line break inside one and
// "\t" a tab. Plain data; any thread may use its own copy.

#include <cstdint>
#include <string>
#include <vector>

struct KxTextFormat {
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    std::string m_strFont; // family name; empty: the editor's default font
    int m_nHalfPoints = 0; // font size in half points; 0: the editor's default size
    bool m_bColor = false; // false: the automatic (default) colour
    uint32_t m_nColor = 0; // 0xRRGGBB when m_bColor

    bool operator==(const KxTextFormat& o) const
    {
        return m_bBold == o.m_bBold && m_bItalic == o.m_bItalic && m_bUnderline == o.m_bUnderline
            && m_strFont == o.m_strFont && m_nHalfPoints == o.m_nHalfPoints && m_bColor == o.m_bColor
            && (!m_bColor || m_nColor == o.m_nColor);
    }
    bool operator!=(const KxTextFormat& o) const { return !(*this == o); }
};

struct CJournalRun {
    std::string m_strText;
    KxTextFormat m_format;
};

class CJournalText {
public:
    // Appends text in format, joining it to the last run when the format is
    // the same, so equal texts have equal runs whichever way they were built.
    void Append(const std::string& text, const KxTextFormat& format = KxTextFormat());
    const std::vector<CJournalRun>& Runs() const { return m_runs; }
    bool IsEmpty() const { return m_runs.empty(); }
    void Clear() { m_runs.clear(); }
    // The text without formats, in the conventions above.
    std::string PlainText() const;

    bool operator==(const CJournalText& o) const;
    bool operator!=(const CJournalText& o) const { return !(*this == o); }

    // U+2028, the line break inside a paragraph, in UTF-8.
    static constexpr const char* kLineBreak = "\xE2\x80\xA8";

private:
    std::vector<CJournalRun> m_runs;
};
