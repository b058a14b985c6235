#pragma once
// Source 2, "Demo": simulated signals without hardware (CSignalSimulator),
// generated on the UI thread by the 100 ms timer 109. Each sample goes to its
// channel's live ring and to the live buffer file (format 2, finished samples
// in ascending channel order), from which the stop loads the block with the
// plain copy.
//
// Each tick makes the scans that the time passed since the last one is worth
// at the sampling speed, a backlog included (one fixed packet of
// m_nScansPerRead per tick would run fast: above 500 samples/s it holds a
// fifth of a second, so the Demo would record twice as fast as the clock,
// and a late timer would make it slow). A backlog beyond one second (the UI
// thread was busy for longer) is not made up: those scans are counted as
// lost samples and logged, so the status and the block's duration tell the
// truth. The Demo produces up to kMaxRate samples per second over all
// channels; the design's cap of packets per tick is not kept, as it lost
// everything above about 40 000 samples/s without a word.
//
// The phase continues from the view's scroll position: read at START,
// advanced by one per scan, written back after every tick (so a new session
// starts at 32000, where the stop leaves the scroll bar). The counter is kept
// here rather than re-read from the scroll bar, whose range (0..32000) would
// otherwise pin it and freeze the signals after 32000 scans.
//
// The points limit does not apply to the Demo: it records until stopped.
//
// Threads: UI thread only (the display thread reads the rings it writes).

#include "acquisition/IAcquisitionSource.h"

#include <cstdint>
#include <vector>

class CDemoSource : public IAcquisitionSource {
public:
    enum { kStopPauseMs = 1000 };
    // Samples per second over all channels that the Demo is built to make
    // (a tick's work stays a few milliseconds of the UI thread).
    enum { kMaxRate = 1000000 };

    const char* Name() const override { return "Demo"; }
    bool PreStartCheck(CAcquisitionSession& session) override;
    bool Start(CAcquisitionSession& session) override;
    void OnTimer(CAcquisitionSession& session, int id) override;
    int BeginStop(CAcquisitionSession& session) override;
    void LoadRecording(CAcquisitionSession& session) override;

    // One tick: generates the scans the clock is owed. Returns the scans made.
    int GeneratePacket(CAcquisitionSession& session);
    int64_t GetPhase() const { return m_nPhase; }

private:
    void Transmit(CAcquisitionSession& session, int scans);

    int64_t m_nPhase = 0;
    int64_t m_nLastTickMs = 0;
    double m_dOwed = 0.0; // scans the clock is owed, below one second's worth
    bool m_bWriteFailed = false;
    std::vector<uint16_t> m_anScratch;
};
