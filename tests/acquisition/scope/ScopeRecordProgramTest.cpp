/*
 * Runs the recording program as a child process against an emulated serial unit, then checks both
 * its printed output and the document it leaves in the temporary directory. The emulator lives in
 * the test process, so it has to stay up until the child has exited.
 */
#include "CSerialEmulator.h"
#include "KxTestSupport.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {
// Returns the exit code, 128 plus the signal number if a signal ended the child (SIGKILL, 9, gives
// 137), or -1 if it could not be started or waited for.
int RunProgram(const std::vector<std::string>& args, const std::string& out)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

// kymodex-record on the serial emulator in scope mode: sweeps reported as
// they come for two seconds, the last one kept as "Sweep 1".
TEST(ScopeRecordProgram, ASerialScopeSessionKeepsItsLastSweep)
{
    CTempProgramDir dir;
    CSerialEmulator unit;
    SerialEmulatorConfig config;
    config.m_strLinkPath = dir.File("tty");
    ASSERT_TRUE(unit.Start(config)) << unit.Error();
    ASSERT_EQ(RunProgram({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--source", "serial",
                             "--serial-device", unit.PortPath(), "--channels", "2", "--speed", "2000",
                             "--scope", "400", "--seconds", "2"},
                  dir.File("out.txt")),
        0)
        << dir.Read("out.txt");
    EXPECT_NE(dir.Read("out.txt").find("sweep 1: 400 points"), std::string::npos) << dir.Read("out.txt");
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    // Cleared before the assertions because a failing ASSERT_EQ leaves the test at once, and the
    // global would carry over to later tests.
    g_bScopeMode = 0;
    ASSERT_EQ(doc.GetBlockCount(), 1);
    EXPECT_EQ(doc.m_blocks[0].m_strTitle, "Sweep 1");
    EXPECT_EQ(doc.m_blocks[0].GetChannel(1).GetSampleCount(), 400);
    EXPECT_EQ(doc.m_blocks[0].GetRate(), 2000);
}
