// The measurement table against numbers computed independently with numpy
// (fixtures/measure_expected.py wrote fixtures/measure_expected.txt), its
// formats and journal lines, and the column choice kept in the settings.
#include "analysis/CMeasureTable.h"
#include "analysis/KxMeasure.h"
#include "base/KxCLocale.h"
#include "model/CBlock.h"
#include "model/DisplaySettings.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// One record of the fixture. A region case uses the rate, threshold, tolerance, times and x, with
// 24 expected texts for columns 1 to 24. An XY case sets xy and uses x, y and the cursor samples
// c1 and c2, with expected texts for columns 51 to 57.
struct CFixtureCase {
    std::string name;
    int rate = 0, threshold = 0, tolerance = 0;
    double t1 = 0, t2 = 0;
    std::vector<float> x, y;
    std::vector<std::string> expect; // numbers, or "-" for a blank
    int c1 = 0, c2 = 0;
    bool xy = false;
};

// Takes what is left of the line, so the caller must have read the key word first.
std::vector<float> Floats(std::istringstream& line)
{
    std::vector<float> v;
    std::string word;
    while (line >> word)
        v.push_back(std::strtof(word.c_str(), nullptr));
    return v;
}

// Works line by line: "case" or "xycase" opens a new record, and the x, y and expect lines after
// it fill the record opened last. Data lines ahead of the first record and lines with another key
// are skipped.
std::vector<CFixtureCase> ReadFixture()
{
    std::istringstream file(KxReadFile(KxSourceDir() + "/tests/analysis/fixtures/measure_expected.txt"));
    std::vector<CFixtureCase> cases;
    std::string text;
    while (std::getline(file, text)) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        if (key == "case") {
            CFixtureCase c;
            int n = 0;
            line >> c.name >> c.rate >> c.threshold >> c.tolerance >> c.t1 >> c.t2 >> n;
            cases.push_back(c);
        } else if (key == "xycase") {
            CFixtureCase c;
            int n = 0;
            // The count stands between the name and the cursors, so it has to be read to reach
            // them. It is not kept: the number of samples follows from the x and y lines.
            line >> c.name >> n >> c.c1 >> c.c2;
            c.xy = true;
            cases.push_back(c);
        } else if (key == "x" && !cases.empty()) {
            // A short form for a long signal: 150 periods of 1000 samples and three more. Sample 0
            // is 500 / 4 - 30 = 95 and sample 500 is -30.
            if (text == "x triangle") {
                // |i mod 1000 - 500| / 4 - 30, exact in floats.
                for (int i = 0; i < 150003; ++i)
                    cases.back().x.push_back(static_cast<float>(std::abs(i % 1000 - 500)) / 4.0f - 30.0f);
            } else {
                cases.back().x = Floats(line);
            }
        } else if (key == "y" && !cases.empty()) {
            cases.back().y = Floats(line);
        } else if (key == "expect" && !cases.empty()) {
            std::string word;
            while (line >> word)
                cases.back().expect.push_back(word);
        }
    }
    return cases;
}

// The tolerance is relative for large numbers and absolute for small ones: 2000 may be off by
// 2e-6, while 0.001 may be off by 1e-9.
void ExpectNear(double actual, const std::string& expected, const std::string& what)
{
    const double e = std::strtod(expected.c_str(), nullptr);
    EXPECT_NEAR(actual, e, 1e-9 * std::max(1.0, std::fabs(e))) << what;
}

} // namespace

