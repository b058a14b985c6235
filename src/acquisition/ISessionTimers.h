#pragma once
// The UI-thread timers of a recording session: the Demo's 100 ms timer 109,
// the steps of the stop sequence and the status read-out. The session never
// sleeps on the UI thread; it arms a timer and carries on when it fires.
// A timer repeats until killed and delivers CAcquisitionSession::OnTimer(id)
// on the UI thread. Starting a running timer restarts it with the new period.
// A timer that falls behind (a busy UI thread) fires once when it can, not
// once per missed period; NowMs lets a timer see how much time has passed.

#include <cstdint>

class ISessionTimers {
public:
    virtual ~ISessionTimers() = default;
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    // A steady clock in milliseconds (its zero is arbitrary).
    virtual int64_t NowMs() const = 0;
};
