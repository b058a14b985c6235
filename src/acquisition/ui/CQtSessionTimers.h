#pragma once
// The session's UI timers on Qt's event loop: one QTimer per id, delivering
// to a callback on the thread that owns this object (the UI thread). The
// Demo's 100 ms timer runs as a precise timer so the simulated rate keeps to
// the sampling speed.

#include "acquisition/ISessionTimers.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

class CQtSessionTimers : public QObject, public ISessionTimers {
    Q_OBJECT
public:
    explicit CQtSessionTimers(QObject* parent = nullptr);
    ~CQtSessionTimers() override;

    // Receives the id of every timer that fires (CAcquisitionSession::OnTimer).
    void SetReceiver(std::function<void(int)> receiver) { m_receiver = std::move(receiver); }

    void StartTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    int64_t NowMs() const override { return m_clock.elapsed() + m_nAheadMs; }
    bool IsRunning(int id) const;
    // Moves the clock on by ms, for tests that run a Demo session faster
    // than real time (a tick owed more than a second counts the rest lost).
    void MoveClockOn(int64_t ms) { m_nAheadMs += ms; }

private:
    std::function<void(int)> m_receiver;
    std::map<int, QTimer*> m_timers;
    QElapsedTimer m_clock;
    int64_t m_nAheadMs = 0;
};
