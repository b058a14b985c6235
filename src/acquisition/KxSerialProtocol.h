#pragma once
// The serial unit's wire protocol as plain values: the command bytes, the
// sampling timer arithmetic, the identity reply, the offset bytes and the
// per-model limits. No I/O here; KxSerialUnit.h runs the exchanges.

#include <cstdint>
#include <string>
#include <vector>

// Every command is one ASCII byte, some followed by raw parameter bytes.
enum : uint8_t {
    kSerialStop = 'I', // end streaming, go idle
    kSerialIdentify = 'K', // reply "KDQ", model, [firmware, [year-2000, batch, serial-100]]
    kSerialWriteIdentity = 'i', // + model char, year-2000, batch, serial-100
    kSerialReload = 'S', // + reload low, reload high
    kSerialModeFlags = 'c', // + flags
    kSerialTriggerSettings = 'a', // + 8 bytes
    kSerialEchoTrigger = 'e', // reply 6 bytes
    kSerialStart = 'G', // + first, last channel char; reply "OK"
    kSerialStartOnTrigger = 'M', // the same, streaming from the external trigger
    kSerialFirePulses = 'O',
    kSerialConstantOn = 'A',
    kSerialPulses = 'Q', // + pulse timing, layout by firmware
    kSerialLevel = 'C', // + level low, level high
    kSerialReadInputZero = 'U', // reply 24 bytes: three copies of eight
    kSerialWriteInputZero = 'W', // + 8 bytes, offset + 123
    kSerialReadOutputZero = '[', // reply 4 bytes, the first output offset + 123
    kSerialWriteOutputZero = ']', // + output offset + 123
    kSerialLoader = '!', // + 'Z', 0x00, 0xA6: firmware download (9600 baud)
};
extern const uint8_t kSerialLoaderKey[3];

enum {
    kSerialOffsetBias = 123, // offsets travel as offset + 123
    kSerialZeroCopies = 3, // the unit keeps three copies of its input offsets
    kSerialMaxAggregate = 4000, // samples/s over all channels
    kSerialMaxScopeAggregate = 16000,
    kSerialTimerClock = 921600, // timer ticks per second (11059200 / 12)
};

// --- Sampling timer ---------------------------------------------------------
struct KxSerialTimer {
    int m_nReload = 0;
    int m_nAverage = 1; // scans the recorder averages into one
};

// Oversampling factor for a speed: 1 from 500 samples/s up, 4 from 50, else
// 200 / speed (at least 1).
int SerialAveragingFactor(int speed);
// The reload for speed (per channel) on channels; firmware decides the base,
// scope mode with firmware above 5 its own formula without oversampling.
KxSerialTimer SerialTimerReload(int speed, int channels, int firmware, bool scopeMode);
// Slowest speed a scope session on `channels` channels can sample at with
// that timer (firmware above 5): a slower one does not fit its reload.
int SerialScopeMinimumSpeed(int channels);
// Bytes per second a line of this baud rate carries at 8N1 (ten bits a byte).
int SerialLineBytesPerSecond(int baud);
// 'S', low byte, high byte.
std::vector<uint8_t> SerialReloadBytes(int reload);
// 'G' or 'M', '0', '0' + channels - 1.
std::vector<uint8_t> SerialStartBytes(int channels, bool onTrigger);

// --- Identity ---------------------------------------------------------------
struct KxSerialIdentity {
    int m_nModel = -1;
    std::string m_strModel;
    bool m_bFirmwareByte = false; // the unit sent a firmware byte
    int m_nFirmware = 1;
    bool m_bIdentity = false; // the three identity bytes came
    int m_nYear = 2000;
    int m_nBatch = 1;
    int m_nSerialNumber = 100;
};

// Model number from a four-byte reply "KDQ" + model character; -1 otherwise.
// A character below '0' is taken as its byte value.
int SerialModelFromReply(const uint8_t* reply);
// "KDQ210", "KDQ220", "KDQ620", "KDQ630" for models 0-3, else "KDQ".
std::string SerialModelString(int model);
// Identity bytes as the unit sends them (year - 2000, batch, serial - 100).
void SerialSetIdentityBytes(KxSerialIdentity& id, uint8_t year, uint8_t batch, uint8_t serial);
// False for identity bytes no unit leaves the factory with.
bool SerialIdentityPlausible(const KxSerialIdentity& id);
// 'i', '0' + model, year - 2000, batch, serial - 100.
std::vector<uint8_t> SerialIdentityBytes(int model, int year, int batch, int serial);

// --- Offsets ----------------------------------------------------------------
struct KxOffsetVote {
    int m_nOffset = 0;
    bool m_bMissing = false; // all three copies agree on an invalid byte
};
// The offset of one channel from its three stored copies (0 and 255 are not
// valid copies).
KxOffsetVote SerialVoteOffset(int a, int b, int c);
uint8_t SerialOffsetByte(int offset);

// --- Limits -----------------------------------------------------------------
// Channels a model can record: 4 for models 0 and 2, 8 for model 1, else 16.
int SerialChannelCap(int model);
// The per-channel speed the pre-start check sets when the aggregate limit is
// exceeded: 4000, 2000, 1000 (3 or 4 channels) or 500; scope mode 16000,
// 8000, 4000, 2000.
int SerialAdjustedSpeed(int channels, bool scopeMode);
