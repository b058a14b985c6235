// The journal's rich-text reader and writer: round trips, files other
// editors write, and what LibreOffice Writer reads from ours.
#include "model/files/CJournalFile.h"
#include "model/files/KxRtfReader.h"
#include "model/files/KxRtfWriter.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

KxTextFormat Bold()
{
    KxTextFormat f;
    f.m_bBold = true;
    return f;
}

// Sizes are in half points, so 28 stands for 14 points; 0 and an empty font mean that the run asks
// for none. The colour is 0xRRGGBB with a flag beside it, because black is 0 and must still differ
// from having no colour.
KxTextFormat Styled(bool bold, bool italic, bool underline, const std::string& font, int halfPoints,
    bool color = false, uint32_t rgb = 0)
{
    KxTextFormat f;
    f.m_bBold = bold;
    f.m_bItalic = italic;
    f.m_bUnderline = underline;
    f.m_strFont = font;
    f.m_nHalfPoints = halfPoints;
    f.m_bColor = color;
    f.m_nColor = rgb;
    return f;
}

// The name labels failures and also picks cases: the LibreOffice tests look for "control
// characters" and "fonts sizes colours" by name, so renaming either one changes what they run.
struct JournalCase {
    const char* m_name;
    std::vector<CJournalRun> m_runs;
};

CJournalText Make(const std::vector<CJournalRun>& runs)
{
    CJournalText text;
    for (const CJournalRun& run : runs)
        text.Append(run.m_strText, run.m_format);
    return text;
}

// The break inside a paragraph, as opposed to '\n', which ends one: the reader turns \par into
// '\n'.
const std::string kBreak = CJournalText::kLineBreak;

// Many of these texts sit on a spot where escaping can go wrong. In "é1" the digit must not be
// taken into the number of the escape before it, and a blank at the start of a line must not be
// lost as the delimiter of the control word that made the line. Black text checks that colour 0 is
// kept apart from no colour.
std::vector<JournalCase> RoundTripCases()
{
    return {
        {"empty", {}},
        {"plain", {{"Heart rate 72 bpm", {}}}},
        {"braces and backslashes", {{"a{b}c\\d \\par {\\b not bold} \\\\ end\\", {}}}},
        {"empty lines", {{"\n\nfirst\n\n\nlast\n\n", {}}}},
        {"leading blanks after breaks", {{"  x\n  y" + kBreak + " z\t w", {}}}},
        {"line breaks and tabs", {{"one" + kBreak + "two\tthree\n\tfour", {}}}},
        {"latin and symbols", {{"Café crème 25 °C µV € ½ “q” — naïve", {}}}},
        {"greek cyrillic cjk", {{"Ωμέγα Привет 中文测试 日本語", {}}}},
        {"beyond the basic plane", {{"emoji 😀 and 𝄞 clef", {}}}},
        {"digits after characters", {{"é1 ü2 €3 ?4", {}}}},
        {"control characters", {{std::string("bell\x07") + "esc\x1b" + "del\x7f", {}}}},
        {"formats",
            {{"plain ", {}}, {"bold", Bold()}, {" ", {}}, {"italic", Styled(false, true, false, "", 0)},
                {"under", Styled(false, false, true, "", 0)},
                {"all three", Styled(true, true, true, "", 0)}}},
        {"fonts sizes colours",
            {{"serif 14 ", Styled(false, false, false, "Liberation Serif", 28)},
                {"mono red ", Styled(true, false, false, "DejaVu Sans Mono", 20, true, 0xFF0000)},
                {"black", Styled(false, false, false, "", 0, true, 0x000000)},
                {"\nsans blue", Styled(false, true, false, "Liberation Sans", 18, true, 0x0000FF)},
                {" again red", Styled(false, false, false, "Liberation Serif", 28, true, 0xFF0000)}}},
        {"format across paragraphs", {{"bold\nstill bold" + kBreak + "and more\n", Bold()}, {"plain", {}}}},
        {"font name with odd characters", {{"x", Styled(false, false, false, "Fo{n}t\\Ünï", 24)}}},
    };
}

