/*
 * Exports a two-block recording to EDF and CSV and checks what lands on disk. A fixture rebuilds
 * the recording and a temporary folder for each test, so a test may reshape the document freely.
 * EDF output is judged by a Python script running MNE against values taken from the model's own
 * calibration, CSV output by literal text. The remaining tests provoke failures, cancellation and
 * a size limit, then look at the error text, at leftover files and at the file that was there
 * before. Time zone, umask, file size limit and signal handler belong to the whole process, so
 * changes to them outlast a statement.
 */
#include "analysis/KxRecordingExport.h"

#include "KxTestSupport.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Probes with the same interpreter path that later runs the check, so a python3 elsewhere in PATH
// cannot make the probe pass and the check fail. The exit status is 0 only if the import works.
bool HaveMne()
{
    return std::system("/usr/bin/python3 -c 'import mne' >/dev/null 2>&1") == 0;
}

// Two blocks that differ in rate and channel count; calibrations with an
// offset, an inverted scale and a tiny one; samples at both ends of the
// converter's range; a length that fills no whole second; a channel that
// recorded nothing; marks in both blocks, one past its block's end.
class RecordingExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Block start times are offsets from this global: the first block begins at 1700000000 and
        // the second at 1700000012.5 in Unix seconds, which the EDF check compares with the start
        // MNE reads.
        g_dTimeBase = 1700000000.0;
        CBlock a;
        a.Init(4, 1000);
        a.m_fStartTime = 0.0f;
        const float scales[3][2] = {{0.25f, -3.0f}, {-0.001f, 5.0f}, {1e-4f, 0.0f}};
        // The micro sign is UTF-8 here. The CSV test expects it unchanged, while the EDF test
        // expects the label "Druck u".
        const char* titles[3] = {"ECG", "Druck \xC2\xB5", "Temp"};
        // The degree unit is split into two literals because a hex escape takes every hex digit
        // that follows, and the C would be read as part of it.
        const char* units[3] = {"mV", "\xC2\xB5m",
            "\xC2\xB0"
            "C"};
        for (int c = 0; c < 3; ++c) {
            CChannel& ch = a.GetChannel(c);
            ch.m_fScale = scales[c][0];
            ch.m_fOffset = scales[c][1];
            ch.m_strTitle = titles[c];
            ch.m_strUnits = units[c];
            ch.m_samples.resize(2500);
            // The factor 977 is odd, so the 2500 values of a channel are all different modulo
            // 65536. Sample 0 is 0, 13000 and 26000 in the three channels, which calibrates to
            // about -3, -8 and 2.6, the first CSV row.
            for (int i = 0; i < 2500; ++i)
                ch.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>((i * 977 + c * 13000) % 65536);
            // Samples 10 and 11 become the converter's two extremes in every filled channel. For
            // the ECG they give 0 * 0.25 - 3 = -3 and 65535 * 0.25 - 3 = 16380.75.
            ch.m_samples[10] = 0;
            ch.m_samples[11] = 65535;
        }
        a.GetChannel(3).m_strTitle = "empty";
        CBlock b;
        b.Init(1, 200);
        // The half second matters: the start MNE reports holds whole seconds, so the check allows
        // a difference from 0 up to but not including 1.
        b.m_fStartTime = 12.5f;
        b.GetChannel(0).m_strTitle = "Resp";
        b.GetChannel(0).m_strUnits = "l/s";
        b.GetChannel(0).m_fScale = 0.01f;
        b.GetChannel(0).m_samples.assign(600, 0);
        for (int i = 0; i < 600; ++i)
            b.GetChannel(0).m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(30000 + i);
        m_doc.m_blocks.push_back(std::move(a));
        m_doc.m_blocks.push_back(std::move(b));
        m_doc.m_comments.emplace_back("first", 0, 0, 0.0);
        m_doc.m_comments.emplace_back("drug \xC3\xA9", 0, 1234, 1.234);
        m_doc.m_comments.emplace_back("sweep B", 1, 37, 12.5 + 37 / 200.0);
        // Carries -1 instead of a sample number and a time 4.5 s into a block that lasts 600 / 200
        // = 3 s, so it lies past the block's end.
        CComment late("late", 1, -1, 12.5 + 900 / 200.0);
        m_doc.m_comments.push_back(late);
    }

    CKymaDoc m_doc;
    CTempProgramDir m_dir;
};
} // namespace