TEST(MeasureRegion, EveryColumnEqualsTheIndependentNumbers)
{
    const std::vector<CFixtureCase> cases = ReadFixture();
    // With an empty list the loop below would check nothing and the test would pass, so too few
    // cases end it here.
    ASSERT_GE(cases.size(), 10u) << "fixture not found or unreadable";
    for (const CFixtureCase& c : cases) {
        if (c.xy)
            continue;
        SCOPED_TRACE(c.name);
        KxMeasureInput in;
        in.t1 = c.t1;
        in.t2 = c.t2;
        in.rate = c.rate;
        in.threshold = c.threshold;
        in.tolerance = c.tolerance;
        KxRegionMeasures m;
        KxMeasureRegion(c.x.data(), static_cast<int>(c.x.size()), in, m);
        ASSERT_EQ(c.expect.size(), 24u);
        for (int col = 1; col <= 24; ++col) {
            // Column 0 is the title and has no expected number, so the list starts with column 1:
            // text 0 belongs to column 1, text 23 to column 24.
            const std::string& e = c.expect[static_cast<size_t>(col - 1)];
            const std::string what = c.name + " column " + std::to_string(col);
            // For a blank only the valid flag counts; the number left in value is not looked at.
            if (e == "-") {
                EXPECT_FALSE(m.valid[col]) << what;
                continue;
            }
            EXPECT_TRUE(m.valid[col]) << what;
            ExpectNear(m.value[col], e, what);
        }
    }
}

TEST(MeasureRegion, XYPointsAndSlopeEqualTheIndependentNumbers)
{
    // Counts the XY cases that were run, so that a fixture without them fails at the end instead
    // of passing unnoticed.
    int seen = 0;
    for (const CFixtureCase& c : ReadFixture()) {
        if (!c.xy)
            continue;
        ++seen;
        SCOPED_TRACE(c.name);
        // The analysis buffer: the Y channel, then the X channel.
        const int count = static_cast<int>(c.x.size());
        // Both channels lie one after the other in a single buffer: Y from index 0, X from index
        // count. The call below passes these two starts, and the buffer is 2 * count long.
        std::vector<float> data(c.y);
        data.insert(data.end(), c.x.begin(), c.x.end());
        CMeasureTable table;
        DisplaySettings display;
        for (int i = 50; i < 58; ++i)
            display.m_anColumn[i] = 1;
        table.Attach(&display);
        table.SetPrecision(4);
        table.SetMode(CMeasureTable::kModeXY);
        table.MeasureXY("Y", data.data(), static_cast<int>(data.size()), 0, count, c.c1, c.c2, count, 0);
        // Expected text k belongs to column 51 + k, the last being 57. A blank must read as an
        // empty string, a number as a field of twelve with the four decimals set above.
        for (int k = 0; k < 7; ++k) {
            const std::string& e = c.expect[static_cast<size_t>(k)];
            const std::string& v = table.Value(51 + k);
            if (e == "-")
                EXPECT_EQ(v, "") << "column " << 51 + k;
            else
                EXPECT_EQ(v, KxFormat("%12.4f", std::strtod(e.c_str(), nullptr))) << "column " << 51 + k;
        }
    }
    EXPECT_EQ(seen, 3);
}

TEST(MeasureRegion, AbsoluteIntegralIsTheAreaTheIntegralFunctionDraws)
{
    // A signal above zero: |x| = x, so the running integral (function 10,
    // no reset) rises between the cursors by exactly Abs_Int.
    CBlock block;
    // Channel 0 holds the samples; channel 1 gets none of its own and is computed from channel 0
    // by the display settings below.
    block.Init(2, 250);
    CChannel& raw = block.GetChannel(0);
    raw.SetSize(600);
    raw.m_fScale = 0.01f;
    raw.m_fOffset = 0.5f;
    // The raw values run from 300 to 499. With scale 0.01 and offset 0.5 that is 3.5 to 5.49, so
    // the signal stays above zero as the comparison needs.
    for (int i = 0; i < 600; ++i)
        raw.SetSample(static_cast<uint16_t>(300 + (i * 37) % 200), i);
    DisplaySettings display;
    display.m_anSourceChannel[1] = 0;
    display.m_anFunction[1] = 10;
    display.m_fIntegralReset = 0.0f;
    std::vector<float> integral(600), units(600);
    block.GetData(1, integral.data(), 600, 0, display, 600);
    block.GetData(0, units.data(), 600, 0, display, 600);
    const int c1 = 123, c2 = 456;
    KxMeasureInput in;
    in.rate = 250;
    KxRegionMeasures m;
    // The region includes both cursors: 456 - 123 + 1 = 334 samples.
    KxMeasureRegion(units.data() + c1, c2 - c1 + 1, in, m);
    // The running integral starts at sample 0. Taking the difference between the cursors removes
    // the area gathered before c1.
    EXPECT_NEAR(m.value[kKxAbsInt], integral[c2] - integral[c1], 1e-3);
}

