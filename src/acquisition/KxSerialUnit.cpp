/*
 * Runs the serial unit's command and reply exchanges over a port the caller has opened. Each
 * exchange writes a command, polls the receive queue for a bounded time and then reads. Replies
 * carry no framing, so stale input has to be purged before the identify and start commands or it
 * would be taken for the answer. Failures come back as return values; only the start handshake
 * also shows a message.
 */
#include "acquisition/KxSerialUnit.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"

#include <chrono>
#include <thread>

void KxSleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SerialSend(ISerialPort& port, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        port.WriteByte(b);
}

bool SerialWaitForBytes(ISerialPort& port, int count, int rounds, int roundMs)
{
    for (int i = 0; i < rounds; ++i) {
        if (port.BytesInQueue() >= count)
            return true;
        KxSleepMs(roundMs);
    }
    // One more look after the last sleep counts bytes that arrived during it.
    return port.BytesInQueue() >= count;
}

int SerialReadExactly(ISerialPort& port, uint8_t* buffer, int n)
{
    // A reply written at once can still reach the queue a few milliseconds
    // apart, so the rest is waited for briefly.
    SerialWaitForBytes(port, n, 10, 10);
    int got = 0;
    // Up to three reads, each short one followed by another wait, so a caller must still compare
    // the returned count with n.
    for (int round = 0; got < n && round < 3; ++round) {
        got += port.Read(buffer + got, n - got);
        if (got < n)
            SerialWaitForBytes(port, n - got, 10, 10);
    }
    return got;
}

bool SerialQuietWait(ISerialPort& port)
{
    port.WriteByte(kSerialStop);
    port.PurgeRx();
    for (int round = 0; round < 10; ++round) {
        KxSleepMs(10);
        // The queue was just purged, so anything in it after 10 ms means the unit is still
        // sending.
        if (port.BytesInQueue() == 0)
            return true;
        port.PurgeRx();
    }
    return false;
}

bool SerialIdentify(ISerialPort& port, KxIdentifyStyle style, KxSerialIdentity& id)
{
    // Starting from defaults keeps values of an earlier unit from surviving a failed or partial
    // reply.
    id = KxSerialIdentity();
    if (style == KxIdentifyStyle::Check) {
        port.PurgeTx();
        port.WriteByte(kSerialStop);
        KxSleepMs(10);
        port.PurgeRx();
        port.WriteByte(kSerialIdentify);
        KxSleepMs(10);
    } else {
        port.WriteByte(kSerialStop);
        KxSleepMs(10);
        port.PurgeRx();
        port.PurgeTx();
        port.WriteByte(kSerialIdentify);
        KxSleepMs(100);
    }
    SerialWaitForBytes(port, 4, 10, 10);
    uint8_t reply[4] = {};
    if (port.Read(reply, 4) != 4)
        return false;
    id.m_nModel = SerialModelFromReply(reply);
    if (id.m_nModel < 0)
        return false;
    id.m_strModel = SerialModelString(id.m_nModel);
    uint8_t firmware = 0;
    // No fifth byte is not an error: the unit is taken as firmware 1.
    if (port.BytesInQueue() == 0 || port.Read(&firmware, 1) != 1) {
        id.m_nFirmware = 1;
        return true;
    }
    id.m_bFirmwareByte = true;
    id.m_nFirmware = firmware;
    if (id.m_nFirmware > 5) {
        KxSleepMs(10);
        uint8_t bytes[3] = {};
        // Missing identity bytes leave m_bIdentity false while the call still succeeds, so callers
        // must test that flag before using year, batch or serial number.
        if (SerialReadExactly(port, bytes, 3) == 3)
            SerialSetIdentityBytes(id, bytes[0], bytes[1], bytes[2]);
    }
    return true;
}

KxSerialStartReply SerialStartStreaming(ISerialPort& port, const KxSerialStartRequest& request)
{
    KxSerialStartReply reply;
    if (g_bDebugMode)
        KxMessage(KxFormat("timer = %d  timer high = %d,  timerlow = %d", request.m_nReload,
            (request.m_nReload >> 8) & 0xFF, request.m_nReload & 0xFF));
    // The reload goes out low byte first: 64622 is 0xFC6E, sent as 'S', 6E, FC.
    SerialSend(port, SerialReloadBytes(request.m_nReload));
    KxSleepMs(1);
    if (request.m_bScopeMode) {
        if (request.m_fnScopeSettings)
            request.m_fnScopeSettings(port);
        if (request.m_bConstantStimulator)
            port.WriteByte(kSerialConstantOn);
    }
    // This purge must come before the start command; after it, the purge could discard the "OK" or
    // the first samples.
    port.PurgeRx();
    SerialSend(port, SerialStartBytes(request.m_nChannels, request.m_bOnTrigger));
    KxSleepMs(10);
    SerialWaitForBytes(port, 2, 100, 1);
    // Just two bytes are taken, so samples that follow "OK" stay queued for the reader.
    reply.m_nBytes = port.Read(reply.m_anByte, 2);
    reply.m_bOk = reply.m_nBytes == 2 && reply.m_anByte[0] == 'O' && reply.m_anByte[1] == 'K';
    return reply;
}

bool SerialStartHandshake(ISerialPort& port, const KxSerialStartRequest& request)
{
    KxSerialStartReply reply = SerialStartStreaming(port, request);
    if (reply.m_bOk)
        return true;
    KxMessage(" error starting Ostrand DAQ: Not Received OK from Hardware");
    if (g_bDebugMode)
        KxMessage(KxFormat("byte1 = %d byte2 = %d", reply.m_anByte[0], reply.m_anByte[1]));
    return false;
}

void SerialClearModeFlags(ISerialPort& port)
{
    port.WriteByte(kSerialModeFlags);
    port.WriteByte(0);
    KxSleepMs(2);
}

bool SerialReadInputCopies(ISerialPort& port, uint8_t copies[24])
{
    port.WriteByte(kSerialReadInputZero);
    // On a timeout nothing is read or purged, so a partial reply remains in the queue.
    if (!SerialWaitForBytes(port, 24, 100, 20))
        return false;
    return port.Read(copies, 24) == 24;
}

bool SerialReadOutputZero(ISerialPort& port, int& offset)
{
    port.WriteByte(kSerialReadOutputZero);
    if (!SerialWaitForBytes(port, 4, 100, 20))
        return false;
    uint8_t reply[4] = {};
    if (port.Read(reply, 4) != 4)
        return false;
    // Just the first of the four bytes is used, 130 meaning offset 7; offset is left alone on
    // failure.
    offset = reply[0] - kSerialOffsetBias;
    return true;
}
