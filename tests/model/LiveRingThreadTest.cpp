#include "model/CBlock.h"
#include "model/CChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {
// A live ring as the acquisition worker and the display thread use it.
struct LiveRing {
    const char* name;
    std::function<void(CBlock&)> alloc;
    std::function<void(CBlock&, uint16_t)> append;
    std::function<int(CBlock&)> count;
    std::function<uint16_t(CBlock&, int)> read;
};

void PrintTo(const LiveRing& r, std::ostream* os)
{
    *os << r.name;
}

class LiveRingThreads : public testing::TestWithParam<LiveRing> { };

// One writer appends while a reader follows the count. Every value the reader
// sees below the published count must be the one written for that sequence
// number.
TEST_P(LiveRingThreads, ReaderFollowingTheCountSeesWrittenValues)
{
    const LiveRing& r = GetParam();
    CBlock block;
    r.alloc(block);
    const int total = 300000; // wraps the ring twice
    std::thread writer([&] {
        for (int i = 0; i < total; ++i)
            r.append(block, static_cast<uint16_t>(i % 65521));
    });
    int seen = 0;
    int mismatches = 0;
    while (seen < total) {
        int count = r.count(block);
        // Stay well inside the ring so the writer cannot lap the reader.
        for (int k = std::max(seen, count - 1000); k < count; ++k) {
            const uint16_t v = r.read(block, k);
            // A reader descheduled on a loaded machine can be lapped by the
            // writer; only a value read while its slot was still k's counts.
            const bool lapped = r.count(block) - k >= CChannel::kLiveRing - 1000;
            if (v != static_cast<uint16_t>(k % 65521) && !lapped)
                ++mismatches;
        }
        seen = count;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(r.count(block), total);
}

INSTANTIATE_TEST_SUITE_P(Rings, LiveRingThreads,
    testing::Values(LiveRing {"Channel", [](CBlock& b) { b.GetChannel(0).AllocLive(); },
                        [](CBlock& b, uint16_t v) { b.GetChannel(0).AppendLive(v); },
                        [](CBlock& b) { return b.GetChannel(0).GetLiveCount(); },
                        [](CBlock& b, int k) { return b.GetChannel(0).ReadLiveRaw(k); }},
        LiveRing {"Marker", [](CBlock& b) { b.AllocLive(); },
            [](CBlock& b, uint16_t v) { b.AppendLiveMarker(v); },
            [](CBlock& b) { return b.m_nLiveMarkerCount.load(std::memory_order_acquire); },
            [](CBlock& b, int k) { return b.ReadLiveMarker(k); }}),
    [](const testing::TestParamInfo<LiveRing>& info) { return std::string(info.param.name); });
} // namespace