// What the plain text of a journal reads as once line breaks are lines.
std::string AsLines(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The break is matched as a whole byte sequence. i then moves on by all but one of its
        // bytes, as the loop's own ++i takes the last.
        if (text.compare(i, kBreak.size(), kBreak) == 0) {
            out += '\n';
            i += kBreak.size() - 1;
        } else if (text.compare(i, 4, "\xE2\x80\x86 ") == 0) {
            // Writer (7.4) takes each blank of a row of blanks as a
            // six-per-em space and a blank.
            out += ' ';
            // Three bytes of U+2006 and one blank make four: three are skipped here and the loop
            // takes the fourth.
            i += 3;
        } else if (text[i] != '\r') {
            out += text[i];
        }
    }
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out.erase(0, 3);
    // Line ends at the very end are dropped on both sides of a comparison, so journals that differ
    // only in trailing empty paragraphs count as equal here.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Fixture(const std::string& name)
{
    return KxReadFile(KxSourceDir() + "/tests/model/files/fixtures/journal/" + name);
}

// Runs LibreOffice headless on files to filter into outDir; false when it
// is not installed (the test skips) or failed.
bool Soffice(const std::string& dir, const std::string& filter, const std::vector<std::string>& files,
    const std::string& outDir)
{
    // The profile lies in the test's own folder, so the run does not use the user's LibreOffice
    // settings. The quotes keep the shell from splitting a filter name such as "txt:Text
    // (encoded):UTF8" at its blank or reading its brackets.
    std::string command = "soffice -env:UserInstallation=file://" + dir
        + "/lo-profile --headless --convert-to '" + filter + "' --outdir '" + outDir + "'";
    for (const std::string& f : files)
        command += " '" + f + "'";
    command += " >'" + dir + "/soffice.log' 2>&1";
    return std::system(command.c_str()) == 0;
}

bool HaveSoffice()
{
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

} // namespace

// Goes round twice: write, read, compare, then write again. The plain texts are compared before
// the runs because a differing text is printed, while the comparison of runs only says true or
// false.
TEST(JournalRtf, OurWriterReadsBackToTheSameRuns)
{
    for (const JournalCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.m_name);
        CJournalText text = Make(c.m_runs);
        std::string rtf = KxWriteRtf(text);
        // The loop below takes the bytes as unsigned char; where char is signed, a byte from 0x80
        // up would be negative and pass the test.
        EXPECT_TRUE(KxIsRtf(rtf));
        // Readers without Unicode support see plain 7-bit bytes.
        for (unsigned char b : rtf)
            EXPECT_LT(b, 0x80);
        CJournalText back = KxReadRtf(rtf);
        EXPECT_EQ(back.PlainText(), text.PlainText());
        EXPECT_TRUE(back == text) << rtf;
        // Written again, it is the same file.
        EXPECT_EQ(KxWriteRtf(back), rtf);
    }
}

TEST(JournalRtf, InvalidUtf8IsWrittenAsReplacementCharacters)
{
    CJournalText text;
    // Three broken sequences: a lead byte followed by a blank, a byte that UTF-8 never uses, and a
    // three-byte character cut after two bytes. Each gives one U+FFFD, so the pair E2 82 counts as
    // one error, and the blanks after them are kept.
    text.Append(std::string("ok \xC3 \xFF \xE2\x82 end"));
    EXPECT_EQ(KxReadRtf(KxWriteRtf(text)).PlainText(), "ok \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD end");
}

