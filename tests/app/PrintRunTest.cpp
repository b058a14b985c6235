// kymodex --print FILE.kxd [--print-to FILE.pdf]: the real program prints
// every page of the recording and exits.

#include "KxTestSupport.h"
#include "model/CKymaDoc.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A recording of two channels at 100 samples/s, seconds long, shown 10 s a window.
void WriteRecording(const std::string& path, int seconds)
{
    CKymaDoc doc;
    doc.m_nChannels = 2;
    doc.m_templateBlock.Init(2, 100);
    CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
    b.Init(2, 100);
    b.m_nShownChannels = 2;
    for (int k = 0; k < 2; ++k) {
        CChannel& c = b.GetChannel(k);
        c.SetTitle(k == 0 ? "Pressure" : "Flow");
        c.SetUnitsLine(1.0f, 0.0f, "mmHg");
        c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
        // The loop below writes m_samples by index, so the size must be set first: 25 s gives 2500
        // samples a channel.
        c.SetSize(seconds * 100);
        // A sawtooth that stays within 4096 to 7095 and differs by channel: at i = 0 channel 0
        // holds 4096 and channel 1 holds 4996.
        for (int i = 0; i < seconds * 100; ++i)
            c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(4096 + (i * 37 + k * 900) % 3000);
    }
    b.GetDuration();
    doc.m_fTotalTime = static_cast<float>(seconds);
    doc.m_fDisplayTime = 10;
    std::string error;
    // A fatal assertion returns from this function only, and needs it to return void.
    ASSERT_TRUE(doc.WriteRecording(path, error)) << error;
}

// Runs the program; its exit code, or -1 when it did not finish.
int RunProgram(const CTempProgramDir& dir, const QStringList& args)
{
    // A fresh folder for each run keeps the user's own configuration out of it. Declared before
    // the process, it is destroyed after it; the QProcess destructor kills a child that is still
    // running.
    CTempProgramDir config;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(config.Path()));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(KX_PROGRAM_PATH,
        QStringList {"--no-splash", "--edition", "1", "--program-dir", QString::fromStdString(dir.Path())}
            + args);
    if (!program.waitForStarted(10000) || !program.waitForFinished(120000))
        return -1;
    // exitCode means something only after a normal exit, so a crash also gives -1, apart from the
    // 0, 1 and 2 the tests expect.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// Reads the page count from the text pdfinfo prints. Its error output is dropped, so a file it
// cannot read shows up as a missing "Pages:" line and gives -1.
int PdfPages(const std::string& pdf)
{
    std::string out;
    if (FILE* p = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    size_t at = out.find("Pages:");
    // Skips the 6 characters of "Pages:"; atoi passes over the padding blanks, so "Pages:   3"
    // gives 3.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

} // namespace

TEST(PrintRun, PrintsEveryPageToTheFileAndExits)
{
    // The shell returns non-zero when it does not find the tool; the test is then skipped, not
    // failed.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo (Debian package poppler-utils) is not installed";
    CTempProgramDir dir;
    WriteRecording(dir.File("rec.kxd"), 25);
    ASSERT_EQ(RunProgram(dir,
                  {"--print", QString::fromStdString(dir.File("rec.kxd")), "--print-to",
                      QString::fromStdString(dir.File("rec.pdf"))}),
        0);
    // 25 s at 10 s a window: two full pages and one for the last 5 s.
    EXPECT_EQ(PdfPages(dir.File("rec.pdf")), 3);
    // An orderly exit.
    EXPECT_EQ(dir.Read("ostrand.log"), "0 \n");
}

TEST(PrintRun, NothingToPrintOrABadLineEndsWithAnError)
{
    CTempProgramDir dir;
    WriteRecording(dir.File("short.kxd"), 5);
    // The 5 s recording is shorter than one 10 s window; the run must fail and leave no file
    // behind.
    EXPECT_EQ(RunProgram(dir,
                  {"--print", QString::fromStdString(dir.File("short.kxd")), "--print-to",
                      QString::fromStdString(dir.File("short.pdf"))}),
        1);
    EXPECT_FALSE(dir.Exists("short.pdf"));
    // A target without --print is a wrong command line and has its own code, 2; a recording that
    // cannot be printed, such as the missing one below, gives 1.
    EXPECT_EQ(RunProgram(dir, {"--print-to", QString::fromStdString(dir.File("x.pdf"))}), 2);
    EXPECT_EQ(RunProgram(dir,
                  {"--print", QString::fromStdString(dir.File("missing.kxd")), "--print-to",
                      QString::fromStdString(dir.File("m.pdf"))}),
        1);
}
