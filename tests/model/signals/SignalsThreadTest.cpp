// The live display thread computes functions while the acquisition worker
// appends, without locks: what the reader sees below the published count is
// what was written, and the functions' working values stay the reader's.
#include "SignalFixture.h"

#include "model/signals/KxSignalPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace kxtest;

namespace {

TEST(SignalsThreads, FunctionsFollowAWriterAppendingLive)
{
    CBlock b = MakeBlock(200, 4);
    b.AllocLive();
    const int total = 150000; // wraps the ring once
    auto volts = Square(200, 100);
    std::atomic<bool> started {false};
    std::thread writer([&] {
        started.store(true);
        for (int i = 0; i < total; ++i) {
            const uint16_t w = Count(volts(i));
            b.GetChannel(0).AppendLive(w);
            b.GetChannel(1).AppendLive(w);
            b.AppendLiveMarker(static_cast<uint16_t>(0x1800));
        }
    });
    while (!started.load())
        std::this_thread::yield();

    // The display record belongs to the display thread, as while recording.
    DisplaySettings d;
    d.m_bLive = 1;
    d.m_fIntegralReset = 1.0f;
    const int codes[] = {0, 1, 4, 10, 11, 12, 16, 21, 22, 41};
    for (int i = 0; i < 10; ++i) {
        d.m_anFunction[i + 1] = codes[i];
        d.m_anSourceChannel[i + 1] = 0;
    }
    std::vector<float> out(400);
    int mismatches = 0;
    int drawn = 0;
    while (drawn < total - 1) {
        const int count = b.GetChannel(0).GetLiveCount();
        if (count - drawn < 2) {
            std::this_thread::yield();
            continue;
        }
        // A display that fell far behind skips ahead, as a late refresh does.
        if (count - drawn > 50000)
            drawn = count - 400;
        const int n = std::min(400, count - drawn);
        const int start = drawn;
        b.GetData(0, out.data(), n, start, d, n);
        // Unless the writer lapped the reader meanwhile, every value is the one
        // written for its number.
        if (b.GetChannel(0).GetLiveCount() - start < CChannel::kLiveRing - 1000)
            for (int i = 0; i < n; ++i)
                if (out[i] != kx::Units(Count(volts(start + i)), kVoltsPerCount, kVoltsOffset))
                    ++mismatches;
        for (int ch = 1; ch <= 10; ++ch)
            b.GetData(ch, out.data(), n, start, d, n);
        drawn = start + n; // back to back, as the live display draws them
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    // Skipping ahead leaves odd intervals for a cycle or two; the marks the
    // display kept still give the rate once the reader has caught up.
    float rate = 0.0f;
    for (int start = total - 1000; start < total - 1; start += 199)
        rate = b.GetData(2, out.data(), 200, start, d, 200);
    EXPECT_FLOAT_EQ(rate, 60.0f);
    EXPECT_EQ(b.GetChannel(0).GetLiveCount(), total);
}

} // namespace
