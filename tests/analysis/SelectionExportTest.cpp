// Exports of the analysis window's stretch: the text table and applet data
// layouts, the names they are written under, the applet line's scrambling,
// and the pictures read back by an independent reader.
#include "analysis/KxPicture.h"
#include "analysis/KxSelectionExport.h"

#include "KxTestSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {
// Two document channels of three samples at 4 per second starting at 1.5 s;
// channel 1 is shown, channel 0 is not.
KxSelection SmallSelection()
{
    // Each value tells its channel and position: channel 0 counts 0, 0.25, 0.5 and channel 1
    // counts -100, -101, -102. A swapped channel or shifted row therefore shows up in the expected
    // text.
    KxSelection sel;
    sel.nChannels = 2;
    sel.nSamples = 3;
    sel.nRate = 4;
    sel.dStartTime = 1.5;
    sel.displayed = {false, true};
    sel.titles = {"ECG", "Blood pressure"};
    sel.units = {"mV", "mm Hg"};
    sel.displayMax = {1.0f, 200.0f};
    sel.displayMin = {-1.0f, -12.5f};
    // The offset counts from the start of the stretch, not of the recording, and the callee fills
    // exactly n floats.
    sel.read = [](int channel, int offset, int n, float* out) {
        for (int i = 0; i < n; ++i)
            out[i] = channel == 0 ? 0.25f * (offset + i) : -100.0f - (offset + i);
    };
    return sel;
}

std::string Lines(std::initializer_list<const char*> lines)
{
    // Every line gets its newline, the last one included, so the expected files end with one.
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\n";
    return s;
}
} // namespace

TEST(SelectionExport, TextTableLayouts)
{
    // The table holds channel 0 although it is not displayed, and heads the columns with channel
    // numbers instead of titles. Times are 1.5 + j / 4. Each value is followed by a space and a
    // tab, also at the end of a line, while the "Time" heading has the tab alone.
    const struct {
        bool info, time;
        std::string expected;
    } cases[] = {
        {false, false,
            Lines({"0.000000 \t-100.000000 \t", "0.250000 \t-101.000000 \t", "0.500000 \t-102.000000 \t"})},
        {true, false,
            Lines({"Channel 0 \tChannel 1 \t", "0.000000 \t-100.000000 \t", "0.250000 \t-101.000000 \t",
                "0.500000 \t-102.000000 \t"})},
        {false, true,
            Lines({"1.500000 \t0.000000 \t-100.000000 \t", "1.750000 \t0.250000 \t-101.000000 \t",
                "2.000000 \t0.500000 \t-102.000000 \t"})},
        {true, true,
            Lines({"Time\tChannel 0 \tChannel 1 \t", "1.500000 \t0.000000 \t-100.000000 \t",
                "1.750000 \t0.250000 \t-101.000000 \t", "2.000000 \t0.500000 \t-102.000000 \t"})},
    };
    CTempProgramDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.info ? "info " : "") + (c.time ? "time" : ""));
        std::string error;
        ASSERT_TRUE(KxWriteSelectionText(SmallSelection(), c.info, c.time, dir.File("t.txt"), error))
            << error;
        EXPECT_EQ(dir.Read("t.txt"), c.expected);
    }
}

