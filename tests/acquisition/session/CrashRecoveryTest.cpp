#include "KxTestSupport.h"
#include "acquisition/CSignalSimulator.h"
#include "model/CKymaDoc.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxGlobals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Runs a program with its standard error in errFile and, when outFile is
// given, its standard output in outFile.
pid_t SpawnWithStderr(
    const std::vector<std::string>& args, const std::string& errFile, const std::string& outFile = std::string())
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long long FileLength(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
} // namespace

// A recording killed outright leaves its live buffer; the next start
// recovers it, and the recovered block holds exactly what the simulator
// produced, short of the tail the recovery leaves out (the last 800 words).
TEST(CrashRecovery, AKilledDemoRecordingIsRecoveredAtTheNextStart)
{
    CTempProgramDir dir;
    const std::string buffer = dir.File("kdq_d_bin.buf");
    const int channels = 4, speed = 1000;
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels", std::to_string(channels),
        "--speed", std::to_string(speed)});
    ASSERT_GT(pid, 0);
    // Two seconds of data, then the kill.
    const long long wanted = 48 + 2LL * speed * channels * 2;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FileLength(buffer) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    const long long length = FileLength(buffer);
    ASSERT_GE(length, wanted) << "the recorder did not get going";
    EXPECT_FALSE(dir.Exists("backup.kxd")); // it never stopped

    // The next start: the offer is accepted and the block finished.
    pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels", std::to_string(channels),
        "--recover"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0);
    EXPECT_FALSE(dir.Exists("kdq_d_bin.buf"));
    ASSERT_TRUE(dir.Exists("backup.kxd"));

    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    ASSERT_EQ(doc.GetBlockCount(), 1);
    const CBlock& block = doc.m_blocks[0];
    EXPECT_EQ(block.m_nRate, speed);
    const long long words = (length - 48) / 2; // data words in the killed file
    const long long expected = words / channels; // every whole scan
    ASSERT_EQ(block.GetChannel(0).GetSampleCount(), expected);
    for (int c = 0; c < channels; ++c) {
        const CChannel& ch = block.GetChannel(c);
        ASSERT_EQ(ch.GetSampleCount(), expected);
        int wrong = 0;
        for (int j = 0; j < ch.GetSampleCount(); ++j)
            wrong += ch.GetSample(j) != CSignalSimulator::Sample(c, j);
        EXPECT_EQ(wrong, 0) << "channel " << c;
    }
}

// The Demo makes at most a million samples per second over all channels; the
// recorder refuses more as a bad argument instead of recording less than it
// was asked for.
TEST(SessionRecorder, RefusesSpeedsTheDemoCannotMake)
{
    CTempProgramDir dir;
    struct Case {
        int channels, speed, code;
    } cases[] = {{16, 100000, 2}, {16, 62501, 2}, {1, 100001, 2}};
    for (const Case& c : cases) {
        pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels",
            std::to_string(c.channels), "--speed", std::to_string(c.speed), "--seconds", "1"});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), c.code) << c.channels << " x " << c.speed;
        EXPECT_FALSE(dir.Exists("kdq_d_bin.buf"));
        EXPECT_FALSE(dir.Exists("backup.kxd"));
    }
}