TEST_F(RecordingExport, EdfFilesReadBackInMne)
{
    if (!HaveMne())
        GTEST_SKIP() << "python3-mne is not installed (/usr/bin/python3 cannot import mne)";
    // EDF stores a start date and time without a zone and MNE takes it as UTC. Any other local
    // zone could shift the compared start by hours. tzset makes the C library pick up the new
    // value.
    setenv("TZ", "UTC", 1);
    tzset();
    KxExportResult r = KxExportEdf(m_doc, m_dir.File("rec.edf"));
    ASSERT_TRUE(r.bOk) << r.strError;
    // With more than one block, each goes to its own file, numbered from 1 before the extension.
    ASSERT_EQ(r.files, (std::vector<std::string> {m_dir.File("rec_1.edf"), m_dir.File("rec_2.edf")}));
    // Only "late" is moved, from 17.0 s to the last sample of block 2, number 599, as the marks
    // list in the script expects.
    EXPECT_EQ(r.nMarksMoved, 1);

    // What the file must hold, from the model's own conversion.
    std::string expected = "blocks = [\n";
    for (const CBlock& b : m_doc.m_blocks) {
        expected
            += KxFormat("  dict(rate=%d, start=%.3f, chans=[\n", b.m_nRate, 1700000000.0 + b.m_fStartTime);
        for (int c = 0; c < b.m_nChannels; ++c) {
            const CChannel& ch = b.GetChannel(c);
            // The empty channel is not exported, so it must be missing here too. Otherwise the
            // script's channel index would run past the names it expects.
            if (ch.GetSampleCount() == 0)
                continue;
            // The step is the calibrated size of one converter count and serves as the allowed
            // error. It needs the absolute value because the second channel's scale is negative.
            expected += KxFormat("    dict(step=%.10g, values=[", std::fabs(ch.m_fScale));
            for (int i = 0; i < ch.GetSampleCount(); ++i)
                expected += KxFormat("%.10g,", ch.GetCalData(i, false));
            expected += "]),\n";
        }
        expected += "  ]),\n";
    }
    expected += "]\n";
    m_dir.Write("expected.py", expected);
    // Only the first len(want) samples are compared, because EDF fills whole records and the 2.5 s
    // block may come back longer. A mark must lie within one sample period of its expected place.
    m_dir.Write("check.py", R"(import sys, datetime
import numpy as np
import mne
exec(open(sys.argv[1] + "/expected.py").read())
names = [["ECG", "Druck u", "Temp"], ["Resp"]]
marks = [[("first", 0), ("drug \u00e9", 1234)], [("sweep B", 37), ("late", 599)]]
for k, b in enumerate(blocks):
    raw = mne.io.read_raw_edf(sys.argv[1] + "/rec_%d.edf" % (k + 1), preload=True, verbose="error")
    assert raw.ch_names == names[k], raw.ch_names
    assert raw.info["sfreq"] == b["rate"], raw.info["sfreq"]
    # This MNE reads the start to the whole second (the fraction is in the
    # first record's time-keeping annotation).
    start = raw.info["meas_date"].timestamp()
    assert 0 <= b["start"] - start < 1, (start, b["start"])
    data = raw.get_data()
    for c, ch in enumerate(b["chans"]):
        want = np.array(ch["values"])
        got = data[c, :len(want)]
        # MNE scales volts; channels of other units come back unscaled.
        if raw._orig_units[raw.ch_names[c]] in ("mV",):
            got = got * 1e3
        err = np.max(np.abs(got - want))
        assert err <= ch["step"] * 1.0001, (k, c, err, ch["step"])
    rate = b["rate"]
    got = [(a["description"], a["onset"]) for a in raw.annotations]
    assert len(got) == len(marks[k]), got
    for (text, onset), (wtext, wsample) in zip(got, marks[k]):
        assert text == wtext, (text, wtext)
        assert abs(onset - wsample / rate) < 1.0 / rate, (text, onset, wsample / rate)
print("ok")
)");
    std::string cmd = "/usr/bin/python3 '" + m_dir.File("check.py") + "' '" + m_dir.Path() + "' > '"
        + m_dir.File("py.txt") + "' 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << m_dir.Read("py.txt");
}

TEST_F(RecordingExport, CsvHasATimeColumnAndCalibratedValuesInTheCLocale)
{
    KxExportResult r = KxExportCsv(m_doc, m_dir.File("rec.csv"));
    ASSERT_TRUE(r.bOk) << r.strError;
    std::string text = m_dir.Read("rec.csv");
    // Header, then the first lines of block 1; the empty channel is left out.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
        "Time (s),ECG (mV),Druck \xC2\xB5 (\xC2\xB5m),Temp (\xC2\xB0"
        "C)\n0.0000,-3,-8.000001,2.6\n");
    // Rows 10 and 11 are the extremes set in SetUp. With the inverted scale the larger count gives
    // the smaller value: 65535 * -0.001 + 5 = -60.535.
    EXPECT_NE(text.find("\n0.0100,-3,5,0\n0.0110,16380.75,-60.535,6.5535\n"), std::string::npos)
        << text.substr(0, 400);
    // Block 2 has other channels: its own header line.
    EXPECT_NE(text.find("\n2.4990,"), std::string::npos);
    EXPECT_NE(text.find("\nTime (s),Resp (l/s)\n12.5000,300\n12.5050,300.01\n"), std::string::npos);
    size_t lines = std::count(text.begin(), text.end(), '\n');
    // One header and 2500 rows for block 1, one header and 600 rows for block 2, with no blank
    // line between them.
    EXPECT_EQ(lines, 1u + 2500u + 1u + 600u);
}

