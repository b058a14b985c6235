/*
 * Passes floats from the pushing thread to the taking thread without a lock. Both counts only
 * grow, and a count modulo kCapacity gives the slot, so written minus read is the number waiting.
 * Each side stores its own count last, which is what hands slots over to the other side.
 */
#include "analysis/CPreviewRing.h"

#include <algorithm>

CPreviewRing::CPreviewRing()
    : m_afValues(kCapacity)
{
}

int CPreviewRing::Push(const float* values, int n)
{
    const uint64_t written = m_nWritten.load(std::memory_order_relaxed);
    const uint64_t read = m_nRead.load(std::memory_order_acquire);
    // With written 65540 and read 10, 65530 values wait and 6 fit: a Push of 8 fills slots 4 to 9
    // and counts 2 as dropped.
    const int room = kCapacity - static_cast<int>(written - read);
    const int fit = std::max(0, std::min(n, room));
    for (int i = 0; i < fit; ++i)
        m_afValues[static_cast<size_t>((written + static_cast<uint64_t>(i)) % kCapacity)] = values[i];
    // Released after the copies, so a Take that sees the new count also sees the values.
    m_nWritten.store(written + static_cast<uint64_t>(fit), std::memory_order_release);
    if (fit < n)
        m_nDropped.fetch_add(n - fit, std::memory_order_relaxed);
    return fit;
}

void CPreviewRing::PostValue(float volts)
{
    m_fValue.store(volts, std::memory_order_relaxed);
    // Set after the value, so whoever sees the flag reads this value or a newer one.
    m_bValuePosted.store(true, std::memory_order_release);
}

int CPreviewRing::Take(std::vector<float>& out)
{
    const uint64_t read = m_nRead.load(std::memory_order_relaxed);
    const uint64_t written = m_nWritten.load(std::memory_order_acquire);
    const int n = static_cast<int>(written - read);
    out.reserve(out.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(m_afValues[static_cast<size_t>((read + static_cast<uint64_t>(i)) % kCapacity)]);
    // Stored only after copying, because Push may overwrite these slots once it sees the new
    // count.
    m_nRead.store(written, std::memory_order_release);
    return n;
}

bool CPreviewRing::TakeValue(float& volts)
{
    if (!m_bValuePosted.exchange(false, std::memory_order_acquire))
        return false;
    volts = m_fValue.load(std::memory_order_relaxed);
    return true;
}

void CPreviewRing::Clear()
{
    m_nRead.store(m_nWritten.load(std::memory_order_acquire), std::memory_order_release);
    m_bValuePosted.store(false, std::memory_order_release);
}