// Asked for help, the recorder explains itself on standard output and exits
// 0; an unknown argument is still an error that points at the help.
TEST(SessionRecorder, HelpIsNoErrorAndAnUnknownArgumentIs)
{
    CTempProgramDir dir;
    struct Case {
        const char* arg;
        int code;
        const char* out; // expected on standard output
        const char* err; // expected on standard error
    } cases[] = {
        {"--help", 0, "--program-dir DIR", ""},
        {"-h", 0, "Exit codes", ""},
        {"--bogus", 2, "", "unknown argument --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
        const pid_t pid = SpawnWithStderr({KX_RECORD_PROGRAM, c.arg}, err, out);
        ASSERT_NE(pid, -1);
        EXPECT_EQ(Wait(pid), c.code);
        const std::string stdoutText = ReadAll(out), stderrText = ReadAll(err);
        if (*c.out)
            EXPECT_NE(stdoutText.find(c.out), std::string::npos) << stdoutText;
        else
            EXPECT_EQ(stdoutText, "");
        if (*c.err)
            EXPECT_NE(stderrText.find(c.err), std::string::npos) << stderrText;
        else
            EXPECT_EQ(stderrText, "");
    }
    EXPECT_FALSE(dir.Exists("backup.kxd"));
}

// The live buffer is the only durable copy of a recording until the backup
// is on disk: at the moment the buffer disappears the backup must already be
// complete, so a kill timed on the removal loses nothing.
TEST(CrashRecovery, AKillTimedOnTheBufferRemovalFindsTheBackupWritten)
{
    CTempProgramDir dir;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_DELETE), 0);
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels", "2", "--speed", "200",
        "--seconds", "1"});
    ASSERT_GT(pid, 0);

    bool removed = false, backupThen = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!removed && std::chrono::steady_clock::now() < deadline) {
        pollfd p {watch, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if (e->len > 0 && std::string(e->name) == "kdq_d_bin.buf") {
                kill(pid, SIGKILL);
                removed = true;
                backupThen = dir.Exists("backup.kxd");
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    close(watch);
    if (!removed)
        kill(pid, SIGKILL);
    Wait(pid);
    ASSERT_TRUE(removed) << "the recorder never removed its live buffer";
    EXPECT_TRUE(backupThen) << "the live buffer went before the backup was on disk";

    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    ASSERT_EQ(doc.GetBlockCount(), 1);
    const CChannel& ch = doc.m_blocks[0].GetChannel(1);
    ASSERT_GT(ch.GetSampleCount(), 100);
    for (int j = 0; j < ch.GetSampleCount(); ++j)
        ASSERT_EQ(ch.GetSample(j), CSignalSimulator::Sample(1, j)) << "sample " << j;
}

namespace {
// A small tmpfs of its own, unmounted on the way out.
class CSmallDisk {
public:
    explicit CSmallDisk(const std::string& path)
        : m_strPath(path)
    {
        ::mkdir(path.c_str(), 0755);
        m_bMounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=96k") == 0;
        if (!m_bMounted)
            m_strWhy = std::strerror(errno);
    }
    ~CSmallDisk()
    {
        if (m_bMounted)
            ::umount2(m_strPath.c_str(), MNT_DETACH);
    }
    bool Grow() { return ::mount(nullptr, m_strPath.c_str(), nullptr, MS_REMOUNT, "size=8m") == 0; }
    std::string m_strPath, m_strWhy;
    bool m_bMounted = false;
};
} // namespace

// A full disk while recording: the recording stops, the backup cannot be
// written either, and the samples stay in the live buffer, named in the
// message; once the disk has room the next start recovers every one.
TEST(CrashRecovery, AFullDiskKeepsTheRecordingForTheNextStart)
{
    CTempProgramDir dir;
    CSmallDisk disk(dir.File("small"));
    if (!disk.m_bMounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.m_strWhy
                     << "); run as root to test a full disk";
    const std::string program = disk.m_strPath;
    const std::string err = dir.File("record.err");
    pid_t pid = SpawnWithStderr({KX_RECORD_PROGRAM, "--program-dir", program, "--channels", "16", "--speed",
                                    "2000", "--seconds", "60"},
        err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 1) << ReadAll(err);
    const std::string text = ReadAll(err);
    EXPECT_NE(text.find("The disk holding " + program + " is full"), std::string::npos) << text;
    EXPECT_NE(text.find(program + "/kdq_d_bin.buf"), std::string::npos) << text;
    const long long length = FileLength(program + "/kdq_d_bin.buf");
    ASSERT_GT(length, 48 + 16 * 2 * 100) << "the samples recorded were not kept";
    EXPECT_EQ(FileLength(program + "/backup.kxd"), -1);

    ASSERT_TRUE(disk.Grow());
    pid = SpawnWithStderr(
        {KX_RECORD_PROGRAM, "--program-dir", program, "--channels", "16", "--recover"}, err);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0) << ReadAll(err);
    EXPECT_EQ(FileLength(program + "/kdq_d_bin.buf"), -1);
    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(program + "/backup.kxd"));
    ASSERT_EQ(doc.GetBlockCount(), 1);
    const CChannel& ch = doc.m_blocks[0].GetChannel(15);
    EXPECT_GT(ch.GetSampleCount(), 100);
    for (int j = 0; j < ch.GetSampleCount(); ++j)
        ASSERT_EQ(ch.GetSample(j), CSignalSimulator::Sample(15, j)) << "sample " << j;
}
