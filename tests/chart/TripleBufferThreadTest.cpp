#include "chart/CTripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

// The writer fills whole frames and publishes them as fast as it can; the
// reader must only ever see whole frames, each newer than the last.
TEST(TripleBufferThreads, ReaderSeesWholeFramesInOrder)
{
    struct Frame {
        std::array<int, 256> values {};
    };
    CTripleBuffer<Frame> buffer;
    const int frames = 20000;
    std::thread writer([&] {
        for (int f = 1; f <= frames; ++f) {
            buffer.Back().values.fill(f);
            buffer.Publish();
        }
    });
    int last = 0;
    int torn = 0;
    int taken = 0;
    while (last < frames) {
        if (!buffer.TakeNewest())
            continue;
        const Frame& fr = buffer.Front();
        for (int v : fr.values)
            torn += v != fr.values[0];
        EXPECT_GT(fr.values[0], last);
        last = fr.values[0];
        ++taken;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(taken, 0);
    EXPECT_FALSE(buffer.TakeNewest());
}
