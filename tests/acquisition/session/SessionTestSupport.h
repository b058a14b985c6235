#pragma once
// A view that records what the session asks of it and timers on a virtual
// clock, so a whole session runs in a test without widgets or waiting.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/ISessionTimers.h"
#include "acquisition/ISessionView.h"

#include <map>
#include <string>
#include <vector>

class CRecordingSessionView : public ISessionView {
public:
    void SetStartButtonText(const std::string& text) override;
    void ShowLiveCaptions(int speed, int channels) override;
    void ShowDisplayTime(float seconds) override { m_fDisplayTime = seconds; }
    void HideDisplayControls() override { Note("hide"); }
    void ShowDisplayControls() override { Note("show"); }
    void FocusCommentEdit() override { Note("focus:comment"); }
    void FocusFirstGraph() override { Note("focus:graph"); }
    void ResetLivePosition() override { Note("reset-live"); }
    void ClearGraphs() override { Note("clear-graphs"); }
    void PrepareForPoints(int points) override;
    void StartLiveDisplay(CBlock& block, int rate, int pointsInView) override;
    void EndLiveDisplay() override;
    bool LiveDisplayEnded() override { return !m_bDisplayRunning; }
    int GetScrollPos() override { return m_nScrollPos; }
    void SetScrollPos(int pos) override
    {
        m_nScrollPos = pos < m_nScrollMin ? m_nScrollMin : pos > m_nScrollMax ? m_nScrollMax : pos;
    }
    void SetScrollRange(int min, int max) override;
    void SetTimeWindow(double total, double leftEdge) override;
    void SetResync() override { Note("resync"); }
    void SetGraphYLimits(int channel, float min, float max) override;
    void UpdateScrollState() override { Note("scroll-state"); }
    void CentreCursorsTwoCursorMode() override { Note("centre-cursors"); }
    void RefreshDisplay(int mode) override;
    void Invalidate() override { Note("invalidate"); }
    void ShowRecordingStatus(const std::string& text) override { m_strStatus = text; }

    void Note(const std::string& event) { m_events.push_back(event); }
    bool Saw(const std::string& event) const;
    int IndexOf(const std::string& event) const; // first occurrence, -1 if none

    std::vector<std::string> m_events;
    std::vector<std::string> m_buttonTexts;
    std::string m_strButton = "START";
    std::string m_strStatus;
    // Like the real scroll bar: the position stays within the range.
    int m_nScrollPos = 0;
    int m_nScrollMin = 0;
    int m_nScrollMax = 32000;
    double m_dTotal = -1.0;
    double m_dLeftEdge = -1.0;
    int m_nPoints = 0;
    float m_fDisplayTime = -1.0f;
    bool m_bDisplayRunning = false;
    // With it set, the display thread "ends" only when the test says so.
    bool m_bHoldDisplay = false;
    CBlock* m_pLiveBlock = nullptr;
};

// Timers on a virtual clock: Advance(ms) fires every timer that falls due,
// in time order, as the UI thread's event loop would.
class CManualTimers : public ISessionTimers {
public:
    void StartTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    int64_t NowMs() const override { return m_nNow; }
    void Attach(CAcquisitionSession& session) { m_pSession = &session; }
    // Fires the due timers up to now + ms; returns the number fired.
    int Advance(int ms);
    // The UI thread is busy for ms: time passes, nothing fires; a timer that
    // fell due meanwhile fires once at the next Advance.
    void Stall(int ms) { m_nNow += ms; }
    bool IsRunning(int id) const { return m_timers.count(id) != 0; }
    long long Now() const { return m_nNow; }

private:
    struct Timer {
        int m_nPeriod;
        long long m_nDue;
    };
    std::map<int, Timer> m_timers;
    long long m_nNow = 0;
    CAcquisitionSession* m_pSession = nullptr;
};
