#include "model/CChannel.h"

#include <gtest/gtest.h>

#include <thread>

// One writer appends while a reader follows the count, as the acquisition
// worker and the display thread do. Every value the reader sees below the
// published count must be the one written for that sequence number.
TEST(LiveRingThreads, ReaderFollowingTheCountSeesWrittenValues)
{
    CChannel c;
    c.AllocLive();
    const int total = 300000; // wraps the ring twice
    std::thread writer([&] {
        for (int i = 0; i < total; ++i)
            c.AppendLive(static_cast<uint16_t>(i % 65521));
    });
    int seen = 0;
    int mismatches = 0;
    while (seen < total) {
        int count = c.GetLiveCount();
        // Stay well inside the ring so the writer cannot lap the reader.
        for (int k = std::max(seen, count - 1000); k < count; ++k)
            if (c.ReadLiveRaw(k) != static_cast<uint16_t>(k % 65521) && count - k < 1000)
                ++mismatches;
        seen = count;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(c.GetLiveCount(), total);
}