TEST(MeasureRegion, EmptyRegionShowsOnlyTheTimes)
{
    CMeasureTable table;
    DisplaySettings display;
    for (int i = 0; i < 25; ++i)
        display.m_anColumn[i] = 1;
    table.Attach(&display);
    table.SetColumnsFromList(false);
    // No samples at all, and the same time at both ends: 1.5 shows in column 3 and a width of 0 in
    // column 6. No precision is set, so the three decimals are the table's default.
    table.Measure("ECG", nullptr, 0, 1.5, 1.5, 1000, 0, display);
    EXPECT_EQ(table.Value(0), "ECG");
    EXPECT_EQ(table.Value(3), "       1.500");
    EXPECT_EQ(table.Value(6), "       0.000");
    for (int i : {1, 2, 5, 7, 9, 11, 16, 18, 19, 24})
        EXPECT_EQ(table.Value(i), "") << i;
}

TEST(MeasureRegion, ZeroWidthBandCountsNoCycleAndEnds)
{
    // Tolerance 0 and a value exactly on the level: a naive detector never
    // advances past it.
    const float x[] = {0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2};
    // The samples run from 0 to 2, so a threshold of 50 puts the level at 1, which samples 1, 3,
    // 5, 7 and 9 hit exactly.
    KxMeasureInput in;
    in.rate = 10;
    in.threshold = 50;
    in.tolerance = 0;
    KxRegionMeasures m;
    KxMeasureRegion(x, 11, in, m);
    // Finding no cycle still leaves the period column valid; it is not shown as a blank.
    EXPECT_TRUE(m.valid[kKxAvgPeriod]);
    EXPECT_EQ(m.cycleCount, 0);
}

TEST(MeasureTable, NumbersInTheirFieldOfTwelve)
{
    struct {
        int precision;
        double value;
        const char* text;
    } cases[] = {
        {1, 2.5, "         2.5"},
        {4, 2.5, "      2.5000"},
        {3, -0.0004, "      -0.000"},
        {3, 1e12, "1000000000000.000"},
    };
    for (const auto& c : cases) {
        CMeasureTable table;
        DisplaySettings display;
        // Only Value1 stays on, so the value line consists of a single field and can be compared
        // as a whole.
        display.m_anColumn[1] = 1;
        for (int i = 2; i < 10; ++i)
            display.m_anColumn[i] = 0;
        display.m_anColumn[0] = 0;
        table.Attach(&display);
        table.SetPrecision(c.precision);
        // The table measures floats, and 1e12 becomes 999999995904 as a float. The expected text
        // is therefore formatted from x, and the text in the case list is compared only for values
        // below 1e6.
        const float x = static_cast<float>(c.value);
        table.Measure("t", &x, 1, 0, 0, 100, 0, display);
        EXPECT_EQ(table.Value(1), KxFormat("%12.*f", c.precision, static_cast<double>(x)));
        // The journal field widens for a long number instead of cutting it.
        if (c.value < 1e6)
            EXPECT_EQ(table.GetValueLine(), c.text);
        else
            EXPECT_EQ(table.GetValueLine(), KxFormat("%.3f", static_cast<double>(x)));
    }
}

TEST(MeasureTable, JournalLinesOfTheShownColumns)
{
    CMeasureTable table;
    DisplaySettings display;
    // Columns 0, 1 and 9 are Title, Value1 and Mean, three fields of twelve characters each.
    for (int i = 0; i < 100; ++i)
        display.m_anColumn[i] = i == 0 || i == 1 || i == 9;
    table.Attach(&display);
    EXPECT_EQ(table.GetTitleLine(), "       Title      Value1        Mean");
    // Before any measurement the values read "0".
    EXPECT_EQ(table.GetValueLine(), "           0           0           0");
    const float x[] = {1.0f, 2.0f, 4.5f};
    table.Measure("A title of many letters", x, 3, 0, 0.02, 100, 0, display);
    // The title is cut to its twelve characters, unlike a long number. The mean is (1 + 2 + 4.5) /
    // 3 = 2.5.
    EXPECT_EQ(table.GetValueLine(), "A title of m       1.000       2.500");
    // Row 1 is the mean row, kept apart from row 0. It gets the samples 2 and 4.5, so its mean is
    // 3.25, and the value line of row 0 must read as before.
    table.Measure("Mean", x + 1, 2, 0, 0.01, 100, 1, display);
    EXPECT_EQ(table.GetMeanLine(), "        Mean       2.000       3.250");
    EXPECT_EQ(table.GetValueLine(), "A title of m       1.000       2.500");
}

