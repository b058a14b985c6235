#pragma once
// The serial unit's sweep settings: the mode flags ('c') and the trigger and
// sweep counts ('a'), refused with the "wrong values" message when the unit
// could not take them, and the debug echo ('e').
//
// Threads: whoever owns the port at the time (the UI thread at START, the
// acquisition worker between sweeps).

#include <cstdint>
#include <string>
#include <vector>

class ISerialPort;

struct KxScopeTrigger {
    int m_nChannel = 0; // trigger channel t
    float m_fLevel = -5.0f; // trigger level L in volts
    int m_nPretrigger = 0; // q points before the trigger
    int m_nTotal = 0; // N points of the sweep, all channels
    float m_fDelayMs = 0.0f; // stimulator delay d
    bool m_bPulses = false; // the stimulator plays pulses
};

enum { kScopeMaxPoints = 16000 };

// The refusal shown for values the unit cannot take; "" when they can be sent.
std::string ScopeTriggerProblem(const KxScopeTrigger& trigger);
// 'c' flags: 3 with pulses (the unit fires them with each sweep), else 1.
uint8_t ScopeModeFlags(bool pulses);
// The eight parameter bytes of 'a' at speed samples/s per channel.
std::vector<uint8_t> ScopeTriggerBytes(const KxScopeTrigger& trigger, int speed);
// Delay count D of the stimulator delay at speed, within what 'a' carries.
int ScopeDelayCount(float delayMs, int speed);

// Sends 'c' with the flags, then 'a' with the settings, and waits for the
// unit to take them (about 215 ms). Refused values show the "wrong values"
// message and send nothing: false.
bool SerialSendScopeSettings(ISerialPort& port, const KxScopeTrigger& trigger, int speed);