TEST(JournalRtf, ReaderHandlesWhatEditorsWrite)
{
    struct Case {
        const char* m_name;
        std::string m_rtf;
        // Paragraph ends and \row read as '\n', \tab and \cell as '\t'. The last cell of a row
        // leaves its tab too, hence "b\t\n" in the table case.
        std::string m_text;
    };
    const Case cases[] = {
        {"control word delimiters", R"({\rtf1 a\par b\par\pard c\tab d})", "a\nb\nc\td"},
        {"line ends in the file are not text", "{\\rtf1 one\r\ntwo\\par\nthree}", "onetwo\nthree"},
        {"backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
        {"escaped characters", R"({\rtf1 \{x\} \\ \~ \_ a\-b})", "{x} \\ \xC2\xA0 \xE2\x80\x91 ab"},
        {"windows-1252 bytes", R"({\rtf1\ansi caf\'e9 \'80 \'93q\'94})", "café € “q”"},
        {"unicode skips its fallback", R"({\rtf1 caf\u233\'e9 \u8364?x})", "café €x"},
        {"uc0 has no fallback", R"({\rtf1\uc0 \u233 x})", "éx"},
        {"uc2 skips two", R"({\rtf1\uc2 \u233\'e9\'e9x})", "éx"},
        {"fallback cut short by a group", R"({\rtf1\uc3 \u233 a{b}c})", "ébc"},
        {"negative unicode", R"({\rtf1 \u-3913?})", "\xEF\x82\xB7"},
        {"surrogate pair", R"({\rtf1 \uc0 \u55357\uc1 \u56832\'3f!})", "😀!"},
        {"lone surrogate", R"({\rtf1 \u55357?x})", "\xEF\xBF\xBDx"},
        {"typographic words", R"({\rtf1 \emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})",
            "—–‘’“”•"},
        {"skipped destinations",
            R"({\rtf1{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
            R"({\*\generator Gen;}{\*\unknown {nested} text}{\pict\pngblip 89504e47}{\header H}visible})",
            "visible"},
        {"field result is text", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} after})",
            "link after"},
        {"binary data is skipped", std::string("{\\rtf1 a\\bin4 {}\\x b}"), "a b"},
        {"cyrillic font charset", R"({\rtf1\ansi{\fonttbl{\f0 A;}{\f1\fcharset204 B;}}\f1\'cf\'f0\f0\'e9})",
            "Прé"},
        {"document code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0})", "Пр"},
        {"tables as tabs and lines", R"({\rtf1 a\cell b\cell\row c})", "a\tb\t\nc"},
        {"unbalanced and truncated", R"({\rtf1 {\b bold} tail {\i open)", "bold tail open"},
        {"cut inside a control word", "{\\rtf1 text\\pa", "text"},
        {"cut inside an escape", "{\\rtf1 text\\'e", "text"},
        {"text after the document is ignored", R"({\rtf1 in}out)", "in"},
        {"stray closing brace first", R"(}{\rtf1 x})", "x"},
        {"overlong control word and number",
            R"({\rtf1 \abcdefghijklmnopqrstuvwxyzabcdefghijklmnop99999999999999 x})", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(KxReadRtf(c.m_rtf).PlainText(), c.m_text);
    }
}

TEST(JournalRtf, ReaderTakesFormatsFromGroupsAndWords)
{
    // Entry 0 of the colour table is the empty one before the first semicolon, so \cf1 is red.
    // \plain drops size and colour and returns to font 1, which \deff1 made the default.
    CJournalText text = KxReadRtf(
        R"({\rtf1\ansi\deff1{\fonttbl{\f0\froman Times;}{\f1\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
        R"(\fs20 a{\b b{\i c}\ul d\ulnone e}\b f\b0 g\cf1 h\plain i\f0\fs30 j})");
    // Leaving a group brings back the format from before it, so italic ends with c. The e is bold
    // inside its group and f by a new \b after it; the formats are the same, so the two letters
    // come as one run, "ef".
    std::vector<CJournalRun> expected = {
        {"a", Styled(false, false, false, "Arial", 20)},
        {"b", Styled(true, false, false, "Arial", 20)},
        {"c", Styled(true, true, false, "Arial", 20)},
        {"d", Styled(true, false, true, "Arial", 20)},
        {"ef", Styled(true, false, false, "Arial", 20)},
        {"g", Styled(false, false, false, "Arial", 20)},
        {"h", Styled(false, false, false, "Arial", 20, true, 0xFF0000)},
        {"i", Styled(false, false, false, "Arial", 0)},
        {"j", Styled(false, false, false, "Times", 30)},
    };
    ASSERT_EQ(text.Runs().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].m_strText);
        EXPECT_EQ(text.Runs()[i].m_strText, expected[i].m_strText);
        EXPECT_TRUE(text.Runs()[i].m_format == expected[i].m_format);
    }
}

