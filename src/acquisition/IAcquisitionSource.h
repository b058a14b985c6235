#pragma once
// One data source of a recording session: the per-source steps of START and
// STOP. The session (CAcquisitionSession) runs everything the sources share
// and calls these steps at fixed points of its state machine; a source adds
// nothing else to it. Source 2, the Demo, is CDemoSource; the serial unit, the
// USB unit, the National Instruments card and the network player plug in
// here with CAcquisitionSession::SetSource. A source that is not plugged in is
// refused at START.
//
// Threads: every step runs on the UI thread, except RunWorker, which runs on
// the session's AcquisitionThread. A step must not wait on a device: a stop
// that needs pauses returns them and is called again (ContinueStop).

class CAcquisitionSession;

class IAcquisitionSource {
public:
    enum { kStopDone = -1 };

    virtual ~IAcquisitionSource() = default;

    // Shown in messages: "NI Card", "Serial", "Demo", "TCPIP player", "Ostrand".
    virtual const char* Name() const = 0;
    // True when the live buffer holds finished samples under format 1 (the
    // network player's), which the stop loads with the plain copy.
    virtual bool PlainSerialFormat() const { return false; }
    // Scope mode sessions (sweeps) need the source's sweep loop.
    virtual bool SupportsScopeMode() const { return false; }

    // --- START ----------------------------------------------------------
    // The pre-start check; may lower session.m_nAcqChannels or the speed in
    // the settings. False, after its own message, when the session may not
    // start: nothing has been changed yet.
    virtual bool PreStartCheck(CAcquisitionSession& session) = 0;
    // Programs the source and starts its workers (AcquisitionThread through
    // session.StartAcquisitionThread, the live display through
    // session.StartLiveDisplay, UI timers through session.Timers()). False,
    // after its own message, when the source did not start: the session then
    // returns to idle, keeping the empty block. The new block, scans per read
    // and points per screen are already set.
    virtual bool Start(CAcquisitionSession& session) = 0;
    // The START/STOP button's text once Start has succeeded: "STOP", or
    // "TRIG" for a source that now waits for an external trigger (its worker
    // posts "STOP" when the data begins).
    virtual const char* RunningButtonText(CAcquisitionSession& /*session*/) const { return "STOP"; }

    // --- While running ----------------------------------------------------
    // Body of AcquisitionThread; leaves when session.m_bRunning drops (or
    // after raising session.m_bStopRequest). Only sources that call
    // StartAcquisitionThread need it.
    virtual void RunWorker(CAcquisitionSession& /*session*/) { }
    // A UI timer the source started has fired.
    virtual void OnTimer(CAcquisitionSession& /*session*/, int /*id*/) { }
    // Scope sessions: sweeps finished so far (any thread).
    virtual int SweepsFinished() const { return 0; }
    // The session's status read-out is refreshed (every 200 ms while running):
    // a scope source hands its newest sweep to the view here.
    virtual void OnStatusTick(CAcquisitionSession& /*session*/) { }

    // --- STOP -------------------------------------------------------------
    // m_bRunning has just been cleared. Stops the source's timers and sends
    // its stop command; returns the pause in milliseconds before the next
    // step (the Demo's 1000 ms).
    virtual int BeginStop(CAcquisitionSession& session) = 0;
    // Further stop steps: step counts from 1; returns the next pause, or
    // kStopDone. The default has none.
    virtual int ContinueStop(CAcquisitionSession& /*session*/, int /*step*/) { return kStopDone; }
    // The worker and the display thread have ended: closes the live buffer
    // file and loads it into session.m_pBlock with the source's loader.
    virtual void LoadRecording(CAcquisitionSession& session) = 0;
};
