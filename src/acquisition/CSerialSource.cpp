/*
 * Runs a session on the serial unit: the start handshake, a worker that reads, stores and decodes
 * the stream, and a stop made of short timed steps. Raw bytes go from the port into the live
 * buffer file and then through the decoder into the channels and the live share. PreStartCheck
 * belongs before Start because it may lower the channel count that Start uses throughout. The port
 * is shared: the worker reads it until m_bWorkerDone is set, and just then does the stop sequence
 * purge it and identify the unit.
 */
#include "acquisition/CSerialSource.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxThreadPriority.h"
#include "model/CBlock.h"
#include "model/CChannel.h"
#include "model/CKymaDoc.h"

#include <algorithm>

namespace {
enum { kStopPauseMs = 200, kStopRoundMs = 20, kStopRounds = 10, kIdentifyAttempts = 11 };
// Real-time priority of the recorder: above ordinary threads, below the
// kernel's interrupt threads (50).
enum { kRecorderPriority = 20 };

// The unit sends every conversion as it is made, so a stream the line cannot
// carry loses words on the way (a scope sweep waits in the unit instead).
void WarnWhenTheLineIsTooSlow(int channels, int speed, int average)
{
    // Two bytes per sample, in 64 bits: 8 channels at 1000 samples/s averaged over 2 need 32000
    // bytes/s. The check warns and does not prevent the start.
    const long long need = 2LL * channels * speed * average;
    const int line = SerialLineBytesPerSecond(ISerialPort::kDefaultBaud);
    if (need <= line)
        return;
    const std::string rate = average > 1
        ? KxFormat(
            "%d channels at %d samples/s, sampled %d times over for averaging,", channels, speed, average)
        : KxFormat("%d channels at %d samples/s", channels, speed);
    KxMessage(
        KxFormat(" %s need %lld bytes/s,\n but the serial line carries %d bytes/s: samples will be lost.\n"
                 " Reduce the number of channels or the speed",
            rate.c_str(), need, line),
        KxButtons::Ok, KxIcon::Warning);
}
} // namespace

CSerialSource::CSerialSource(ISerialPort& port, CHardwareDiscovery& discovery)
    : m_port(port)
    , m_discovery(discovery)
{
}

// How many bytes RunWorker waits for before it reads: 2 channels, 100 scans and no averaging give
// 400. The worker takes a queue above kMaxQueued for an overflow, so a larger packet is replaced
// by the whole scans that fit the scratch buffer.
int CSerialSource::PacketBytes(int channels, int scansPerRead, int average)
{
    long long p = 2LL * channels * scansPerRead * average;
    if (p > kMaxQueued)
        p = (kScratchBytes / (2 * channels)) * channels * 2;
    return static_cast<int>(p);
}

bool CSerialSource::PreStartCheck(CAcquisitionSession& s)
{
    return m_discovery.SerialPreStartCheck(s.m_nAcqChannels);
}

