#pragma once
// Source 3, "TCPIP player": records what another copy transmits to the host
// group. START joins the group and starts AcquisitionThread, which waits
// for a datagram whose channel count and speed match this session's (telling
// the user what to change when a sender's settings differ), then records
// every matching datagram: samples to the channel rings and to the live
// buffer file, which the stop loads with the plain copy after a 1000 ms pause.
//
// What arrives comes from any host on the network, so a datagram is taken
// only whole and well-formed: a malformed one, or one from a sender with
// other settings once recording, is dropped and counted (logged at stop).
// Datagrams the worker was too slow to take count as lost samples.
//
// The live buffer is written as finished samples (the Demo's format), so a
// buffer left by a crash is recovered by the plain copy, as the stop loads it.
//
// Threads: Start, BeginStop and LoadRecording on the UI thread; RunWorker on
// AcquisitionThread. The receive slot is the one hand-over between them.

#include "acquisition/IAcquisitionSource.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CReceiveSlot;

class CNetworkPlayerSource : public IAcquisitionSource {
public:
    enum { kStopPauseMs = 1000, kWaitPollMs = 100 };

    explicit CNetworkPlayerSource(CReceiveSlot& slot);

    const char* Name() const override { return "TCPIP player"; }
    bool PlainSerialFormat() const override { return true; }
    bool PreStartCheck(CAcquisitionSession& session) override;
    bool Start(CAcquisitionSession& session) override;
    void RunWorker(CAcquisitionSession& session) override;
    int BeginStop(CAcquisitionSession& session) override;
    void LoadRecording(CAcquisitionSession& session) override;

    // Of the last session: datagrams refused, and those recorded.
    int64_t RefusedDatagrams() const { return m_nRefused.load(); }
    int64_t RecordedDatagrams() const { return m_nRecorded.load(); }

private:
    bool WaitForSender(CAcquisitionSession& s);
    void Record(CAcquisitionSession& s, const std::vector<char>& datagram);

    CReceiveSlot& m_slot;
    std::vector<char> m_first; // the datagram that ended the wait
    std::vector<uint16_t> m_anScratch;
    std::atomic<int64_t> m_nRefused {0};
    std::atomic<int64_t> m_nRecorded {0};
};
