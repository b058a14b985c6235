/*
 * Hands datagrams from one thread to another through a single locked place, where a newer one
 * overwrites one not yet taken. m_bPending tells whether m_data holds something to take: Put sets
 * it and signals, Take and WaitTake clear it.
 */
#include "network/CReceiveSlot.h"

#include "network/KxDatagram.h"

#include <algorithm>

void CReceiveSlot::Put(const char* data, size_t length)
{
    length = std::min<size_t>(length, kx::kDatagramBufferBytes);
    std::lock_guard<std::mutex> hold(m_lock);
    // Only a readable scan count of 1 to 16000 is added. Replacing two datagrams of 20 scans each
    // adds 40.
    if (m_bPending) {
        long header[3];
        if (kx::ReadDatagramHeader(m_data.data(), m_data.size(), 3, header) && header[2] > 0
            && header[2] <= kx::kMaxSamples)
            m_nReplacedScans += header[2];
    }
    m_data.assign(data, data + length);
    m_bPending = true;
    m_arrived.notify_one();
}

bool CReceiveSlot::Take(std::vector<char>& out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_bPending)
        return false;
    out.swap(m_data);
    m_data.clear();
    m_bPending = false;
    return true;
}

bool CReceiveSlot::WaitTake(std::vector<char>& out, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate lets a datagram put before the call return at once, and ignores wake-ups that
    // bring none.
    if (!m_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_bPending; }))
        return false;
    out.swap(m_data);
    m_data.clear();
    m_bPending = false;
    return true;
}

bool CReceiveSlot::IsPending() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bPending;
}

void CReceiveSlot::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bPending = false;
    m_data.clear();
    m_nReplacedScans = 0;
}

int64_t CReceiveSlot::TakeReplacedScans()
{
    std::lock_guard<std::mutex> hold(m_lock);
    int64_t n = m_nReplacedScans;
    m_nReplacedScans = 0;
    return n;
}
