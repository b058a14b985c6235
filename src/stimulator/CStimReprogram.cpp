#include "stimulator/CStimReprogram.h"

#include <algorithm>

CStimReprogram::~CStimReprogram()
{
    Clear();
}

void CStimReprogram::Raise(int request, const StimSettings& stim)
{
    if (request != kParameters && request != kTable)
        return;
    auto* fresh = new Request {request, stim};
    // Whoever exchanges a request out of the slot owns it, so a pending one is
    // either merged here or taken by the session, never both.
    Request* pending = m_pPending.exchange(nullptr);
    for (;;) {
        if (pending) {
            fresh->m_nRequest = std::max(fresh->m_nRequest, pending->m_nRequest);
            delete pending;
            pending = nullptr;
        }
        if (m_pPending.compare_exchange_strong(pending, fresh))
            return;
        // Another thread raised one meanwhile: take it out and merge it too.
        pending = m_pPending.exchange(nullptr);
    }
}

int CStimReprogram::Take(StimSettings& stim)
{
    Request* taken = m_pPending.exchange(nullptr);
    if (!taken)
        return kNone;
    stim = taken->m_stim;
    const int request = taken->m_nRequest;
    delete taken;
    return request;
}

void CStimReprogram::Clear()
{
    delete m_pPending.exchange(nullptr);
}
