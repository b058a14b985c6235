// The real program in a child process: SIGTERM and SIGINT close it as closing
// its window does, so the log ends with the run marker 0.

#include "KxTestSupport.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {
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

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalExitTest, testing::Values(SIGTERM, SIGINT), [](const testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
    });
} // namespace
