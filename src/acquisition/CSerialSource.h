#pragma once
// Source 1, "Serial": the maker's serial unit as a recording session drives
// it. START identifies the unit (the pre-start check), programs the sampling
// timer and starts the stream with the "OK" handshake; the serial recorder on
// AcquisitionThread moves the stream in packets of a tenth of a second (a
// fifth above 500 samples/s) unchanged into the live buffer (format 1) and,
// decoded, into the live rings; STOP sends 'I' until the worker has left,
// identifies the unit again and loads the buffer with LoadSerialBuffer.
//
// Departures from the recorder as first designed, each to keep data:
// - a port that cannot be opened at START refuses the session (instead of a
//   session that shows STOP and records nothing);
// - oversampled packets are read in whole groups of m_nAverage scans, the
//   rest staying queued for the next packet, so the block's count and the
//   buffer agree and no scans are left out of the loaded block;
// - the live decoder keeps its alignment from packet to packet; the scans it
//   had to skip are counted as lost samples for the status bar;
// - START warns when the stream needs more bytes per second than the line
//   carries;
// - the recorder runs at real-time priority where the system permits it,
//   else at the highest nice level it may take, and logs what it got.
//
// Scope mode (m_bScopeMode): START sends the sweep settings ('c', 'a') before
// 'G'/'M', and the worker runs the sweep loop instead of the recorder: each
// sweep is sampled by the unit, received whole and decoded, then handed to
// the view through a mailbox; STOP keeps the last whole sweep as the block.
// Every wait of the loop ends within 10 ms of STOP (the unit is told 'I' by
// the stop steps, as after a recording), so STOP never waits for a sweep to
// finish, at any speed. A sweep cut short by STOP is not kept.
//
// Threads: the session's steps on the UI thread; RunWorker on
// AcquisitionThread, which alone uses the port between START and the moment
// it sets m_bWorkerDone (the stop sequence writes 'I' meanwhile, as the port
// allows, and purges and reads only after the worker has left).

#include "acquisition/CSerialDecoder.h"
#include "acquisition/CSweepMailbox.h"
#include "acquisition/IAcquisitionSource.h"
#include "acquisition/ISerialPort.h"
#include "model/StimSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CHardwareDiscovery;
struct KxSerialStartRequest;

class CSerialSource : public IAcquisitionSource {
public:
    enum { kMaxQueued = 19999, kScratchBytes = 20000, kPollMs = 1, kDataRounds = 1000 };

    CSerialSource(ISerialPort& port, CHardwareDiscovery& discovery);

    const char* Name() const override { return "Serial"; }
    bool SupportsScopeMode() const override { return true; }
    bool PreStartCheck(CAcquisitionSession& session) override;
    bool Start(CAcquisitionSession& session) override;
    const char* RunningButtonText(CAcquisitionSession& session) const override;
    void RunWorker(CAcquisitionSession& session) override;
    void OnStatusTick(CAcquisitionSession& session) override;
    int BeginStop(CAcquisitionSession& session) override;
    int ContinueStop(CAcquisitionSession& session, int step) override;
    void LoadRecording(CAcquisitionSession& session) override;

    // Bytes per packet for channels, scans per read and averaging.
    static int PacketBytes(int channels, int scansPerRead, int average);

    // --- Stimulator hooks (the stimulator programming plugs in here) ----------
    // An oversampled session reprograms the pulses for the unit's real rate.
    std::function<void(ISerialPort&, int rate)> m_fnProgramPulses;
    // Fires the stimulator output after its start delay (outside scope mode).
    std::function<void(CAcquisitionSession&, ISerialPort&)> m_fnStartStimulator;
    // The stimulator panel's requests while recording (the session's
    // m_stimReprogram), taken by the recorder between packets once
    // m_fnStimulatorReady says the start thread has done with the port:
    // called with the request, the record that came with it and the unit's
    // rate (speed x averaging).
    std::function<bool()> m_fnStimulatorReady;
    std::function<void(ISerialPort&, int request, const StimSettings&, int rate)> m_fnReprogram;

    // Scope sweeps: the stimulator panel's requests (the session's
    // m_stimReprogram), taken by the sweep loop before the next sweep, which
    // calls m_fnReprogramSweep with the port and the record that came with
    // the request.
    std::function<void(ISerialPort&, const StimSettings&, int rate)> m_fnReprogramSweep;
    // Sweeps finished in this session (any thread).
    int SweepsFinished() const override { return m_sweeps.Published(); }

    // The identification attempts of the last stop (for the status read-out).
    int StopIdentifyAttempts() const { return m_nIdentifyAttempts; }

private:
    bool WaitForTrigger(CAcquisitionSession& s);
    bool StartScope(CAcquisitionSession& s, KxSerialStartRequest& request);
    void RunSweeps(CAcquisitionSession& s);
    bool RestartSweep(CAcquisitionSession& s);
    int ReceiveSweep(CAcquisitionSession& s);
    void DrainPort(CAcquisitionSession& s);
    void FinishSweeps(CAcquisitionSession& s);
    void DecodePacket(CAcquisitionSession& s, const uint8_t* bytes, int n);
    void Transmit(CAcquisitionSession& s, int scans);
    void Reprogram(CAcquisitionSession& s);

    ISerialPort& m_port;
    CHardwareDiscovery& m_discovery;
    // Stop sequence state (UI thread).
    int m_nStopRounds = 0;
    int m_nIdentifyAttempts = 0;
    bool m_bIdentified = false;
    enum class StopPhase { WaitWorker, Identify, Close, Done };
    StopPhase m_ePhase = StopPhase::Done;
    // Worker state (sized at START, before the worker runs).
    CSerialDecoder m_decoder;
    std::vector<uint8_t> m_scratch;
    std::vector<uint16_t> m_decoded;
    long long m_nLostReported = 0;
    // Scope sessions (sized at START).
    CSweepMailbox m_sweeps;
    std::vector<uint8_t> m_sweepBytes;
    uint8_t m_nScopeFlags = 1;
    bool m_bScopeConstant = false;
};
