/*
 * Replaces the user interface of an acquisition session in tests. The view turns many of the calls
 * it gets into strings in m_events, in call order, which Saw and IndexOf search by exact text. The
 * timers keep a virtual clock that moves only through Advance and Stall, and Advance calls the
 * attached session's OnTimer for what falls due.
 */
#include "SessionTestSupport.h"

#include "base/KxCLocale.h"

#include <algorithm>

void CRecordingSessionView::SetStartButtonText(const std::string& text)
{
    m_strButton = text;
    m_buttonTexts.push_back(text);
    Note("button:" + text);
}

void CRecordingSessionView::ShowLiveCaptions(int speed, int channels)
{
    Note(KxFormat("captions:%d:%d", speed, channels));
}

void CRecordingSessionView::PrepareForPoints(int points)
{
    m_nPoints = points;
    Note(KxFormat("points:%d", points));
}

void CRecordingSessionView::StartLiveDisplay(CBlock& block, int rate, int pointsInView)
{
    m_pLiveBlock = &block;
    m_bDisplayRunning = true;
    Note(KxFormat("display:start:%d:%d", rate, pointsInView));
}

void CRecordingSessionView::EndLiveDisplay()
{
    // With m_bHoldDisplay set, LiveDisplayEnded stays false after this call until the test clears
    // m_bDisplayRunning itself.
    if (!m_bHoldDisplay)
        m_bDisplayRunning = false;
    Note("display:end");
}

void CRecordingSessionView::SetScrollRange(int min, int max)
{
    m_nScrollMin = min;
    m_nScrollMax = max;
    Note(KxFormat("scroll-range:%d:%d", min, max));
}

void CRecordingSessionView::SetTimeWindow(double total, double leftEdge)
{
    m_dTotal = total;
    m_dLeftEdge = leftEdge;
    Note("time-window");
}

void CRecordingSessionView::SetGraphYLimits(int channel, float min, float max)
{
    Note(KxFormat("ylimits:%d:%g:%g", channel, min, max));
}

void CRecordingSessionView::RefreshDisplay(int mode)
{
    Note(KxFormat("refresh:%d", mode));
}

bool CRecordingSessionView::Saw(const std::string& event) const
{
    return IndexOf(event) >= 0;
}

int CRecordingSessionView::IndexOf(const std::string& event) const
{
    auto it = std::find(m_events.begin(), m_events.end(), event);
    return it == m_events.end() ? -1 : static_cast<int>(it - m_events.begin());
}

void CManualTimers::StartTimer(int id, int milliseconds)
{
    // Starting an id that is already running replaces its entry, so its wait begins again from
    // now.
    m_timers[id] = {std::max(milliseconds, 0), m_nNow + std::max(milliseconds, 0)};
}

void CManualTimers::KillTimer(int id)
{
    m_timers.erase(id);
}

int CManualTimers::Advance(int ms)
{
    const long long end = m_nNow + ms;
    int fired = 0;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.m_nDue <= end
                && (next == m_timers.end() || it->second.m_nDue < next->second.m_nDue))
                next = it;
        if (next == m_timers.end())
            break;
        // The id is copied first because OnTimer may kill this very timer, which would leave next
        // dangling.
        int id = next->first;
        // After Stall a due time can lie behind the clock, and max keeps the clock from going
        // back: due at 50 with now at 120, a timer of period 50 fires once and is next due at 170.
        m_nNow = std::max(m_nNow, next->second.m_nDue);
        // A repeating timer is due again one period later (a zero period
        // still moves on, as an event loop would).
        next->second.m_nDue = m_nNow + std::max(next->second.m_nPeriod, 1);
        ++fired;
        if (m_pSession)
            m_pSession->OnTimer(id);
    }
    m_nNow = end;
    return fired;
}
