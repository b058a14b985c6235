#pragma once
// One recording block: one uninterrupted stretch of acquisition at one
// sampling speed, with one CChannel per recorded channel.
//
// Threads: while recording, the acquisition worker writes m_nStoredScans,
// m_nSamples and the live rings; the display thread writes m_nDrawnScans and
// reads the rest. All of them are atomics. Everything else is for the UI
// thread.

#include "model/CChannel.h"
#include "base/KxClock.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DisplaySettings;
class CKxArchive;

class CBlock {
public:
    enum { kDefaultChannels = 16, kDefaultRate = 200 };

    CBlock();
    // Copying is the configuration copy of operator=; moving takes everything.
    CBlock(const CBlock& other);
    CBlock(CBlock&& other) noexcept;
    CBlock& operator=(const CBlock& other);
    CBlock& operator=(CBlock&& other) noexcept;
    ~CBlock();

    void Init(int nChannels, int rate);
    CChannel& GetChannel(int i) { return m_channels[static_cast<size_t>(i)]; }
    const CChannel& GetChannel(int i) const { return m_channels[static_cast<size_t>(i)]; }
    // Seconds from fromSample to the end; also sets m_nSamples from channel 0.
    double GetDuration(int fromSample = 0);
    float GetStartTime() const { return m_fStartTime; }
    int GetRate() const { return m_nRate; }
    void SetRate(int rate) { m_nRate = rate; }
    int GetChannelCount() const { return m_nChannels; }
    int SetDisplayChannels(int n);
    int GetDisplayChannels() const;
    int TimeToSample(double t) const;
    void SetHardwareCalibration(float voltsPerCount, float voltsOffset);
    void FinishLive();
    void AllocLive();
    void FreeLive();
    void AppendLiveMarker(uint16_t value);
    uint16_t ReadLiveMarker(int k) const;
    void ResetLive();
    void CompactSamples();
    // Sizes the channel array to n channels (new ones are copies of the
    // default channel, titled "Channel %d").
    void SetChannelArraySize(int n);

    // --- Computed signals (CBlockSignals*.cpp) ----------------------------
    // Displayed signal of channel (0-15): outCount values from n samples (or
    // live numbers, with display.m_bLive) from start, either the channel's
    // calibrated signal or the function display.m_anFunction[channel] computes
    // from its source channel, scaled by the channel's function scaling.
    // Corrects display.m_anSourceChannel[channel] to the channel actually
    // read. Returns the last value (the first for live raw and DAC data).
    // Threads: the UI thread for stored data; while recording, the live display
    // thread, lock-free against the acquisition worker's appends (see CChannel).
    float GetData(int channel, float* out, int n, int start, DisplaySettings& display, int outCount);
    // Whether the channels GetData reads for `channel` hold samples (the live
    // ring's count with display.m_bLive, else the stored samples): false for a
    // strip beyond the channels the unit delivered, whose numbers would be
    // made up. Threads: as GetData.
    bool ReadsDeliveredSamples(int channel, const DisplaySettings& display) const;
    // The channel whose stored counts GetData with these arguments would
    // calibrate one for one (units = count x m_fScale + m_fOffset, every
    // sample inside the channel), so a caller may read the counts instead;
    // nullptr for everything else (functions, live numbers, stretching,
    // samples missing). Corrects the source channel as GetData does.
    const CChannel* StoredSignalChannel(
        int channel, int n, int start, DisplaySettings& display, int outCount);
    // Rate, frequency, period, maximum, minimum and mean per cycle (codes 1-6)
    // of source channel source, drawn on channel.
    float Periodic(int channel, int source, float* out, int n, int start, DisplaySettings& display,
        int outCount, int code);
    // Hysteresis levels of the cycle detector: threshold +- tolerance percent of
    // the source channel's strip range.
    static void PeriodicThresholds(const DisplaySettings& display, int source, float& lower, float& upper);
    // Leads III, aVR, aVL, aVF and the angle (codes 41-45) from channels 0 and 1.
    float CardiacLead(float* out, int n, int start, DisplaySettings& display, int outCount, int code);
    // Stimulator output in volts from the marker words (stored, stretched).
    float DacOutput(float* out, int n, int start, int outCount);
    // The same from the live marker ring; returns the first value.
    float DacOutputLive(float* out, int n, int start);
    // Low-pass filters and decimates the shown channels to newRate when the
    // rate falls by a factor of 3 or more; otherwise nothing changes.
    void DownSample(int newRate);
    // The speeds of the Down Sample list a block at rate can be resampled to
    // (only those DownSample carries out), highest last.
    static std::vector<int> DownSampleRates(int rate);

