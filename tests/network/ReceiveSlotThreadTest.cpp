/*
 * Checks a slot that hands one datagram at a time from a putting thread to a taking one, first on
 * a single thread and then with both running. Each datagram carries one repeated sample value, so
 * a taken one can show that it is whole. Scans are the unit of account: a datagram is either
 * taken, and its scans counted by the reader, or replaced, and its scans counted by the slot.
 */
#include "network/CReceiveSlot.h"
#include "network/KxDatagram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string DatagramOf(int value, int scans)
{
    std::vector<uint16_t> samples(static_cast<size_t>(scans), static_cast<uint16_t>(value));
    std::string text;
    kx::AppendDatagram(text, 1, 200, scans, samples.data());
    // The zero counts in the string's size, so Put receives it and the bytes taken must include it
    // to equal the original.
    text.push_back('\0');
    return text;
}

TEST(ReceiveSlot, ADatagramNotYetTakenIsReplacedWholeAndItsScansCounted)
{
    CReceiveSlot slot;
    std::vector<char> out;
    EXPECT_FALSE(slot.Take(out));
    const std::string first = DatagramOf(1, 20), second = DatagramOf(2, 30);
    slot.Put(first.data(), first.size());
    slot.Put(second.data(), second.size());
    EXPECT_EQ(slot.TakeReplacedScans(), 20);
    EXPECT_EQ(slot.TakeReplacedScans(), 0);
    ASSERT_TRUE(slot.Take(out));
    EXPECT_EQ(std::string(out.begin(), out.end()), second);
    EXPECT_FALSE(slot.IsPending());
    EXPECT_FALSE(slot.WaitTake(out, 1));
}

// A notification thread puts datagrams while a worker takes them: every
// datagram taken is one whole datagram put (all its samples the same value),
// and what was taken plus what was counted replaced is everything put.
TEST(ReceiveSlotThreads, TheWorkerNeverSeesATornDatagramAndNothingIsLostUncounted)
{
    CReceiveSlot slot;
    constexpr int kDatagrams = 3000, kScans = 50;
    std::atomic<bool> done {false};
    std::thread notifier([&] {
        for (int i = 1; i <= kDatagrams; ++i) {
            const std::string d = DatagramOf(i, kScans);
            slot.Put(d.data(), d.size());
            // Yielding every 64 puts gives the worker a chance to take some datagrams between the
            // replaced ones.
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        done.store(true);
    });
    int64_t taken = 0, replaced = 0;
    int torn = 0, lastValue = 0, outOfOrder = 0;
    std::vector<char> out;
    for (;;) {
        // The flag must be read before draining. If it is set, the last Put is already over and
        // the loop below empties the slot; read afterwards, a datagram put in between could be
        // left uncounted.
        const bool finished = done.load();
        while (slot.WaitTake(out, 5)) {
            kx::KxDatagram d;
            if (kx::ParseDatagram(out.data(), out.size(), d) != kx::DatagramError::None) {
                ++torn;
                continue;
            }
            for (uint16_t v : d.m_anSamples)
                torn += v != d.m_anSamples[0];
            // Values rise from 1, so with lastValue starting at 0 a repeated or older datagram
            // shows as not greater.
            outOfOrder += d.m_anSamples[0] <= lastValue;
            lastValue = d.m_anSamples[0];
            taken += d.m_nScans;
        }
        replaced += slot.TakeReplacedScans();
        if (finished)
            break;
    }
    notifier.join();
    replaced += slot.TakeReplacedScans();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(taken + replaced, int64_t {kDatagrams} * kScans);
}
} // namespace