TEST_F(RecordingExport, FailuresLeaveNoFileAndSayWhy)
{
    // An empty recording.
    CKymaDoc empty;
    KxExportResult r = KxExportEdf(empty, m_dir.File("none.edf"));
    EXPECT_FALSE(r.bOk);
    EXPECT_EQ(r.strError, "The recording has no samples to export.");
    EXPECT_FALSE(KxExportCsv(empty, m_dir.File("none.csv")).bOk);
    EXPECT_FALSE(m_dir.Exists("none.edf"));
    EXPECT_FALSE(m_dir.Exists("none.csv"));

    // A folder that does not exist: the message names the file.
    r = KxExportEdf(m_doc, m_dir.File("missing/rec.edf"));
    EXPECT_FALSE(r.bOk);
    // The name carries the block number because the recording still has two blocks.
    EXPECT_NE(r.strError.find("missing/rec_1.edf"), std::string::npos) << r.strError;
    r = KxExportCsv(m_doc, m_dir.File("missing/rec.csv"));
    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("Cannot write " + m_dir.File("missing/rec.csv") + ": "), std::string::npos)
        << r.strError;

    // A channel whose range has more digits than the header's 8 characters:
    // written anyway, its range field came out garbled.
    const float resp = m_doc.m_blocks[1].GetChannel(0).m_fScale;
    // Full range is 65535 * 1e5 = 6553500000, ten digits, and the negative scale adds a sign.
    for (float scale : {1e5f, -1e5f}) {
        m_doc.m_blocks[1].GetChannel(0).m_fScale = scale;
        r = KxExportEdf(m_doc, m_dir.File("wide.edf"));
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find("Resp of block 2"), std::string::npos) << r.strError;
        // Block 1 would fit by itself, yet its file must be absent too: one unsuitable block fails
        // the whole export.
        EXPECT_FALSE(m_dir.Exists("wide_1.edf"));
        EXPECT_FALSE(m_dir.Exists("wide_2.edf"));
    }
    m_doc.m_blocks[1].GetChannel(0).m_fScale = resp;

    // Cancelled half way: the existing file stays as it was, no temporary remains.
    m_dir.Write("rec_1.edf", "old");
    // A single block is written under the given name without a number, so the export really aims
    // at the file holding "old".
    m_doc.m_blocks.resize(1);
    m_doc.m_blocks[0].Init(1, 100);
    m_doc.m_blocks[0].GetChannel(0).m_samples.assign(100 * 100, 1);
    // The callback gets the finished fraction, and returning false cancels. The 10000 samples give
    // the export some length to be stopped in.
    r = KxExportEdf(m_doc, m_dir.File("rec_1.edf"), [](double done) { return done < 0.5; });
    EXPECT_FALSE(r.bOk);
    EXPECT_EQ(r.strError, "Export cancelled.");
    EXPECT_EQ(m_dir.Read("rec_1.edf"), "old");
    // Temporary names start with ".rec", hence ls -A to list dot files. The command returns 0 only
    // when grep finds none.
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + m_dir.Path() + "' | grep '^\\.rec')\"").c_str()), 0);
}

TEST_F(RecordingExport, EdfFilesHaveTheModesOfAnyNewFileOrOfTheFileTheyReplace)
{
    // A new file normally gets 0666 without the umask bits, here 0644. Fixing the umask makes that
    // independent of the user's setting.
    const mode_t saved = ::umask(022);
    KxExportResult r = KxExportEdf(m_doc, m_dir.File("rec.edf"));
    ASSERT_TRUE(r.bOk) << r.strError;
    struct stat st {};
    ASSERT_EQ(::stat(m_dir.File("rec_1.edf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // others in the lab may read it

    // 0640 differs from what the umask would give, so finding it after the second export shows
    // that the mode came from the replaced file.
    ASSERT_EQ(::chmod(m_dir.File("rec_2.edf").c_str(), 0640), 0);
    r = KxExportEdf(m_doc, m_dir.File("rec.edf"));
    ASSERT_TRUE(r.bOk) << r.strError;
    ASSERT_EQ(::stat(m_dir.File("rec_2.edf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::umask(saved);
}

TEST_F(RecordingExport, ADiskThatFillsUpFailsTheExportAndKeepsTheEarlierFile)
{
    // A file size limit stands in for a full disk: writes past it fail as they would there.
    // Without marks to write at the end the writer itself noticed nothing.
    m_doc.m_blocks.erase(m_doc.m_blocks.begin());
    m_doc.m_comments.clear();
    // 12000 samples of two bytes make about 24000 bytes, well past the 8192 allowed below.
    m_doc.m_blocks[0].GetChannel(0).m_samples.assign(200 * 60, 30000);
    m_dir.Write("rec.edf", "old");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write return an error
    // that the exporter can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
    // soft one again afterwards.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    KxExportResult r = KxExportEdf(m_doc, m_dir.File("rec.edf"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the checks, which may themselves write output or start
    // a shell.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("rec.edf"), std::string::npos) << r.strError;
    EXPECT_NE(r.strError.find("disk full"), std::string::npos) << r.strError;
    EXPECT_EQ(m_dir.Read("rec.edf"), "old");
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + m_dir.Path() + "' | grep '^\\.rec')\"").c_str()), 0);
}