TEST(JournalRtf, ReaderSurvivesDeepNestingAndEveryPrefix)
{
    // 200000 open groups could use up the stack of a reader that called itself for each one. The "
    // y" after them shows that the closing braces lead back to the outer group, where text still
    // counts.
    std::string deep = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(200000, '}') + " y}";
    EXPECT_EQ(KxReadRtf(deep).PlainText(), "x y");
    std::string file = Fixture("libreoffice-unicode.rtf");
    ASSERT_FALSE(file.empty());
    std::string whole = KxReadRtf(file).PlainText();
    for (size_t n = 0; n <= file.size(); ++n) {
        std::string part = KxReadRtf(file.substr(0, n)).PlainText();
        // A cut file reads as a beginning of the whole text, give or take
        // a character whose fallback was cut off with it.
        ASSERT_LE(part.size(), whole.size() + 4) << n;
    }
}

// Files LibreOffice Writer made from the HTML pages beside them.
TEST(JournalRtf, ReadsWhatLibreOfficeWrites)
{
    CJournalText formats = KxReadRtf(Fixture("libreoffice-formats.rtf"));
    EXPECT_EQ(formats.PlainText(),
        "Plain line, then bold, italic, underlined and both.\n"
        "Large serif and red text.\n"
        "Braces { } and a backslash \\ stay.\n"
        "First line"
            + kBreak
            + "second line after a break\n"
              "After an empty paragraph.\n");
    // Looks for the first run whose text is exactly word, so it also checks that the reader split
    // the runs there. Without a match it records a failure and returns a default format, and the
    // later checks still run.
    auto formatOf = [&](const std::string& word) {
        for (const CJournalRun& run : formats.Runs())
            if (run.m_strText == word)
                return run.m_format;
        ADD_FAILURE() << "no run " << word;
        return KxTextFormat();
    };
    EXPECT_TRUE(formatOf("bold").m_bBold);
    EXPECT_FALSE(formatOf("bold").m_bItalic);
    EXPECT_TRUE(formatOf("italic").m_bItalic);
    EXPECT_TRUE(formatOf("underlined").m_bUnderline);
    EXPECT_TRUE(formatOf("both").m_bBold && formatOf("both").m_bItalic);
    EXPECT_EQ(formatOf("Large serif").m_strFont, "Liberation Serif");
    EXPECT_EQ(formatOf("Large serif").m_nHalfPoints, 36);
    EXPECT_TRUE(formatOf("red text").m_bColor);
    EXPECT_EQ(formatOf("red text").m_nColor, 0xFF0000u);
    EXPECT_FALSE(formatOf(", ").m_bBold);

    EXPECT_EQ(KxReadRtf(Fixture("libreoffice-unicode.rtf")).PlainText(),
        "Café crème, 25 °C, µV, € 12, naïve — “quoted”\n"
        "Ωmega αβγ, Привет мир, 中文测试, 😀 emoji\n"
        "Tab separated values\n");
}

// Written by hand in the manner of Windows rich-edit controls: a Cyrillic
// font with 8-bit bytes, formats switched on and off by words, and a NUL
// after the document.
TEST(JournalRtf, ReadsRichEditStyleFiles)
{
    CJournalText text = KxReadRtf(Fixture("richedit-style.rtf"));
    EXPECT_EQ(text.PlainText(),
        "Heart rate 72 bpm, resting, ok\nПривет été\nBlue Arial 14" + kBreak + "next line\ttabbed\n");
    // The checks on the blue run sit inside the loop and would be passed over in silence if no run
    // began with "Blue"; the flag makes that a failure.
    bool sawBlue = false;
    for (const CJournalRun& run : text.Runs()) {
        if (run.m_strText == "72") {
            EXPECT_TRUE(run.m_format.m_bBold);
        }
        if (run.m_strText.find("Blue") == 0) {
            sawBlue = true;
            EXPECT_EQ(run.m_format.m_strFont, "Arial");
            EXPECT_EQ(run.m_format.m_nHalfPoints, 28);
            EXPECT_EQ(run.m_format.m_nColor, 0x0000FFu);
        }
    }
    EXPECT_TRUE(sawBlue);
}

