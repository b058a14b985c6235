// A recorder thread appends to the live buffer while snapshots of the growing
// recording are taken again and again: every snapshot holds exactly the first
// samples of what the stop's loader later makes of the finished file, for
// each loader, and the file and its copy are left alone.

#include "LiveBufferFixture.h"
#include "model/livebuffer/CLiveReview.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace livetest;

namespace {

struct ReviewCase {
    const char* name;
    int format;
    int channels; // header value (USB: with the marker flag)
    int averaging;
    std::vector<int> channelWords; // serial zero offsets, USB range codes
    CLiveReview::Loader loader;
    int wordsPerScan;
};

// The i-th scan's words as the recorder of the format appends them.
void ScanWords(const ReviewCase& rc, uint64_t i, std::vector<uint16_t>& out)
{
    for (int c = 0; c < rc.wordsPerScan; ++c) {
        const int value = static_cast<int>((i * 37 + static_cast<uint64_t>(c) * 911) % 4000) + 20;
        out.push_back(rc.format == LiveBufferHeader::kFormatSerial ? Tagged(c, value)
                                                                   : static_cast<uint16_t>(value * 13 + c));
    }
}

void Load(CBlock& block, CLiveReview::Loader loader)
{
    switch (loader) {
    case CLiveReview::Loader::kCard:
        block.LoadLiveBuffer(0);
        break;
    case CLiveReview::Loader::kPlain:
        block.LoadLiveBuffer(1);
        break;
    case CLiveReview::Loader::kSerial:
        block.LoadSerialBuffer();
        break;
    case CLiveReview::Loader::kUsb:
        block.LoadUsbBuffer();
        break;
    }
}

class LiveReviewThreads : public ::testing::TestWithParam<ReviewCase> { };

TEST_P(LiveReviewThreads, EverySnapshotHoldsWhatTheStopLoads)
{
    const ReviewCase& rc = GetParam();
    CTempProgramDir dir;
    LiveBufferHeader header;
    header.m_nFormat = rc.format;
    header.m_nChannels = rc.channels;
    header.m_nSpeed = 1000;
    header.m_nAveraging = rc.averaging;
    for (size_t c = 0; c < rc.channelWords.size(); ++c)
        header.m_anChannelWords[c] = rc.channelWords[c];
    CLiveBufferFile file;
    ASSERT_TRUE(file.Create(header));

    CBlock recording;
    recording.Init(4, 1000);
    recording.m_fStartTime = 12.5f;
    const int scansPerPacket = 50 * rc.averaging;
    const int packets = 240;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        std::vector<uint16_t> words;
        uint64_t scan = 0;
        for (int p = 0; p < packets; ++p) {
            words.clear();
            for (int s = 0; s < scansPerPacket; ++s)
                ScanWords(rc, scan++, words);
            // A lost byte now and then, as a serial line loses them.
            if (rc.format == LiveBufferHeader::kFormatSerial && p % 60 == 30) {
                std::string bytes = WordBytes(words);
                bytes.erase(bytes.size() / 2, 1);
                file.Append(bytes.data(), bytes.size());
            } else {
                file.AppendWords(words.data(), words.size());
            }
            // The recorder counts its output samples after the append.
            recording.m_nSamples.fetch_add(scansPerPacket / rc.averaging);
            if (p % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });

    CLiveReview review;
    std::atomic<int> ready {0};
    review.m_fnReady = [&] { ready.fetch_add(1); };
    std::vector<std::unique_ptr<CBlock>> snapshots;
    std::unique_ptr<CBlock> last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        int seen = ready.load();
        // The previous snapshot is handed back for reuse; a copy is kept to check.
        if (!review.Request(recording, false, recording.m_nSamples.load(), std::move(last)))
            continue;
        while (ready.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        last = review.Take();
        ASSERT_TRUE(last) << "a snapshot of a growing file";
        EXPECT_EQ(last->m_fStartTime, 12.5f);
        auto copy = std::make_unique<CBlock>();
        copy->Init(4, 1000);
        copy->m_nSamples.store(last->m_nSamples.load());
        for (int c = 0; c < 4; ++c)
            copy->GetChannel(c).m_samples = last->GetChannel(c).m_samples;
        snapshots.push_back(std::move(copy));
    }
    writer.join();
    file.Close();
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_FALSE(dir.Exists("recover.buf"));

    // What the stop makes of the finished file.
    CBlock stopped;
    stopped.Init(4, 1000);
    stopped.m_nSamples.store(recording.m_nSamples.load());
    Load(stopped, rc.loader);
    ASSERT_EQ(stopped.GetChannel(0).GetSampleCount(), recording.m_nSamples.load());
    int previous = 0;
    for (const auto& snap : snapshots) {
        const int n = snap->m_nSamples.load();
        EXPECT_GE(n, previous);
        previous = n;
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(snap->GetChannel(c).GetSampleCount(), n);
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(snap->GetChannel(c).GetSample(j), stopped.GetChannel(c).GetSample(j))
                    << "channel " << c << " sample " << j << " of " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loaders, LiveReviewThreads,
    ::testing::Values(
        ReviewCase {"plain", LiveBufferHeader::kFormatSimulation, 4, 1, {}, CLiveReview::Loader::kPlain, 4},
        ReviewCase {"card", LiveBufferHeader::kFormatCard, 4, 4, {}, CLiveReview::Loader::kCard, 4},
        ReviewCase {
            "serial", LiveBufferHeader::kFormatSerial, 4, 4, {3, 5, 0, 7}, CLiveReview::Loader::kSerial, 4},
        ReviewCase {"usb", LiveBufferHeader::kFormatUsb, 4 + LiveBufferHeader::kMarkerFlag, 2, {2, 2, 3, 2},
            CLiveReview::Loader::kUsb, 5}),
    [](const ::testing::TestParamInfo<ReviewCase>& info) { return std::string(info.param.name); });

// The review never waits for the loading thread, and a snapshot nobody
// wants any more is dropped.
TEST(LiveReview, AnAbandonedSnapshotIsDroppedAndAMissingFileGivesNone)
{
    CTempProgramDir dir;
    CBlock recording;
    recording.Init(2, 200);
    CLiveReview review;
    EXPECT_FALSE(review.Request(recording, false, 100));
    EXPECT_FALSE(review.Loading());

    CLiveBufferFile file;
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSimulation;
    header.m_nChannels = 2;
    header.m_nSpeed = 200;
    ASSERT_TRUE(file.Create(header));
    std::vector<uint16_t> words(2 * 5000, 7);
    ASSERT_TRUE(file.AppendWords(words.data(), words.size()));
    std::atomic<int> ready {0};
    review.m_fnReady = [&] { ready.fetch_add(1); };
    ASSERT_TRUE(review.Request(recording, false, 100000));
    review.Abandon();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ready.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(review.Take());
    // The recorder's count limits the snapshot: the file may hold a packet more.
    ASSERT_TRUE(review.Request(recording, false, 3000));
    while (ready.load() == 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::unique_ptr<CBlock> snap = review.Take();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->GetChannel(1).GetSampleCount(), 3000);
    EXPECT_EQ(snap->GetChannel(1).GetSample(2999), 7);
    EXPECT_TRUE(dir.Exists("kdq_d_bin.buf"));
}

} // namespace
