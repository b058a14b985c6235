// The chart view looking back while it records: the live display paused, a
// snapshot of the recording read from the live buffer off the UI thread and
// shown as a review window (cursors, read-outs, halving and doubling, marks),
// and back to live. The session, the recorder and the live buffer go on as
// they were; only what the view shows changes.
#include "chart/ui/CKymaView.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/IAcquisitionSource.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "chart/KxChartFormat.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

CBlock& CKymaView::ShownBlock(size_t i)
{
    if (m_pReviewBlock && static_cast<int>(i) == m_nReviewBlock)
        return *m_pReviewBlock;
    return m_doc.m_blocks[i];
}

double CKymaView::RecordedLength()
{
    if (!m_pReviewBlock)
        return m_doc.m_fTotalTime;
    double total = 0.0;
    for (size_t i = 0; i < m_doc.m_blocks.size(); ++i) {
        const CBlock& b = ShownBlock(i);
        if (b.m_nRate > 0 && !b.m_channels.empty())
            total += static_cast<double>(b.m_channels[0].GetSampleCount()) / b.m_nRate;
    }
    return total;
}

void CKymaView::OnReview(KxScrollAction action, int thumb)
{
    if (m_bReviewing || !IsAcquiring() || !m_pSession || g_bScopeMode.load())
        return;
    if (m_pSession->GetState() != CAcquisitionSession::State::Running || !m_pSession->m_pBlock)
        return;
    CBlock& recording = *m_pSession->m_pBlock;
    const auto index = &recording - m_doc.m_blocks.data();
    if (index < 0 || index >= static_cast<long>(m_doc.m_blocks.size()))
        return;
    const bool plainSerial = m_pSession->Source() && m_pSession->Source()->PlainSerialFormat();
    // Posts only: the snapshot is taken on the UI thread.
    if (!m_review.m_fnReady)
        m_review.m_fnReady = [this] {
            QMetaObject::invokeMethod(
                this, [this] { OnReviewReady(); }, Qt::QueuedConnection);
        };
    // An earlier snapshot of another recording is of no use.
    if (m_pKeptReview && m_nReviewBlock != static_cast<int>(index))
        m_pKeptReview.reset();
    if (!m_review.Request(recording, plainSerial, recording.m_nSamples.load(), std::move(m_pKeptReview)))
        return;
    WriteLogF("Review while recording: %d samples per channel\n", recording.m_nSamples.load());
    m_bReviewing = true;
    m_nReviewBlock = static_cast<int>(index);
    m_reviewAction = action;
    m_nReviewThumb = thumb;
    m_fLiveDisplayTime = m_doc.m_fDisplayTime;
    m_dLiveStart = m_dDisplayStart;
    m_nLivePoints = m_nPointsInView;
    m_nLiveCurrentBlock = m_doc.GetCurrentBlockIndex();
    // The display thread pauses; its last picture stays up until the
    // recording is read.
    m_live.Stop();
    UpdateReviewButtons();
}

void CKymaView::OnReviewReady()
{
    if (!m_bReviewing || m_pReviewBlock || m_review.Loading())
        return;
    m_pReviewBlock = m_review.Take();
    if (!m_pReviewBlock) {
        // The live buffer could not be read: the live display goes on.
        WriteLogLine("Review while recording: the live buffer could not be read\n");
        OnBackToLive();
        return;
    }
    m_pCanvas->hide();
    m_dTotalLength = RecordedLength();
    const double displayTime = m_doc.m_fDisplayTime;
    // From the live window, the newest data, to where the user asked.
    const double end = std::max(0.0, m_dTotalLength - displayTime);
    m_dLeftEdge = KxScrollLeftEdge(m_reviewAction, end, displayTime, m_dTotalLength, m_nReviewThumb);
    ShowDisplayControls();
    for (int k = 0; k < m_nChannels; ++k)
        m_apGraph[static_cast<size_t>(k)]->Axes(2).SetMinMax(
            m_doc.m_display.m_afDisplayMin[k], m_doc.m_display.m_afDisplayMax[k]);
    LayOut();
    m_bRedisplay = true;
    RefreshDisplay(1);
    m_cursors.GetCursorMode() == 1 ? OnOneCursor() : OnCursorsCenter();
    UpdateReviewButtons();
    m_apGraph[0]->setFocus();
    update();
}

