#pragma once
// A recording session: the START/STOP button of the main chart view as a
// two-state machine (OnStop), the flags through which the UI thread and the
// workers hand the session over, the new block and its live rings, the stop
// sequence and the finishing of a recorded (or recovered) block. The
// per-source steps are IAcquisitionSource objects; the Demo (source 2) is
// built in. The view is reached through ISessionView, the UI timers through
// ISessionTimers, so the whole machine runs without widgets.
//
// States and button texts: Idle "START" -> (press) -> Running "STOP" ->
// (press, or the idle hook on a worker's stop request) -> Stopping "WAIT" ->
// (loader and finishing done) -> Idle "START". The stop's pauses are timers:
// the UI thread keeps painting while the stop waits, and IsBusy() stays true
// until the block is finished, so commands that touch the recording can be
// refused until then. The document's m_bRecording stays set until the block
// has been loaded for the same reason (New and Open refuse while it is set).
//
// Threads: every member function runs on the UI thread except those marked
// for workers. The three flags are atomics: m_bRunning is written by the UI
// thread only and polled by the workers; m_bStopRequest is raised by workers
// and cleared by the UI thread at start and stop; m_bWorkerDone is written by
// the acquisition worker (and by the idle hook just before it stops; the
// stop waits for the thread itself, not for the flag). Everything else a
// worker reads (channel count, speed, scans per read, the block and its
// channels) is written before the workers start and not touched until they
// have ended.

#include "acquisition/IAcquisitionSource.h"
#include "acquisition/ILiveShare.h"
#include "acquisition/ISessionTimers.h"
#include "acquisition/ISessionView.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "stimulator/CStimReprogram.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CBlock;
class CChannel;
class CKymaDoc;

class CAcquisitionSession {
public:
    enum class State { Idle, Running, Stopping };
    enum { kSources = 5, kMaxChannels = 16 };
    enum { kDemoSource = 2 };
    // UI timers: the Demo's signal timer, the stop sequence, the status read-out.
    enum { kDemoTimer = 109, kStopTimer = 9001, kStatusTimer = 9002 };
    enum { kStopPollMs = 10, kStatusMs = 200 };

    CAcquisitionSession(CKymaDoc& doc, ISessionView& view, ISessionTimers& timers);
    ~CAcquisitionSession();
    CAcquisitionSession(const CAcquisitionSession&) = delete;
    CAcquisitionSession& operator=(const CAcquisitionSession&) = delete;

    // --- Configuration ----------------------------------------------------
    // Plugs in the steps of data source id (0..4); not owned, nullptr for
    // none. The Demo is plugged in from the start.
    void SetSource(int id, IAcquisitionSource* source);
    IAcquisitionSource* GetSource(int id) const;
    // The multicast link (not owned); without one nothing is transmitted.
    void SetLiveShare(ILiveShare* share) { m_pLiveShare = share; }

    // --- Commands (UI thread) -----------------------------------------------
    // The START/STOP button (control 1276).
    void OnStop();
    // A timer armed through ISessionTimers has fired.
    void OnTimer(int id);
    // The idle hook: a worker has asked for the session to end.
    bool HasStopRequest() const { return m_bStopRequest.load(); }
    // Sets m_bWorkerDone and runs OnStop, which stops the running session.
    void StopOnWorkerRequest();
    // The document has recovered a live buffer into its current block
    // (m_bRecoveryLoaded): finishes it like a stopped recording, saves the
    // backup and clears the flag. False when there was nothing to finish or
    // the backup could not be written (the live buffer then stays on disk).
    bool FinishRecoveredBlock();
    // The last finished block's backup was written (and its live buffer deleted).
    bool BackupWritten() const { return m_bBackupWritten; }
    // Stops a running or stopping session at once, waiting for the workers
    // on this thread; for the view's closing, when nothing can wait for a timer.
    void StopNow();

    State GetState() const { return m_state; }
    // The running session's source (null when idle).
    const IAcquisitionSource* Source() const { return m_pSource; }
    // Running or stopping: the recording is not finished.
    bool IsBusy() const { return m_state != State::Idle; }
    // Samples per channel stored so far and samples lost (a source counts
    // them with AddLostSamples), as the status bar shows them.
    std::string StatusText() const;

