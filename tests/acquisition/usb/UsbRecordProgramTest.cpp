/*
 * Runs the recorder as a separate process on the emulated USB unit and judges it by its exit
 * status and by what it leaves in a temporary program directory. Spawn starts a program and Wait
 * turns its end into one number, which must be in before the output files are read. Recorded
 * samples are then compared with CUsbEmulator::SignalValue for the same input and scan, either
 * from the tool's text output or by opening the backup in a CKymaDoc.
 */
#include "CUsbEmulator.h"
#include "KxTestSupport.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child this
// process's environment.
extern char** environ;

// kymodex-record on the emulated USB unit, as a script runs it: a timed
// session checked with kymodex-tool, and a session killed outright and
// recovered at the next start.
namespace {
using namespace std::chrono_literals;
using Signal = KxUsbEmulatorConfig::Signal;

// Returns without waiting for the child, or -1 if it could not be started. A non-empty out
// receives the child's standard output, replacing earlier contents; standard error stays shared
// with the test.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out = std::string())
{
    // The pointers borrow from args, which outlives the posix_spawn call.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Gives the exit code, or 128 plus the signal number as a shell does, so a child ended by SIGKILL
// (9) yields 137.
int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that does not exist yet gives -1, which a polling loop sees as still too short.
long long FileLength(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> values;
    const char* p = text.c_str();
    char* end = nullptr;
    // strtol skips leading white space and leaves end at p when no number follows, so reading
    // stops at the first other text: "12 7 x 9" gives 12 and 7.
    for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10)) {
        values.push_back(static_cast<int>(v));
        p = end;
    }
    return values;
}
} // namespace

TEST(UsbRecordProgram, ATimedSessionRecordsTheUnitsSignalOnTheEnabledChannels)
{
    CTempProgramDir dir;
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--source", "usb", "--usb-emulator",
        "pace=5,log=" + dir.File("usb.log"), "--channels", "3", "--modes", "1,0,1", "--speed", "2000",
        "--seconds", "1"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0);
    ASSERT_TRUE(dir.Exists("backup.kxd"));
    // Channel 1 is off in the modes. Channels count from 0 here but the unit's inputs from 1,
    // hence channel + 1 below.
    for (int channel : {0, 2}) {
        const std::string out = dir.File("samples.txt");
        pid = Spawn({KX_TOOL_PROGRAM, "samples", dir.File("backup.kxd"), "0", std::to_string(channel)}, out);
        ASSERT_EQ(Wait(pid), 0);
        std::vector<int> samples = Numbers(dir.Read("samples.txt"));
        ASSERT_GT(samples.size(), 2000u) << "channel " << channel;
        int wrong = 0;
        for (size_t j = 0; j < samples.size(); ++j)
            wrong += samples[j]
                != CUsbEmulator::SignalValue(Signal::Ramp, channel + 1, static_cast<int64_t>(j));
        EXPECT_EQ(wrong, 0) << "channel " << channel;
    }
    // The log names every request: the stream started and stopped.
    const std::string log = dir.Read("usb.log");
    EXPECT_NE(log.find("vendor-in 0x4B value=0xA797 index=0x0000 length=8 ok"), std::string::npos) << log;
    EXPECT_NE(log.find("vendor-out 0x4A value=0x0015 index=0x0001 length=0 ok"), std::string::npos);
    EXPECT_NE(log.find("vendor-out 0x4F value=0x07FF index=0x0000 length=0 ok"), std::string::npos);
}

TEST(UsbRecordProgram, AKilledSessionIsRecoveredWhole)
{
    CTempProgramDir dir;
    const std::string buffer = dir.File("kdq_d_bin.buf");
    // Two channels and the marker word at 100/s: ten unit scans per sample.
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--source", "usb", "--usb-emulator",
        "pace=20,signal=constant", "--channels", "2", "--speed", "100", "--stimulator"});
    ASSERT_GT(pid, 0);
    const int w = 3, m = 10;
    // 48 bytes come before the scans, and each scan is three 2-byte words: 48 + 2 * 3 * 10 * 300 =
    // 18048 bytes for 300 samples.
    const long long wanted = 48 + 2LL * w * m * 300;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FileLength(buffer) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // SIGKILL cannot be caught, so the recorder gets no chance to finish its files.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    // Measured again after the process is gone, since the file may have grown since the last poll.
    // The count expected below drops partial scans and groups: 18110 bytes give 18062 / 6 = 3010
    // scans, so 301 samples.
    const long long length = FileLength(buffer);
    ASSERT_GE(length, wanted) << "the recorder did not get going";

    pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels", "2", "--recover"});
    ASSERT_EQ(Wait(pid), 0);
    EXPECT_FALSE(dir.Exists("kdq_d_bin.buf"));
    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    const CBlock& block = doc.m_blocks.back();
    EXPECT_EQ(block.m_nRate, 100);
    // Every whole group of scans in the file, nothing left out.
    const long long samples = (length - 48) / (2 * w) / m;
    for (int c = 0; c < 2; ++c) {
        const CChannel& ch = block.GetChannel(c);
        ASSERT_EQ(ch.GetSampleCount(), samples);
        for (int j = 0; j < ch.GetSampleCount(); ++j)
            ASSERT_NEAR(ch.GetSample(j), CUsbEmulator::SignalValue(Signal::Constant, c + 1, 0), 1)
                << c << " " << j;
    }
    // The marker is kept once per sample, not once per unit scan.
    EXPECT_EQ(static_cast<long long>(block.m_markerSamples.size()), samples);
}

// A scripted scope session: one sweep from the trigger input with its
// pretrigger, reported as it comes, kept as "Sweep 1" in the backup.
TEST(UsbRecordProgram, AScopeSessionKeepsItsTriggeredSweep)
{
    CTempProgramDir dir;
    const std::string out = dir.File("out.txt");
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--source", "usb", "--usb-emulator",
                          "pace=20,trigger-at=2000", "--channels", "2", "--speed", "1000", "--start-mode",
                          "1", "--scope", "400/100", "--single-sweep"},
        out);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0);
    EXPECT_NE(dir.Read("out.txt").find("sweep 1: 400 points"), std::string::npos) << dir.Read("out.txt");
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    EXPECT_EQ(g_bScopeMode.load(), 1); // the file says its blocks are sweeps
    // Opening the document set this global, so it is cleared for the tests that follow.
    g_bScopeMode = 0;
    ASSERT_EQ(doc.GetBlockCount(), 1);
    const CBlock& block = doc.m_blocks[0];
    EXPECT_EQ(block.m_strTitle, "Sweep 1");
    ASSERT_EQ(block.GetChannel(1).GetSampleCount(), 400);
    int wrong = 0;
    // With the trigger at scan 2000 and 100 points before it, the sweep covers scans 1900 to 2299.
    for (int j = 0; j < 400; ++j)
        wrong += block.GetChannel(1).GetSample(j) != CUsbEmulator::SignalValue(Signal::Ramp, 2, 1900 + j);
    EXPECT_EQ(wrong, 0);
}
