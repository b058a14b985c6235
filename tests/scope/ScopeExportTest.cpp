// The scope view's text export.
#include "scope/KxScopeExport.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

// The time of line i is firstTime + i / rate, so the second line reads 10 + 1 / 4 = 10.25. Sweep 3
// has one real point; its NAN gaps are written as 0.000000 and keep their column.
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
    // The 19 and 21 characters compared are the whole first line with its newline, so a Time
    // column left in would show.
    EXPECT_EQ(KxScopeTextTable(d, true, false).substr(0, 19), "Sweep 1 \tSweep 3 \t\n");
    EXPECT_EQ(KxScopeTextTable(d, false, false).substr(0, 21), "1.500000 \t3.000000 \t\n");
}

TEST(ScopeExport, WritesTheFileOrSaysItCouldNot)
{
    CTempProgramDir dir;
    EXPECT_TRUE(KxScopeWriteText(dir.File("out.txt"), "1.000000 \t\n"));
    EXPECT_EQ(dir.Read("out.txt"), "1.000000 \t\n");
    EXPECT_FALSE(KxScopeWriteText(dir.File("no/such/folder/out.txt"), "x"));
    EXPECT_FALSE(KxScopeWriteText("", "x"));
}
