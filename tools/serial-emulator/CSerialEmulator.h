#pragma once
// An emulated serial data-acquisition unit on a pseudo-terminal. The program
// opens the terminal's device (or a symlink to it) like a real port and
// speaks the unit's byte protocol: identification with model, firmware and
// identity bytes, the timer reload, mode flags and trigger settings, tagged
// 12-bit sample words paced to the programmed reload and channel range
// (continuous, from an external trigger, or one sweep in scope mode), three
// copies of the input offsets, the output offset, the stimulator commands
// (logged), and the firmware loader. Faults can be injected into the sample
// stream and the replies.
//
// A pseudo-terminal does not pace itself: the emulator times the words, and
// by default also the line: bytes leave at the baud rate the program set on
// the terminal (8N1, ten bits a byte: 11520 bytes/s at 115200). A unit whose
// conversions outrun its line has a small transmit buffer and drops the words
// that find it full, as a unit would; a scope sweep is held in the unit's
// memory instead and sent whole, as fast as the line allows. On a
// pseudo-terminal TIOCOUTQ reads 0 and the receive count can lag a few
// milliseconds behind a write, so callers wait for bytes.
//
// Threads: Start() runs the unit on a thread of its own; every public call is
// safe from any other thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SerialEmulatorFaults {
    double m_fDropRate = 0.0; // chance per stream byte of losing it
    double m_fInsertRate = 0.0; // chance per stream byte of a stray byte after it
    long long m_nDropAtByte = -1; // stream byte (from the start) lost once; -1 none
    int m_nStartLate = 0; // stream bytes lost at the start of each stream
    bool m_bSilent = false; // answers nothing, streams nothing
    bool m_bNoOk = false; // starts streaming without the "OK"
    bool m_bIgnoreStop = false; // keeps streaming after 'I'
    unsigned m_nSeed = 1;
};

struct SerialEmulatorConfig {
    int m_nModel = 2; // 0-4; sent as '0' + model
    int m_nFirmware = 6;
    bool m_bFirmwareByte = true; // the oldest units send no firmware byte
    // Identity as the unit stores it: year - 2000, batch, serial - 100.
    uint8_t m_nYearByte = 21;
    uint8_t m_nBatchByte = 3;
    uint8_t m_nSerialByte = 42;
    // Three copies of the eight input offsets (offset + 123 each).
    uint8_t m_anInputCopies[3][8] = {{130, 123, 120, 125, 123, 123, 123, 123},
        {130, 123, 120, 125, 123, 123, 123, 123}, {130, 123, 120, 125, 123, 123, 123, 123}};
    uint8_t m_nOutputZeroByte = 128;
    int m_nLoaderRevision = 2; // 1 or 2
    std::string m_strLinkPath; // symlink made to the terminal; "" none
    double m_fPace = 1.0; // stream speed (conversions and line) relative to the real unit
    bool m_bLinePace = true; // false: the line carries any rate (speed tests)
    SerialEmulatorFaults m_faults;
};

class CSerialEmulator {
public:
    CSerialEmulator();
    ~CSerialEmulator();
    CSerialEmulator(const CSerialEmulator&) = delete;
    CSerialEmulator& operator=(const CSerialEmulator&) = delete;

    // Opens the pseudo-terminal and starts the unit; false (see Error()) on failure.
    bool Start(const SerialEmulatorConfig& config);
    void Stop();
    const std::string& Error() const { return m_strError; }
    // The terminal device (/dev/pts/N) and the path to give the program.
    std::string DevicePath() const { return m_strDevice; }
    std::string PortPath() const;

    // The known test signal: the 12-bit value of a channel at a scan of the
    // stream (scans count from 0 at each start).
    static int SignalValue(int channel, long long scan);
    static uint16_t SignalWord(int channel, long long scan)
    {
        return static_cast<uint16_t>((channel << 12) | SignalValue(channel, scan));
    }

