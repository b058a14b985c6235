/*
 * Checks the text form of a settings record from both sides: what CSettings writes, and what it
 * makes of text from format versions 1 to 6. Tests build text from RichRecord, from hand-written
 * old rows or from the golden file, change a piece of it with Replaced, and pass it to ReadRecord
 * with the version as a separate argument. The version comes from the caller because a record does
 * not carry it; it belongs to the file header, so whole-file text must lose its header before it
 * is read as a record.
 */
#include "SettingsTestUtil.h"

#include "KxTestSupport.h"
#include "base/KxGlobals.h"
#include "settings/KxSettingsFile.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The golden text is a whole file, header included. A test that wants just the record cuts off the
// header by its length.
std::string Golden()
{
    return KxReadFile(KxSourceDir() + "/tests/settings/data/default_v5.kxs");
}

// Two channel rows of an old file; strip positions and filter values follow
// when the version has them.
std::string OldRows(int version)
{
    // A row has twelve values in version 1; the strip position is a thirteenth from version 2 on.
    // The reader must therefore know the version to find the end of a row.
    std::string strip1 = version > 1 ? "40 \t" : "";
    std::string strip2 = version > 1 ? "90 \t" : "";
    return "A^b \t mV \t Hz \t 1 \t2.000000 \t 0.500000 \t1.000000 \t 0.000000 \t4.000000 \t -4.000000 \t1 "
           "\t 0 \t"
        + strip1 + "\n"
        + "C \t V \t V \t 0 \t1.000000 \t 0.000000 \t1.000000 \t 0.000000 \t3.000000 \t -3.000000 \t0 \t 1 \t"
        + strip2 + "\n";
}

// Changes the first occurrence only. A missing pattern marks the test as failed and returns the
// text unchanged, so a changed writer layout cannot quietly turn a case into a test of the
// unedited record.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The two lines before the channel rows. They announce 2 rows but 3 channels, so a default
// computed from the wrong count shows: strips start at 100 / 3 = 33, not at 100 / 2 = 50.
const char kIdentity[] = "Old^one \t none \t 100\t 5.000000\t 2\t 3\n0 \t1 \t15.000000 \t 2 \t 40 \t 5 \n";
} // namespace

TEST(SettingsFormat, DefaultRecordAtVersion5MatchesTheGoldenFile)
{
    std::string golden = Golden();
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(KxNewSettingsFileText(), golden);

    CSettings s;
    FILE* f = std::tmpfile();
    // WriteSettings writes just the record, so the header for one record has to go first to match
    // the golden file.
    std::string header = KxSettingsHeader(1);
    std::fwrite(header.data(), 1, header.size(), f);
    s.WriteSettings(f, 5);
    EXPECT_EQ(s.m_display.m_bParamsSet, 1);
    // A stream opened for update needs repositioning between writing and reading; this also starts
    // the read at the header.
    std::rewind(f);
    std::string written;
    for (int c = std::getc(f); c != EOF; c = std::getc(f))
        written.push_back(static_cast<char>(c));
    std::fclose(f);
    EXPECT_EQ(written, golden);
}

