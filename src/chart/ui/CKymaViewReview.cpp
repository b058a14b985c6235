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
#include <cmath>

namespace {
// Seconds of samples a block holds, read without writing to it (0 without a
// rate or channels).
double HeldSeconds(const CBlock& b)
{
    return b.m_nRate > 0 && !b.m_channels.empty()
        ? static_cast<double>(b.m_channels[0].GetSampleCount()) / b.m_nRate
        : 0.0;
}
} // namespace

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
    for (size_t i = 0; i < m_doc.m_blocks.size(); ++i)
        total += HeldSeconds(ShownBlock(i));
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
    const int held = recording.m_nSamples.load();

    // Where the review will look, in samples of the recording, so that the
    // window can be shown before the rest is read. Only for plain strips: a
    // computed function may read samples far before its window.
    int64_t windowFirst = 0;
    int64_t windowCount = 0;
    bool plainStrips = true;
    for (int k = 0; k < m_nChannels && k < DisplaySettings::kChannels; ++k)
        plainStrips = plainStrips && m_doc.m_display.m_anFunction[k] == 0;
    const int rate = recording.m_nRate;
    if (plainStrips && rate > 0) {
        double before = 0.0;
        double total = 0.0;
        for (long i = 0; i < static_cast<long>(m_doc.m_blocks.size()); ++i) {
            const double d = i == index ? static_cast<double>(held) / rate
                                        : HeldSeconds(m_doc.m_blocks[static_cast<size_t>(i)]);
            before += i < index ? d : 0.0;
            total += d;
        }
        const double displayTime = m_doc.m_fDisplayTime;
        const double left
            = KxScrollLeftEdge(action, std::max(0.0, total - displayTime), displayTime, total, thumb);
        // A second each side: the file may hold a packet fewer than counted.
        windowFirst = static_cast<int64_t>(std::floor((left - before) * rate)) - rate;
        windowCount = static_cast<int64_t>(std::ceil(displayTime * rate)) + 2 * static_cast<int64_t>(rate);
    }
    if (!m_review.Request(recording, plainSerial, held, std::move(m_pKeptReview), KxLiveBufferPath(),
            windowFirst, windowCount)) {
        // The last snapshot's decoding is still ending (back to live during
        // it): this review begins once it has.
        if (m_review.Loading()) {
            m_bReviewAgain = true;
            m_reviewAction = action;
            m_nReviewThumb = thumb;
        }
        return;
    }
    WriteLogF("Review while recording: %d samples per channel\n", held);
    m_bReviewing = true;
    m_bReviewAgain = false;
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
    if (!m_bReviewing) {
        if (m_bReviewAgain && !m_review.Loading()) {
            m_bReviewAgain = false;
            OnReview(m_reviewAction, m_nReviewThumb);
        }
        return;
    }
    if (std::unique_ptr<CBlock> whole = m_review.Take()) {
        const bool shown = m_pReviewBlock != nullptr;
        m_pReviewBlock = std::move(whole);
        m_bReviewPartial = false;
        if (!shown) {
            ShowReview();
            return;
        }
        // In place of the window: the same picture, and now the whole
        // recording to move in, from where the user asked meanwhile.
        m_pReviewLoading->hide();
        LayOut();
        m_dTotalLength = RecordedLength();
        if (m_dPendingLeft >= 0)
            m_dLeftEdge = m_dPendingLeft;
        m_dPendingLeft = -1.0;
        m_bRedisplay = true;
        RefreshDisplay(1);
        update();
        return;
    }
    if (m_pReviewBlock) {
        if (!m_bReviewPartial || m_review.Loading())
            return;
    } else {
        int64_t first = 0;
        int64_t end = 0;
        if (std::unique_ptr<CBlock> window = m_review.TakeWindow(first, end)) {
            m_pReviewBlock = std::move(window);
            m_bReviewPartial = true;
            m_nReviewFirst = first;
            m_nReviewEnd = end;
            ShowReview();
            return;
        }
        if (m_review.Loading())
            return;
    }
    // The live buffer could not be read: the live display goes on.
    WriteLogLine("Review while recording: the live buffer could not be read\n");
    OnBackToLive();
}

void CKymaView::ShowReview()
{
    m_pCanvas->hide();
    m_dPendingLeft = -1.0;
    m_pReviewLoading->setVisible(m_bReviewPartial);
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
    m_dPendingLeft = -1.0; // the first window is where the user asked
    m_cursors.GetCursorMode() == 1 ? OnOneCursor() : OnCursorsCenter();
    UpdateReviewButtons();
    m_apGraph[0]->setFocus();
    update();
}

void CKymaView::KeepInReviewWindow()
{
    if (!m_pReviewBlock || !m_bReviewPartial || m_pReviewBlock->m_nRate <= 0)
        return;
    double before = 0.0;
    for (int i = 0; i < m_nReviewBlock && i < static_cast<int>(m_doc.m_blocks.size()); ++i)
        before += HeldSeconds(ShownBlock(static_cast<size_t>(i)));
    const double rate = m_pReviewBlock->m_nRate;
    const int64_t held = m_pReviewBlock->m_channels.empty() ? 0 : m_pReviewBlock->m_channels[0].GetSampleCount();
    // The blocks before it and the end of the recording are all there.
    const double lo = m_nReviewFirst > 0 ? before + m_nReviewFirst / rate : -1e300;
    const double hi = m_nReviewEnd < held ? before + m_nReviewEnd / rate : 1e300;
    const double left = std::max(lo, std::min(m_dLeftEdge, hi - m_doc.m_fDisplayTime));
    m_dPendingLeft = left != m_dLeftEdge ? m_dLeftEdge : -1.0;
    m_dLeftEdge = left;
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
    m_bReviewAgain = false;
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
    // Kept for the next review of this recording, whose decoding may reuse
    // it; a window alone is of no use to it.
    if (m_bReviewPartial)
        m_pReviewBlock.reset();
    else
        m_pKeptReview = std::move(m_pReviewBlock);
    m_bReviewPartial = false;
    m_dPendingLeft = -1.0;
    m_pReviewLoading->hide();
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
    // Longer windows wait for the whole recording to be read.
    if (newTime == oldTime || (m_bReviewPartial && newTime > oldTime))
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
