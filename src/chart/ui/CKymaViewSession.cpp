// The chart view's side of a recording session: the START/STOP button, the
// session's calls on the view (CViewSessionLink), its timers, the idle hook,
// the commands refused until a stop has finished, the status pane, and the
// block a recovery loaded.
#include "chart/ui/CKymaView.h"
#include "chart/ui/CViewSessionLink.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSweepMailbox.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "base/KxCommandIds.h"
#include "chart/KxChartFormat.h"
#include "chart/ui/CGraph.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <vector>

void CViewSessionLink::SetStartButtonText(const std::string& text)
{
    m_view.StartButton()->setText(QString::fromStdString(text));
}

void CViewSessionLink::ShowLiveCaptions(int speed, int channels)
{
    m_view.SpeedReadout()->setText(QString::number(speed));
    m_view.TimeCaption()->setText("Time =");
    for (int k = 0; k < std::min(channels, static_cast<int>(CKymaView::kChannels)); ++k)
        m_view.CaptionLabel(k)->setText("Value=");
}

void CViewSessionLink::ShowDisplayTime(float seconds)
{
    m_view.DisplayTimeReadout()->setText(QString::fromStdString(KxDisplayTimeText(seconds)));
}

void CViewSessionLink::HideDisplayControls()
{
    m_view.HideDisplayControls();
}

void CViewSessionLink::ShowDisplayControls()
{
    m_view.ShowDisplayControls();
}

void CViewSessionLink::SetCommentText(const std::string& text)
{
    m_view.CommentEdit()->setText(QString::fromStdString(text));
}

void CViewSessionLink::ShowMarkButton(bool show)
{
    m_view.MarkButton()->setVisible(show);
}

void CViewSessionLink::ShowSweep(const KxScopeSweep& sweep, const CBlock& block)
{
    // Each sweep replaces the last on its channels' graphs, in their units,
    // across the whole width.
    const int per = sweep.m_nChannels + (sweep.m_bMarker ? 1 : 0);
    const int n = std::min({sweep.m_nChannels, block.GetChannelCount(), m_view.ChannelCount()});
    const int scans = std::min(sweep.m_nScans, per > 0 ? static_cast<int>(sweep.m_words.size()) / per : 0);
    if (scans <= 0)
        return;
    m_view.SetXRange(scans);
    std::vector<float> y(static_cast<size_t>(scans));
    for (int k = 0; k < n; ++k) {
        const CChannel& channel = block.GetChannel(k);
        for (int j = 0; j < scans; ++j)
            y[static_cast<size_t>(j)] = static_cast<float>(
                channel.CountToUnits(sweep.m_words[static_cast<size_t>(j) * per + static_cast<size_t>(k)]));
        CGraph* graph = m_view.Graph(k);
        graph->ClearData();
        graph->PlotY(y.data(), scans);
        graph->show();
    }
}

void CViewSessionLink::FocusCommentEdit()
{
    m_view.CommentEdit()->setFocus();
}

void CViewSessionLink::FocusFirstGraph()
{
    m_view.Graph(0)->setFocus();
}

void CViewSessionLink::ClearGraphs()
{
    m_view.ClearGraphs();
}

void CViewSessionLink::PrepareForPoints(int points)
{
    m_view.SetXRange(points);
}

void CViewSessionLink::StartLiveDisplay(CBlock& block, int rate, int pointsInView)
{
    // The live time goes on from the recording before this block. A mark made
    // in the last session is not this one's: its line would stand over data
    // it was never made on.
    m_view.SetLiveMarkPosition(0);
    m_view.StartLiveDisplay(&block, rate, pointsInView, m_view.GetDocument().m_fTotalTime);
}

// The display thread finishes its frame and ends (a frame takes 20 ms); its
// last picture stays up while the stop waits, rather than the empty graphs.
void CViewSessionLink::EndLiveDisplay()
{
    m_view.EndLiveReview();
    m_view.StopLiveDisplay(true);
    // Until the block is finished there is nothing to scroll.
    m_view.ScrollBar()->hide();
}

bool CViewSessionLink::LiveDisplayEnded()
{
    return !m_view.IsAcquiring();
}

int CViewSessionLink::GetScrollPos()
{
    return m_view.ScrollBar()->value();
}

void CViewSessionLink::SetScrollPos(int pos)
{
    // While recording the scroll bar stands at the end, or belongs to a
    // review; the Demo keeps its phase by itself meanwhile.
    if (!m_view.IsAcquiring() && !m_view.IsReviewing())
        m_view.ScrollBar()->setValue(pos);
}

void CViewSessionLink::SetScrollRange(int min, int max)
{
    m_view.ScrollBar()->setRange(min, max);
}

void CViewSessionLink::SetTimeWindow(double total, double leftEdge)
{
    m_view.SetTotalLength(total);
    m_view.SetLeftEdge(leftEdge);
}

