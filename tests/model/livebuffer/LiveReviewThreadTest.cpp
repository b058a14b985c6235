// A recorder thread appends to the live buffer while snapshots of the growing
// recording are taken again and again: every snapshot holds exactly the first
// samples of what the stop's loader later makes of the finished file, for
// each loader, and the file and its copy are left alone.

#include "LiveBufferFixture.h"
#include "model/livebuffer/CLiveReview.h"

#include <atomic>
#include <chrono>
#include <functional>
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

// The live buffer's header of the case, at 1000 samples per second.
LiveBufferHeader HeaderOf(const ReviewCase& rc)
{
    LiveBufferHeader header;
    header.m_nFormat = rc.format;
    header.m_nChannels = rc.channels;
    header.m_nSpeed = 1000;
    header.m_nAveraging = rc.averaging;
    for (size_t c = 0; c < rc.channelWords.size(); ++c)
        header.m_anChannelWords[c] = rc.channelWords[c];
    return header;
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
    const LiveBufferHeader header = HeaderOf(rc);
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

const ReviewCase kPlain {"plain", LiveBufferHeader::kFormatSimulation, 4, 1, {}, CLiveReview::Loader::kPlain, 4};
const ReviewCase kCard {"card", LiveBufferHeader::kFormatCard, 4, 4, {}, CLiveReview::Loader::kCard, 4};
const ReviewCase kSerial {
    "serial", LiveBufferHeader::kFormatSerial, 4, 4, {3, 5, 0, 7}, CLiveReview::Loader::kSerial, 4};
const ReviewCase kUsb {"usb", LiveBufferHeader::kFormatUsb, 4 + LiveBufferHeader::kMarkerFlag, 2, {2, 2, 3, 2},
    CLiveReview::Loader::kUsb, 5};

INSTANTIATE_TEST_SUITE_P(Loaders, LiveReviewThreads, ::testing::Values(kPlain, kCard, kSerial, kUsb),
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

// A finished recording of samples output samples in the live buffer, and
// what the stop's loader makes of it.
void WriteRecording(const ReviewCase& rc, CLiveBufferFile& file, int samples, CBlock& recording, CBlock& stopped)
{
    const LiveBufferHeader header = HeaderOf(rc);
    ASSERT_TRUE(file.Create(header));
    std::vector<uint16_t> words;
    for (uint64_t scan = 0; scan < static_cast<uint64_t>(samples) * static_cast<uint64_t>(rc.averaging); ++scan)
        ScanWords(rc, scan, words);
    ASSERT_TRUE(file.AppendWords(words.data(), words.size()));
    recording.Init(4, 1000);
    recording.m_fStartTime = 3.0f;
    recording.m_nSamples.store(samples);
    stopped.Init(4, 1000);
    stopped.m_nSamples.store(samples);
    Load(stopped, rc.loader);
    ASSERT_EQ(stopped.GetChannel(0).GetSampleCount(), samples);
}

// Samples [first, end) of every channel of a against b.
void ExpectSame(const CBlock& a, const CBlock& b, int64_t first, int64_t end, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int64_t j = first; j < end; ++j)
            ASSERT_EQ(a.GetChannel(c).GetSample(static_cast<int>(j)), b.GetChannel(c).GetSample(static_cast<int>(j)))
                << what << ": channel " << c << " sample " << j;
}

// Holds the loading thread between the window and the rest until let go.
struct Gate {
    std::atomic<bool> closed {true};
    std::atomic<bool> reached {false};
    std::atomic<int> ready {0};
    void Attach(CLiveReview& review)
    {
        review.m_fnReady = [this] { ready.fetch_add(1); };
        review.m_fnBeforeRest = [this] {
            reached = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (closed.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
    }
    static bool WaitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return done();
    }
};

// Where the decoding has no memory, the window asked for comes first, as
// the whole snapshot that follows has it; the filtering loaders give the
// whole snapshot only.
TEST(LiveReviewWindow, TheWindowShownFirstIsThatWindowOfTheWholeSnapshot)
{
    const int samples = 20000;
    struct Window {
        const char* where;
        int64_t first, count, shownFirst, shownEnd;
    };
    const Window windows[] = {
        {"at the end", samples - 1500, 1500, samples - 1500, samples},
        {"in the middle", 8000, 1000, 8000, 9000},
        {"at the start, from before it", -300, 1000, 0, 1000},
        {"running past the end", samples - 200, 1000, samples - 200, samples},
    };
    for (const ReviewCase& rc : {kPlain, kCard, kSerial}) {
        CTempProgramDir dir;
        CLiveBufferFile file;
        CBlock recording, stopped;
        WriteRecording(rc, file, samples, recording, stopped);
        const bool windowFirst = rc.loader != CLiveReview::Loader::kSerial;
        for (const Window& w : windows) {
            const std::string what = std::string(rc.name) + ", window " + w.where;
            CLiveReview review;
            Gate gate;
            gate.Attach(review);
            ASSERT_TRUE(review.Request(recording, false, samples, nullptr, KxLiveBufferPath(), w.first, w.count));
            int64_t first = -1, end = -1;
            if (windowFirst) {
                ASSERT_TRUE(Gate::WaitFor([&] { return gate.reached.load(); })) << what;
                std::unique_ptr<CBlock> window = review.TakeWindow(first, end);
                ASSERT_TRUE(window) << what;
                EXPECT_TRUE(review.Loading());
                EXPECT_FALSE(review.Take()) << what << ": the rest is held back";
                EXPECT_EQ(first, w.shownFirst) << what;
                EXPECT_EQ(end, w.shownEnd) << what;
                EXPECT_EQ(window->m_fStartTime, 3.0f);
                ASSERT_EQ(window->GetChannel(3).GetSampleCount(), samples) << what;
                ExpectSame(*window, stopped, first, end, what);
            }
            gate.closed = false;
            ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); })) << what;
            if (!windowFirst) {
                EXPECT_FALSE(review.TakeWindow(first, end)) << what;
            }
            std::unique_ptr<CBlock> whole = review.Take();
            ASSERT_TRUE(whole) << what;
            ASSERT_EQ(whole->GetChannel(3).GetSampleCount(), samples) << what;
            ExpectSame(*whole, stopped, 0, samples, what);
        }
    }
    // A window of most of the recording saves nothing: the whole comes at once.
    CTempProgramDir dir;
    CLiveBufferFile file;
    CBlock recording, stopped;
    WriteRecording(kPlain, file, samples, recording, stopped);
    CLiveReview review;
    Gate gate;
    gate.Attach(review);
    ASSERT_TRUE(review.Request(recording, false, samples, nullptr, KxLiveBufferPath(), 0, samples / 2));
    ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); }));
    EXPECT_FALSE(gate.reached.load());
    EXPECT_TRUE(review.Take());
}