TEST(JournalFile, LoadsSavesAndNeverTruncatesWhatItCouldNotRead)
{
    CTempProgramDir dir;
    std::string error;
    CJournalText text;
    EXPECT_EQ(CJournalFile::Load(dir.File("none.rtf"), text, error), KxJournalLoad::Missing);

    // New leaves an empty file: an empty journal.
    dir.Write("empty.rtf", "");
    EXPECT_EQ(CJournalFile::Load(dir.File("empty.rtf"), text, error), KxJournalLoad::Ok);
    EXPECT_TRUE(text.IsEmpty());

    // A plain text file is taken as text, in UTF-8 or Windows-1252.
    dir.Write("plain.rtf", "line one\r\nline two\rthree caf\xe9");
    // The lone byte E9 is not valid UTF-8, so the file is read as Windows-1252, where it is é. The
    // "\r\n" and the lone "\r" each become one '\n'.
    EXPECT_EQ(CJournalFile::Load(dir.File("plain.rtf"), text, error), KxJournalLoad::Ok);
    EXPECT_EQ(text.PlainText(), "line one\nline two\nthree café");

    // A name that cannot be read is reported as such, not as missing.
    std::filesystem::create_directory(dir.File("folder.rtf"));
    EXPECT_EQ(CJournalFile::Load(dir.File("folder.rtf"), text, error), KxJournalLoad::CannotRead);
    EXPECT_FALSE(error.empty());

    // Create makes a missing journal and leaves an existing one alone.
    dir.Write("kept.rtf", "{\\rtf1 kept}");
    EXPECT_TRUE(CJournalFile::Create(dir.File("kept.rtf"), error));
    EXPECT_EQ(dir.Read("kept.rtf"), "{\\rtf1 kept}");
    EXPECT_TRUE(CJournalFile::Create(dir.File("new.rtf"), error));
    EXPECT_TRUE(dir.Exists("new.rtf"));
    EXPECT_EQ(dir.Read("new.rtf"), "");

    text = Make({{"saved ", {}}, {"bold", Bold()}});
    ASSERT_TRUE(CJournalFile::Save(dir.File("kept.rtf"), text, error)) << error;
    CJournalText back;
    ASSERT_EQ(CJournalFile::Load(dir.File("kept.rtf"), back, error), KxJournalLoad::Ok);
    EXPECT_TRUE(back == text);

    // A failed save leaves the previous journal whole.
    chmod(dir.File("kept.rtf").c_str(), 0444);
    // The mode 0444 makes the save fail, and "lost" is a text that must not turn up in the file
    // afterwards.
    EXPECT_FALSE(CJournalFile::Save(dir.File("kept.rtf"), Make({{"lost", {}}}), error));
    chmod(dir.File("kept.rtf").c_str(), 0644);
    ASSERT_EQ(CJournalFile::Load(dir.File("kept.rtf"), back, error), KxJournalLoad::Ok);
    EXPECT_TRUE(back == text);
    EXPECT_FALSE(CJournalFile::Save(dir.File("no-such-folder/j.rtf"), text, error));
}

