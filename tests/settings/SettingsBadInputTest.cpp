// A settings file is text users edit by hand: the reader must take what it
// can and keep the rest, and never crash, hang or grow without bound.

#include "SettingsTestUtil.h"

#include "KxTestSupport.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
// Changes the first occurrence only. If the text is not found the test fails, so a change in the
// file format cannot turn a damaged-input case into a check of undamaged text.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Builds channel rows titled R0, R1 and so on, so a test can tell from a title which row of the
// file ended up in which place.
std::string Rows(int n)
{
    std::string rows;
    for (int i = 0; i < n; ++i)
        rows += "R" + std::to_string(i)
            + " \t V \t V \t 1 \t1.000000 \t 0.000000 \t1.000000 \t 0.000000 \t5.000000 \t "
              "-5.000000 \t0 \t 0 \t25 \t0.500000 \t 0.000000\n";
    return rows;
}

// A version 5 record with a chosen channel-row count and that many rows.
std::string RecordWithRows(const std::string& rowCount, int rowsPresent)
{
    // The row count is passed as text and apart from the rows present, so the two can disagree.
    // The later fields hold telltale values: 77 for the points to stop after, 3 for the stimulator
    // mode, Max for the only column and 1 for the start mode. Finding them shows the reader was
    // still in step after the rows.
    return "many \t none \t 200\t 10.000000\t " + rowCount + "\t 4\n0 \t1 \t30.000000 \t 1 \t 50 \t 10 \n"
        + Rows(rowsPresent) + "0 \t 77 \t\t 0 \t 0 \t -2 \t 65535 \t 0 \t 0 \t 0\n"
        + "3 \t 1.250000 \t 5.000000 \t 5.000000 \t 1 \t 0.000000\nFUNCTIONS \tMax \t\n1 \t 0 \t\n";
}
} // namespace

TEST(SettingsBadInput, EveryTruncationOfAFileReadsSafelyAndKeepsWhatWasThere)
{
    // Two experiments as Edit writes them; cut at every byte.
    std::string text = KxSettingsHeader(2) + RichRecord(2).ToText() + "\n" + RichRecord(4).ToText() + "\n";
    CTempProgramDir dir;
    // The loop includes n equal to the full size, so the uncut file goes through the same check as
    // the empty one.
    for (size_t n = 0; n <= text.size(); ++n) {
        dir.Write("cut.kxs", text.substr(0, n));
        // The braces are needed: with round brackets this line would declare a function.
        CExperimentList list {CSettings()};
        list.Read(dir.File("cut.kxs"));
        // The header promises two experiments, and no cut may make the list longer than that.
        ASSERT_LE(list.Count(), 2);
    }
    CExperimentList whole {CSettings()};
    whole.Read(dir.File("cut.kxs"));
    ASSERT_EQ(whole.Count(), 2);
    // The whole file must come back byte for byte, which shows that the text cut above was valid
    // to begin with.
    EXPECT_EQ(whole.FileText(), text);

    // A record cut inside its second channel row: what follows keeps the
    // values it had before the read.
    std::string record = CSettings().ToText();
    size_t cut = record.find("Channel^2");
    ASSERT_NE(cut, std::string::npos);
    // "Channel^2" takes 9 of the 20 characters, and the rest covers the units and the separators
    // around them. The values in place before the read come from RichRecord, so they differ from
    // the defaults and can be told apart from values read from the text.
    CSettings s = ReadRecord(record.substr(0, cut + 20), 5, RichRecord(2));
    EXPECT_EQ(s.m_strName, "default");
    // The row count stands ahead of the rows, so it is 16 although the second row is already
    // incomplete.
    EXPECT_EQ(s.m_nChannelRows, 16);
    EXPECT_EQ(s.m_astrTitle[0], "Channel 1");
    EXPECT_EQ(s.m_astrTitle[1], "Channel 2");
    EXPECT_EQ(s.m_astrUnits[1], "Volts");
    // From here on the text had ended, so these are the values RichRecord supplied.
    EXPECT_EQ(s.m_astrTitle[2], "ECG lead 3");
    EXPECT_EQ(s.m_stim.m_nMode, 2);
    EXPECT_EQ(s.m_stim.m_nTrainInterval, 250);
    EXPECT_EQ(s.m_nStopAfterPoints, 5000);
}

