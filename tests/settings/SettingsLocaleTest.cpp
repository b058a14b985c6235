// Settings files are written and read in the "C" numeric locale whatever the
// user's locale is: a German locale must not turn 2.5 into "2,500000".

#include "SettingsTestUtil.h"

#include "KxTestSupport.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(SettingsLocale, GermanNumericLocaleWritesAndReadsTheSameFile)
{
    CTempProgramDir dir;
    std::string name = KxGermanLocale(dir.Path());
    if (name.empty())
        GTEST_SKIP() << "no German locale: install the locales package (de_DE sources and localedef)";
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 2.5);
    EXPECT_STREQ(probe, "2,500000"); // the locale really is in force

    CSettings rich = RichRecord(4);
    std::string text = KxSettingsHeader(1) + rich.ToText();
    ASSERT_TRUE(KxReplaceFile(dir.File("de.kxs"), text));
    CExperimentList list {CSettings()};
    list.Read(dir.File("de.kxs"));
    std::string back = list.FileText();
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");

    EXPECT_NE(text.find(" 2.500000\t"), std::string::npos);
    EXPECT_EQ(text.find(','), std::string::npos);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_FLOAT_EQ(list.Experiment(0).m_fDisplayTime, 2.5f);
    EXPECT_FLOAT_EQ(list.Experiment(0).m_stim.m_fHoldingPotential, -0.5f);
    EXPECT_EQ(back, text + "\n");
}