TEST(SettingsFormat, EveryStimulatorTypeSurvivesARoundTrip)
{
    // 0 to 5 store differing sets of parameters. For 6 and -1 every parameter checked below is
    // expected to keep its default.
    for (int type : {0, 1, 2, 3, 4, 5, 6, -1}) {
        SCOPED_TRACE("type " + std::to_string(type));
        CSettings rich = RichRecord(type);
        std::string text = rich.ToText(5);
        CSettings back = ReadRecord(text, 5);
        // Equal text shows that nothing written is lost or changed on reading. It cannot show a
        // value that never reached the text, which is why single fields are compared as well.
        EXPECT_EQ(back.ToText(5), text);

        EXPECT_EQ(back.m_strName, "Heart Rate");
        EXPECT_EQ(back.m_astrTitle[1], "ECG lead 2");
        EXPECT_EQ(back.m_nChannelRows, 3);
        EXPECT_EQ(back.m_abEnabled[1], 0);
        EXPECT_FLOAT_EQ(back.m_afUnitsPerVolt[2], 1002.0f);
        EXPECT_FLOAT_EQ(back.m_display.m_afUserMax[2], 4.5f); // display limits become user limits
        EXPECT_FLOAT_EQ(back.m_display.m_afFilterHigh[0], 0.375f);
        EXPECT_EQ(back.m_display.m_nPretriggerPoints, 64);
        EXPECT_EQ(back.m_nStartMode, 1);
        EXPECT_EQ(back.m_nStopMode, 2);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(back.m_display.m_anColumn[i], rich.m_display.m_anColumn[i]) << "column " << i;

        const StimSettings& st = back.m_stim;
        // Reading starts from a default record, so a parameter that the type does not store must
        // come back with its default and not with RichRecord's value.
        const StimSettings defaults;
        EXPECT_EQ(st.m_nMode, type);
        bool pulses = type == 0 || type == 1 || type == 2 || type == 3;
        EXPECT_FLOAT_EQ(st.m_fPulseWidth, pulses ? 2.0f : defaults.m_fPulseWidth);
        EXPECT_EQ(st.m_nPulseCount, pulses ? 4 : defaults.m_nPulseCount);
        EXPECT_FLOAT_EQ(st.m_fAmplitude, pulses || type == 4 ? 1.5f : defaults.m_fAmplitude);
        EXPECT_FLOAT_EQ(st.m_fStartDelay, type >= 0 && type <= 5 ? 12.5f : defaults.m_fStartDelay);
        EXPECT_EQ(st.m_nTrainInterval, type == 2 ? 250 : defaults.m_nTrainInterval);
        EXPECT_EQ(st.m_nTrainCount, type == 2 ? 3 : defaults.m_nTrainCount);
        // Type 1 derives this value as 1000 / (2 + 8) = 100, while type 2 reads it from the text.
        // Types 0 and 3 have the same pulse fields but leave the frequency alone.
        EXPECT_FLOAT_EQ(st.m_fFrequency, type == 1 || type == 2 ? 100.0f : defaults.m_fFrequency);
        EXPECT_EQ(st.m_nStepCount, type == 4 ? 6 : defaults.m_nStepCount);
        EXPECT_FLOAT_EQ(st.m_fHoldingPotential, type == 4 ? -0.5f : defaults.m_fHoldingPotential);
        EXPECT_EQ(st.m_strWaveformFile, type == 5 ? "ramp.kds" : "");
    }
}

TEST(SettingsFormat, PulsesDeriveTheirFrequencyAndTrainsReadTheirIntervalAsAnInteger)
{
    // Dropping the header leaves the text at the first value of the record, where ReadSettings has
    // to start.
    CSettings pulses = ReadRecord(Golden().substr(KxSettingsHeader(1).size()), 5);
    ASSERT_EQ(pulses.m_stim.m_nMode, 0);
    CSettings s = RichRecord(1);
    s.m_stim.m_fPulseWidth = 1.0f;
    s.m_stim.m_fInterval = 3.0f;
    // The period is 1 + 3 = 4, so 1000 / 4 = 250. The record being written still holds 100, which
    // proves that the reader calculates the value.
    EXPECT_FLOAT_EQ(ReadRecord(s.ToText(), 5).m_stim.m_fFrequency, 250.0f);
    // A zero period keeps the frequency instead of making it infinite.
    s.m_stim.m_fPulseWidth = s.m_stim.m_fInterval = 0.0f;
    EXPECT_FLOAT_EQ(ReadRecord(s.ToText(), 5).m_stim.m_fFrequency, 100.0f);

    CSettings t = RichRecord(2);
    t.m_stim.m_nTrainInterval = 16777217; // not exact in a float
    std::string text = t.ToText();
    // The interval is written with six decimals although its field is an integer. 16777217 is 2^24
    // + 1; passing it through a float on either side would give 16777216.
    EXPECT_NE(text.find("\t3 \t 16777217.000000 \t 100.000000\n"), std::string::npos);
    EXPECT_EQ(ReadRecord(text, 5).m_stim.m_nTrainInterval, 16777217);
}

