#pragma once
// Lock-free hand-over of whole frames from one writer thread to one reader
// thread. The writer draws into Back() and publishes it; the reader takes the
// newest published frame into Front(). Neither side ever waits; a frame the
// reader did not take in time is overwritten by the next (the display only
// wants the newest).
//
// Threads: Back() and Publish() for the writer only; TakeNewest() and
// Front() for the reader only.

#include <atomic>

template<class T> class CTripleBuffer {
public:
    T& Back() { return m_slots[m_nBack]; }
    void Publish()
    {
        int previous = m_nMiddle.exchange(m_nBack | kFresh, std::memory_order_acq_rel);
        m_nBack = previous & kIndex;
    }
    // True when a frame newer than Front() was published; it becomes Front().
    bool TakeNewest()
    {
        if (!(m_nMiddle.load(std::memory_order_acquire) & kFresh))
            return false;
        int previous = m_nMiddle.exchange(m_nFront, std::memory_order_acq_rel);
        m_nFront = previous & kIndex;
        return true;
    }
    T& Front() { return m_slots[m_nFront]; }
    // All three slots, for set-up before either thread runs.
    T& Slot(int i) { return m_slots[i]; }

private:
    enum { kIndex = 3, kFresh = 4 };
    T m_slots[3];
    int m_nBack = 0;
    int m_nFront = 2;
    std::atomic<int> m_nMiddle {1};
};
