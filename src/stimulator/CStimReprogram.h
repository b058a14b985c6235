#pragma once
// The stimulator panel's hand-over to a running session: a reprogram request
// (1 resend the parameters, 2 rebuild and resend the table and the
// parameters) together with a copy of the stimulator record it was made
// with. The panel never writes the record the session reads: each request
// carries its own snapshot, published and taken whole by one atomic
// exchange. A request raised while an earlier one is still pending keeps
// the larger of the two, so a parameter request never hides a table request
// that the session has not taken yet.
//
// Threads: Raise from any thread (the UI thread, a script's timer); Take and
// Clear from the session thread that owns the unit (the USB transfer thread,
// the serial recorder). Lock-free.

#include "model/StimSettings.h"

#include <atomic>

class CStimReprogram {
public:
    enum { kNone = 0, kParameters = 1, kTable = 2 };

    CStimReprogram() = default;
    ~CStimReprogram();
    CStimReprogram(const CStimReprogram&) = delete;
    CStimReprogram& operator=(const CStimReprogram&) = delete;

    // Publishes request (1 or 2) with stim; anything else is ignored.
    void Raise(int request, const StimSettings& stim);
    // The pending request and its record; kNone (stim untouched) when none.
    int Take(StimSettings& stim);
    // Drops a request left from before the session started.
    void Clear();
    bool Pending() const { return m_pPending.load() != nullptr; }

private:
    struct Request {
        int m_nRequest;
        StimSettings m_stim;
    };
    std::atomic<Request*> m_pPending {nullptr};
};
