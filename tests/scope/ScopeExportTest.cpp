// The scope view's text export and the names of its files.
#include "scope/KxScopeExport.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

TEST(ScopeExport, TextTableHasTheSweepNamesTimesAndValues)
{
    KxScopeExportData d;
    d.names = {"Sweep 1", "Sweep 3"};
    d.values = {{1.5f, -2.0f, 0.25f}, {3.0f, NAN, NAN}};
    d.count = 3;
    d.firstTime = 10.0;
    d.rate = 4;
    EXPECT_EQ(KxScopeTextTable(d, true, true),
        "Time\tSweep 1 \tSweep 3 \t\n"
        "10.000000 \t1.500000 \t3.000000 \t\n"
        "10.250000 \t-2.000000 \t0.000000 \t\n"
        "10.500000 \t0.250000 \t0.000000 \t\n");
    EXPECT_EQ(KxScopeTextTable(d, true, false).substr(0, 19), "Sweep 1 \tSweep 3 \t\n");
    EXPECT_EQ(KxScopeTextTable(d, false, false).substr(0, 21), "1.500000 \t3.000000 \t\n");
}

TEST(ScopeExport, FileNames)
{
    struct {
        const char* name;
        const char* text;
        const char* picture;
    } cases[] = {
        {"sweeps", "sweeps.txt", "sweeps.png"},
        {"sweeps.txt", "sweeps.txt", "sweeps.png"},
        {"sweeps.TXT", "sweeps.TXT.txt", "sweeps.png"},
        {"/data/run.2/sweeps", "/data/run.2/sweeps.txt", "/data/run.2/sweeps.png"},
        {"/data/run.2/a.b.c", "/data/run.2/a.b.c.txt", "/data/run.2/a.b.png"},
        {"/data/.hidden", "/data/.hidden.txt", "/data/.hidden.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KxScopeTextName(c.name), c.text);
        EXPECT_EQ(KxScopePictureName(c.name, ".png"), c.picture);
    }
}

TEST(ScopeExport, WritesTheFileOrSaysItCouldNot)
{
    CTempProgramDir dir;
    EXPECT_TRUE(KxScopeWriteText(dir.File("out.txt"), "1.000000 \t\n"));
    EXPECT_EQ(dir.Read("out.txt"), "1.000000 \t\n");
    EXPECT_FALSE(KxScopeWriteText(dir.File("no/such/folder/out.txt"), "x"));
    EXPECT_FALSE(KxScopeWriteText("", "x"));
}
