#pragma once
// The single receive slot of live sharing: the socket's read notification
// (UI thread) puts each datagram in, the network player's worker takes it
// out. A datagram that arrives before the worker took the previous one
// replaces it, so a slow receiver loses whole datagrams, never parts of
// samples; the scans of each datagram replaced that way are counted, so the
// player can show them as lost.
//
// Threads: Put and Clear on the UI thread; Take and TakeReplacedScans on the
// worker; IsPending on either. The one lock guards a copy of at most
// kDatagramBufferBytes on either side, never a wait on anything else.

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <vector>

class CReceiveSlot {
public:
    // Keeps a copy of the datagram's bytes (at most kDatagramBufferBytes:
    // the receive buffer's size).
    void Put(const char* data, size_t length);
    // Moves the waiting datagram into out; false when none is waiting.
    bool Take(std::vector<char>& out);
    // Take, waiting up to timeoutMs for a datagram to arrive.
    bool WaitTake(std::vector<char>& out, int timeoutMs);
    bool IsPending() const;
    void Clear();
    // Scans of the datagrams replaced since the last call.
    int64_t TakeReplacedScans();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<char> m_data;
    bool m_bPending = false;
    int64_t m_nReplacedScans = 0;
};
