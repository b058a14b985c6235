/*
 * Runs the command-line tool in-process through RunKymodexTool and checks its exit code, standard
 * output and error text. Before each test a Python script writes the sample recordings into a
 * temporary folder, so the expected values come from a writer independent of the C++ code. Run
 * stores both output streams in files of that folder, and Out and Err read them back. A further
 * Run overwrites them, so each result has to be checked before the next call.
 */
#include "KxTestSupport.h"
#include "KymodexTool.h"
#include "model/CKymaDoc.h"
#include "model/files/KxArchive.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {
class KymodexTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string writer = KxSourceDir() + "/tests/model/files/fixtures/write_recordings.py";
        // The single quotes keep paths with spaces whole in the shell. A fatal failure in SetUp
        // also skips the test body, which could not work without the recordings.
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + writer + "' '" + m_dir.Path() + "'").c_str()), 0);
    }

    // Runs the tool; stdout and stderr land in files of the temporary folder.
    int Run(const std::vector<std::string>& args)
    {
        // "wb" empties the file, so nothing from an earlier run remains.
        FILE* out = std::fopen(m_dir.File("out.txt").c_str(), "wb");
        FILE* err = std::fopen(m_dir.File("err.txt").c_str(), "wb");
        int rc = RunKymodexTool(args, out, err);
        // Closing flushes the buffers; read any earlier, the files could be incomplete.
        std::fclose(out);
        std::fclose(err);
        return rc;
    }
    std::string Out() const { return m_dir.Read("out.txt"); }
    std::string Err() const { return m_dir.Read("err.txt"); }

    CTempProgramDir m_dir;
};
} // namespace

// The JSON is checked by Python's own parser, against what the independent
// writer put into the file.
TEST_F(KymodexTool, InfoDescribesTheRecordingAsJson)
{
    ASSERT_EQ(Run({"info", m_dir.File("rec_v11.kxd")}), 0) << Err();
    m_dir.Write("check.py", R"(import json, sys
d = json.load(open(sys.argv[1]))
assert d["version"] == 11
assert d["header"]["blocks"] == 2 and d["header"]["start_time"] == 1700000000
b0, b1 = d["blocks"]
assert b0["rate"] == 1000 and b0["samples"] == 5 and b0["channels"] == 2 and b0["marker_samples"] == 5
assert b0["duration"] == 0.005 and b1["start_time"] == 3
c = b0["channel_list"][0]
assert c["title"] == "ECG" and c["units"] == "mV" and c["scale"] == 0.25 and c["offset"] == -3
assert c["volts_offset"] == -5 and c["function_units"] == "bpm"
assert b0["channel_list"][1]["title"] == "Druck \u00b5"
assert b1["channel_list"][0]["samples"] == 70000
assert d["template"]["channel_list"][1]["title"] == "T2"
assert [m["text"] for m in d["marks"]] == ["drug in \u00e9", "sweep A", "sweep B"]
assert d["template"]["channel_list"][0]["title"] == "\u0394 pressure"
assert d["template"]["channel_list"][0]["units"] == "\u00b0C"
assert d["marks"][1]["time"] == 3.5
s = d["stimulator"]
assert s["mode"] == 2 and s["waveform_file"] == "pulses.kds" and s["holding_potential"] == -0.5
assert len(s["segments"]) == 32 and s["segments"][10] == [1.0, 20.0]
assert d["scope_mode"] == 0 and d["start_mode"] == 1 and d["stop_mode"] == 2
)");
    // The script gets out.txt, the output of the Run above, as its argument.
    EXPECT_EQ(
        std::system(
            ("/usr/bin/python3 '" + m_dir.File("check.py") + "' '" + m_dir.File("out.txt") + "'").c_str()),
        0)
        << Out();
}

TEST_F(KymodexTool, TextsThatAreNotUtf8ShowAsWindows1252)
{
    CKymaDoc doc;
    // The literal is split because a hex escape takes in every hex digit that follows: "\xB0C"
    // would be read as one oversized character.
    doc.m_templateBlock.GetChannel(0).m_strTitle = "Temp \xB0"
                                                   "C \"in\"\n";
    std::string bytes;
    CKxArchive ar = CKxArchive::StoreToMemory(&bytes);
    doc.Serialize(ar);
    // A lone B0 byte is not valid UTF-8. In Windows-1252 it is the degree sign, which becomes C2
    // B0 in the JSON, while the quotes and the newline come out escaped.
    m_dir.Write("latin.kxd", bytes);
    ASSERT_EQ(Run({"info", m_dir.File("latin.kxd")}), 0);
    EXPECT_NE(Out().find("\"title\": \"Temp \xC2\xB0"
                         "C \\\"in\\\"\\n\""),
        std::string::npos);
}