TEST(MeasureTable, ColumnChoiceIsKeptInTheDisplaySettings)
{
    // The choice has to be in the settings before Attach, because the function list takes its
    // selected marks from them.
    DisplaySettings display;
    display.m_anColumn[3] = 0;
    display.m_anColumn[17] = 1;
    display.m_anColumn[52] = 1;
    CMeasureTable table;
    table.Attach(&display);
    const auto& list = table.FunctionList();
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list[17].caption, "Int");
    EXPECT_TRUE(list[17].selected);
    EXPECT_FALSE(list[3].selected);
    EXPECT_TRUE(table.Shown(17));
    EXPECT_FALSE(table.Shown(3));

    std::vector<bool> pick(25, false);
    pick[0] = pick[18] = pick[24] = true;
    // Two steps: SelectFunctions marks the entries of the list, and SetColumnsFromList carries the
    // marks over to the display settings.
    table.SelectFunctions(pick);
    table.SetColumnsFromList(false);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(display.m_anColumn[i], (i == 0 || i == 18 || i == 24) ? 1 : 0) << i;
    EXPECT_EQ(display.m_anColumn[52], 1); // the XY choice is left alone
    CMeasureTable::CLayout layout = table.Layout();
    EXPECT_EQ(layout.captions, (std::vector<std::string> {"Title", "Abs_Int", "Avg_Freq"}));
    ASSERT_EQ(layout.rows.size(), 1u);
    EXPECT_EQ(layout.rows[0].size(), 3u);

    // XY mode lists the eight XY captions and keeps the normal choice.
    table.SetMode(CMeasureTable::kModeXY);
    // In XY mode entry k of the list stands for column 50 + k. Column 52, set at the start, is
    // therefore entry 2, "Y2", and the only caption shown.
    ASSERT_EQ(table.FunctionList().size(), 8u);
    EXPECT_EQ(table.FunctionList()[7].caption, "Slope");
    EXPECT_EQ(table.Layout().captions, (std::vector<std::string> {"Y2"}));
    EXPECT_EQ(display.m_anColumn[18], 1);
    table.SetMode(CMeasureTable::kModeNone);
    EXPECT_TRUE(table.Layout().captions.empty());
    EXPECT_EQ(table.GetTitleLine(), "");
}

TEST(MeasureTable, TransposedLayoutHasAChannelAndAMeanRow)
{
    DisplaySettings display;
    CMeasureTable table;
    table.Attach(&display);
    // The argument true asks for the transposed layout, where a "DataFrom" column in front names
    // the row as Channel or Mean.
    table.SetColumnsFromList(true);
    const float x[] = {1, 3};
    table.Measure("Ch1", x, 2, 0, 0.5, 2, 0, display);
    // Only the first sample goes into the mean row, so its last value, Value2, is 1 while the
    // channel row has 3.
    table.Measure("Mean", x, 1, 0, 0, 2, 1, display);
    CMeasureTable::CLayout layout = table.Layout();
    ASSERT_EQ(layout.captions.size(), 11u);
    EXPECT_EQ(layout.captions[0], "DataFrom");
    EXPECT_EQ(layout.captions[1], "Title");
    ASSERT_EQ(layout.rows.size(), 2u);
    EXPECT_EQ(layout.rows[0][0], "Channel");
    EXPECT_EQ(layout.rows[1][0], "Mean");
    EXPECT_EQ(layout.rows[0][1], "Ch1");
    EXPECT_EQ(layout.rows[1][1], "Mean");
    // Index 3 follows DataFrom, Title and Value1.
    EXPECT_EQ(layout.rows[0][3], "       3.000"); // Value2
    EXPECT_EQ(layout.rows[1][3], "       1.000");
}
