// The stop sequence and the finishing of a recorded or recovered block.

#include "acquisition/CAcquisitionSession.h"

#include "model/CBlock.h"
#include "model/CKymaDoc.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <algorithm>
#include <chrono>
#include <cmath>

void CAcquisitionSession::BeginStop()
{
    // 1.
    m_bRunning.store(false);
    m_bStopRequest.store(false);
    m_state = State::Stopping;
    // 3. The per-source steps, their pauses taken as timers.
    m_view.SetStartButtonText("WAIT");
    if (m_bDisplayStarted)
        m_view.EndLiveDisplay();
    m_nStopStep = 0;
    m_bStopStepsDone = false;
    int pause = m_pSource ? m_pSource->BeginStop(*this) : IAcquisitionSource::kStopDone;
    if (pause == IAcquisitionSource::kStopDone)
        m_bStopStepsDone = true;
    m_timers.StartTimer(kStopTimer, std::max(pause, 0));
}

void CAcquisitionSession::RunStopStep()
{
    m_timers.KillTimer(kStopTimer);
    if (m_state != State::Stopping)
        return;
    if (!m_bStopStepsDone) {
        int pause = m_pSource ? m_pSource->ContinueStop(*this, ++m_nStopStep) : IAcquisitionSource::kStopDone;
        if (pause != IAcquisitionSource::kStopDone) {
            m_timers.StartTimer(kStopTimer, std::max(pause, 0));
            return;
        }
        m_bStopStepsDone = true;
    }
    // The file is closed and loaded only after the worker has left and the
    // display thread no longer reads the live rings the loader releases.
    if (!ThreadsEnded()) {
        m_timers.StartTimer(kStopTimer, kStopPollMs);
        return;
    }
    CompleteStop();
}

bool CAcquisitionSession::ThreadsEnded()
{
    bool worker = !m_worker.joinable() || m_bThreadEnded.load();
    bool display = !m_bDisplayStarted || m_view.LiveDisplayEnded();
    return worker && display;
}

void CAcquisitionSession::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CAcquisitionSession::CompleteStop()
{
    JoinWorker();
    m_bDisplayStarted = false;
    m_timers.KillTimer(kStatusTimer);
    if (m_pSource)
        m_pSource->LoadRecording(*this);
    m_liveBuffer.Close();
    // The buffer stays on disk until the block has been written.
    m_doc.m_bHoldsLiveBuffer = true;
    m_doc.m_bRecording = 0;
    m_view.ShowDisplayControls();
    FinishBlock(false);
    m_state = State::Idle;
    ReleaseBlock();
    UpdateStatus();
    m_pSource = nullptr;
    m_doc.UpdateAllViews();
}

void CAcquisitionSession::ReleaseBlock()
{
    m_nFinishedSamples = m_pBlock ? m_pBlock->m_nSamples.load() : 0;
    m_pBlock = nullptr;
    std::fill(std::begin(m_apChannel), std::end(m_apChannel), nullptr);
}

void CAcquisitionSession::StopNow()
{
    if (m_state == State::Idle)
        return;
    if (m_state == State::Running)
        BeginStop();
    m_timers.KillTimer(kStopTimer);
    // No pauses: the threads are waited for directly.
    while (!m_bStopStepsDone) {
        int pause = m_pSource ? m_pSource->ContinueStop(*this, ++m_nStopStep) : IAcquisitionSource::kStopDone;
        if (pause == IAcquisitionSource::kStopDone)
            m_bStopStepsDone = true;
        else if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    while (!ThreadsEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    CompleteStop();
}

bool CAcquisitionSession::FinishRecoveredBlock()
{
    if (m_state != State::Idle || m_doc.m_blocks.empty()) {
        m_doc.m_bRecoveryLoaded = 0;
        return false;
    }
    m_pBlock = &m_doc.GetCurrentBlock();
    m_nSpeed = std::max(1, m_pBlock->m_nRate);
    m_pSource = nullptr;
    FinishBlock(true);
    ReleaseBlock();
    m_doc.m_bRecoveryLoaded = 0;
    return m_bBackupWritten;
}

void CAcquisitionSession::FinishBlock(bool recovered)
{
    CBlock& block = *m_pBlock;
    // 4. Total time and the last screen.
    m_bStopRequest.store(false);
    const int speed = std::max(1, m_nSpeed);
    int stored = block.GetChannelCount() > 0 ? block.GetChannel(0).GetSampleCount() : 0;
    m_doc.m_fTotalTime += static_cast<float>(static_cast<double>(stored) / speed);
    m_dTotalTime = m_doc.m_fTotalTime;
    const double tenSamples = 10.0 / speed;
    if (!recovered && m_dTotalTime < tenSamples) {
        m_dTotalTime = 0.0;
        m_dLeftEdge = 0.0;
    } else {
        double display = m_doc.m_fDisplayTime;
        if (display > m_dTotalTime) {
            // A recovered block may be shorter than ten samples; the window
            // never shrinks below them (doubling could not undo a zero).
            display = std::max(m_dTotalTime, tenSamples);
            m_doc.m_fDisplayTime = static_cast<float>(display);
        }
        m_dLeftEdge = std::max(0.0, m_dTotalTime - display);
    }
    m_doc.m_nLeftSample = static_cast<int>(std::trunc(m_dLeftEdge));
    m_view.SetTimeWindow(m_dTotalTime, m_dLeftEdge);

    // 5.
    m_view.SetStartButtonText("START");
    m_view.FocusFirstGraph();
    m_view.SetScrollRange(0, 32000);
    m_view.SetScrollPos(32000);

    // 6.
    m_doc.m_display.m_bLive = 0;
    m_view.SetResync();
    int channels = std::min(m_nDisplayChannels, static_cast<int>(DisplaySettings::kChannels));
    if (recovered)
        channels = std::min(std::max(1, m_doc.m_nChannels), static_cast<int>(DisplaySettings::kChannels));
    for (int i = 0; i < channels; ++i)
        m_view.SetGraphYLimits(i, m_doc.m_display.m_afDisplayMin[i], m_doc.m_display.m_afDisplayMax[i]);
    m_view.RefreshDisplay(1);

    // 7.
    m_nSpeed = block.m_nRate;
    m_view.UpdateScrollState();
    m_view.CentreCursorsTwoCursorMode();

    // 8. The backup shows its own message when it cannot be written, and
    // deletes the live buffer only once it is on disk.
    m_bBackupWritten = m_doc.SaveBackup();
    if (!m_bBackupWritten)
        WriteLogLine("Backup recording not written; live buffer kept\n");
    m_doc.SetModifiedFlag(true);
    m_view.Invalidate();

    // 9.
    if (m_nSendFailures.load() > 0)
        WriteLogF("Send Failed! %lld datagrams of this session were not sent\n",
            static_cast<long long>(m_nSendFailures.load()));
    if (!recovered && m_pLiveShare && (m_nDataSource == 3 || m_pLiveShare->IsTransmitting())
        && !m_pLiveShare->LeaveGroup())
        KxMessage("Error leaving multicast host group");

    // 10.
    m_doc.m_bStopped = 1;
}
