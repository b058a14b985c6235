// A recorder thread appends while a reader follows the growing file (as the
// USB live decoder does), then the loader turns the finished file into the
// block: every word arrives, in order, exactly once.

#include "LiveBufferFixture.h"

#include <atomic>
#include <thread>

using namespace livetest;

namespace {

// Checks one known word sequence along two paths. A writer thread appends it in packets while the
// test thread polls the file length and compares what it reads. After the join and close,
// LoadLiveBuffer decodes the same file and its samples are compared again. WordAt gives both
// comparisons the expected value from the word's index alone.
uint16_t WordAt(uint64_t i)
{
    // The test writes 4 * 400 * 25 = 40000 words, fewer than the prime 65521, so no value repeats
    // and a lost, doubled or shifted word shows as a mismatch.
    return static_cast<uint16_t>((i * 7919) % 65521);
}

TEST(LiveBufferThreads, ReaderFollowsTheWriterAndTheLoaderGetsEverything)
{
    CTempProgramDir dir;
    const int channels = 4;
    const int packets = 400;
    const int scansPerPacket = 25;

    CLiveBufferFile file;
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = channels;
    header.m_nSpeed = 250;
    header.m_nAveraging = 1;
    ASSERT_TRUE(file.Create(header));

    std::atomic<bool> writerDone {false};
    std::atomic<bool> writeFailed {false};
    std::thread writer([&] {
        uint64_t next = 0;
        std::vector<uint16_t> packet(static_cast<size_t>(channels * scansPerPacket));
        for (int p = 0; p < packets; ++p) {
            for (uint16_t& w : packet)
                w = WordAt(next++);
            if (!file.AppendWords(packet.data(), packet.size()))
                writeFailed = true;
            if (p % 16 == 0)
                std::this_thread::yield();
        }
        writerDone = true;
    });

    // Follow the file, taking only whole scans, as a live decoder would.
    CLiveBufferReader reader;
    ASSERT_TRUE(reader.Open());
    const int64_t scanBytes = 2 * channels;
    int64_t position = LiveBufferHeader::kSize;
    uint64_t seen = 0;
    uint64_t mismatches = 0;
    std::vector<uint16_t> chunk;
    for (;;) {
        // Read the flag before the length: the other way round, words appended between the two
        // reads would be left behind by the break.
        const bool done = writerDone.load();
        const int64_t length = reader.GetLength();
        // Integer division drops a partial scan: 20 new bytes at 8 per scan give 16.
        const int64_t whole = (length - position) / scanBytes * scanBytes;
        if (whole > 0) {
            chunk.resize(static_cast<size_t>(whole / 2));
            size_t got = reader.ReadWordsAt(position, chunk.data(), chunk.size());
            for (size_t i = 0; i < got; ++i)
                if (chunk[i] != WordAt(seen + i))
                    ++mismatches;
            // Advance by what was read, so a short read resumes there.
            seen += got;
            position += static_cast<int64_t>(2 * got);
        } else if (done) {
            break;
        }
    }
    writer.join();
    file.Close();
    EXPECT_FALSE(writeFailed.load());
    EXPECT_EQ(mismatches, 0u);
    const uint64_t total = static_cast<uint64_t>(channels) * packets * scansPerPacket;
    EXPECT_EQ(seen, total);

    CBlock block;
    PrepareBlock(block, packets * scansPerPacket, channels);
    ASSERT_TRUE(block.LoadLiveBuffer(1));
    uint64_t loadMismatches = 0;
    // With averaging 1, sample 2 of channel 1 is word 2 * 4 + 1 = 9.
    for (int j = 0; j < packets * scansPerPacket; ++j)
        for (int c = 0; c < channels; ++c)
            if (block.GetChannel(c).GetSample(j) != WordAt(static_cast<uint64_t>(j) * channels + c))
                ++loadMismatches;
    EXPECT_EQ(loadMismatches, 0u);
    EXPECT_TRUE(dir.Exists("kdq_d_bin.buf")) << "kept until the block is written";
}

} // namespace
