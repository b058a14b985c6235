/*
 * Keeps one QTimer per id, created at its first start and reused afterwards, and passes each
 * timeout with its id to the one receiver.
 */
#include "acquisition/ui/CQtSessionTimers.h"

#include <QTimer>

CQtSessionTimers::CQtSessionTimers(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
}

CQtSessionTimers::~CQtSessionTimers() = default;

void CQtSessionTimers::StartTimer(int id, int milliseconds)
{
    // A new id gets a null entry here, filled just below; starting a timer that already runs
    // restarts its interval.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            // Looked up at each timeout, so the receiver may be set or replaced while timers run.
            if (m_receiver)
                m_receiver(id);
        });
    }
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}

void CQtSessionTimers::KillTimer(int id)
{
    auto it = m_timers.find(id);
    // The timer is stopped but kept for the next start; this object, its parent, deletes it.
    if (it != m_timers.end())
        it->second->stop();
}

bool CQtSessionTimers::IsRunning(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}