void CViewSessionLink::SetResync()
{
    m_view.SetRedisplayPending();
}

void CViewSessionLink::SetGraphYLimits(int channel, float min, float max)
{
    if (channel >= 0 && channel < CKymaView::kChannels)
        m_view.Graph(channel)->Axes(2).SetMinMax(min, max);
}

void CViewSessionLink::CentreCursorsTwoCursorMode()
{
    m_view.OnCursorsCenter();
}

void CViewSessionLink::RefreshDisplay(int mode)
{
    m_view.RefreshDisplay(mode);
}

void CViewSessionLink::Invalidate()
{
    m_view.update();
}

void CViewSessionLink::ShowRecordingStatus(const std::string& text)
{
    m_view.ShowRecordingStatus(text);
}

void CKymaView::CreateSession()
{
    m_pSessionTimers = std::make_unique<CQtSessionTimers>();
    m_pSessionLink = std::make_unique<CViewSessionLink>(*this);
    m_pSession = std::make_unique<CAcquisitionSession>(m_doc, *m_pSessionLink, *m_pSessionTimers);
    m_pSessionTimers->SetReceiver([this](int id) { m_pSession->OnTimer(id); });
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnStop(); });
    // Paint finds the flag; the finishing saves the backup and may show a
    // message, which must not happen inside the paint.
    m_fnFinishRecoveredBlock
        = [this] { QTimer::singleShot(0, this, [this] { m_pSession->FinishRecoveredBlock(); }); };
}

// Closing the program while recording: the session stops first and keeps
// the block, so the question whether to save changes includes it.
void CKymaView::EndSession()
{
    if (m_pWatchedWindow)
        m_pWatchedWindow->removeEventFilter(this);
    m_pWatchedWindow = nullptr;
    if (m_pSession && m_pSession->IsBusy())
        m_pSession->StopNow();
    m_pSession.reset();
    m_pSessionTimers.reset();
    m_pSessionLink.reset();
}

void CKymaView::OnStop()
{
    if (!m_pWatchedWindow && window() != this) {
        m_pWatchedWindow = window();
        m_pWatchedWindow->installEventFilter(this);
    }
    m_pSession->OnStop();
}

bool CKymaView::eventFilter(QObject* watched, QEvent* event)
{
    // While live the comment edit has the focus: Home and Page Up look back.
    if (watched == m_pComment && event->type() == QEvent::KeyPress
        && OnReviewKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (watched == m_pWatchedWindow && event->type() == QEvent::Close && m_pSession && m_pSession->IsBusy())
        m_pSession->StopNow();
    return QWidget::eventFilter(watched, event);
}

bool CKymaView::IsRecordingBusy() const
{
    return m_pSession && m_pSession->IsBusy();
}

bool CKymaView::HasStopRequest() const
{
    return m_pSession && m_pSession->HasStopRequest();
}

void CKymaView::StopOnWorkerRequest()
{
    m_pSession->StopOnWorkerRequest();
}

// While a session runs or finishes its block, the commands that would change
// the document or its settings are claimed here and shown disabled.
bool CKymaView::OnSessionCmdMsg(int id, CCmdUI* pUpdate)
{
    if (!IsRecordingBusy())
        return false;
    static const int refused[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT,
        ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW, ID_EXPORT, ID_EXPORT_EDF, ID_PREFERENCES, ID_LOAD_SETTINGS,
        ID_EDIT_SETTING, ID_RESET_MARKS, ID_WINDOW_ANALYSIS, ID_WINDOW_MARKS, ID_FIND_HARDWARE, ID_PREVIEW,
        ID_ADD_DATA, ID_DOWN_SAMPLE, ID_FIND, ID_FIND_NEXT, ID_AUTO_FIND, ID_CALIBRATE_OFFSETS,
        ID_UPDATE_FIRMWARE, ID_CHECK_UPDATES};
    bool claimed = std::find(std::begin(refused), std::end(refused), id) != std::end(refused)
        || (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
        || (id >= ID_SET_SETTING_FIRST && id <= ID_SET_SETTING_LAST);
    if (claimed && pUpdate)
        pUpdate->Enable(false);
    return claimed;
}

void CKymaView::ShowRecordingStatus(const std::string& text)
{
    if (!m_pStatusPane) {
        auto* frame = qobject_cast<QMainWindow*>(window());
        if (!frame || frame == static_cast<QWidget*>(this))
            return;
        m_pStatusPane = new QLabel(frame->statusBar());
        m_pStatusPane->setObjectName("recording-status");
        m_pStatusPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->statusBar()->addPermanentWidget(m_pStatusPane);
    }
    m_pStatusPane->setText(QString::fromStdString(text));
    m_pStatusPane->setVisible(!text.empty());
}