// Back to live or STOP between the window and the rest: the rest is dropped
// once decoded, nothing waits for it, and the next snapshot is whole.
TEST(LiveReviewWindow, ASnapshotAbandonedAfterItsWindowDropsTheRest)
{
    const int samples = 20000;
    CTempProgramDir dir;
    CLiveBufferFile file;
    CBlock recording, stopped;
    WriteRecording(kPlain, file, samples, recording, stopped);
    CLiveReview review;
    Gate gate;
    gate.Attach(review);
    ASSERT_TRUE(review.Request(recording, false, samples, nullptr, KxLiveBufferPath(), samples - 1000, 1000));
    ASSERT_TRUE(Gate::WaitFor([&] { return gate.reached.load(); }));
    int64_t first = 0, end = 0;
    // The window taken stays the taker's; an untaken one would go too.
    std::unique_ptr<CBlock> window = review.TakeWindow(first, end);
    ASSERT_TRUE(window);
    review.Abandon();
    EXPECT_FALSE(review.Request(recording, false, samples)) << "the last decoding is still ending";
    gate.closed = false;
    ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); }));
    EXPECT_FALSE(review.Take());
    EXPECT_FALSE(review.TakeWindow(first, end));
    ExpectSame(*window, stopped, first, end, "the window kept");

    ASSERT_TRUE(review.Request(recording, false, samples, nullptr, KxLiveBufferPath(), samples - 1000, 1000));
    ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); }));
    std::unique_ptr<CBlock> whole = review.Take();
    ASSERT_TRUE(whole);
    ExpectSame(*whole, stopped, 0, samples, "the next snapshot");
    EXPECT_TRUE(dir.Exists("kdq_d_bin.buf"));
    EXPECT_FALSE(dir.Exists("recover.buf"));
}

// A later snapshot grows the earlier one's arrays in place: the hour already
// read is not copied again for the minute appended since.
TEST(LiveReviewWindow, ALaterSnapshotGrowsTheEarlierOneInPlace)
{
    for (const ReviewCase& rc : {kPlain, kCard}) {
        CTempProgramDir dir;
        CLiveBufferFile file;
        CBlock recording, stopped;
        WriteRecording(rc, file, 20000, recording, stopped);
        CLiveReview review;
        Gate gate;
        gate.Attach(review);
        ASSERT_TRUE(review.Request(recording, false, 20000));
        ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); }));
        std::unique_ptr<CBlock> earlier = review.Take();
        ASSERT_TRUE(earlier);
        const uint16_t* data = earlier->GetChannel(2).m_samples.data();

        std::vector<uint16_t> words;
        for (uint64_t scan = 20000ull * rc.averaging; scan < 21000ull * rc.averaging; ++scan)
            ScanWords(rc, scan, words);
        ASSERT_TRUE(file.AppendWords(words.data(), words.size()));
        recording.m_nSamples.store(21000);
        ASSERT_TRUE(review.Request(recording, false, 21000, std::move(earlier), KxLiveBufferPath(), 20000, 1000));
        ASSERT_TRUE(Gate::WaitFor([&] { return !review.Loading(); }));
        std::unique_ptr<CBlock> later = review.Take();
        ASSERT_TRUE(later) << rc.name;
        EXPECT_EQ(later->GetChannel(2).m_samples.data(), data) << rc.name;
        CBlock longer;
        longer.Init(4, 1000);
        longer.m_nSamples.store(21000);
        Load(longer, rc.loader);
        ASSERT_EQ(later->GetChannel(0).GetSampleCount(), 21000);
        ExpectSame(*later, longer, 0, 21000, rc.name);
    }
}

} // namespace