    // --- For the sources --------------------------------------------------
    CKymaDoc& Document() { return m_doc; }
    ISessionView& View() { return m_view; }
    ISessionTimers& Timers() { return m_timers; }
    ILiveShare* LiveShare() { return m_pLiveShare; }
    // Starts AcquisitionThread, which runs the source's RunWorker.
    void StartAcquisitionThread();
    // Starts the view's live display thread on the block being recorded.
    void StartLiveDisplay();
    // Any thread: samples that never reached the live buffer.
    void AddLostSamples(int64_t n) { m_nLostSamples.fetch_add(n); }
    int64_t GetLostSamples() const { return m_nLostSamples.load(); }
    // The thread that records: a datagram could not be sent. Shown once per
    // session without waiting for the user; the count is logged at stop.
    void ReportSendFailure();
    int64_t GetSendFailures() const { return m_nSendFailures.load(); }
    // Any thread: the button text a worker wants shown ("TRIG", "STOP"); the
    // UI thread applies it at the next status tick. Takes a string literal.
    void PostButtonText(const char* text) { m_pPostedButton.store(text); }
    // Any thread: the same for the comment edit's text. A text with a %d
    // is a format for value (progress read-outs); a value posted with the
    // newest text may pair with a text one step older, never with garbage.
    void PostCommentText(const char* text, int value = 0)
    {
        m_nPostedValue.store(value);
        m_pPostedComment.store(text);
    }
    // The points limit is set and the block has reached it.
    bool PointsLimitReached() const;

    // --- Session state (names of the recording design) --------------------------
    std::atomic<bool> m_bRunning {false};
    std::atomic<bool> m_bStopRequest {false};
    std::atomic<bool> m_bWorkerDone {true};
    int m_nDataSource = kDemoSource;
    int m_nNiDevice = 1;
    int m_nAcqChannels = 4; // may be lowered by the pre-start check
    int m_nDisplayChannels = 4; // the document's channel count
    int m_nSpeed = 200; // samples per second per channel
    int m_nScansPerRead = 20;
    int m_nAverage = 1;
    int m_nPointsLimit = 0; // 0: the user stops
    int m_nStartMode = 0;
    bool m_bStartOnTrigger = false;
    // The session records scope sweeps (g_bScopeMode at START); the sweep
    // length is m_nPointsLimit.
    bool m_bScopeMode = false;
    int m_nZero[8] = {};
    // The block being recorded and its channels, from START until the block
    // is finished (nullptr otherwise: the document may drop its blocks).
    CBlock* m_pBlock = nullptr;
    CChannel* m_apChannel[kMaxChannels] = {};
    int m_nPointsPerScreen = 2000;
    double m_dTotalTime = 0.0;
    double m_dLeftEdge = 0.0;
    CLiveBufferFile m_liveBuffer;
    // The stimulator panel's requests for the thread that owns the unit
    // (raised on any thread, taken by that thread; see CStimReprogram).
    CStimReprogram m_stimReprogram;

private:
    friend void AcquisitionThread(CAcquisitionSession* session);

    void Start();
    bool MayReplaceLiveBuffer();
    bool AnyChannelRecords();
    bool DisplayOnlyAccepted();
    void AbandonStart();
    void BeginStop();
    void RunStopStep();
    bool ThreadsEnded();
    void JoinWorker();
    void CompleteStop();
    void FinishBlock(bool recovered);
    void ReleaseBlock();
    void UpdateStatus();

    CKymaDoc& m_doc;
    ISessionView& m_view;
    ISessionTimers& m_timers;
    ILiveShare* m_pLiveShare = nullptr;
    std::unique_ptr<IAcquisitionSource> m_pDemo;
    IAcquisitionSource* m_apSource[kSources] = {};
    IAcquisitionSource* m_pSource = nullptr; // the running session's source

    State m_state = State::Idle;
    int m_nFinishedSamples = 0; // of the last block finished
    int m_nStopStep = 0;
    bool m_bStopStepsDone = false;
    bool m_bDisplayStarted = false;
    bool m_bBackupWritten = false;
    uint32_t m_nDisplayOnlyAccepted = 0; // display-only channels the user chose to record without
    std::thread m_worker;
    std::atomic<bool> m_bThreadEnded {true};
    std::atomic<int64_t> m_nLostSamples {0};
    std::atomic<int64_t> m_nSendFailures {0};
    std::atomic<const char*> m_pPostedButton {nullptr};
    std::atomic<const char*> m_pPostedComment {nullptr};
    std::atomic<int> m_nPostedValue {0};
};

// Body of the acquisition worker: clears m_bWorkerDone, runs the running
// source's worker, sets m_bWorkerDone on every way out.
void AcquisitionThread(CAcquisitionSession* session);

// Name of data source id as the Sampling page shows it, "?" outside 0..4.
const char* KxDataSourceName(int id);