    // --- Recording file records (CBlockFile*.cpp) --------------------------
    enum { kMaxFileChannels = 16 };
    // Reads or writes the block record with its channel records. Reading
    // refuses more than kMaxFileChannels channel records, and keeps
    // m_nDisplayChannels <= m_nChannels <= the channels read.
    void Serialize(CKxArchive& ar, int version);

    // --- Live buffer loaders (CBlockLoaders*.cpp) ---------------------------
    // Each turns the live buffer file (CLiveBufferFile.h) into this block's
    // samples. The file stays on disk: it is the only durable copy until the
    // block has been written (the backup or the user's save), and the one
    // who writes it deletes the file then (CKymaDoc::SaveBackup). On entry
    // m_nSamples is the number of output samples per channel the recorder
    // counted; the USB loader also takes 0, meaning all the file holds. A file shorter than that count
    // asks for fills what it holds and leaves the rest of the samples 0 (the
    // USB loader instead sizes the block to what the file held). The loaders
    // leave the block finished: live rings released, sample arrays exactly
    // m_nSamples long, and show no message.
    // Return true when samples were loaded. False when there is no file (the
    // block is left as it was), its header is unusable (the block is left
    // with 0 samples, the file kept as "recover.buf" too), or it is too large
    // for memory (0 samples, and m_bBufferNotLoaded tells that the file must
    // stay even once the block is written).
    // From another source (a review of a running recording), the file and
    // its copy are left exactly as they are.
    bool LoadLiveBuffer(
        int mode, const KxBufferSource& source = KxBufferSource::Recorder()); // 0 card, 1 plain
    bool LoadSerialBuffer(const KxBufferSource& source = KxBufferSource::Recorder());
    bool LoadUsbBuffer(const KxBufferSource& source = KxBufferSource::Recorder());
    // A scope sweep held in memory: record = channel count, speed, samples
    // per channel; with markerFlag every scan ends with a marker word.
    void LoadSweep(const std::vector<uint16_t>& words, const int record[3], bool markerFlag);
    // Set by the last file loader when the file's words are not in the block.
    bool m_bBufferNotLoaded = false;

    // Fields in declaration order of the recording design.
    std::string m_strTitle;
    int m_nShownChannels = kDefaultChannels;
    std::atomic<int> m_nStoredScans{0};
    std::atomic<int> m_nDrawnScans{0};
    std::atomic<int> m_nSamples{0};
    std::unique_ptr<std::atomic<uint16_t>[]> m_pLiveMarker; // CChannel::kLiveRing + 1 slots
    std::atomic<int> m_nLiveMarkerRead{0};
    std::atomic<int> m_nLiveMarkerWrite{0};
    float m_fStartTime = 0.0f;
    int m_nDisplayChannels = kDefaultChannels;
    int m_nChannels = kDefaultChannels;
    CChannel m_defaultChannel;
    std::vector<uint16_t> m_markerSamples;
    std::vector<CChannel> m_channels;
    KxClock m_startClock;
    int m_nRate = kDefaultRate;
    std::atomic<int> m_nLiveMarkerCount{0};
    float m_fDacOffset = -5.0f;
    float m_fDacScale = 0.00244140625f; // 10 / 4096

private:
    // Ring slot of marker sequence number k is (k + m_nLiveMarkerBase) mod
    // the ring size, fixed when the count is reset, so a reader needs no
    // consistent pair of write index and count (as in CChannel).
    std::atomic<int> m_nLiveMarkerBase{0};

    void CopyConfiguration(const CBlock& other);
    void MoveFrom(CBlock& other) noexcept;
};
