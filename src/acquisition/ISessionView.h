#pragma once
// What a recording session asks of the main chart view, without widgets. The
// view implements it; the session decides when each call happens. Every call
// comes from the UI thread. Calls the view cannot honour yet do nothing.

#include <string>

class CBlock;
struct KxScopeSweep;

class ISessionView {
public:
    virtual ~ISessionView() = default;

    // --- Controls -------------------------------------------------------
    // Text of the START/STOP button (control 1276): "START", "STOP", "WAIT",
    // and for the serial unit "TRIG" and "OK".
    virtual void SetStartButtonText(const std::string& text) = 0;
    // At START: the speed read-out (1043), "Time =" in the time caption
    // (1277) and "Value=" in the value captions of the first n channels.
    virtual void ShowLiveCaptions(int /*speed*/, int /*channels*/) { }
    // The display-time read-out (1120), in seconds.
    virtual void ShowDisplayTime(float /*seconds*/) { }
    // Hidden while recording: scroll bar, time labels, boundary slide, mark
    // labels, graphs (and the cursors go to position 0).
    virtual void HideDisplayControls() { }
    virtual void ShowDisplayControls() { }
    virtual void FocusCommentEdit() { }
    // Text of the comment edit (control 1333): the USB unit's "Waiting for
    // Trigger", cleared when the recording begins.
    virtual void SetCommentText(const std::string& /*text*/) { }
    virtual void FocusFirstGraph() { }
    // The Mark button, hidden during scope sessions (a sweep is marked when kept).
    virtual void ShowMarkButton(bool /*show*/) { }

    // --- Live display ---------------------------------------------------
    // Start of a session: the live position goes back to the start and the
    // graphs of all channels forget their data.
    virtual void ResetLivePosition() { }
    virtual void ClearGraphs() { }
    // The graphs and the live strips are made for this many points per screen.
    virtual void PrepareForPoints(int /*points*/) { }
    // Starts the live display thread on the block being recorded; it follows
    // the block's m_nStoredScans and advances m_nDrawnScans.
    virtual void StartLiveDisplay(CBlock& /*block*/, int /*rate*/, int /*pointsInView*/) { }
    // Asks the display thread to end and returns at once.
    virtual void EndLiveDisplay() { }
    // True once the display thread has ended (and been joined); the session
    // polls it before the live rings are released.
    virtual bool LiveDisplayEnded() { return true; }

    // Scope sessions: a sweep has been recorded (sweep.m_nNumber counts them
    // from 1). Its words are raw counts of the channels of block in order,
    // each scan followed by the marker word when sweep.m_bMarker is set; the
    // block gives the calibrations. Valid for the call only. Sweeps that
    // follow each other faster than the status read-out (200 ms) are shown
    // only as the newest.
    virtual void ShowSweep(const KxScopeSweep& /*sweep*/, const CBlock& /*block*/) { }

    // --- Horizontal scroll bar (1266) -----------------------------------------
    virtual int GetScrollPos() { return 0; }
    virtual void SetScrollPos(int /*pos*/) { }
    virtual void SetScrollRange(int /*min*/, int /*max*/) { }

    // --- Finishing a block ------------------------------------------------
    // The view's total recorded time and left edge (seconds).
    virtual void SetTimeWindow(double /*total*/, double /*leftEdge*/) { }
    // The next refresh clears the graphs and resynchronises the scroll bar.
    virtual void SetResync() { }
    virtual void SetGraphYLimits(int /*channel*/, float /*min*/, float /*max*/) { }
    virtual void UpdateScrollState() { }
    // Both cursors centred in the window, two-cursor mode.
    virtual void CentreCursorsTwoCursorMode() { }
    virtual void RefreshDisplay(int /*mode*/) { }
    virtual void Invalidate() { }

    // --- Status bar ------------------------------------------------------
    // While recording: samples stored and lost; after a stop, the summary.
    virtual void ShowRecordingStatus(const std::string& /*text*/) { }
};
