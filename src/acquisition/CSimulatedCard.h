#pragma once
// A simulated National Instruments card: a 12-bit card with known signals,
// paced by the clock (or as fast as it is read, for benchmarks), a bipolar
// range of +-5 V or a unipolar one of 0..10 V, and faults: no card, a read
// error after a number of scans. Channel c of scan k reads code
// SimulatedCode(c, k).
//
// Options for scripts, comma-separated: channels=N, unipolar, missing,
// fail-after=SCANS, unpaced, no-output, name=TEXT.
//
// Threads: as IDaqCard; the counters are atomics.

#include "acquisition/IDaqCard.h"

#include <atomic>
#include <chrono>
#include <string>

struct KxSimulatedCardConfig {
    int m_nChannels = 16;
    bool m_bUnipolar = false;
    bool m_bMissing = false;
    int64_t m_nFailAfterScans = -1; // -1 never
    bool m_bPaced = true;
    bool m_bOutput = true; // has an analog output
    std::string m_strName = "PCI-6024E";
};
bool KxParseSimulatedCardOptions(const std::string& text, KxSimulatedCardConfig& config, std::string& why);

class CSimulatedCard : public IDaqCard {
public:
    explicit CSimulatedCard(const KxSimulatedCardConfig& config = KxSimulatedCardConfig());

    // The code of channel c (0-based) in scan k: a ramp per channel over the
    // card's 12 bits.
    static uint16_t SimulatedCode(int channel, int64_t scan);

    bool Open(int device) override;
    void Close() override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }
    std::string Name() const override { return m_config.m_strName; }
    int ChannelCount() const override { return m_config.m_nChannels; }
    double VoltsPerCode(int channel) const override;
    double LowerLimit(int channel) const override;
    unsigned MaxCode(int /*channel*/) const override { return 4095; }
    bool Configure(int channels, double scansPerSecond) override;
    bool Start() override;
    void Stop() override { m_bRunning.store(false); }
    void Reset() override;
    int64_t WaitingScans() override;
    bool Read(int64_t scans, std::vector<uint16_t>& codes) override;
    bool PrepareOutput(const kx::KxCardOutput& program, std::string& why) override;
    bool StartOutput() override;
    void StopOutput() override
    {
        m_bOutputPrepared = false;
        m_nOutputStops.fetch_add(1);
    }

    // What the card was asked.
    int ConfiguredChannels() const { return m_nChannels; }
    double ScanRate() const { return m_dRate; }
    int64_t ScansRead() const { return m_nRead.load(); }
    int OutputStarts() const { return m_nOutputStarts.load(); }
    int OutputStops() const { return m_nOutputStops.load(); }
    const kx::KxCardOutput& OutputProgram() const { return m_output; }
    int Resets() const { return m_nResets.load(); }
    bool ResetWhileRunning() const { return m_bResetWhileRunning.load(); }

private:
    KxSimulatedCardConfig m_config;
    bool m_bOpen = false;
    int m_nChannels = 0;
    double m_dRate = 0.0;
    std::atomic<bool> m_bRunning {false};
    std::atomic<int64_t> m_nRead {0};
    std::atomic<int> m_nOutputStarts {0};
    std::atomic<int> m_nOutputStops {0};
    kx::KxCardOutput m_output;
    bool m_bOutputPrepared = false;
    std::atomic<int> m_nResets {0};
    std::atomic<bool> m_bResetWhileRunning {false};
    std::chrono::steady_clock::time_point m_start;
};
