/*
 * Runs the recorder as a child process on the simulated card, kills it once its buffer file is
 * long enough, then runs it again to recover that file into a document. The file's length after
 * the kill decides how many samples the document must hold, and each one is compared with the
 * card's codes. Both runs have to use the same program directory, where the buffer and the backup
 * lie.
 */
#include "KxTestSupport.h"
#include "acquisition/CSimulatedCard.h"
#include "model/CKymaDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// kymodex-record on the simulated card, killed outright and recovered at the
// next start: the card's buffer comes back whole, averaged as at a stop.
namespace {
using namespace std::chrono_literals;

// The pointers refer to the strings in args, which outlive the call, and the list must end with a
// null. posix_spawn() does not search PATH, so the first argument has to be the program's path.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Folds both kinds of ending into one number: the exit code, or 128 plus the signal, so SIGKILL
// gives 137.
int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that does not exist yet counts as -1, so the polling below simply goes on.
long long FileLength(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(CardRecordProgram, AKilledCardRecordingIsRecoveredWhole)
{
    CTempProgramDir dir;
    const std::string buffer = dir.File("kdq_d_bin.buf");
    // Three channels at 100 samples/s: four card scans to a sample.
    const int n = 3, m = 4;
    pid_t pid = Spawn({KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--source", "card", "--card-sim",
        "channels=8", "--channels", std::to_string(n), "--speed", "100"});
    ASSERT_GT(pid, 0);
    // 48 bytes stand before the codes; 150 samples of 3 channels, 4 scans each and 2 bytes a code
    // add 3600, in all 3648.
    const long long wanted = 48 + 2LL * n * m * 150;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FileLength(buffer) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    // Measured only after the child was reaped, when the file can grow no more.
    const long long length = FileLength(buffer);
    ASSERT_GE(length, wanted) << "the recorder did not get going";
    EXPECT_FALSE(dir.Exists("backup.kxd"));

    pid = Spawn(
        {KX_RECORD_PROGRAM, "--program-dir", dir.Path(), "--channels", std::to_string(n), "--recover"});
    ASSERT_EQ(Wait(pid), 0);
    EXPECT_FALSE(dir.Exists("kdq_d_bin.buf"));
    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.File("backup.kxd")));
    ASSERT_EQ(doc.GetBlockCount(), 1);
    const CBlock& block = doc.m_blocks[0];
    EXPECT_EQ(block.m_nRate, 100);
    // Every whole group of scans in the file; the card's first word of a
    // scan is its highest channel.
    const long long samples = (length - 48) / (2 * n) / m;
    // Leftovers make no sample: a file of 3658 bytes has 3610 bytes of codes, 601 whole scans and
    // so 150 samples.
    for (int c = 0; c < n; ++c) {
        const CChannel& ch = block.GetChannel(c);
        ASSERT_EQ(ch.GetSampleCount(), samples) << "channel " << c;
        for (int j = 0; j < ch.GetSampleCount(); ++j) {
            int sum = 0;
            for (int k = 0; k < m; ++k)
                sum += CSimulatedCard::SimulatedCode(c, static_cast<int64_t>(j) * m + k);
            ASSERT_EQ(ch.GetSample(j), sum / m) << "channel " << c << " sample " << j;
        }
    }
}
} // namespace
