#pragma once
// Hands finished scope sweeps from the thread that records them to the UI
// thread without locks: three buffers, one the writer fills, one the reader
// holds, one in between, swapped by an atomic exchange. The writer never
// waits and the reader always gets the newest sweep whole; a sweep the
// reader did not take in time is replaced by the next.
//
// Threads: Prepare on the UI thread before the writer starts; Back and
// Publish on the one writer; Take and Front on the UI thread. Front after the
// writer has been joined holds the last sweep published.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct KxScopeSweep {
    std::vector<uint16_t> m_words; // scans of the channels (and the marker word), in time
    int m_nChannels = 0;
    int m_nScans = 0; // scans held (a short sweep holds fewer than its points)
    int m_nRate = 0;
    bool m_bMarker = false;
    int m_nNumber = 0; // sweep number within the session, from 1
};

class CSweepMailbox {
public:
    // Sizes every buffer for words, so the writer never allocates; forgets
    // what was published.
    void Prepare(size_t words);
    void Clear();
    // Frees the buffers after the session; Published keeps its count.
    void Release();

    KxScopeSweep& Back() { return m_buffers[m_nBack]; }
    void Publish();

    // True when a newer sweep was published since the last Take; Front then
    // holds it.
    bool Take();
    const KxScopeSweep& Front() const { return m_buffers[m_nFront]; }
    // Sweeps published since Prepare (any thread).
    int Published() const { return m_nPublished.load(); }

private:
    enum : unsigned { kNew = 4, kIndex = 3 };
    KxScopeSweep m_buffers[3];
    int m_nBack = 0; // the writer's
    int m_nFront = 1; // the reader's
    std::atomic<unsigned> m_nMiddle {2}; // index, with kNew when unread
    std::atomic<int> m_nPublished {0};
};
