#pragma once
// One channel of one block: raw unsigned 16-bit converter counts, the
// calibrations that turn them into volts and user units, and, while
// recording, the live ring the display reads.
//
// Threads: while recording, the acquisition worker is the only writer of the
// live ring (AppendLive) and the display thread reads it (ReadLive) without a
// lock. Ring slots are relaxed atomics and m_nLiveCount is published with
// release order, so a reader that sees a count also sees the samples before
// it; a slot being overwritten while read only changes what is drawn.
// Everything else is for the UI thread (or whoever owns the block).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CKxArchive;
struct DisplaySettings;

class CChannel {
public:
    enum { kLiveRing = 131072 };

    CChannel();
    // Copying is the configuration copy of operator= (samples included, live
    // state excluded); moving takes everything, so arrays of channels can grow.
    CChannel(const CChannel& other);
    CChannel(CChannel&& other) noexcept;
    CChannel& operator=(const CChannel& other);
    CChannel& operator=(CChannel&& other) noexcept;
    ~CChannel();

    // --- Sample access ---------------------------------------------------
    // Volts of sample i; outside the data shows a message and returns 0.
    double GetRawData(int i) const;
    // Units of sample i; the range is checked only when check is true.
    double GetCalData(int i, bool check) const;
    double CountToUnits(double raw) const { return raw * m_fScale + m_fOffset; }
    double CountToVolts(double raw) const { return raw * m_fVoltsPerCount + m_fVoltsOffset; }
    // 0 on success; 1 without storing when i >= m_nLiveCount (or i < 0).
    int SetSample(uint16_t value, int i);
    uint16_t GetSample(int i) const { return m_samples[static_cast<size_t>(i)]; }
    int GetSampleCount() const { return static_cast<int>(m_samples.size()); }
    // Resizes the samples (new ones zero) and sets m_nLiveCount to n; growth
    // is the array's growth step, -1 to keep it.
    void SetSize(int n, int growth = -1);
    void CompactSamples() { m_samples.shrink_to_fit(); }

    // --- Live ring (see the threading note above) -------------------------
    int AppendLive(uint16_t value);
    double ReadLive(int k);
    uint16_t ReadLiveRaw(int k);
    int GetLiveCount() const { return m_nLiveCount.load(std::memory_order_acquire); }
    bool HasLive() const { return m_pLive != nullptr; }
    void FinishLive();
    void AllocLive();
    void FreeLive();
    void ResetLive();

    // --- Calibration ------------------------------------------------------
    void RecalcScale();
    void SetUnits(float unitsB, float unitsA, float voltsB, float voltsA, const std::string& units);
    void SetUnitsLine(float a, float b, const std::string& units);
    void GetUnitsLine(float& a, float& b) const
    {
        a = m_fUnitsPerVolt;
        b = m_fUnitsOffset;
    }
    void SetHardwareCalibration(float voltsPerCount, float voltsOffset);
    void SetFunctionScaling(float x1, float y1, float x2, float y2, const std::string& units);
    void SetFunctionScaling(float scale, float offset);
    void Invert(bool units);
    void RoundPoints();

