// The real program in a child process: SIGTERM and SIGINT close it as closing
// its window does, so the log ends with the run marker 0.

#include "KxTestSupport.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {
bool CatchesSignal(const std::string& statusFile, int signal)
{
    const std::string text = KxReadFile(statusFile);
    const size_t at = text.find("SigCgt:");
    if (at == std::string::npos)
        return false;
    const unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
}

class SignalExitTest : public testing::TestWithParam<int> { };

TEST_P(SignalExitTest, LeavesMarkerZero)
{
    CTempProgramDir dir;
    CTempProgramDir config;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(config.Path()));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(KX_PROGRAM_PATH,
        {"--no-splash", "--edition", "1", "--program-dir", QString::fromStdString(dir.Path())});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The start lines are written once the signal handler is in place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dir.Read("ostrand.log").find("Software type = 1") != std::string::npos; }, 60000));
    EXPECT_EQ(dir.Read("ostrand.log").substr(0, 3), "2 \n");
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam()), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(dir.Read("ostrand.log"), "0 \n");
}

// A run that ended badly makes the start ask about it; a signal meanwhile
// answers the question the safe way and still ends in order.
TEST(SignalExit, ASignalWhileAStartUpQuestionIsOpenEndsTheProgramInOrder)
{
    CTempProgramDir dir;
    CTempProgramDir config;
    dir.Write("ostrand.log", "2 \n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(config.Path()));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(KX_PROGRAM_PATH,
        {"--no-splash", "--edition", "1", "--program-dir", QString::fromStdString(dir.Path())});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The question holds the start lines back, so the sign that the program
    // takes the signal is its handler, as the kernel shows it.
    const std::string status = "/proc/" + std::to_string(program.processId()) + "/status";
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSignal(status, SIGTERM); }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program waited for an answer nobody can give";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dir.Read("ostrand.log"), "0 \n");
}

// Help and version are answered without a display (over ssh, in a script):
// the window system is not even asked for.
TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    struct Case {
        const char* arg;
        int code;
        const char* out; // on standard output
    } cases[] = {
        {"--help", 0, "--program-dir"},
        {"-h", 0, "--edition"},
        {"--version", 0, "Kymodex 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb"); // would abort the program if it were loaded
        program.setProcessEnvironment(env);
        program.start(KX_PROGRAM_PATH, {c.arg});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.code);
        const std::string out = program.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalExitTest, testing::Values(SIGTERM, SIGINT), [](const testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
    });
} // namespace
