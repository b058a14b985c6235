#pragma once
// A National Instruments data-acquisition card as the recording uses it:
// open by device number, the card's name, each channel's volts per code and
// lower limit, a streamed analog input over a channel list scanned from the
// highest channel down to channel 0, the scans waiting, a read of n scans as
// the converter's codes (volts = code x volts per code + lower limit), stop
// and reset, and the analog output (the stimulator): its program loaded at
// START, started when the stimulator fires, stopped at STOP. The comedilib backend (CComediCard) drives real
// boards; the simulated card (CSimulatedCard) stands in for them in tests and scripts.
//
// Threads: Open, Configure, Start, Stop, Reset, PrepareOutput and
// StopOutput on the UI thread; WaitingScans and Read on the reader thread
// while the input runs; StartOutput on the stimulator starter's thread
// between PrepareOutput and StopOutput. The reader never runs while the UI
// thread configures or resets.

#include "stimulator/KxCardStimProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class IDaqCard {
public:
    virtual ~IDaqCard() = default;
    // Device n (1 = the first card). False when there is no such card.
    virtual bool Open(int device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string Name() const = 0;
    virtual int ChannelCount() const = 0;
    virtual double VoltsPerCode(int channel) const = 0;
    virtual double LowerLimit(int channel) const = 0;
    // The largest code Read gives (4095 on a 12-bit card); never above 0xFFFF.
    virtual unsigned MaxCode(int channel) const = 0;
    // Channels highest-1 .. 0, scanned at scansPerSecond.
    virtual bool Configure(int channels, double scansPerSecond) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Reset() = 0;
    // Whole scans waiting to be read; -1 when the input failed.
    virtual int64_t WaitingScans() = 0;
    // Reads n whole scans (n x channels codes, highest channel first in each).
    virtual bool Read(int64_t scans, std::vector<uint16_t>& codes) = 0;
    // Loads the stimulator's program into the analog output, which waits for
    // StartOutput. False with the reason for the user.
    virtual bool PrepareOutput(const kx::KxCardOutput& program, std::string& why) = 0;
    virtual bool StartOutput() = 0;
    // Ends a waveform still playing and leaves the output at 0 V; a held
    // level stays.
    virtual void StopOutput() = 0;
};
