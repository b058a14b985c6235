/*
 * Rotates three sweep buffers between one writer and one reader by swapping indices, so m_nBack,
 * m_nFront and the low bits of m_nMiddle stay a permutation of 0, 1 and 2.
 */
#include "acquisition/CSweepMailbox.h"

void CSweepMailbox::Prepare(size_t words)
{
    for (KxScopeSweep& b : m_buffers) {
        b = KxScopeSweep();
        b.m_words.assign(words, 0);
    }
    Clear();
}

void CSweepMailbox::Clear()
{
    m_nBack = 0;
    m_nFront = 1;
    m_nMiddle.store(2);
    m_nPublished.store(0);
    m_buffers[m_nFront].m_nScans = 0;
}

void CSweepMailbox::Publish()
{
    // From the state Clear leaves, the first Publish stores 0 | 4 = 4 and gets buffer 2 as its
    // next back.
    const unsigned old = m_nMiddle.exchange(static_cast<unsigned>(m_nBack) | kNew, std::memory_order_acq_rel);
    m_nBack = static_cast<int>(old & kIndex);
    m_nPublished.fetch_add(1);
}

bool CSweepMailbox::Take()
{
    if (!(m_nMiddle.load(std::memory_order_acquire) & kNew))
        return false;
    const unsigned old = m_nMiddle.exchange(static_cast<unsigned>(m_nFront), std::memory_order_acq_rel);
    m_nFront = static_cast<int>(old & kIndex);
    return true;
}

void CSweepMailbox::Release()
{
    for (KxScopeSweep& b : m_buffers) {
        b.m_words.clear();
        b.m_words.shrink_to_fit();
        b.m_nScans = 0;
    }
}