TEST(SettingsFormat, EdgeCasesOfTheFormat)
{
    // One row of the table: record text without a header, the version to read it as, and the
    // checks to run on the result.
    struct Case {
        const char* name;
        std::string text;
        int version;
        std::function<void(const CSettings&)> check;
    };
    const std::string v5 = RichRecord(0).ToText();
    auto replaced = Replaced;
    // Builds a check that the listed columns are 1 and the rest of the 100 are 0. The inner lambda
    // copies the list because the parameter is gone by the time the check runs.
    auto onlyColumns = [](std::vector<int> on) {
        return [on](const CSettings& s) {
            for (int i = 0; i < 100; ++i) {
                bool expected = std::find(on.begin(), on.end(), i) != on.end();
                EXPECT_EQ(s.m_display.m_anColumn[i], expected ? 1 : 0) << "column " << i;
            }
        };
    };
    // The expected fallback when a record has no functions line, or has one without a known word.
    auto firstTen = onlyColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Its six words stand for columns 0, 3, 14, 24, 50 and 57, the ones RichRecord switches on.
    // Spaces and tabs must match the writer's output exactly, since Replaced searches for this
    // line in the version 5 text.
    const std::string functionsLine
        = "FUNCTIONS \tTitle \tTime1 \tMin_dV/dt \tAvg_Freq \tXY_Title \tXY_Slope \t\n";

    const Case cases[] = {
        {"spaces come back from ^", replaced(v5, "Heart^Rate", "a^b^^c"), 5,
            [](const CSettings& s) { EXPECT_EQ(s.m_strName, "a b  c"); }},
        {"version 1: default strips by the record's channels, columns 0-9",
            std::string(kIdentity) + OldRows(1), 1,
            [&](const CSettings& s) {
                EXPECT_EQ(s.m_strName, "Old one");
                EXPECT_EQ(s.m_astrTitle[0], "A b");
                EXPECT_EQ(s.m_nChannels, 3);
                // Strip i ends at 100 * (i + 1) / 3 in whole numbers: 33, 66, 100, 133. The fourth
                // value shows that the series goes on past the record's three channels.
                const int strips[] = {33, 66, 100, 133};
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(s.m_display.m_anStripBottom[i], strips[i]) << i;
                EXPECT_FLOAT_EQ(s.m_display.m_afFilterHigh[0], 0.5f);
                EXPECT_FLOAT_EQ(s.m_display.m_fIntegralReset, 15.0f);
                EXPECT_EQ(s.m_display.m_nZeroPoints, 5);
                firstTen(s);
            }},
        {"version 2: strips read, columns 0-9",
            std::string(kIdentity) + OldRows(2)
                + "1 \t 500 \t\n3 \t 2.000000 \t 5.000000 \t 5.000000 \t 1 \t 0.000000\n",
            2,
            [&](const CSettings& s) {
                // 40 and 90 come from the rows; the default for three channels would have been 33
                // and 66.
                EXPECT_EQ(s.m_display.m_anStripBottom[0], 40);
                EXPECT_EQ(s.m_display.m_anStripBottom[1], 90);
                EXPECT_EQ(s.m_nScopeMode, 1);
                EXPECT_EQ(s.m_nStopAfterPoints, 500);
                EXPECT_EQ(s.m_stim.m_nMode, 3);
                EXPECT_FLOAT_EQ(s.m_stim.m_fAmplitude, 2.0f);
                firstTen(s);
            }},
        {"version 4: no filter values, low 0 and high 0.5",
            std::string(kIdentity) + OldRows(4)
                + "0 \t 0 \t\n0 \t 0.000000 \t 5.000000 \t 5.000000 \t 1 \t 0.000000\n" + functionsLine
                + "1 \t 2 \t\n",
            4,
            [&](const CSettings& s) {
                // The defaults must reach all 16 entries, not just the two rows in the text.
                for (int i = 0; i < 16; ++i) {
                    EXPECT_FLOAT_EQ(s.m_display.m_afFilterLow[i], 0.0f);
                    EXPECT_FLOAT_EQ(s.m_display.m_afFilterHigh[i], 0.5f);
                }
                EXPECT_EQ(s.m_nStartMode, 1);
                EXPECT_EQ(s.m_nStopMode, 2);
                onlyColumns({0, 3, 14, 24, 50, 57})(s);
            }},
        {"only unknown words: columns 0-9",
            replaced(v5, "FUNCTIONS \tTitle \tTime1 \tMin_dV/dt \tAvg_Freq \tXY_Title \tXY_Slope \t",
                "FUNCTIONS \tBogus \ttitle \tMax_dV/dt_x"),
            5, firstTen},
        {"Min_dV/dt selects column 14 only", replaced(v5, functionsLine, "FUNCTIONS \tMin_dV/dt \t\n"), 5,
            onlyColumns({14})},
        {"XY_Area selects column 57", replaced(v5, functionsLine, "FUNCTIONS,XY_Area,Max\n"), 5,
            onlyColumns({7, 57})},
        {"modes line wins over the mode line", replaced(v5, "1 \t 2 \t\n", "0 \t 1 \t\n"), 5,
            [](const CSettings& s) {
                // The earlier mode line still holds RichRecord's 1; the edited line near the end
                // says 0 and 1, and those values must remain.
                EXPECT_EQ(s.m_nStartMode, 0);
                EXPECT_EQ(s.m_nStopMode, 1);
            }},
        {"all rows disabled: every row enabled",
            replaced(replaced(v5, "bpm \t 1 \t", "bpm \t 0 \t"), "bpm \t 1 \t", "bpm \t 0 \t"), 5,
            [](const CSettings& s) {
                // RichRecord disables the middle row. The inner replacement clears the first row,
                // so the outer one finds its first match in the third, and no row is left enabled.
                // The reader then enables the three rows of the record but not the unused fourth.
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(s.m_abEnabled[i], 1) << i;
                EXPECT_EQ(s.m_abEnabled[3], 0);
            }},
        {"functions line found after leftovers of a newer stimulator type",
            replaced(v5, "0 \t 1.500000 \t 2.000000 \t 8.000000 \t 4 \t 12.500000\n", "9 \t 1 \t 2 \t 3\n\n"),
            5,
            [&](const CSettings& s) {
                // The unknown type number is kept, and its extra values and the blank line are
                // skipped up to the functions line.
                EXPECT_EQ(s.m_stim.m_nMode, 9);
                onlyColumns({0, 3, 14, 24, 50, 57})(s);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ReadRecord(c.text, c.version));
    }
}

TEST(SettingsFormat, OldRecordsFollowOneAnotherInStep)
{
    std::string v1 = std::string(kIdentity) + OldRows(1);
    std::string second = Replaced(v1, "Old^one", "Second");
    // Both records share one stream, and the second read starts where the first stopped. Taking
    // one value too many or too few would shift every field of the second record.
    CTextFile f(v1 + second);
    CSettings a, b;
    a.ReadSettings(f.Get(), 1);
    b.ReadSettings(f.Get(), 1);
    EXPECT_EQ(a.m_strName, "Old one");
    EXPECT_EQ(b.m_strName, "Second");
    EXPECT_EQ(b.m_astrTitle[1], "C");
}

TEST(SettingsFormat, NewerVersionReadsNothingAndRaisesTheNotice)
{
    // The flag is global, so it is cleared before the test for a true result and afterwards for
    // the tests that follow.
    g_bNewerVersionSeen = false;
    std::string text = RichRecord(0).ToText();
    CTextFile f(text);
    CSettings s;
    s.ReadSettings(f.Get(), 6);
    EXPECT_TRUE(g_bNewerVersionSeen.load());
    EXPECT_EQ(s.ToText(), CSettings().ToText());
    // The whole text is still unread, so the version is refused before the stream is touched.
    EXPECT_EQ(f.Rest(), text);
    g_bNewerVersionSeen = false;
}

TEST(SettingsFormat, CopyRoundsFunctionScalingToThreeDecimalsWithoutDrift)
{
    CSettings s;
    s.m_afFunctionScale[0] = 1.0f / 3.0f;
    s.m_afFunctionOffset[0] = -2.0f / 3.0f;
    s.m_afFunctionScale[1] = 0.7f;
    s.m_afFunctionOffset[1] = 12.345f;
    s.m_afUnitsPerVolt[0] = 1.0f / 3.0f;
    CSettings copy = s;
    EXPECT_FLOAT_EQ(copy.m_afFunctionScale[0], 0.333f);
    // Digits are cut toward zero: -0.66667 becomes -0.666, where rounding to nearest would give
    // -0.667.
    EXPECT_FLOAT_EQ(copy.m_afFunctionOffset[0], -0.666f);
    EXPECT_FLOAT_EQ(copy.m_afUnitsPerVolt[0], 1.0f / 3.0f); // only the function scaling is rounded
    for (int i = 0; i < 50; ++i)
        copy = CSettings(copy);
    // 0.7f is slightly below 0.7, so a plain cut of 699.99999 would give 0.699 and lose more with
    // further copies. The comparison is exact in order to catch the smallest drift over 50 copies.
    EXPECT_EQ(copy.m_afFunctionScale[1], 0.7f);
    EXPECT_EQ(copy.m_afFunctionOffset[1], 12.345f);
    EXPECT_EQ(copy.m_afFunctionScale[0], 0.333f);
}

TEST(SettingsFormat, WriterKeepsTheTokensOfAwkwardStrings)
{
    CSettings s = RichRecord(5);
    // A tab separates values, so it must not reach the file inside a name; it comes back as a
    // space.
    s.m_strName = "tab\there";
    s.m_strHelpFile.clear();
    s.m_astrUnits[0].clear();
    s.m_stim.m_strWaveformFile.clear();
    // The explicit length keeps the leading zero byte; built from a plain C string, the title
    // would be empty.
    s.m_astrTitle[2] = std::string("\0x", 2);
    CSettings back = ReadRecord(s.ToText(), 5);
    EXPECT_EQ(back.m_astrTitle[2], std::string("\0x", 2));
    EXPECT_EQ(back.m_strName, "tab here");
    EXPECT_EQ(back.m_strHelpFile, "none");
    EXPECT_EQ(back.m_astrUnits[0], " ");
    // The field after the emptied units. Had the empty string written no token, "bpm" would have
    // moved into the units and shifted the rest of the row.
    EXPECT_EQ(back.m_astrFunctionUnits[0], "bpm");
    EXPECT_EQ(back.m_stim.m_strWaveformFile, " ");
    // Everything after the placeholders is still in its place.
    EXPECT_EQ(back.m_display.m_anColumn[57], 1);
    EXPECT_EQ(back.m_nStopMode, 2);
    // The first pass may replace strings, such as an empty one by a space. From then on, writing
    // and reading must change nothing more.
    EXPECT_EQ(back.ToText(), ReadRecord(back.ToText(), 5).ToText());
}
