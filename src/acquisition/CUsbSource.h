#pragma once
// Source 4, "Ostrand": the maker's USB unit as a recording session drives it.
// The pre-start check identifies the unit and refuses what it cannot record
// (no unit, more than four channels, a rate it cannot scan, a trigger channel
// that is not recorded); START sends the gains, the channel list and the
// configuration, creates the live buffer (format 4) and starts three threads:
// the live decoder (AcquisitionThread), the display, and the transfer thread,
// which owns the unit until it ends: it programs the stimulator, starts the
// stream, waits for the trigger when the start mode asks for it, appends
// every chunk to the live buffer and, when the session stops, sends the stop
// request and closes the unit. STOP joins it and loads the buffer with
// LoadUsbBuffer, then prepares the unit for the next start.
//
// Departures from the recorder as first designed, each to keep data or the
// window alive:
// - the read buffer is sized from the read size (one channel at 100000/s
//   reads 12800 bytes per chunk, more than a fixed 12287-byte buffer);
// - a pretrigger reaching back before the first word received starts at the
//   first word received, never at ring words that were never written;
// - the points limit counts scans of all enabled channels (points per
//   channel), and the block ends at the limit exactly;
// - the live decoder waits for the file to grow instead of spinning, and
//   decodes also while transmitting;
// - the stop request 0x4F is sent by the transfer thread itself, the one
//   owner of the unit, when it sees the session stop; the UI thread joins it
//   through the stop steps' timers instead of sleeping 2 s;
// - a configuration the unit refuses says so instead of failing silently.
//
// Scope mode (the session's m_bScopeMode): the transfer thread runs the
// sweep loop instead of the stream: per sweep it waits for the trigger (or
// starts at once), reads the sweep's scans in chunks of at most 32768 bytes
// and never more than the sweep still needs, averages them down to the
// sweep's points and hands the sweep to the view through a mailbox; STOP
// keeps the last whole sweep as the block (LoadSweep). The marker word is
// taken only when the unit sends one. Each chunk is at most about 128 ms of
// data, so STOP is answered within that at any speed.
//
// Threads: PreStartCheck, Start, the stop steps and LoadRecording on the UI
// thread; RunWorker on AcquisitionThread; the transfer thread inside. The
// decoder and the transfer thread share only the live buffer file (its
// length is published atomically) and the block's atomic counters.

#include "acquisition/CSweepMailbox.h"
#include "acquisition/CUsbUnit.h"
#include "acquisition/IAcquisitionSource.h"
#include "acquisition/KxUsbProtocol.h"
#include "model/StimSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class CAcquisitionSession;

class CUsbSource : public IAcquisitionSource {
public:
    enum { kRingWords = 131072, kTriggerScans = 128, kStimulatorPauseMs = 500, kDecoderPollMs = 2 };
    enum { kSweepChunkBytes = 32768 };

    explicit CUsbSource(CUsbUnit& unit);
    ~CUsbSource() override;

    const char* Name() const override { return "Ostrand"; }
    bool SupportsScopeMode() const override { return true; }
    bool PreStartCheck(CAcquisitionSession& session) override;
    bool Start(CAcquisitionSession& session) override;
    void RunWorker(CAcquisitionSession& session) override;
    void OnStatusTick(CAcquisitionSession& session) override;
    int BeginStop(CAcquisitionSession& session) override;
    int ContinueStop(CAcquisitionSession& session, int step) override;
    void LoadRecording(CAcquisitionSession& session) override;

    const KxUsbPlan& Plan() const { return m_plan; }
    // Sweeps finished in this session (any thread).
    int SweepsFinished() const override { return m_sweeps.Published(); }
    CUsbUnit& Unit() { return m_unit; }

    // --- Stimulator hooks (the stimulator programming plugs in here) ----------
    // Writes the waveform table and the parameters of stim (the record as it
    // stood at START) before the stream starts; runs on the transfer thread,
    // which owns the unit then. True when it programmed something (the unit
    // then gets its 500 ms to take it).
    std::function<bool(CUsbUnit&, const StimSettings&)> m_fnProgramStimulator;
    // The stimulator panel's requests while streaming (the session's
    // m_stimReprogram, taken between reads by the transfer thread): 1 the
    // parameters, 2 the table and the parameters, of the record that came
    // with the request.
    std::function<void(CUsbUnit&, int request, const StimSettings&)> m_fnReprogram;

private:
    struct Trigger {
        int m_nWord = 0; // position of the trigger word in a scan
        uint32_t m_nAbove = 0; // fires above this ...
        uint32_t m_nUpTo = 0; // ... and not above this
        int64_t m_nPretrigger = 0; // scans before the trigger scan
    };
    bool MakePlan(CAcquisitionSession& s, int speed, bool quiet);
    void TransferThread(CAcquisitionSession& s);
    bool Streaming(CAcquisitionSession& s) const;
    // Waits for the trigger; on a hit hands the words from the pretrigger
    // start to the newest to take (as bytes) and returns what take returned.
    bool WaitForTrigger(CAcquisitionSession& s, const std::function<bool(const uint8_t*, int64_t)>& take);
    bool PrepareSweeps(CAcquisitionSession& s);
    void RunSweeps(CAcquisitionSession& s);
    bool ReadSweep(CAcquisitionSession& s);
    void TakeSweepBytes(const uint8_t* bytes, int64_t n);
    void FinishSweeps(CAcquisitionSession& s);
    // Appends data to the live buffer up to the points limit; false when the
    // session must end (limit reached or a write error, the stop requested).
    bool Store(CAcquisitionSession& s, const uint8_t* bytes, int64_t n);
    void Reprogram(CAcquisitionSession& s);

    CUsbUnit& m_unit;
    KxUsbPlan m_plan;
    int m_nMode1 = 0, m_nMode2 = 0;
    int m_nStartMode = 0;
    Trigger m_trigger;
    StimSettings m_stimAtStart; // copied at START, before the thread runs
    // Transfer thread state (set up at START, before the thread runs).
    std::thread m_transfer;
    std::atomic<bool> m_bTransferEnded {true};
    std::atomic<bool> m_bAbort {false};
    std::vector<uint8_t> m_readBuffer;
    std::vector<uint16_t> m_ring;
    int64_t m_nBytes = 0; // data bytes in the live buffer
    int64_t m_nLimitBytes = 0; // 0: none
    // Scope sessions (sized at START): the sweep being averaged down, the
    // unit scans of a group not yet whole, the output scans so far.
    CSweepMailbox m_sweeps;
    std::vector<uint16_t> m_pending;
    int64_t m_nSweepScans = 0;
    int m_nSweepPoints = 0;
    int m_nSweepChannels = 0;
    bool m_bSingleSweep = false;
};
