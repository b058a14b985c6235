/*
 * Tests the waveform file in both directions: a waveform becomes text, is written, parsed back and
 * applied to a stimulator record, and the record can be turned into a waveform again. Files store
 * the time at which each point ends, while the record stores the duration of each segment, so the
 * conversions take differences one way and sums the other. The rest covers names and damaged
 * files, where a failed read must leave the record unchanged. Each test works in a temporary
 * program folder, because names are resolved against it.
 */
#include "KxTestSupport.h"
#include "stimulator/KxWaveformFile.h"
#include "stimulator/StimRecordHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
kx::KxWaveform Train()
{
    kx::KxWaveform w;
    w.m_strName = "train";
    w.m_fStartDelay = 2.5f;
    w.m_nPointCount = 3;
    w.m_nRepeatCount = 4;
    // Times are cumulative end points and must not go back.
    const float levels[] = {1.0f, -0.5f, 0.0f}, times[] = {10.0f, 15.0f, 40.0f};
    for (int i = 0; i < 3; ++i) {
        w.m_afLevel[i] = levels[i];
        w.m_afTime[i] = times[i];
    }
    return w;
}

TEST(WaveformFile, SaveWritesTheFormatAndLoadReadsItBack)
{
    CTempProgramDir dir;
    // After the name come the start delay, the point count and the repeat count, then one line per
    // point with level and time.
    EXPECT_EQ(kx::WaveformText(Train()),
        "1 \n1 \nBegin train \n2.500000 \n3 \n4 \n1.000000 \t 10.000000 \n-0.500000 \t 15.000000 \n"
        "0.000000 \t 40.000000 \nEnd \n");
    const std::string path = kx::WaveformPath("train");
    EXPECT_EQ(path, dir.File("train.kds"));
    ASSERT_TRUE(kx::WriteWaveformFile(path, Train()));
    std::vector<kx::KxWaveform> read;
    std::string why;
    ASSERT_TRUE(kx::ReadWaveformFile(path, read, why)) << why;
    ASSERT_EQ(read.size(), 1u);
    // Comparing the texts covers the name, the delay, both counts and the points in one check.
    EXPECT_EQ(kx::WaveformText(read[0]), kx::WaveformText(Train()));

    // The custom table: each segment from the previous point, at its end point's level.
    StimSettings stim;
    kx::ApplyWaveform(read[0], stim);
    EXPECT_EQ(stim.m_nMode, StimSettings::Custom);
    EXPECT_EQ(stim.m_nPointCount, 3);
    EXPECT_FLOAT_EQ(stim.m_afSegmentDuration[0], 10.0f);
    // The second point ends at 15 ms and the first at 10 ms, so the segment lasts 5 ms; the third
    // lasts 40 - 15 = 25 ms.
    EXPECT_FLOAT_EQ(stim.m_afSegmentDuration[1], 5.0f);
    EXPECT_FLOAT_EQ(stim.m_afSegmentDuration[2], 25.0f);
    EXPECT_FLOAT_EQ(stim.m_afSegmentLevel[1], -0.5f);
    // Going back adds the durations up again, 10, 15 and 40, so no timing is lost on the way
    // through the record.
    EXPECT_EQ(kx::WaveformText(kx::WaveformOf(stim, "train")), kx::WaveformText(Train()));

    // A settings record naming the file loads it.
    StimSettings named;
    named.m_strWaveformFile = "train.kds";
    StimLoadCustomWaveform(named);
    EXPECT_EQ(named.m_nMode, StimSettings::Custom);
    EXPECT_EQ(named.m_nRepeatCount, 4);
}

TEST(WaveformFile, NamesWithSpacesSurviveAndANameCannotLeaveTheProgramFolder)
{
    CTempProgramDir dir;
    kx::KxWaveform w = Train();
    w.m_strName = "slow ramp 2";
    const std::string path = dir.File("ramp.kds");
    ASSERT_TRUE(kx::WriteWaveformFile(path, w));
    // A space would end the name when the file is read word by word, so it is written as ^ and
    // turned back on reading.
    EXPECT_NE(dir.Read("ramp.kds").find("Begin slow^ramp^2 \n"), std::string::npos);
    std::vector<kx::KxWaveform> read;
    std::string why;
    ASSERT_TRUE(kx::ReadWaveformFile(path, read, why)) << why;
    EXPECT_EQ(read[0].m_strName, "slow ramp 2");
    // Folder parts are dropped and the extension is added, so whatever path is given, the result
    // lies directly in the program folder. An empty name stays empty and does not become a file
    // called ".kds".
    EXPECT_EQ(kx::WaveformPath("../../etc/passwd"), dir.File("passwd.kds"));
    EXPECT_EQ(kx::WaveformPath(""), "");
}

// A file is refused when its first protocol cannot be read completely. Once one protocol is
// complete, damage in a later one does not discard it. A time that goes back is refused because it
// would make a negative duration: 5 - 10 = -5 ms.
TEST(WaveformFile, DamagedFilesAreRefusedWholeAndTheRecordKept)
{
    CTempProgramDir dir;
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        int points; // of the first protocol when read
    } cases[] = {
        {"NegativeCount", "1\n1\nBegin a\n0\n-3\n1\nEnd\n", false, 0},
        {"TimesGoBack", "1\n1\nBegin a\n0\n2\n1\n1 10\n1 5\nEnd\n", false, 0},
        {"NotANumber", "1\n1\nBegin a\n0\n1\n1\nx 10\nEnd\n", false, 0},
        {"NoEnd", "1\n1\nBegin a\n0\n1\n1\n1 10\n", false, 0},
        {"NoBegin", "1\n1\nStart a\n0\n0\n1\nEnd\n", false, 0},
        {"OverLongWord", "1\n1\nBegin " + std::string(200000, 'w') + "\n0\n1\n1\n" + std::string(100000, '9') + " 1\nEnd\n", false, 0},
        {"Empty", "", false, 0},
        {"MorePointsThanTheTableHolds", [] {
             // Announces and supplies 40 points. The reader keeps the 32 that fit and still
             // accepts the file.
             std::string t = "1\n1\nBegin many\n0\n40\n1\n";
             for (int i = 1; i <= 40; ++i)
                 t += "1 " + std::to_string(i) + "\n";
             return t + "End\n";
         }(), true, 32},
        {"SecondProtocolDamaged", "1\n2\nBegin a\n0\n1\n1\n1 10\nEnd\nBegin b\n0\n1\n", true, 1},
    };
    for (const Case& c : cases) {
        dir.Write("w.kds", c.text);
        std::vector<kx::KxWaveform> read;
        std::string why;
        EXPECT_EQ(kx::ReadWaveformFile(dir.File("w.kds"), read, why), c.reads) << c.name << ": " << why;
        if (c.reads) {
            ASSERT_FALSE(read.empty()) << c.name;
            EXPECT_EQ(read.size(), 1u) << c.name;
            EXPECT_EQ(read[0].m_nPointCount, c.points) << c.name;
        } else {
            EXPECT_FALSE(why.empty()) << c.name;
            StimSettings stim;
            // The bare name "w" resolves to the w.kds just written, so the hook meets the same
            // damaged text as the direct read above.
            stim.m_strWaveformFile = "w";
            StimLoadCustomWaveform(stim);
            EXPECT_EQ(stim.m_nMode, StimSettings::Off) << c.name << ": a damaged file leaves the record as it was";
        }
    }
}
} // namespace