    // --- Computed signals (CChannelSignals*.cpp) ------------------------------
    // Functions computed from this channel as a source channel. Each fills out
    // (outCount values, already zeroed by CBlock::GetData) from n samples or
    // live numbers from start, and returns the value the chart reports. Stored
    // windows stretch by G = outCount / n; live windows (display.m_bLive) read
    // only values already appended. The live forms run on the display thread
    // and keep their working values in this channel (and the marks in the
    // display record); nothing else may write those while recording.
    // Units of the stored or live samples, see CBlock::GetData.
    float ReadStored(float* out, int n, int start) const;
    float ReadLiveUnits(float* out, int n, int start);
    float ReadStretched(float* out, int n, int start, int outCount) const;
    // Integral in units x seconds; resetSeconds is truncated to whole seconds
    // (0 = no reset); the zero level is the mean of the first zeroPoints
    // samples after the first 10 (20 live) when zeroFromFirst is set.
    float Integral(float* out, int n, int start, int outCount, int rate, float resetSeconds,
        bool zeroFromFirst, bool live, int zeroPoints);
    // Integral of the absolute value per cycle, cycles starting at upward zero
    // crossings; the live form keeps its cycle marks in the display record
    // under index channel.
    float AbsIntegral(
        DisplaySettings& display, float* out, int n, int start, int outCount, int rate, int channel);
    float Derivative(DisplaySettings& display, float* out, int n, int start, int outCount, int rate);
    // Spirometer flow integrated to volume (same arguments as Integral; the
    // zero level always uses the first 0.2 s).
    float Volume(float* out, int n, int start, int outCount, int rate, float resetSeconds, bool zeroFromFirst,
        bool live, int zeroPoints);
    // Band filter set from the cut-offs of displayed channel channel.
    float FilterSignal(
        DisplaySettings& display, float* out, int n, int start, int outCount, int rate, int channel);
    // Low-pass filters the samples and keeps every ratio-th one (ratio >= 1).
    void DownSample(double ratio);
    // Spirometer flow of a value in volts (units).
    static float Flow(float x);

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetUnits() const { return m_strUnits; }
    void SetUnitsText(const std::string& units) { m_strUnits = units; }
    const std::string& GetFunctionUnits() const { return m_strFunctionUnits; }
    void SetFunctionUnits(const std::string& units) { m_strFunctionUnits = units; }
    float GetScale() const { return m_fScale; }
    float GetOffset() const { return m_fOffset; }
    float GetVoltsPerCount() const { return m_fVoltsPerCount; }
    float GetVoltsOffset() const { return m_fVoltsOffset; }
    float GetFunctionScale() const { return m_fFunctionScale; }
    float GetFunctionOffset() const { return m_fFunctionOffset; }

    // --- Recording file record (CChannelFile.cpp) -------------------------
    // Reads or writes the channel record; the version is g_nFileVersion.
    void Serialize(CKxArchive& ar);

    // Fields in declaration order of the recording design.
    std::string m_strFunctionUnits = "Volts";
    int m_bHasData = 1;
    float m_fFunctionOffset = 0.0f;
    float m_fScale = 1.0f;
    float m_fOffset = 0.0f;
    float m_fUnitsHigh = 1.0f;
    float m_fUnitsLow = 0.0f;
    float m_fVoltsHigh = 1.0f;
    float m_fVoltsLow = 0.0f;
    std::string m_strUnits = "Volts";
    std::string m_strTitle = "title";
    std::vector<uint16_t> m_samples;
    std::unique_ptr<std::atomic<uint16_t>[]> m_pLive; // kLiveRing + 1 slots
    std::atomic<int> m_nLiveRead{0};
    std::atomic<int> m_nLiveWrite{0};
    // Working values of the live functions; written by the display thread only.
    float m_fLiveMean = 0.0f;
    float m_fLiveMin = 0.0f;
    float m_fLiveMax = 0.0f;
    float m_fZeroLevel = 0.0f;
    float m_fUnitsOffset = 0.0f;
    float m_fUnitsPerVolt = 1.0f;
    std::atomic<int> m_nLiveCount{0};
    float m_fVoltsOffset = -5.0f;
    float m_fVoltsPerCount = 0.0f;
    float m_fFunctionScale = 1.0f;
    int m_nNextReset = 0;
    float m_fIntegralCarry = 0.0f;

private:
    void SkipMissedReset(int start, int P);

    // Ring slot of sequence number k is (k + m_nLiveBase) mod kLiveRing. The
    // base changes only when the count is set outright (never while
    // recording), so a reader needs no consistent pair of index and count.
    void SetLiveCount(int count);
    std::atomic<int> m_nLiveBase{0};

    void CopyConfiguration(const CChannel& other);
    void MoveFrom(CChannel& other) noexcept;
};