// Our files opened by LibreOffice Writer and saved as plain text.
TEST(JournalLibreOffice, ReadsOurTextUnchanged)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice (soffice, Debian package libreoffice-writer-nogui) is not installed";
    CTempProgramDir dir;
    std::vector<JournalCase> cases = RoundTripCases();
    std::vector<std::string> files;
    // The index goes into the file name, and the second loop finds its output by the same index,
    // so both loops must run over the same list and skip the same case.
    for (size_t i = 0; i < cases.size(); ++i) {
        if (std::string(cases[i].m_name) == "control characters")
            continue; // word processors drop them
        files.push_back(dir.File("case" + std::to_string(i) + ".rtf"));
        KxWriteFile(files.back(), KxWriteRtf(Make(cases[i].m_runs)));
    }
    ASSERT_TRUE(Soffice(dir.Path(), "txt:Text (encoded):UTF8", files, dir.Path() + "/txt"))
        << KxReadFile(dir.File("soffice.log"));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (std::string(cases[i].m_name) == "control characters")
            continue;
        SCOPED_TRACE(cases[i].m_name);
        // soffice keeps the base name and changes the extension: case3.rtf becomes case3.txt.
        std::string txt = dir.Path() + "/txt/case" + std::to_string(i) + ".txt";
        ASSERT_TRUE(std::filesystem::exists(txt)) << KxReadFile(dir.File("soffice.log"));
        EXPECT_EQ(AsLines(KxReadFile(txt)), AsLines(Make(cases[i].m_runs).PlainText()));
    }
}

// Our files opened by LibreOffice Writer and saved as rich text again: its
// file holds our formats, so Writer understood them.
TEST(JournalLibreOffice, KeepsOurFormats)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice (soffice, Debian package libreoffice-writer-nogui) is not installed";
    CTempProgramDir dir;
    JournalCase formats;
    for (const JournalCase& c : RoundTripCases())
        if (std::string(c.m_name) == "fonts sizes colours")
            formats = c;
    formats.m_runs.push_back({"\nbold italic", Styled(true, true, false, "", 0)});
    formats.m_runs.push_back({" underlined", Styled(false, false, true, "", 0)});
    CJournalText ours = Make(formats.m_runs);
    std::string file = dir.File("ours.rtf");
    KxWriteFile(file, KxWriteRtf(ours));
    ASSERT_TRUE(Soffice(dir.Path(), "rtf:Rich Text Format", {file}, dir.Path() + "/lo"))
        << KxReadFile(dir.File("soffice.log"));
    CJournalText theirs = KxReadRtf(KxReadFile(dir.Path() + "/lo/ours.rtf"));
    EXPECT_EQ(AsLines(theirs.PlainText()), AsLines(ours.PlainText()));
    // Each of our runs is a stretch of the same text in the same format
    // there (Writer may split or join runs, and names its default font).
    std::string all = theirs.PlainText();
    for (const CJournalRun& run : ours.Runs()) {
        SCOPED_TRACE(run.m_strText);
        // A '\n' at the head of our run ends the paragraph before it; in Writer's file it may sit
        // in another run, so the search starts at the first character after it.
        std::string want = run.m_strText;
        if (!want.empty() && want[0] == '\n')
            want.erase(0, 1);
        size_t at = all.find(want);
        ASSERT_NE(at, std::string::npos);
        // pos is the byte offset in all where the current run of Writer's begins. The run wanted
        // is the one that covers the first byte of our text: "mono red " begins at 9, after the
        // nine bytes of "serif 14 ", so it is the run with pos <= 9 < pos + size.
        size_t pos = 0;
        for (const CJournalRun& their : theirs.Runs()) {
            if (at >= pos && at < pos + their.m_strText.size()) {
                const KxTextFormat& f = their.m_format;
                EXPECT_EQ(f.m_bBold, run.m_format.m_bBold);
                EXPECT_EQ(f.m_bItalic, run.m_format.m_bItalic);
                EXPECT_EQ(f.m_bUnderline, run.m_format.m_bUnderline);
                // An empty font, size 0 or no colour flag means that our run left the choice open,
                // so whatever Writer put there is accepted.
                if (!run.m_format.m_strFont.empty()) {
                    EXPECT_EQ(f.m_strFont, run.m_format.m_strFont);
                }
                if (run.m_format.m_nHalfPoints) {
                    EXPECT_EQ(f.m_nHalfPoints, run.m_format.m_nHalfPoints);
                }
                if (run.m_format.m_bColor) {
                    EXPECT_EQ(f.m_nColor, run.m_format.m_nColor);
                }
                break;
            }
            pos += their.m_strText.size();
        }
    }
}
