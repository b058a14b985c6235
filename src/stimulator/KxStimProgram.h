#pragma once
// The stimulator record as the units take it: output level codes, the
// serial unit's `C`/`Q` byte sequences, the USB unit's 32-segment table,
// its 128-byte pipe image and the 0x50 parameters. Plain functions that
// build bytes and never touch a device, so every program can be checked
// before anything is sent.
//
// This drives a stimulator wired to a preparation or a person, so a program
// the unit would play other than as set is refused whole, with the reason
// for the user, and nothing of it is sent: more segments than the table
// holds, a duration or count that would wrap in its unit word (a wrapped
// pulse count of 0 plays without end), a pulse not shorter than its period,
// a frequency of 0, a step count of 0, a start delay beyond what the unit
// counts.
//
// Threads: any; no state.

#include "model/StimSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

enum {
    kStimCodeMax = 0x0FFF,
    kDurationBias = 257,  // 0x0101, added to the unit's count of 10 us ticks
    kMaxPieceTicks = 0xFFFF - kDurationBias, // the longest segment whose word does not wrap
    kUsbTableBytes = 128,
};
// The longest segment, in ms, whose duration word stays below the wrap
// (652.78 ms); longer pieces are split into segments of this length.
constexpr double kMaxPieceMs = kMaxPieceTicks / 100.0;

// A level in volts as the serial unit's 12-bit output code:
// trunc(V x 409.5 + 2048), less the unit's output offset, clamped to 0..0xFFF.
int SerialLevelCode(float volts, int outputZero);
// The USB unit's level code: trunc((V + 5) x 409.5), clamped to 0..0xFFF.
int UsbLevelCode(float volts);
// The USB duration word of a segment: trunc(ms x 100 + 257), low 16 bits.
uint16_t UsbDurationWord(float ms);

// What goes to a serial unit, or why nothing may.
struct KxSerialProgram {
    bool m_bOk = false;
    std::string m_strError;       // the message for the user when refused
    std::vector<uint8_t> m_bytes; // in the order they are sent
    std::string m_strDebug;       // the debug read-out shown with debug messages on
};

// `C`, low byte, high byte of the amplitude's level code (0xFF, 0x07 with
// the full-scale flag).
KxSerialProgram BuildSerialLevel(const StimSettings& stim, int outputZero, bool fullScale = false);
// The level, `Q` and the pulse timing at `rate` samples per second (the
// session's rate, or speed x averaging when oversampling), for the unit's
// firmware. Firmware 3 or older also writes the computed multipliers into
// stim (m_nOnMultiplier, m_nOffMultiplier).
KxSerialProgram BuildSerialPulses(StimSettings& stim, int firmware, int rate, int outputZero);

// Fills the segment table of stim from its mode (USB units): durations,
// levels, point count and repeat count; Pulses and Trains take their
// interval from the frequency. False with the reason when the program may
// not be played; stim is then unchanged.
bool BuildTable(StimSettings& stim, std::string& error);
// Checks a table as it stands (Custom, or one built earlier) for the USB
// unit: point count 1..32, every used segment 0..652.78 ms, repeat count
// 0..255, start delay 0..655.35 ms.
bool CheckUsbProgram(const StimSettings& stim, std::string& error);
// The 128 bytes for the output pipe: 32 pairs of little-endian words (level
// code, duration word) for the used segments, 0x07FF and 0x0101 after them.
std::array<uint8_t, kUsbTableBytes> UsbTableBytes(const StimSettings& stim);
// Value and index of vendor request 0x50: (repeat << 8) + min(points, 32)
// and trunc(start delay x 100).
void UsbParameters(const StimSettings& stim, uint16_t& value, uint16_t& index);

// Pulses and Trains: the interval the frequency leaves after the pulse
// (1000 / frequency - width). Not positive when the pulse fills the period.
float StimIntervalFromFrequency(const StimSettings& stim);

} // namespace kx
