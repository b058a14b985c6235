// The USB unit's scope sessions: the sweep loop on the transfer thread and
// the kept sweep at STOP.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CUsbSource.h"
#include "acquisition/KxScopeBlock.h"
#include "base/KxCLocale.h"
#include "base/KxMessenger.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"

#include <algorithm>

bool CUsbSource::PrepareSweeps(CAcquisitionSession& s)
{
    const int points = s.m_nPointsLimit;
    const int pretrigger = std::max(0, s.Document().m_display.m_nPretriggerPoints);
    if (points <= 0) {
        KxMessage(" A scope session records sweeps of a set number of points\n"
                  " Set the STOP \"After\" points (or time) on the Sampling page",
            KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    if (m_nStartMode != 0 && pretrigger >= points) {
        KxMessage(KxFormat(" The pretrigger points (%d) must be fewer than the sweep's points (%d)\n"
                           " Change them on the Sampling page",
                      pretrigger, points),
            KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    const int m = std::max(1, m_plan.m_nAverage);
    // The pretrigger counts sweep points, each m scans of the unit.
    m_trigger.m_nPretrigger = static_cast<int64_t>(pretrigger) * m;
    m_nSweepPoints = points;
    m_nSweepChannels = std::min(s.m_nAcqChannels, static_cast<int>(kUsbSlots));
    const size_t perScan = static_cast<size_t>(m_nSweepChannels) + (m_plan.m_bStartFlag ? 1 : 0);
    m_sweeps.Prepare(perScan * static_cast<size_t>(points));
    const size_t group = static_cast<size_t>(m_plan.m_nWordsPerScan) * static_cast<size_t>(m);
    m_pending.clear();
    m_pending.reserve(kRingWords + kSweepChunkBytes / 2 + group);
    m_bSingleSweep = s.Document().m_display.m_nSweepMode == 1;
    return true;
}

void CUsbSource::TakeSweepBytes(const uint8_t* bytes, int64_t n)
{
    KxScopeSweep& sweep = m_sweeps.Back();
    const int m = std::max(1, m_plan.m_nAverage);
    const int w = m_plan.m_nWordsPerScan;
    const int64_t group = static_cast<int64_t>(w) * m;
    // Never more than the sweep still needs: the rest of a chunk or of the
    // trigger's ring belongs to no sweep.
    const int64_t need = std::max<int64_t>(
        0, (m_nSweepPoints - sweep.m_nScans) * group - static_cast<int64_t>(m_pending.size()));
    const int64_t words = std::min(n / 2, need);
    for (int64_t i = 0; i < words; ++i)
        m_pending.push_back(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    const int64_t groups = static_cast<int64_t>(m_pending.size()) / group;
    KxUsbSweepWords(m_pending.data(), groups * m, w, m, m_plan.m_anEnabled, m_plan.m_bStartFlag, sweep);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(groups * group));
}

// Reads the rest of the sweep; false when the session stopped first or a
// read failed.
bool CUsbSource::ReadSweep(CAcquisitionSession& s)
{
    const KxScopeSweep& sweep = m_sweeps.Back();
    const int m = std::max(1, m_plan.m_nAverage);
    const int64_t groupBytes = 2LL * m_plan.m_nWordsPerScan * m;
    // A read of the stream's size (about 128 ms of data) in whole scans, at
    // most 32768 bytes: STOP is seen between chunks. A group of averaged
    // scans may span chunks (a second's worth at 1 sample/s).
    const int64_t scanBytes = 2LL * m_plan.m_nWordsPerScan;
    int64_t chunk = std::min<int64_t>(kSweepChunkBytes, m_plan.m_nReadSize);
    chunk = std::max<int64_t>(scanBytes, chunk / scanBytes * scanBytes);
    int64_t done = 0;
    s.PostCommentText("Reading Data from Device");
    while (sweep.m_nScans < m_nSweepPoints && Streaming(s)) {
        const int64_t need
            = (m_nSweepPoints - sweep.m_nScans) * groupBytes - 2 * static_cast<int64_t>(m_pending.size());
        const int n = static_cast<int>(std::min(chunk, need));
        if (n <= 0)
            break;
        if (!m_unit.UsbDataRead(m_readBuffer.data(), n)) {
            KxMessage("UsbDataRead failed\n", KxButtons::Ok, KxIcon::Error);
            s.m_bStopRequest.store(true);
            return false;
        }
        TakeSweepBytes(m_readBuffer.data(), n);
        done += n;
        s.PostCommentText(
            " Reading Data From Device: %d Done", static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
    }
    return sweep.m_nScans >= m_nSweepPoints && Streaming(s);
}

void CUsbSource::RunSweeps(CAcquisitionSession& s)
{
    int number = 0;
    while (Streaming(s)) {
        KxScopeSweep& sweep = m_sweeps.Back();
        sweep.m_nScans = 0;
        sweep.m_nChannels = m_nSweepChannels;
        sweep.m_nRate = s.m_nSpeed;
        sweep.m_bMarker = m_plan.m_bStartFlag;
        m_pending.clear();
        s.m_pBlock->m_nSamples.store(0);
        s.PostCommentText(" Acquiring Data");
        if (m_nStartMode != 0) {
            s.PostCommentText(" Waiting For Trigger");
            if (!WaitForTrigger(s, [this](const uint8_t* b, int64_t n) {
                    TakeSweepBytes(b, n);
                    return true;
                }))
                break;
            s.PostCommentText(" Trigger Found");
        } else {
            s.PostCommentText(" Staring Sweep");
            if (s.m_stimReprogram.Pending()) {
                s.PostCommentText("Sending Dac Settings");
                Reprogram(s);
            }
        }
        if (!ReadSweep(s))
            break;
        s.PostCommentText("Finished Reading Data From Device");
        s.PostCommentText(" Saving Data: Please WAIT");
        sweep.m_nNumber = ++number;
        const int scans = sweep.m_nScans;
        m_sweeps.Publish();
        s.m_pBlock->m_nSamples.store(scans);
        s.PostCommentText(" Displaying Data");
        if (m_bSingleSweep) {
            // One sweep was asked for: the session ends as after STOP.
            s.m_bStopRequest.store(true);
            break;
        }
    }
}

void CUsbSource::OnStatusTick(CAcquisitionSession& s)
{
    KxShowNewSweep(m_sweeps, s);
}

void CUsbSource::FinishSweeps(CAcquisitionSession& s)
{
    KxEndScopeSweeps(m_sweeps, s);
    m_pending.clear();
    m_pending.shrink_to_fit();
}