    // --- Control -------------------------------------------------------------
    void FireTrigger(); // the external trigger input
    void SetFaults(const SerialEmulatorFaults& faults);
    // The user restarts the unit: it leaves the loader; firmware >= 0 becomes
    // the firmware it then reports.
    void Restart(int firmware = -1);

    // --- What the unit holds and did -----------------------------------------
    int Reload() const;
    int ModeFlags() const;
    std::vector<uint8_t> TriggerSettings() const; // the 8 bytes of 'a'
    std::vector<uint8_t> IdentityBytes() const; // model char, year, batch, serial
    std::vector<uint8_t> InputCopies() const; // 24 bytes, copy k of channel c at 8k + c
    uint8_t OutputZeroByte() const;
    // 'O', 'A', 'Q' and 'C' with their bytes, e.g. "Q 01 05 01 05 0a".
    std::vector<std::string> Log() const;
    // Every command byte received, in order (parameters excluded).
    std::string Commands() const;
    bool Streaming() const;
    bool Armed() const; // 'M' waiting for the trigger
    int StreamChannels() const;
    long long ScansSent() const; // of the current or last stream
    double ScanRate() const; // scans per second at the real pace
    // The line of the current or last stream: its baud rate as the program
    // set it (0 when not paced), the stream bytes it carried, and the words
    // the unit dropped because its transmit buffer was full.
    int LineBaud() const;
    long long LineBytes() const;
    long long WordsDropped() const;
    bool InLoader() const;
    std::map<uint32_t, uint8_t> LoaderMemory() const;
    int LoaderPackets() const; // packets or lines acknowledged

private:
    void Run();
    void Feed(uint8_t byte);
    void Execute(uint8_t command, const std::vector<uint8_t>& params);
    void FeedLoader(uint8_t byte);
    void LoaderRecord(const std::vector<uint8_t>& data);
    void LoaderHexLine();
    void EraseForDownload();
    int ParamCount(uint8_t command) const;
    void Reply(const std::vector<uint8_t>& bytes);
    void StartStream(bool onTrigger);
    double ScanRateLocked() const;
    void EmitDue();
    void SendWord(uint16_t word, double converted);
    void FlushLine(double now);
    void PushStreamByte(uint8_t byte);
    void Flush();
    double RandomUnit();

    mutable std::mutex m_mutex;
    SerialEmulatorConfig m_config;
    std::string m_strError;
    std::string m_strDevice;
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_bQuit {false};

    // Unit state (under m_mutex).
    uint8_t m_anIdentity[4] = {};
    int m_nReload = 64622;
    int m_nFlags = 0;
    std::vector<uint8_t> m_trigger = std::vector<uint8_t>(8, 0);
    std::vector<std::string> m_log;
    std::string m_strCommands;
    uint8_t m_nCommand = 0;
    int m_nParamsWanted = 0;
    std::vector<uint8_t> m_params;

    bool m_bStreaming = false;
    bool m_bArmed = false;
    int m_nFirst = 0;
    int m_nLast = 0;
    long long m_nScansSent = 0;
    long long m_nWordsSent = 0;
    long long m_nWordsLimit = -1; // scope sweeps stop after their points
    long long m_nStreamBytes = 0;
    double m_fStreamStart = 0.0;
    // The line: bytes per second (0: unpaced), the time it is next free, the
    // words waiting for their time on it (with that time), what it carried.
    double m_fLineRate = 0.0;
    double m_fLineFree = 0.0;
    std::deque<std::pair<double, uint16_t>> m_line;
    int m_nLineBaud = 0;
    long long m_nLineBytes = 0;
    long long m_nWordsDropped = 0;

    bool m_bLoader = false;
    std::vector<uint8_t> m_loaderBuf;
    std::map<uint32_t, uint8_t> m_loaderMemory;
    int m_nLoaderPackets = 0;

    std::vector<uint8_t> m_out;
    uint64_t m_nRandom = 1;
};
