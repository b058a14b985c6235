/*
 * Streams one channel from a serial unit as volts. Acquire opens the port and sets the timer,
 * StartChannel empties the receive queue before asking for the channel, and ReadChunk then
 * converts queued two-byte words at each tick. Replies and samples share that one queue, so both
 * starting and stopping purge it until it stays empty.
 */
#include "analysis/CPreviewSerial.h"

#include "acquisition/ISerialPort.h"
#include "acquisition/KxSerialUnit.h"
#include "analysis/KxPreviewMath.h"
#include "base/KxMessenger.h"

#include <chrono>
#include <thread>

namespace {
// Sleeps ms in short steps, less once running is cleared, so a stop is prompt.
void SleepWhileRunning(int ms, const std::atomic<bool>& running)
{
    // The steady clock keeps the wait right when the system time is changed; a cleared running
    // flag is noticed after about one 5 ms step.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Purges the receive queue each millisecond until nothing more arrives; false
// when bytes still came after rounds of it.
bool PurgeUntilSilent(ISerialPort& port, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        if (port.BytesInQueue() == 0)
            return true;
        port.PurgeRx();
        KxSleepMs(1);
    }
    // The last purge has not been checked yet, so the queue is looked at once more before giving
    // up.
    return port.BytesInQueue() == 0;
}
} // namespace

CPreviewSerial::CPreviewSerial(ISerialPort& port, int comPort)
    : m_port(port)
    , m_nComPort(comPort)
{
}

const char* CPreviewSerial::OpenPortMessage()
{
    return " Error Opening Port:\n  Check that the Ostrand Data Acquisition Device is \n "
           "powered on and connected to the right port";
}

double CPreviewSerial::MinSpan() const
{
    return PreviewMinSpan(false);
}

bool CPreviewSerial::Acquire()
{
    if (!m_port.Open(m_nComPort, ISerialPort::kDefaultBaud)) {
        KxNotify(OpenPortMessage(), KxIcon::Warning);
        return false;
    }
    // A unit still streaming keeps its old timer; the stream then simply
    // does not start below.
    if (SerialQuietWait(m_port)) {
        m_port.PurgeRx();
        m_port.PurgeTx();
        // The reload goes out low byte first: 'S', 0x66, 0xFC.
        SerialSend(m_port, {'S', kReload & 0xFF, kReload >> 8});
    }
    return true;
}

bool CPreviewSerial::StartChannel(int channel)
{
    m_port.WriteByte('I');
    KxSleepMs(10);
    m_port.PurgeRx();
    // Stream bytes still queued here would be read as the two reply bytes below, and a good start
    // would look like a failed one.
    if (!PurgeUntilSilent(m_port, 100))
        return false;
    const uint8_t ch = static_cast<uint8_t>('0' + channel);
    // Channel 3 is sent as the characters G33.
    SerialSend(m_port, {'G', ch, ch});
    KxSleepMs(1);
    SerialWaitForBytes(m_port, 2, 30, 1);
    uint8_t reply[2] = {};
    return SerialReadExactly(m_port, reply, 2) == 2 && reply[0] == 'O' && reply[1] == 'K';
}

int CPreviewSerial::ReadChunk(std::vector<float>& out, const std::atomic<bool>& running)
{
    SleepWhileRunning(kTickMs, running);
    if (!running.load())
        return 0;
    // Words beyond k stay queued for the next tick.
    const int k = PreviewSerialSamplesToTake(m_port.BytesInQueue());
    if (k == 0)
        return 0;
    m_bytes.resize(static_cast<size_t>(2 * k));
    // The byte count is halved to whole words: 201 bytes read give 100 samples.
    const int got = SerialReadExactly(m_port, m_bytes.data(), 2 * k) / 2;
    for (int i = 0; i < got; ++i) {
        // Low byte first: 0x34 followed by 0x12 is 0x1234.
        const uint16_t word = static_cast<uint16_t>(m_bytes[2 * i] | (m_bytes[2 * i + 1] << 8));
        out.push_back(static_cast<float>(PreviewSerialVolts(word)));
    }
    return got;
}

void CPreviewSerial::StopChannel()
{
    m_port.WriteByte('I');
    m_port.PurgeRx();
    // If bytes still come after 30 rounds, 'I' is sent a second time and both directions are
    // purged.
    if (!PurgeUntilSilent(m_port, 30)) {
        m_port.WriteByte('I');
        KxSleepMs(10);
        m_port.PurgeRx();
        m_port.PurgeTx();
    }
}

void CPreviewSerial::Release()
{
    m_port.Close();
}