TEST(SelectionExport, FileNames)
{
    // Text and applet names gain their extension unless they already end in it, with case
    // counting: "run.TXT" becomes "run.TXT.txt". Picture names lose whatever follows the last dot
    // of the file name first, so "rat.2026.12.18" ends as "rat.2026.12.bmp". A dot in a folder
    // name does not count, and a relative name is placed under the folder given last.
    const struct {
        int type;
        const char* name;
        const char* expected;
    } cases[] = {
        {kExportText, "/d/run", "/d/run.txt"},
        {kExportText, "/d/run.txt", "/d/run.txt"},
        {kExportText, "/d/run.TXT", "/d/run.TXT.txt"},
        {kExportApplet, "/d/run", "/d/run.kxp"},
        {kExportApplet, "/d/run.kxp", "/d/run.kxp"},
        {kExportBitmap, "/d/trace.v2", "/d/trace.bmp"},
        {kExportBitmap, "/d/trace", "/d/trace.bmp"},
        {kExportBitmap, "/d/rat.2026.12.18", "/d/rat.2026.12.bmp"},
        {kExportPng, "/exp.1/rec", "/exp.1/rec.png"},
        {kExportPng, "/exp.1/rec.bmp", "/exp.1/rec.png"},
        {kExportText, "rel/run", "/home/u/rel/run.txt"},
        {kExportPng, "run.x", "/home/u/run.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KxExportFileName(c.type, c.name, "/home/u"), c.expected) << c.name;
}

TEST(SelectionExport, AppletDataKeepsOnlyShownChannelsAndScramblesTheDescription)
{
    CTempProgramDir dir;
    std::string error;
    ASSERT_TRUE(KxWriteAppletData(SmallSelection(), dir.File("a.kxp"), error)) << error;
    std::istringstream in(dir.Read("a.kxp"));
    std::string line1, line2, rest;
    std::getline(in, line1);
    std::getline(in, line2);
    // The null delimiter does not occur in the text, so this takes everything left, newlines
    // included.
    std::getline(in, rest, '\0');
    EXPECT_EQ(line1, "ostrand_applet_data ");
    // One shown channel, rate 4, three samples, then title, unit, maximum and minimum of that
    // channel. Spaces inside title and unit become '^', since a space separates the fields.
    const std::string plain = "1 4 3 Blood^pressure mm^Hg 200.000000 -12.500000 ";
    // The description ends in a newline that getline has removed from line2, hence the added one.
    EXPECT_EQ(KxAppletDescription(SmallSelection()), plain + "\n");
    EXPECT_NE(line2, plain);
    EXPECT_EQ(KxAppletUnscramble(line2), plain);
    // The space's stand-in is outside the alphabet and survives as it is.
    EXPECT_EQ(line2.find('^'), plain.find('^'));
    EXPECT_EQ(line2.rfind('^'), plain.rfind('^'));
    EXPECT_EQ(rest, Lines({"-100.000000 \t", "-101.000000 \t", "-102.000000 \t"}));
}

TEST(SelectionExport, ScramblingIsAPermutationOfTheAlphabetOnly)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789-.";
    // All byte values except 0, so bytes above 127, as in UTF-8 titles, are covered as well.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string scrambled = KxAppletScramble(all);
    EXPECT_EQ(KxAppletUnscramble(scrambled), all);
    const std::string image = KxAppletScramble(alphabet);
    // The same set of characters comes back, and the round trip above rules out two characters
    // sharing one image. Together they make it a permutation.
    EXPECT_EQ(std::set<char>(image.begin(), image.end()), std::set<char>(alphabet.begin(), alphabet.end()));
    for (size_t i = 0; i < all.size(); ++i) {
        const bool inAlphabet = alphabet.find(all[i]) != std::string::npos;
        // Checks both directions: a character of the alphabet must change, none may map to itself,
        // and any other byte must stay.
        EXPECT_EQ(scrambled[i] != all[i], inAlphabet) << "byte " << static_cast<int>(all[i]);
    }
}

// A stretch longer than one piece read: every value is at its place, the
// times follow the rate exactly to the last line, and the reads never leave
// the stretch.
TEST(SelectionExport, LongStretchIsReadInPiecesWithExactTimes)
{
    KxSelection sel;
    sel.nChannels = 3;
    // 10807 samples, a count that is no multiple of a round piece size, so the last piece is
    // likely a short one.
    sel.nSamples = 3600 * 3 + 7;
    // A third of a second has no exact binary form. Times summed step by step could drift, while
    // the expected j / 3.0 is computed anew for each line, up to 10806 / 3 = 3602.
    sel.nRate = 3;
    sel.dStartTime = 0.0;
    bool outside = false;
    // Captures sel and outside by reference, so both must outlive every read. The flag is sticky:
    // one bad request anywhere in the export is enough to fail the test.
    sel.read = [&](int channel, int offset, int n, float* out) {
        outside = outside || offset < 0 || n <= 0 || offset + n > sel.nSamples;
        // The value encodes channel and index. The largest, 210806, is far below 2^24, so float
        // holds each one exactly.
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float>(channel * 100000 + offset + i);
    };
    CTempProgramDir dir;
    std::string error;
    double lastFraction = 0.0;
    // Returning true lets the export go on. The last fraction reported has to be 1, not merely
    // close to the end.
    ASSERT_TRUE(KxWriteSelectionText(sel, false, true, dir.File("long.txt"), error, [&](double f) {
        lastFraction = f;
        return true;
    })) << error;
    EXPECT_FALSE(outside);
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);
    std::istringstream in(dir.Read("long.txt"));
    std::string line;
    int j = 0;
    bool allRight = true;
    while (std::getline(in, line)) {
        double t = 0;
        float a = 0, b = 0, c = 0;
        // Parsing checks the values, and the comparison with the formatted string checks spacing,
        // decimals and the trailing tab too.
        allRight = allRight && std::sscanf(line.c_str(), "%lf \t%f \t%f \t%f", &t, &a, &b, &c) == 4 && a == j
            && b == 100000 + j && c == 200000 + j && line == [&] {
                   char want[128];
                   std::snprintf(want, sizeof want, "%f \t%f \t%f \t%f \t", j / 3.0, 1.0 * j, 100000.0 + j,
                       200000.0 + j);
                   return std::string(want);
               }();
        if (!allRight) {
            // Stops at the first wrong line, because one shift would otherwise report thousands of
            // failures.
            ADD_FAILURE() << "line " << j << ": " << line;
            break;
        }
        ++j;
    }
    // Catches a file that ends early, which the loop alone would accept.
    EXPECT_EQ(j, sel.nSamples);
}