// Each case damages one spot and checks two things where it can: the damaged field holds a
// sensible value, and fields further on are still read from their own places.
TEST(SettingsBadInput, MalformedFieldsKeepTheirValues)
{
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const CSettings&)> check;
    };
    const std::string v5 = CSettings().ToText();
    const std::string longToken(1000, 'x');
    const Case cases[] = {
        {"empty file: defaults, every row enabled", "",
            [](const CSettings& s) {
                CSettings d;
                for (int i = 0; i < 16; ++i)
                    d.m_abEnabled[i] = 1;
                // Comparing the full text covers every saved field at once.
                EXPECT_EQ(CSettings(s).ToText(), d.ToText());
            }},
        {"word for the speed", Replaced(v5, " 200\t", " fast\t"),
            [](const CSettings& s) { EXPECT_EQ(s.m_nSpeed, 200); }},
        {"numbers too large for their fields",
            Replaced(Replaced(v5, " 200\t", " 99999999999\t"), "10.000000", "1e99"),
            [](const CSettings& s) {
                // 99999999999 does not fit a 32-bit integer and 1e99 does not fit a float. Both
                // are dropped and not cut to the largest value.
                EXPECT_EQ(s.m_nSpeed, 200);
                EXPECT_FLOAT_EQ(s.m_fDisplayTime, 10.0f);
            }},
        {"nan and inf", Replaced(Replaced(v5, "5.000000 \t -5.000000", "nan \t -inf"), "10.000000", "inf"),
            [](const CSettings& s) {
                // Both nan and inf are texts a number parser may accept, and neither may reach the
                // display limits or time.
                EXPECT_FLOAT_EQ(s.m_fDisplayTime, 10.0f);
                EXPECT_FLOAT_EQ(s.m_display.m_afDisplayMax[0], 5.0f);
                EXPECT_FLOAT_EQ(s.m_display.m_afDisplayMin[0], -5.0f);
            }},
        {"a name longer than 397 characters", Replaced(v5, "default", longToken),
            [&](const CSettings& s) {
                // The name is cut to 397 characters, but the other 603 must still be consumed.
                // Otherwise they would be taken for the help file and shift every field after it.
                EXPECT_EQ(s.m_strName, longToken.substr(0, 397));
                EXPECT_EQ(s.m_strHelpFile, "none");
                EXPECT_EQ(s.m_astrTitle[15], "Channel 16"); // still in step
                EXPECT_EQ(s.m_stim.m_nMode, 0);
            }},
        {"a function line longer than 397 characters", Replaced(v5, "10 \n", "10 " + longToken + "\n"),
            [](const CSettings& s) {
                // The long text follows the last number of its line, so that number must survive
                // and the channel rows must start on the next line.
                EXPECT_EQ(s.m_display.m_nZeroPoints, 10);
                EXPECT_EQ(s.m_astrTitle[0], "Channel 1");
                EXPECT_EQ(s.m_astrTitle[15], "Channel 16");
            }},
        {"NUL bytes in a name", Replaced(v5, "default", std::string("de\0fault", 8)),
            [](const CSettings& s) {
                // The length 8 is given because the literal would otherwise end at the NUL: 2
                // characters, the NUL and 5 more.
                EXPECT_EQ(s.m_strName, std::string("de\0fault", 8));
                EXPECT_EQ(s.m_nSpeed, 200);
            }},
        {"20 channel rows: 16 kept, the rest skipped", RecordWithRows("20", 20),
            [](const CSettings& s) {
                EXPECT_EQ(s.m_nChannelRows, 16);
                // R15 is the sixteenth row. R16 to R19 have no place to go but must be read past,
                // or 77 would not be found as the points to stop after.
                EXPECT_EQ(s.m_astrTitle[15], "R15");
                EXPECT_EQ(s.m_nStopAfterPoints, 77);
                EXPECT_EQ(s.m_stim.m_nMode, 3);
                EXPECT_EQ(s.m_display.m_anColumn[7], 1);
                // Max is the only name on the functions line, so column 7 is on and column 0,
                // which is on without such a line, is off.
                EXPECT_EQ(s.m_display.m_anColumn[0], 0);
                EXPECT_EQ(s.m_nStartMode, 1);
            }},
        {"a huge channel-row count with few rows", RecordWithRows("2147483647", 18),
            [](const CSettings& s) {
                // The count is the largest 32-bit integer while only 18 rows exist, so the reader
                // has to end with the text and not with the count.
                EXPECT_EQ(s.m_nChannelRows, 16);
                EXPECT_EQ(s.m_astrTitle[15], "R15");
            }},
        {"a negative channel-row count", RecordWithRows("-5", 0),
            [](const CSettings& s) {
                // A negative count is taken as no rows, and the fields after them follow directly.
                EXPECT_EQ(s.m_nChannelRows, 0);
                EXPECT_EQ(s.m_nStopAfterPoints, 77);
                EXPECT_EQ(s.m_astrTitle[0], "Channel 1");
            }},
        {"shown channels out of range", Replaced(v5, "\t 16\t 4\n", "\t 16\t 40\n"),
            [](const CSettings& s) { EXPECT_EQ(s.m_nChannels, 16); }},
        {"no shown channels", Replaced(v5, "\t 16\t 4\n", "\t 16\t 0\n"),
            [](const CSettings& s) { EXPECT_EQ(s.m_nChannels, 1); }},
        {"no functions line", Replaced(v5, "FUNCTIONS", "FUNCTION"),
            [](const CSettings& s) { EXPECT_EQ(s.m_display.m_anColumn[9], 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ReadRecord(c.text, 5));
    }
}

TEST(SettingsBadInput, HeaderCountsAreBounded)
{
    CTempProgramDir dir;
    std::string record = CSettings().ToText();
    struct Case {
        std::string text;
        int count;
    };
    // A negative, missing or unreadable header gives no experiments. The huge count is held at 20
    // although just one record follows, so the length comes from the limited header count and not
    // from the records found.
    const Case cases[] = {
        {"5 \n -3 \n" + record, 0},
        {"5 \n 99999999999999 \n" + record, 20},
        {"five \n 1 \n" + record, 0},
        {"5 \n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        dir.Write("h.kxs", c.text);
        CExperimentList list {CSettings()};
        list.Read(dir.File("h.kxs"));
        EXPECT_EQ(list.Count(), c.count);
    }
}

// A record that lost its functions line keeps to itself: the experiments
// after it are read whole, not searched through for a functions line.
TEST(SettingsBadInput, ARecordWithoutItsFunctionsLineLeavesTheNextExperimentWhole)
{
    CSettings first = RichRecord(2), second = RichRecord(4);
    first.m_strName = "Frog";
    second.m_strName = "Toad";
    std::string damaged = first.ToText();
    const size_t at = damaged.find("FUNCTIONS");
    ASSERT_NE(at, std::string::npos);
    // Removes the line together with its newline, so no empty line is left to mark the gap.
    damaged.erase(at, damaged.find('\n', at) + 1 - at);
    const std::string expected = second.ToText();
    CTempProgramDir dir;
    dir.Write("two.kxs", KxSettingsHeader(2) + damaged + expected);
    CExperimentList list {CSettings()};
    list.Read(dir.File("two.kxs"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Name(0), "Frog");
    EXPECT_EQ(list.Name(1), "Toad");
    // The damaged one falls back to the first ten columns; the next keeps its own.
    CSettings read = ReadRecord(expected, 5);
    for (int c = 0; c < DisplaySettings::kColumns; ++c)
        EXPECT_EQ(list.Experiment(1).m_display.m_anColumn[c], read.m_display.m_anColumn[c]) << c;
    EXPECT_EQ(list.Experiment(0).m_display.m_anColumn[9], 1);
    // The start mode comes after the functions line, so it shows that the second record was read
    // to its end.
    EXPECT_EQ(list.Experiment(1).m_nStartMode, second.m_nStartMode);
}
