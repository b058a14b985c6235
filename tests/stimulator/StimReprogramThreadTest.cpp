#include "stimulator/CStimReprogram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The panel raises requests as fast as it can while the session thread takes
// them: every record taken is whole (all its fields from one raise), records
// never go back in time, no table request is lost behind a parameter
// request, and the last raise is taken.
TEST(StimReprogramThreads, EveryTakenRecordIsWholeAndNoTableRequestIsLost)
{
    CStimReprogram handover;
    constexpr int kRaises = 20000;
    std::atomic<bool> done {false};
    struct Taken {
        int request;
        int seq;
    };
    std::vector<Taken> taken;
    int torn = 0;
    std::thread session([&] {
        StimSettings stim;
        for (;;) {
            const bool last = done.load();
            while (int request = handover.Take(stim)) {
                const int seq = stim.m_nPulseCount;
                torn += stim.m_nRepeatCount != seq || stim.m_fAmplitude != static_cast<float>(seq)
                    || stim.m_strWaveformFile != std::to_string(seq);
                taken.push_back({request, seq});
            }
            if (last)
                return;
            std::this_thread::yield();
        }
    });
    for (int seq = 1; seq <= kRaises; ++seq) {
        StimSettings stim;
        stim.m_nPulseCount = seq;
        stim.m_nRepeatCount = seq;
        stim.m_fAmplitude = static_cast<float>(seq);
        stim.m_strWaveformFile = std::to_string(seq);
        // Even raises ask for the table, odd ones for the parameters.
        handover.Raise(seq % 2 == 0 ? CStimReprogram::kTable : CStimReprogram::kParameters, stim);
    }
    done.store(true);
    session.join();

    EXPECT_EQ(torn, 0);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().seq, kRaises);
    int backwards = 0;
    for (size_t k = 1; k < taken.size(); ++k)
        backwards += taken[k].seq <= taken[k - 1].seq;
    EXPECT_EQ(backwards, 0);
    // Each table raise is covered by a table request taken with its record or a later one.
    size_t next = 0;
    int lost = 0;
    for (int seq = 2; seq <= kRaises; seq += 2) {
        while (
            next < taken.size() && !(taken[next].request == CStimReprogram::kTable && taken[next].seq >= seq))
            ++next;
        lost += next == taken.size();
    }
    EXPECT_EQ(lost, 0);
}