TEST_F(KymodexTool, SamplesPrintsTheRawCounts)
{
    ASSERT_EQ(Run({"samples", m_dir.File("rec_v11.kxd"), "0", "0"}), 0) << Err();
    // Counts are printed unsigned and uncalibrated, one to a line: 65535, not -1.
    EXPECT_EQ(Out(), "0\n1\n2\n65535\n4096\n");
    ASSERT_EQ(Run({"samples", m_dir.File("rec_v11.kxd"), "1", "0"}), 0) << Err();
    std::string out = Out();
    // 70000 is more than 16 bits can hold, so a count or index cut to that size would show up
    // here.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 70000);
    EXPECT_EQ(out.substr(out.size() - 12), "31234\n31241\n"); // 69998 and 69999 times 7, mod 65536
    // A channel without samples is a success with empty output, unlike a channel that does not
    // exist.
    ASSERT_EQ(Run({"samples", m_dir.File("rec_v11.kxd"), "0", "1"}), 0);
    EXPECT_EQ(Out(), "");
}

TEST_F(KymodexTool, BadArgumentsAndBadFilesFailWithAMessage)
{
    std::string bytes = m_dir.Read("rec_v11.kxd");
    // The first 700 bytes make a file that opens normally but ends too early to be read.
    m_dir.Write("cut.kxd", bytes.substr(0, 700));
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    } cases[] = {
        {{}, 2, "usage"},
        {{"info"}, 2, "usage"},
        {{"dump", m_dir.File("rec_v11.kxd")}, 2, "usage"},
        {{"samples", m_dir.File("rec_v11.kxd"), "x", "0"}, 2, "numbers from 0"},
        {{"samples", m_dir.File("rec_v11.kxd"), "-1", "0"}, 2, "numbers from 0"},
        {{"samples", m_dir.File("rec_v11.kxd"), "2", "0"}, 2, "there is no block 2"},
        {{"samples", m_dir.File("rec_v11.kxd"), "1", "1"}, 2, "there is no channel 1"},
        {{"info", m_dir.File("missing.kxd")}, 1, "No such file"},
        {{"info", m_dir.Path()}, 1, "not a regular file"},
        {{"info", m_dir.File("cut.kxd")}, 1, "cut.kxd is not a readable recording"},
        {{"samples", m_dir.File("rec_v12.kxd"), "0", "0"}, 1, "newer version"},
    };
    // Exit code 2 stands for wrong arguments and 1 for a file that cannot be used. The recording
    // has blocks 0 and 1, so block 2 is the first one missing. Standard output has to stay empty
    // on failure, so that a script reading it never takes an error for data.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.rc) << c.says;
        EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
        EXPECT_EQ(Out(), "") << c.says;
    }
}

TEST_F(KymodexTool, InfoCountsBytesAfterTheLastBlockAndAFailedWriteIsSaid)
{
    // A whole file has none; one with bytes appended shows them.
    ASSERT_EQ(Run({"info", m_dir.File("rec_v11.kxd")}), 0);
    EXPECT_NE(Out().find("\"trailing_bytes\": 0"), std::string::npos) << Out();
    // The added bytes do not make the file unreadable: the run still succeeds and reports how many
    // there are.
    m_dir.Write("longer.kxd", m_dir.Read("rec_v11.kxd") + std::string(37, '\xAA'));
    ASSERT_EQ(Run({"info", m_dir.File("longer.kxd")}), 0);
    EXPECT_NE(Out().find("\"trailing_bytes\": 37"), std::string::npos) << Out();

    // Output to a full device: exit 1 and the reason, never a silent failure.
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "/dev/full is not available here";
    FILE* err = std::fopen(m_dir.File("err.txt").c_str(), "wb");
    // The device opens normally and fails on writing. Five short lines fit into the stream's
    // buffer, so the error may appear only at a flush. The tool must therefore flush and check
    // before it returns, because the fclose below comes too late to change rc.
    const int rc = RunKymodexTool({"samples", m_dir.File("rec_v11.kxd"), "0", "0"}, full, err);
    std::fclose(full);
    std::fclose(err);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(Err().find("the output could not be written"), std::string::npos) << Err();
}

TEST_F(KymodexTool, ExportWritesTheNamedFilesAndRefusesBadArguments)
{
    ASSERT_EQ(Run({"export", m_dir.File("rec_v11.kxd"), "--edf", m_dir.File("r.edf"), "--csv",
                  m_dir.File("r.csv")}),
        0)
        << Err();
    // The tool prints the files it wrote. For this recording of two blocks the EDF name turns into
    // two numbered files, while the CSV stays one.
    EXPECT_EQ(
        Out(), m_dir.File("r_1.edf") + "\n" + m_dir.File("r_2.edf") + "\n" + m_dir.File("r.csv") + "\n");
    // 35 characters reach just past the second time stamp. The first raw count is 0, and 0 * 0.25
    // - 3 gives -3; at 1000 samples per second the next row is 0.001 s later.
    EXPECT_EQ(m_dir.Read("r.csv").substr(0, 35), "Time (s),ECG (mV)\n0.0000,-3\n0.0010,");
    EXPECT_EQ(Run({"export", m_dir.File("rec_v11.kxd"), "--pdf", m_dir.File("r.pdf")}), kToolUsage);
    EXPECT_EQ(Run({"export", m_dir.File("rec_v11.kxd"), "--csv"}), kToolUsage);
    EXPECT_EQ(Run({"export", m_dir.File("nothing.kxd"), "--csv", m_dir.File("n.csv")}), kToolBadFile);
    // The recording is missing, so no empty output file may be left behind.
    EXPECT_FALSE(m_dir.Exists("n.csv"));
}
