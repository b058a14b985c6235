// The serial unit's scope sessions: the sweep settings at START, the sweep
// loop on AcquisitionThread and the kept sweep at STOP.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialSource.h"
#include "acquisition/KxScopeBlock.h"
#include "acquisition/KxScopeTrigger.h"
#include "acquisition/KxSerialUnit.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"

#include <algorithm>

namespace {
enum {
    kStepMs = 10, // the longest a wait goes without looking at STOP
    kNextSweepPauseMs = 1000,
    kOkRounds = 100,
    kReceivePollMs = 5,
    kReceiveIdlePolls = 100,
    kDrainRounds = 1000
};

// Sleeps ms in steps that STOP cuts short; true while the session runs.
bool SleepWhileRunning(CAcquisitionSession& s, int ms)
{
    while (ms > 0 && s.m_bRunning.load()) {
        const int step = std::min(ms, static_cast<int>(kStepMs));
        KxSleepMs(step);
        ms -= step;
    }
    return s.m_bRunning.load();
}

int SweepPoints(const CAcquisitionSession& s)
{
    return std::max(0, s.m_nPointsLimit);
}
} // namespace

bool CSerialSource::StartScope(CAcquisitionSession& s, KxSerialStartRequest& request)
{
    CKymaDoc& doc = s.Document();
    const int n = s.m_nAcqChannels;
    KxScopeTrigger trigger;
    trigger.m_nChannel = 0;
    trigger.m_fLevel = -5.0f;
    trigger.m_nPretrigger = 0;
    trigger.m_nTotal = static_cast<int>(std::min<long long>(2000000000LL, 1LL * SweepPoints(s) * n));
    trigger.m_fDelayMs = doc.m_stim.m_fStartDelay;
    trigger.m_bPulses = doc.m_stim.m_nMode == StimSettings::Pulses;
    // Refused before anything is sent.
    const std::string problem = ScopeTriggerProblem(trigger);
    if (!problem.empty()) {
        KxMessage(problem, KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    // Below this the unit's timer cannot be set: it would sample at another
    // rate than the block says, and every sample would carry a wrong time.
    if (g_hardware.m_nFirmware > 5 && s.m_nSpeed < SerialScopeMinimumSpeed(n)) {
        KxMessage(KxFormat(" Scope mode on this unit samples at %d samples/s or more per channel with %d "
                           "channels\n Set a higher speed",
                      SerialScopeMinimumSpeed(n), n),
            KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    const int speed = s.m_nSpeed;
    request.m_fnScopeSettings
        = [trigger, speed](ISerialPort& port) { SerialSendScopeSettings(port, trigger, speed); };
    m_nScopeFlags = ScopeModeFlags(trigger.m_bPulses);
    m_bScopeConstant = doc.m_stim.m_nMode == StimSettings::Constant;
    request.m_bConstantStimulator = m_bScopeConstant;
    const size_t words = static_cast<size_t>(SweepPoints(s)) * static_cast<size_t>(n);
    m_sweeps.Prepare(words);
    m_sweepBytes.assign(2 * words, 0);
    s.m_stimReprogram.Clear(); // requests from before this session are not for it
    return true;
}

void CSerialSource::DrainPort(CAcquisitionSession& s)
{
    for (int round = 0; round < kDrainRounds && s.m_bRunning.load(); ++round) {
        m_port.PurgeRx();
        m_port.PurgeTx();
        KxSleepMs(1);
        if (m_port.BytesInQueue() == 0)
            return;
    }
}

// The next sweep's start; false when the unit did not confirm it (the loop
// tries again) or the session stopped.
bool CSerialSource::RestartSweep(CAcquisitionSession& s)
{
    s.PostCommentText("Preparing to start Next Sweep");
    if (!SleepWhileRunning(s, kNextSweepPauseMs))
        return false;
    DrainPort(s);
    StimSettings stim;
    if (s.m_stimReprogram.Take(stim) != CStimReprogram::kNone)
        if (m_fnReprogramSweep)
            m_fnReprogramSweep(m_port, stim, s.m_nSpeed);
    m_port.WriteByte(kSerialModeFlags);
    m_port.WriteByte(m_nScopeFlags);
    if (m_bScopeConstant)
        m_port.WriteByte(kSerialConstantOn);
    s.PostCommentText(" Sending Start ");
    SerialSend(m_port, SerialStartBytes(s.m_nAcqChannels, s.m_bStartOnTrigger));
    KxSleepMs(1);
    s.PostCommentText(" Waiting for OK ");
    int round = 0;
    while (m_port.BytesInQueue() < 2 && round < kOkRounds && s.m_bRunning.load()) {
        KxSleepMs(1);
        ++round;
    }
    if (m_port.BytesInQueue() < 2)
        s.PostCommentText("count < 0");
    s.PostCommentText("Confirming Settings");
    uint8_t reply[2] = {};
    const int got = m_port.Read(reply, 2);
    if (got == 2 && reply[0] == 'O' && reply[1] == 'K') {
        s.PostCommentText("Received OK");
        if (g_bDebugMode)
            KxNotify("Received OK");
        return true;
    }
    s.PostCommentText("Confirmation Not Received: Trying Again");
    return false;
}

// Reads the sweep's bytes as they come; returns the bytes received.
int CSerialSource::ReceiveSweep(CAcquisitionSession& s)
{
    const int n = s.m_nAcqChannels;
    const int want = static_cast<int>(m_sweepBytes.size());
    int got = 0;
    int idle = 0;
    while (got < want && idle < kReceiveIdlePolls && s.m_bRunning.load()) {
        const int r = m_port.Read(m_sweepBytes.data() + got, want - got);
        if (r > 0) {
            got += r;
            idle = 0;
            s.PostCommentText("Received %d points", got / (2 * n));
        } else {
            ++idle;
        }
        KxSleepMs(kReceivePollMs);
    }
    return got;
}

void CSerialSource::RunSweeps(CAcquisitionSession& s)
{
    CBlock& block = *s.m_pBlock;
    const int n = s.m_nAcqChannels;
    const int points = SweepPoints(s);
    // The unit samples for T ms before it sends; a little less, so the
    // receive starts as the bytes come.
    long long sweepMs = 1000LL * points / std::max(1, s.m_nSpeed);
    if (sweepMs > 100)
        sweepMs -= 100;
    std::vector<uint16_t> decoded;
    decoded.reserve(static_cast<size_t>(points + 2) * static_cast<size_t>(n));
    bool first = true;
    int number = 0;
    while (s.m_bRunning.load()) {
        block.m_nSamples.store(0);
        if (!first && !RestartSweep(s))
            continue;
        first = false;
        s.PostCommentText("Sampling Data");
        for (int i = 0; i < 100 && s.m_bRunning.load(); ++i) {
            SleepWhileRunning(s, static_cast<int>(sweepMs / 100));
            s.PostCommentText("Sampling Data %d %% done", i);
        }
        for (int count = 0; s.m_bRunning.load() && m_port.BytesInQueue() < 2; ++count) {
            s.PostCommentText("Waiting %d ", count);
            KxSleepMs(kStepMs);
        }
        if (!s.m_bRunning.load())
            break;
        s.PostCommentText("Preparing to Receive Data");
        const int got = ReceiveSweep(s);
        // A sweep cut short by STOP is not kept: the last whole one is.
        if (!s.m_bRunning.load())
            break;
        if (got <= 0)
            continue;
        s.PostCommentText("Saving Data: Please wait");
        m_decoder.Reset(n, 1, s.m_nZero);
        decoded.clear();
        const int scans = std::min(m_decoder.Decode(m_sweepBytes.data(), got, decoded), points);
        KxScopeSweep& sweep = m_sweeps.Back();
        std::copy(
            decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(scans) * n, sweep.m_words.begin());
        sweep.m_nChannels = n;
        sweep.m_nScans = scans;
        sweep.m_nRate = s.m_nSpeed;
        sweep.m_bMarker = false;
        sweep.m_nNumber = ++number;
        m_sweeps.Publish();
        block.m_nSamples.store(scans);
        s.PostCommentText(" Displaying Data");
    }
    DrainPort(s);
    s.PostCommentText("");
}

void CSerialSource::OnStatusTick(CAcquisitionSession& s)
{
    KxShowNewSweep(m_sweeps, s);
}

void CSerialSource::FinishSweeps(CAcquisitionSession& s)
{
    KxEndScopeSweeps(m_sweeps, s);
    m_sweepBytes.clear();
    m_sweepBytes.shrink_to_fit();
}
