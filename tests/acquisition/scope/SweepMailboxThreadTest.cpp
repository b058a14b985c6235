/*
 * One thread publishes numbered sweeps without pause while the test thread takes them. Each sweep
 * has its words filled with its own number, so a mix of two sweeps shows as a word that differs.
 */
#include "acquisition/CSweepMailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

// A writer publishing as fast as it can never tears a sweep the reader holds,
// and the reader sees the numbers only rise.
TEST(SweepMailboxThreads, SweepsCrossWhole)
{
    CSweepMailbox box;
    box.Prepare(256);
    const int sweeps = 20000;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (int k = 1; k <= sweeps; ++k) {
            KxScopeSweep& s = box.Back();
            std::fill(s.m_words.begin(), s.m_words.end(), static_cast<uint16_t>(k));
            s.m_nNumber = k;
            box.Publish();
        }
        done.store(true);
    });
    int last = 0;
    int torn = 0;
    int seen = 0;
    for (;;) {
        // Read before Take: with the order reversed, the last sweep could be published and the
        // flag set between an empty Take and this load, and the loop would end without it.
        const bool finished = done.load();
        if (!box.Take()) {
            if (finished)
                break;
            std::this_thread::yield();
            continue;
        }
        const KxScopeSweep& s = box.Front();
        const uint16_t first = static_cast<uint16_t>(s.m_nNumber);
        torn += std::count_if(s.m_words.begin(), s.m_words.end(), [&](uint16_t w) { return w != first; }) > 0;
        EXPECT_GT(s.m_nNumber, last);
        last = s.m_nNumber;
        ++seen;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(box.Front().m_nNumber, sweeps);
}
