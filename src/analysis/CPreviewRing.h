#pragma once
// The hand-over of the Preview's volts from its reader thread to the UI
// thread: a single-producer, single-consumer ring of floats with atomic
// indices, and the read-out value posted beside it. The reader never waits:
// values that find the ring full are dropped and counted (the UI takes them
// every few tens of milliseconds, far sooner than the ring fills).
//
// Threads: Push and PostValue on the reader thread only; Take, TakeValue and
// Clear on the UI thread only, Clear while no reader runs.

#include <atomic>
#include <cstdint>
#include <vector>

class CPreviewRing {
public:
    enum { kCapacity = 1 << 16 }; // 6.5 s at 10000 samples/s

    CPreviewRing();

    // Appends n values; returns how many fitted.
    int Push(const float* values, int n);
    // The value the read-out shows, posted once per chunk.
    void PostValue(float volts);

    // Moves every waiting value to the end of out; returns how many.
    int Take(std::vector<float>& out);
    // True (and the value) when a value was posted since the last call.
    bool TakeValue(float& volts);
    int64_t Dropped() const { return m_nDropped.load(std::memory_order_relaxed); }
    void Clear();

private:
    std::vector<float> m_afValues;
    std::atomic<uint64_t> m_nWritten {0};
    std::atomic<uint64_t> m_nRead {0};
    std::atomic<int64_t> m_nDropped {0};
    std::atomic<float> m_fValue {0.0f};
    std::atomic<bool> m_bValuePosted {false};
};