void CKymaView::OnBackToLive()
{
    if (!m_bReviewing)
        return;
    LeaveReview();
    if (!m_pSession || m_pSession->GetState() != CAcquisitionSession::State::Running || !m_pSession->m_pBlock)
        return;
    HideDisplayControls();
    // The display resumes at the newest data: the scans recorded meanwhile
    // are passed over (the time read-out counts them) as after a busy spell.
    StartLiveDisplay(m_pSession->m_pBlock, m_nSamplingRate, m_nLivePoints, m_dLiveStart);
    for (int k = 0; k < m_nChannels; ++k)
        m_apCaption[static_cast<size_t>(k)]->setText("Value=");
    m_pTimeCaption->setText("Time =");
    m_pComment->setFocus();
    UpdateReviewButtons();
    update();
}

void CKymaView::EndLiveReview()
{
    if (!m_bReviewing)
        return;
    LeaveReview();
    m_pKeptReview.reset();
    // The stop shows its own picture and then the finished block.
    HideDisplayControls();
    UpdateReviewButtons();
}

void CKymaView::LeaveReview()
{
    m_review.Abandon();
    m_bReviewing = false;
    // Kept for the next review of this recording, whose decoding may reuse it.
    m_pKeptReview = std::move(m_pReviewBlock);
    m_doc.m_fDisplayTime = m_fLiveDisplayTime;
    m_nPointsInView = m_nLivePoints;
    m_dDisplayStart = m_dLiveStart;
    if (m_nLiveCurrentBlock >= 0 && m_nLiveCurrentBlock < m_doc.GetBlockCount())
        m_doc.SetCurrentBlock(m_nLiveCurrentBlock);
    m_dTotalLength = m_doc.m_fTotalTime;
    m_pDisplayTime->setText(QString::fromStdString(KxDisplayTimeText(m_doc.m_fDisplayTime)));
}

void CKymaView::UpdateReviewButtons()
{
    const bool recording = IsRecordingBusy() && m_pSession
        && m_pSession->GetState() == CAcquisitionSession::State::Running && !g_bScopeMode.load();
    m_pLiveButton->setVisible(recording && m_bReviewing);
    m_pReviewButton->setVisible(recording && !m_bReviewing);
    m_pReviewButton->setEnabled(IsAcquiring());
    if (m_pLiveButton->isVisible())
        m_pLiveButton->raise();
}

void CKymaView::ZoomReview(double factor)
{
    const float oldTime = m_doc.m_fDisplayTime;
    const int rate = std::max(1, CurrentBlock().GetRate());
    const float newTime = KxZoomDisplayTime(oldTime, factor, rate, m_dTotalLength);
    if (newTime == oldTime)
        return;
    m_doc.m_fDisplayTime = newTime;
    m_dLeftEdge = KxZoomLeftEdge(m_dLeftEdge, oldTime, newTime, m_dTotalLength);
    m_pDisplayTime->setText(QString::fromStdString(KxDisplayTimeText(newTime)));
    m_bRedisplay = true;
    RefreshDisplay(1);
    OnCursorsCenter();
}

bool CKymaView::OnReviewKey(int key)
{
    if (!IsRecordingBusy())
        return false;
    if (!m_bReviewing) {
        if (!IsAcquiring())
            return false;
        if (key == Qt::Key_Home)
            OnReview(KxScrollAction::ToStart);
        else if (key == Qt::Key_PageUp)
            OnReview(KxScrollAction::PageLeft);
        else
            return false;
        return true;
    }
    if (key == Qt::Key_End) {
        OnBackToLive();
        return true;
    }
    if (!m_pReviewBlock)
        return false;
    KxScrollAction a;
    switch (key) {
    case Qt::Key_Home:
        a = KxScrollAction::ToStart;
        break;
    case Qt::Key_PageUp:
        a = KxScrollAction::PageLeft;
        break;
    case Qt::Key_PageDown:
        a = KxScrollAction::PageRight;
        break;
    default:
        return false;
    }
    const double displayTime = m_doc.m_fDisplayTime;
    const double left = KxScrollLeftEdge(a, m_dLeftEdge, displayTime, m_dTotalLength, 0);
    if (left != m_dLeftEdge) {
        m_dLeftEdge = left;
        m_bRedisplay = true;
        RefreshDisplay(1);
    }
    return true;
}