TEST(SelectionExport, GermanLocaleStillWritesPoints)
{
    CTempProgramDir dir;
    const std::string name = KxGermanLocale(dir.Path());
    if (name.empty())
        GTEST_SKIP() << "no German locale: install the locales package (de_DE sources and localedef)";
    // Now printf-style output in this process uses a decimal comma, unless the writers guard
    // against it.
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    std::string error;
    // Results are kept in variables rather than asserted at once, because a failed ASSERT leaves
    // the function and later tests would run under the German locale.
    const bool text = KxWriteSelectionText(SmallSelection(), true, true, dir.File("de.txt"), error);
    const bool applet = KxWriteAppletData(SmallSelection(), dir.File("de.kxp"), error);
    std::setlocale(LC_ALL, "C");
    // LOCPATH tells the C library where to look for locales. Clearing it keeps the temporary
    // folder from affecting later tests.
    unsetenv("LOCPATH");
    ASSERT_TRUE(text && applet) << error;
    EXPECT_NE(dir.Read("de.txt").find("1.750000 \t0.250000 \t"), std::string::npos);
    // No title or unit of the small selection contains a comma, so any comma found would come from
    // a number.
    EXPECT_EQ(dir.Read("de.txt").find(','), std::string::npos);
    EXPECT_EQ(dir.Read("de.kxp").find(','), std::string::npos);
}

TEST(SelectionExport, FailuresLeaveNoFileAndKeepTheOldOne)
{
    CTempProgramDir dir;
    std::string error;
    EXPECT_FALSE(KxWriteSelectionText(SmallSelection(), true, true, dir.File("missing/t.txt"), error));
    EXPECT_FALSE(error.empty());
    // Emptied before each attempt, so a message left by the previous writer cannot satisfy the
    // next check.
    error.clear();
    EXPECT_FALSE(KxWriteAppletData(SmallSelection(), dir.File("missing/a.kxp"), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(KxWritePicture(KxRgbImage {2, 2, {0, 0, 0, 0}}, true, dir.File("missing/p.png"), error));
    EXPECT_FALSE(error.empty());

    // A cancelled export keeps what the name held before.
    dir.Write("old.txt", "old");
    KxSelection sel = SmallSelection();
    // The reader computes its values from the offset, so the stretch can be lengthened without
    // more data. The callback refuses at its first call.
    sel.nSamples = 100000;
    EXPECT_FALSE(
        KxWriteSelectionText(sel, false, false, dir.File("old.txt"), error, [](double) { return false; }));
    EXPECT_EQ(dir.Read("old.txt"), "old");
}

// The pictures, read back with struct and zlib only: an odd width (rows
// padded in the bitmap), a distinct colour in every corner.
TEST(SelectionExport, PicturesReadBackIndependently)
{
    if (std::system("python3 -c 'import struct, zlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed: the pictures cannot be read back independently";
    KxRgbImage image;
    image.nWidth = 5;
    image.nHeight = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.pixels.push_back(0xC8C8FF); // the picture's background
    // Pixels run row by row from the top, index y * 5 + x: 0 and 4 are the upper corners, 10 and
    // 14 the lower ones, 7 the centre. Distinct corners reveal a flipped or mirrored picture, and
    // pure red and blue reveal swapped colour bytes.
    image.pixels[0] = 0xFF0000;
    image.pixels[4] = 0x00FF00;
    image.pixels[10] = 0x0000FF;
    image.pixels[14] = 0x123456;
    image.pixels[7] = 0x000000;
    const std::string expected = "5 3\n"
                                 "FF0000 C8C8FF C8C8FF C8C8FF 00FF00\n"
                                 "C8C8FF C8C8FF 000000 C8C8FF C8C8FF\n"
                                 "0000FF C8C8FF C8C8FF C8C8FF 123456\n";
    CTempProgramDir dir;
    const std::string reader = KxSourceDir() + "/tests/analysis/fixtures/read_picture.py";
    for (bool png : {false, true}) {
        SCOPED_TRACE(png ? "png" : "bmp");
        const std::string file = dir.File(png ? "p.png" : "p.bmp");
        std::string error;
        ASSERT_TRUE(KxWritePicture(image, png, file, error)) << error;
        // Error output goes to the same file, so a failing reader's message appears in the test
        // report.
        const std::string command = "python3 '" + reader + "' '" + file + "' > '" + file + ".out' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << KxReadFile(file + ".out");
        EXPECT_EQ(KxReadFile(file + ".out"), expected);
    }
    // File header 14, info header 40, and three rows of 5 * 3 = 15 bytes padded to 16: 102 bytes
    // in all.
    EXPECT_EQ(KxEncodeBmp(image).size(), 14u + 40u + 3u * 16u);
}
