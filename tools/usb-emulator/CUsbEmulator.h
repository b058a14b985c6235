#pragma once
// An emulated Ostrand USB data-acquisition unit (KDQ650 or KDQ310) behind the
// program's USB transport interface. It answers the unit's vendor requests
// with the unit's own checks, streams paced 16-bit test signals once started,
// adds the marker word (trigger input and stimulator output) when the start
// flag was configured, takes the command file and the waveform table, and
// can misbehave on purpose: a damaged or unreadable identity, a refused
// configuration, a short read, a read error, an unplug. Every vendor request
// and every write to the device or to its output pipe is logged (Log(),
// LogText(), and the log file when one is named), for the tests of the
// programs that drive the unit. See README.md for the protocol as the unit
// understands it.
//
// Threads: the program side (the IUsbTransport calls) is used by one thread
// at a time, as a real unit is. FireTrigger, SetTriggerLevel, Unplug, Plug,
// Log, LogText and the counters may be called from any other thread meanwhile.

#include "acquisition/IUsbTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct KxUsbEmulatorConfig {
    enum class Signal { Ramp, Constant, Sine, Square };

    int m_nModel = 3; // 3 KDQ650, 4 KDQ310
    int m_nIndex = 0; // the unit number at which the unit answers (0..14)
    uint16_t m_nVendorId = 0x1209;
    uint16_t m_nProductId650 = 0x0001;
    uint16_t m_nProductId310 = 0x0002;
    // The identity block's stored bytes.
    int m_nFirmware = 7;
    int m_nYear = 2024;
    int m_nBatch = 3;
    int m_nSerial = 42;
    bool m_bDamagedIdentity = false; // year byte 250 (2250), batch 255
    bool m_bIdentityFails = false; // request 0x48 stalls (firmware lost)
    bool m_bRefuseConfigure = false; // request 0x4D stalls whatever its values
    Signal m_eSignal = Signal::Ramp;
    // Stream speed relative to a real unit; 0 serves as fast as it is read.
    double m_dPace = 1.0;
    // Trigger input: high from scan m_nTriggerAtScan (of the stream since the
    // start request) for m_nTriggerWidth scans; -1 never.
    int64_t m_nTriggerAtScan = -1;
    int m_nTriggerWidth = 100;
    // Faults of bulk read number n (1 = the first read after the start):
    // a read that returns half of what was asked, or an I/O error.
    int m_nShortReadAt = -1;
    int m_nReadErrorAt = -1;
    // Unplugged once the stream reaches this scan, or this many seconds after
    // the start request; -1 never. Every call then fails as without a unit.
    int64_t m_nUnplugAtScan = -1;
    double m_dUnplugAtSeconds = -1.0;
    // Log file (appended, one line per entry); empty for none.
    std::string m_strLogFile;
};

// Parses one "key=value" (or bare "key") item of the emulator's option list,
// as --usb-emulator takes them separated by commas; false with a reason.
bool KxParseUsbEmulatorItem(const std::string& item, KxUsbEmulatorConfig& config, std::string& why);
// The whole list ("model=310,signal=ramp,unplug-at=2.5"; "" or "default" for
// the defaults).
bool KxParseUsbEmulatorOptions(const std::string& list, KxUsbEmulatorConfig& config, std::string& why);
// What the option list accepts, for --help texts.
const char* KxUsbEmulatorOptionsHelp();

class CUsbEmulator : public IUsbTransport {
public:
    // One logged exchange.
    struct LogEntry {
        enum class Kind { VendorIn, VendorOut, DeviceWrite, PipeWrite };
        Kind m_eKind = Kind::VendorIn;
        uint8_t m_nRequest = 0;
        uint16_t m_nValue = 0;
        uint16_t m_nIndex = 0;
        uint16_t m_nLength = 0;
        std::vector<uint8_t> m_data; // data stage (IN: as answered) or bytes written
        bool m_bOk = false;
        double m_dSeconds = 0.0; // since the emulator was made
    };

    explicit CUsbEmulator(const KxUsbEmulatorConfig& config = KxUsbEmulatorConfig());
    ~CUsbEmulator() override;

    // --- IUsbTransport ----------------------------------------------------
    bool Open(int index, uint8_t descriptor[kDescriptorBytes]) override;
    bool OpenPipe() override;
    bool Close() override;
    bool IsOpen() const override;
    bool IsPipeOpen() const override;
    bool VendorRequest(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
        uint16_t length) override;
    int BulkRead(uint8_t* buffer, int n, int timeoutMs) override;
    int BulkWrite(const uint8_t* buffer, int n) override;
    int PipeWrite(const uint8_t* buffer, int n) override;

    // --- The test signal --------------------------------------------------
    // Value of input (1..8) at scan (0 = the first scan after the start
    // request) for signal kind.
    static uint16_t SignalValue(KxUsbEmulatorConfig::Signal signal, int input, int64_t scan);
    // The marker word: the stimulator output level in bits 11-0 (0x07FF,
    // 0 V, while nothing plays), bits 15-12 set while the trigger input is high.
    enum { kMarkerIdle = 0x07FF, kMarkerTrigger = 0xF000 };

    // --- Hooks for tests ----------------------------------------------------
    // The trigger input goes high now (at the next scan streamed) for the
    // configured width.
    void FireTrigger();
    void Unplug();
    void Plug();
    // Everything logged so far, and the same as text lines (see README.md).
    std::vector<LogEntry> Log() const;
    std::vector<std::string> LogText() const;
    static std::string FormatEntry(const LogEntry& entry);
    void ClearLog();
    // State as the unit holds it.
    bool IsStreaming() const;
    int64_t ScansStreamed() const; // since the last start request
    int StreamRate() const; // scans per second of the last configuration
    std::vector<int> ChannelInputs() const; // inputs (1..8) of the channel list
    bool MarkerOn() const;
    int GainBits() const;
    int BulkReads() const;
    // The identity block as request 0x48 answers it.
    void IdentityBlock(uint8_t out[8]) const;
    // Bytes the command-file download received.
    std::vector<uint8_t> CommandFile() const;

private:
    bool Plugged() const; // with m_mutex held; applies the timed unplug
    void Record(LogEntry entry);
    bool HandleIn(uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);
    bool HandleOut(uint8_t request, uint16_t value, uint16_t index);
    uint16_t WordAt(int64_t word) const; // with m_mutex held
    int64_t ScansDue() const; // with m_mutex held
    int InputOfCode(uint8_t code) const;

    KxUsbEmulatorConfig m_config;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_created;
    FILE* m_pLog = nullptr;
    std::vector<LogEntry> m_log;

    bool m_bOpen = false;
    bool m_bPipeOpen = false;
    mutable bool m_bUnplugged = false;
    uint8_t m_identity[8] = {};
    // Configuration.
    std::vector<int> m_channelInputs; // from 0x4B
    int m_nConfigured = 0; // channels of the last accepted 0x4D, 0 none
    int m_nRate = 0;
    bool m_bMarker = false;
    int m_nGain = 0;
    uint16_t m_nStimValue = 0;
    uint16_t m_nStimIndex = 0;
    // Stream.
    bool m_bStreaming = false;
    std::chrono::steady_clock::time_point m_started;
    int64_t m_nBytePos = 0; // bytes of the stream handed out
    int m_nWordsPerScan = 0;
    int m_nReads = 0;
    int64_t m_nTriggerFrom = -1; // scans
    // Command-file download.
    int m_nDownloadBlocks = 0;
    std::vector<uint8_t> m_commandFile;
};