bool CSerialSource::Start(CAcquisitionSession& s)
{
    CKymaDoc& doc = s.Document();
    const bool scope = s.m_bScopeMode;
    // Sweep settings the unit cannot take are refused before anything is sent.
    KxSerialStartRequest request;
    if (scope && !StartScope(s, request))
        return false;
    if (g_hardware.m_nFirmware > 3 && m_port.Open(doc.m_nComPort, ISerialPort::kDefaultBaud)) {
        SerialClearModeFlags(m_port);
        m_port.Close();
    }
    // A session without its port would show STOP and record nothing.
    if (!m_port.Open(doc.m_nComPort, ISerialPort::kDefaultBaud)) {
        KxMessage("Error: opening port:");
        if (m_port.LastOpenError() == KxPortError::Permission)
            KxMessage(SerialPermissionHint(m_port.LastDevice()));
        return false;
    }
    KxSerialTimer timer = SerialTimerReload(s.m_nSpeed, s.m_nAcqChannels, g_hardware.m_nFirmware, scope);
    // Must be set before the line check, the file header and the decoder use it: 500 samples/s
    // averaged over 4 are 2000 scans/s on the line.
    s.m_nAverage = timer.m_nAverage;
    if (!scope)
        WarnWhenTheLineIsTooSlow(s.m_nAcqChannels, s.m_nSpeed, s.m_nAverage);
    if (timer.m_nAverage > 1 && m_fnProgramPulses)
        m_fnProgramPulses(m_port, s.m_nSpeed * timer.m_nAverage);
    request.m_nReload = timer.m_nReload;
    request.m_nChannels = s.m_nAcqChannels;
    request.m_bOnTrigger = s.m_bStartOnTrigger;
    request.m_bScopeMode = scope;
    if (!SerialStartHandshake(m_port, request)) {
        m_port.Close();
        return false;
    }
    s.View().SetStartButtonText("OK");

    // The file header and the decoder take the offsets from this one copy, so the live trace and
    // the stored file go by the same values.
    std::copy(std::begin(g_hardware.m_anInputZero), std::end(g_hardware.m_anInputZero), s.m_nZero);
    LiveBufferHeader header;
    header.m_nFormat = LiveBufferHeader::kFormatSerial;
    header.m_nChannels = s.m_nAcqChannels;
    header.m_nSpeed = s.m_nSpeed;
    header.m_nAveraging = s.m_nAverage;
    std::copy(std::begin(s.m_nZero), std::end(s.m_nZero), header.m_anChannelWords);
    if (!s.m_liveBuffer.Create(header)) {
        // The handshake has already started the unit, so it is told to stop before the port
        // closes.
        m_port.WriteByte(kSerialStop);
        m_port.Close();
        KxMessage(KxFormat(" Error creating the live buffer file %s\n The recording cannot start",
                      KxLiveBufferPath().c_str()),
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    ILiveShare* share = s.LiveShare();
    if (share && share->IsTransmitting()) {
        if (share->JoinGroup())
            share->ApplyTransmitConflictRule();
        else
            KxMessage("Error joining host group");
    }

    m_decoder.Reset(s.m_nAcqChannels, s.m_nAverage, s.m_nZero);
    m_scratch.assign(kScratchBytes, 0);
    m_decoded.clear();
    m_decoded.reserve(static_cast<size_t>(m_decoder.MaxScans(kScratchBytes)) * s.m_nAcqChannels);
    m_nLostReported = 0;
    if (scope) {
        s.View().ShowMarkButton(false);
        s.View().SetCommentText(" ScopeMode: Press Stop to Save Last Sweep");
    }
    s.m_stimReprogram.Clear(); // requests from before this session are not for it
    s.StartAcquisitionThread();
    if (!scope) {
        s.StartLiveDisplay();
        if (m_fnStartStimulator)
            m_fnStartStimulator(s, m_port);
    }
    return true;
}

const char* CSerialSource::RunningButtonText(CAcquisitionSession& s) const
{
    // The unit has answered 'M' and waits for its trigger input.
    return s.m_bStartOnTrigger ? "TRIG" : "STOP";
}

// Only counts the waiting bytes and reads none, so they stay queued for the recording. There is no
// time limit; clearing m_bRunning ends the wait with false.
bool CSerialSource::WaitForTrigger(CAcquisitionSession& s)
{
    while (s.m_bRunning.load() && m_port.BytesInQueue() < s.m_nScansPerRead)
        KxSleepMs(10);
    if (!s.m_bRunning.load())
        return false;
    s.PostButtonText("STOP");
    return true;
}

// On an error or at the points limit the worker sets m_bStopRequest and leaves; it does not close
// the port, because the stop sequence still needs it.
void CSerialSource::RunWorker(CAcquisitionSession& s)
{
    if (s.m_bScopeMode) {
        RunSweeps(s);
        return;
    }
    // The unit's bytes wait in a queue of 20000; the recorder must get the
    // processor in time, so it asks for the highest priority it may have.
    WriteLogF("Serial recorder priority: %s\n", KxRaiseThreadPriority(kRecorderPriority).c_str());
    CBlock& block = *s.m_pBlock;
    block.m_nStoredScans.store(0);
    block.m_nDrawnScans.store(0);
    if (s.m_bStartOnTrigger && !WaitForTrigger(s))
        return;
    const int n = s.m_nAcqChannels;
    const int m = s.m_nAverage;
    const int packet = PacketBytes(n, s.m_nScansPerRead, m);
    // Whole groups of m scans only: what is left stays queued for the next
    // packet, so the block's count always matches the buffer.
    const int groupBytes = 2 * n * m;
    while (s.m_bRunning.load()) {
        KxSleepMs(kPollMs);
        if (m_port.BytesInQueue() > kMaxQueued) {
            KxMessage(" possible loss of data");
            s.m_bStopRequest.store(true);
            return;
        }
        int rounds = 0;
        while (s.m_bRunning.load() && m_port.BytesInQueue() < packet) {
            if (++rounds > kDataRounds) {
                KxMessage(" Error Communicating with Hardware");
                s.m_bStopRequest.store(true);
                return;
            }
            KxSleepMs(kPollMs);
        }
        if (!s.m_bRunning.load())
            break;
        // With 4 channels averaged over 2 a group is 16 bytes: of 1000 queued bytes 992 are taken
        // and 8 wait in the port.
        int take = std::min(m_port.BytesInQueue(), static_cast<int>(kScratchBytes)) / groupBytes * groupBytes;
        if (s.m_nPointsLimit > 0) {
            // The block ends at the limit exactly.
            long long left = std::max(0, s.m_nPointsLimit - block.m_nSamples.load());
            // With a limit of 1000, 990 samples recorded and 16-byte groups, at most 160 bytes are
            // taken.
            take = static_cast<int>(std::min<long long>(take, left * groupBytes));
        }
        int got = m_port.Read(m_scratch.data(), take) / groupBytes * groupBytes;
        if (got > 0 && !s.m_liveBuffer.Append(m_scratch.data(), static_cast<size_t>(got))) {
            KxMessage(KxLiveBufferWriteMessage(s.m_liveBuffer.GetLastError()), KxButtons::Ok, KxIcon::Error);
            s.m_bStopRequest.store(true);
            return;
        }
        // Raised after the append, so the count never runs ahead of what was written to the live
        // buffer.
        block.m_nSamples.fetch_add(got / groupBytes);
        DecodePacket(s, m_scratch.data(), got);
        if (s.PointsLimitReached()) {
            s.m_bStopRequest.store(true);
            return;
        }
        Reprogram(s);
    }
}

// Runs on the worker between two packets. While the stimulator is not ready the request stays
// pending and is looked at again after the next packet.
void CSerialSource::Reprogram(CAcquisitionSession& s)
{
    if (!m_fnReprogram || !s.m_stimReprogram.Pending() || (m_fnStimulatorReady && !m_fnStimulatorReady()))
        return;
    StimSettings stim;
    if (int request = s.m_stimReprogram.Take(stim))
        m_fnReprogram(m_port, request, stim, s.m_nSpeed * s.m_nAverage);
}

void CSerialSource::DecodePacket(CAcquisitionSession& s, const uint8_t* bytes, int n)
{
    const int channels = s.m_nAcqChannels;
    m_decoded.clear();
    int scans = m_decoder.Decode(bytes, n, m_decoded);
    // The samples are interleaved: with 4 channels, channel 1 of scan 2 is at 2 * 4 + 1 = 9, both
    // counted from 0.
    for (int j = 0; j < scans; ++j)
        for (int c = 0; c < channels; ++c)
            s.m_apChannel[c]->AppendLive(m_decoded[static_cast<size_t>(j * channels + c)]);
    // Stored after all channels have grown, so a reader of the count finds that many samples in
    // each of them.
    s.m_pBlock->m_nStoredScans.store(s.m_apChannel[0]->GetLiveCount());
    const int m = s.m_nAverage;
    // Input scans become output scans, rounded up: 5 lost at an average of 4 count as 2. Working
    // from the running total and reporting just the rise keeps the rounding from adding up over
    // packets.
    long long lost = (m_decoder.LostScans() + m - 1) / m;
    if (lost > m_nLostReported) {
        s.AddLostSamples(lost - m_nLostReported);
        m_nLostReported = lost;
    }
    Transmit(s, scans);
}

// Sends the scans DecodePacket has just left in m_decoded as text: channel count, speed, scan
// count, then the samples. One scan of 2 channels at speed 100 could read "2 100 1 2048 2050 ".
void CSerialSource::Transmit(CAcquisitionSession& s, int scans)
{
    ILiveShare* share = s.LiveShare();
    if (!share || !share->IsTransmitting())
        return;
    std::string text = KxFormat("%d %d %d ", s.m_nAcqChannels, s.m_nSpeed, scans);
    for (size_t i = 0; i < static_cast<size_t>(scans) * s.m_nAcqChannels; ++i)
        text += KxFormat("%d ", m_decoded[i]);
    if (!share->SendDatagram(text))
        s.ReportSendFailure();
}

int CSerialSource::BeginStop(CAcquisitionSession& s)
{
    // The sweep loop has seen the stop within 10 ms; the unit is stopped as
    // after a recording and the last whole sweep kept.
    if (s.m_bScopeMode)
        s.View().SetCommentText("Finishing Up");
    m_ePhase = StopPhase::WaitWorker;
    m_nStopRounds = 0;
    m_nIdentifyAttempts = 0;
    return kStopPauseMs;
}

// Returns the milliseconds to wait before the next step, or kStopDone. A finished phase can fall
// through to the next within the same call, so the order worker, identification, close must stay.
int CSerialSource::ContinueStop(CAcquisitionSession& s, int step)
{
    if (step == 1) {
        m_port.WriteByte(kSerialStop);
        return kStopPauseMs;
    }
    if (m_ePhase == StopPhase::WaitWorker) {
        // The worker reads the port until it has left; only then is the
        // port purged and the unit asked who it is.
        if (!s.m_bWorkerDone.load()) {
            // The stop byte is repeated up to 10 times, 20 ms apart. After that the step just
            // polls, without a limit, because the port must not be purged under a reading worker.
            if (m_nStopRounds < kStopRounds) {
                ++m_nStopRounds;
                m_port.WriteByte(kSerialStop);
                return kStopRoundMs;
            }
            return CAcquisitionSession::kStopPollMs;
        }
        // Samples still queued could be taken for the unit's answer to the identification.
        m_port.PurgeRx();
        m_port.PurgeTx();
        m_ePhase = StopPhase::Identify;
    }
    if (m_ePhase == StopPhase::Identify) {
        // One attempt per step, so the window is never held for long.
        ++m_nIdentifyAttempts;
        // Eleven attempts at most, 10 ms apart. After the last one the user is told and the port
        // is closed all the same.
        if (m_discovery.CheckOstrandHardware() < 0) {
            if (m_nIdentifyAttempts < kIdentifyAttempts) {
                m_port.PurgeRx();
                return 10;
            }
            KxMessage("Error Stopping : Reset Hardware and use FindHardware ");
        }
        m_ePhase = StopPhase::Close;
    }
    if (m_ePhase == StopPhase::Close) {
        m_port.Close();
        m_ePhase = StopPhase::Done;
        return 10;
    }
    return kStopDone;
}

void CSerialSource::LoadRecording(CAcquisitionSession& s)
{
    m_port.Close();
    // The file is closed before the block or the sweeps are loaded, so nothing can be appended to
    // it meanwhile.
    s.m_liveBuffer.Close();
    if (s.m_bScopeMode) {
        FinishSweeps(s);
        return;
    }
    if (s.m_pBlock)
        s.m_pBlock->LoadSerialBuffer();
}
