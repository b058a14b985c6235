#pragma once
// The Preview window's logic without its widgets: the channel shown and its
// title, the reader thread that starts the unit on that channel and streams
// it, the strip of the newest values, the read-out, and the AutoScale and
// FullScale ranges.
//
// The reader thread talks to the unit (IPreviewDevice) and hands its volts
// over through a ring (CPreviewRing); it never touches a widget. The UI
// thread takes them with TakeData on a timer. At most one reader runs: a
// channel change and the close clear the running flag and join the reader,
// which first ends the unit's stream (on the USB unit the stop request).
// Every device step is bounded, so the join is short.
//
// Threads: every public call on the UI thread.

#include "analysis/CPreviewRing.h"
#include "analysis/IPreviewDevice.h"
#include "analysis/KxPreviewMath.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class CPreviewMonitor {
public:
    enum class State { Stopped, Starting, Running, Failed };

    // titles: one per channel (16); channelCount: channels that can be stepped through.
    CPreviewMonitor(IPreviewDevice& device, int channelCount, std::vector<std::string> titles);
    ~CPreviewMonitor();
    CPreviewMonitor(const CPreviewMonitor&) = delete;
    CPreviewMonitor& operator=(const CPreviewMonitor&) = delete;

    // The dialog opened: channel 0 (a script may name another), live data started.
    void Open(int channel = 0);
    // "=>" and "<=": the next or previous channel, restarted; false (nothing
    // done) at the last channel or at channel 0.
    bool Next();
    bool Previous();
    // Restarts the live data of the current channel (the running reader
    // stopped first); the strip is cleared.
    void StartPreview();
    // Stops the live data and gives the unit back. Also run by the destructor.
    void StopPreview();

    // Takes what the reader handed over: true when the strip or the
    // read-out changed.
    bool TakeData();

    int Channel() const { return m_nChannel; }
    int ChannelCount() const { return m_nChannelCount; }
    const std::string& Title(int channel) const;
    // "Wait" while the unit is being started, else the channel's title.
    std::string TitleText() const;
    State GetState() const { return m_eState.load(); }
    bool Running() const { return m_bPreviewRunning.load(); }
    // The newest values, oldest first, at most StripPoints().
    const std::vector<float>& Strip() const { return m_afStrip; }
    int StripPoints() const { return m_device.StripPoints(); }
    // The read-out ("" before the first value) and the last value.
    const std::string& ValueText() const { return m_strValue; }
    double LastValue() const { return m_dValue; }
    // Y ranges: AutoScale of what the strip holds (FullScale when empty).
    KxPreviewRange AutoScaleRange() const;
    static KxPreviewRange FullScaleRange() { return PreviewFullScale(); }
    int64_t DroppedValues() const { return m_ring.Dropped(); }
    // Values taken by TakeData since the dialog opened, on every channel.
    long long TakenValues() const { return m_nTaken; }

private:
    void StopReader();
    void ReaderMain(int channel);

    IPreviewDevice& m_device;
    int m_nChannelCount;
    std::vector<std::string> m_astrTitle;
    int m_nChannel = 0;
    bool m_bAcquired = false; // the reader took the unit (UI: after a join)

    // Shared with the reader.
    std::thread m_reader;
    std::atomic<bool> m_bPreviewRunning {false}; // cleared to stop
    std::atomic<State> m_eState {State::Stopped};
    std::atomic<bool> m_bReaderAcquired {false};
    CPreviewRing m_ring;

    // UI side.
    std::vector<float> m_afStrip;
    std::vector<float> m_afTaken;
    std::string m_strValue;
    double m_dValue = 0.0;
    long long m_nTaken = 0;
};
