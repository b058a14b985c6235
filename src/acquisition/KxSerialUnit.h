#pragma once
// The serial unit's exchanges on an open port: bounded waits, the quiet wait,
// identification, the start handshake and the calibration reads. Every wait
// is a fixed number of short rounds; nothing waits without bound.
//
// Threads: whoever owns the port at the time (see ISerialPort).

#include "acquisition/ISerialPort.h"
#include "acquisition/KxSerialProtocol.h"

#include <cstdint>
#include <functional>
#include <vector>

void KxSleepMs(int ms);

void SerialSend(ISerialPort& port, const std::vector<uint8_t>& bytes);
// True once at least count bytes are queued; polls up to rounds x roundMs.
bool SerialWaitForBytes(ISerialPort& port, int count, int rounds, int roundMs);
// Reads exactly n bytes if they are queued or arrive within a short wait;
// returns the number read.
int SerialReadExactly(ISerialPort& port, uint8_t* buffer, int n);

// Sends 'I', then purges until the unit falls silent (at most 10 rounds of
// 10 ms). False when bytes still arrive: the unit is busy.
bool SerialQuietWait(ISerialPort& port);

// Identification. Check: the exchange before and after sessions (purge
// transmit, 'I', 10 ms, purge receive, 'K', 10 ms). Discovery: the first
// contact on a port ('I', 10 ms, purge both, 'K', 100 ms). Both then wait up
// to 10 x 10 ms for the "KDQ" reply and read the firmware byte and the
// identity bytes where the unit sends them.
enum class KxIdentifyStyle { Check, Discovery };
bool SerialIdentify(ISerialPort& port, KxIdentifyStyle style, KxSerialIdentity& id);

// The start handshake on an open port: the reload, the scope settings (a
// callback, only in scope mode), 'A' for a constant stimulator in scope mode,
// then 'G' or 'M' with the channel range, and up to 100 x 1 ms for "OK".
struct KxSerialStartRequest {
    int m_nReload = 0;
    int m_nChannels = 1;
    bool m_bOnTrigger = false;
    bool m_bScopeMode = false;
    bool m_bConstantStimulator = false;
    std::function<void(ISerialPort&)> m_fnScopeSettings;
};
struct KxSerialStartReply {
    bool m_bOk = false;
    int m_nBytes = 0; // reply bytes received (0-2)
    uint8_t m_anByte[2] = {};
};
KxSerialStartReply SerialStartStreaming(ISerialPort& port, const KxSerialStartRequest& request);
// The same for a session start: without "OK" it shows " error starting
// Ostrand DAQ: Not Received OK from Hardware" (and, with debug messages on,
// the two bytes that came) and returns false.
bool SerialStartHandshake(ISerialPort& port, const KxSerialStartRequest& request);

// Before a session with firmware above 3: 'c' 0 on its own, then 2 ms.
void SerialClearModeFlags(ISerialPort& port);

// 'U': the 24 bytes of the input offsets (copy k of channel c at 8k + c).
// False when they do not come within 100 x 20 ms.
bool SerialReadInputCopies(ISerialPort& port, uint8_t copies[24]);
// '[': the output offset. False when the reply does not come in time.
bool SerialReadOutputZero(ISerialPort& port, int& offset);
