// The chart view's window on the recording: plotting the visible window
// from one or several blocks, the time labels, scrolling, halving and
// doubling the display time, and the strip boundaries on the slide.
#include "chart/ui/CKymaView.h"

#include "chart/KxChartFormat.h"
#include "chart/KxChartScroll.h"
#include "chart/KxChartWindow.h"
#include "chart/KxStripBoundaries.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSlide.h"
#include "model/CKymaDoc.h"
#include "base/KxLog.h"

#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Turns a left edge in seconds into plotted strips and keeps the time labels, marks and cursors in
// step with it. Scrolling works out a new m_dLeftEdge and calls RefreshDisplay, which limits it,
// lets PlotWindow plan and fetch the samples, and then places the cursors from the window
// PlotWindow left in m_dDisplayStart and m_windowPieces. m_bRedisplay asks for the full round,
// clearing the graphs first and moving the scroll bar last. Zooming changes the document's display
// time and keeps an exact edge aside, while the slide's pointers set the strip boundaries.
void CKymaView::RefreshDisplay(int mode)
{
    const double displayTime = m_doc.m_fDisplayTime;
    // The end limit must come before the zero limit: with 8 s recorded and a 10 s window this
    // gives -2, which the next test lifts to 0.
    if (m_dLeftEdge + displayTime > m_dTotalLength)
        m_dLeftEdge = m_dTotalLength - displayTime;
    // A recording shorter than the window starts at its beginning: a
    // negative edge would read as "blank the strips".
    if (m_dLeftEdge < 0)
        m_dLeftEdge = 0;
    KeepInReviewWindow();
    // The document gets whole seconds only, so an edge of 12.7 is stored as 12; the view's own
    // edge stays exact.
    m_doc.m_nLeftSample = static_cast<int>(m_dLeftEdge);
    m_dDisplayStart = m_dLeftEdge;
    if (mode >= 0 && m_dTotalLength > 0) {
        if (m_bRedisplay)
            ClearGraphs();
        PlotWindow(m_dLeftEdge);
        PlaceCursorsAfterRedraw();
    } else {
        PlotWindow(-1);
    }
    m_doc.m_bViewChanged = 0;
    if (m_bRedisplay) {
        m_doc.UpdateAllViews();
        m_bRedisplay = false;
        SetScrollPosition(m_dLeftEdge);
    } else {
        // The mark labels sit in this band.
        update(0, height() - 100, width() - 10, 30);
    }
}

// A negative start, or a document without blocks, plots rows of zeros. Otherwise a plan splits the
// window into pieces, one or more blocks fill the rows, and each channel reaches its graph either
// as stored counts or as a row of floats.
void CKymaView::PlotWindow(double start)
{
    // Paired with EndWaitCursor at the end; nothing returns in between, and an early return added
    // here would leave the wait cursor on.
    m_doc.Host().BeginWaitCursor();
    const float displayTime = m_doc.m_fDisplayTime;
    const int channels = m_nChannels;
    int values = 0;
    // A channel whose row is its stored counts calibrated one for one hands
    // the graph those counts; the others a row of values.
    std::vector<const CChannel*> countsOf(static_cast<size_t>(std::max(0, channels)), nullptr);
    std::vector<int> countsFrom(countsOf.size(), 0);
    m_aafRows.resize(countsOf.size());

    if (start < 0 || m_doc.m_blocks.empty()) {
        values = KxSampleCount(m_nSamplingRate, displayTime);
        for (std::vector<float>& row : m_aafRows)
            row.assign(static_cast<size_t>(values), 0.0f);
        // Without this CursorWindow would go on handing out the pieces of the window plotted
        // before.
        m_windowPieces.clear();
        // An empty window still spans the display time from 0.
        for (int j = 0; j < 5; ++j) {
            QLabel* label = m_apTimeLabel[static_cast<size_t>(j)];
            label->setText(QString::fromStdString(KxTimeText(j * 0.25 * displayTime, TimeFormat())));
            label->show();
        }
    } else {
        std::vector<KxBlockExtent> extents;
        extents.reserve(m_doc.m_blocks.size());
        for (size_t i = 0; i < m_doc.m_blocks.size(); ++i) {
            CBlock& b = ShownBlock(i);
            KxBlockExtent e;
            e.rate = b.GetRate();
            // Channel 0 speaks for the whole block; a block without channels counts as empty.
            e.samples = b.m_channels.empty() ? 0 : b.m_channels[0].GetSampleCount();
            e.startTime = b.GetStartTime();
            extents.push_back(e);
        }
        KxWindowPlan plan = KxPlanWindow(extents, start, displayTime);
        m_doc.SetCurrentBlock(plan.firstBlock);
        m_pCurrentBlock = &m_doc.GetCurrentBlock();
        // The planned start replaces the left edge RefreshDisplay put here, so cursors and labels
        // follow what is really plotted.
        m_dDisplayStart = plan.displayStart;
        m_doc.m_fLeftTime = static_cast<float>(plan.displayStart);
        values = plan.values;
        m_windowPieces = plan.pieces;

        // Position 0 takes a cursor out. Clearing all separators first keeps those of the last
        // window from staying when this one has fewer.
        for (int s = 0; s < kSeparators; ++s)
            SetCursorPosition(kFirstSeparatorCursor + s, 0);
        for (int j = 0; j < 5; ++j) {
            QLabel* label = m_apTimeLabel[static_cast<size_t>(j)];
            label->setText(QString::fromStdString(KxTimeText(plan.labelTime[j], TimeFormat())));
            label->setVisible(plan.labelShown[j]);
        }
        if (plan.tooManyBlocks)
            ShowViewMessage(" More than 10 Blocks : Block Separators not Displayed");
        SetXRange(values);

        // While recording the document's settings ask for live numbers; a
        // review reads its snapshot's samples.
        DisplaySettings reviewDisplay;
        DisplaySettings* display = &m_doc.m_display;
        if (m_pReviewBlock) {
            // Changed in a copy, so the document's own live flag stays as it is.
            reviewDisplay = m_doc.m_display;
            reviewDisplay.m_bLive = 0;
            display = &reviewDisplay;
        }
        int slot = 0;
        for (int k = 0; k < channels; ++k) {
            std::vector<float>& rowValues = m_aafRows[static_cast<size_t>(k)];
            if (!plan.multiBlock && plan.pieces.size() == 1) {
                const KxWindowPiece& piece = plan.pieces.front();
                const CChannel* stored = ShownBlock(static_cast<size_t>(piece.block))
                                             .StoredSignalChannel(k, piece.fetchCount, piece.firstSample,
                                                 *display, piece.fetchOut);
                // The graph will read a full row of counts starting at firstSample, so the
                // shortcut holds only when one piece yields exactly that many values.
                if (stored && piece.fetchOut == values) {
                    countsOf[static_cast<size_t>(k)] = stored;
                    countsFrom[static_cast<size_t>(k)] = piece.firstSample;
                    // Swapping with an empty vector gives the memory back, which clear() would not
                    // do; this channel needs no row.
                    std::vector<float>().swap(rowValues);
                    continue;
                }
            }
            // Stretches of the window that no piece covers stay at 0.
            rowValues.assign(static_cast<size_t>(values), 0.0f);
            float* row = rowValues.data();
            for (const KxWindowPiece& piece : plan.pieces) {
                CBlock& block = ShownBlock(static_cast<size_t>(piece.block));
                if (piece.fetchOut <= 0 || piece.shareCount <= 0)
                    continue;
                // A single block writes straight into the row; with several, each is fetched into
                // a scratch buffer and KxPlaceShare puts its part in the row.
                if (!plan.multiBlock) {
                    block.GetData(k, row, piece.fetchCount, piece.firstSample, *display, piece.fetchOut);
                    continue;
                }
                m_afFetched.resize(static_cast<size_t>(piece.fetchOut));
                block.GetData(
                    k, m_afFetched.data(), piece.fetchCount, piece.firstSample, *display, piece.fetchOut);
                KxPlaceShare(piece, m_afFetched.data(), row);
            }
        }
        // Each call returns the slot the next piece goes on from, so the marks of all pieces share
        // one run of slots.
        for (const KxWindowPiece& piece : plan.pieces)
            slot = PlaceMarks(piece.block, piece.firstSample, plan.multiBlock ? piece.fetchCount : values,
                slot, piece.rowOffset, piece.factor, values);
        for (size_t s = 0; s < plan.separators.size(); ++s)
            SetCursorPosition(kFirstSeparatorCursor + static_cast<int>(s), plan.separators[s]);
    }

    for (int k = 0; k < channels; ++k) {
        CGraph* g = m_apGraph[static_cast<size_t>(k)];
        // The axis counts from 0: 1000 values span 0 to 999, and an empty row gives 0 to 0 rather
        // than a negative end.
        g->Axes(1).SetMinMax(0, std::max(0, values - 1));
        if (const CChannel* c = countsOf[static_cast<size_t>(k)])
            g->PlotYCounts(
                c->m_samples.data() + countsFrom[static_cast<size_t>(k)], values, c->m_fScale, c->m_fOffset);
        else
            g->SwapPlotY(m_aafRows[static_cast<size_t>(k)]);
    }
    // The buffers that came back hold the last window but one: keep their
    // room for the next, not their values.
    for (std::vector<float>& row : m_aafRows)
        row.clear();
    m_doc.Host().EndWaitCursor();
}

// Reads the first graph only. A cursor it lacks is reported as 0, so the list has kSeparators
// entries whatever is shown.
std::vector<double> CKymaView::SeparatorPositions() const
{
    std::vector<double> v;
    const CGraph* g = m_apGraph[0];
    for (int s = 0; s < kSeparators; ++s) {
        int c = kFirstSeparatorCursor + s;
        v.push_back(g->Model().Cursors().Has(c) ? g->Model().Cursors().Item(c).GetXPosition() : 0.0);
    }
    return v;
}

// --- Scrolling -----------------------------------------------------------------

void CKymaView::SetScrollPosition(double left)
{
    const double displayTime = m_doc.m_fDisplayTime;
    // A thumb as long as the window is to the recording.
    double span = m_dTotalLength - displayTime;
    // Qt draws the thumb as page / (range + page), hence the division by the span and not by the
    // total. For 110 s recorded and 10 s shown the span is 100 s and the page a tenth of the
    // range, which makes the thumb 1/11 of the bar, as 10 s is of 110 s.
    int page = span > 0 ? static_cast<int>(std::clamp(kKxScrollRange * displayTime / span, 1.0, 32000.0))
                        : kKxScrollRange;
    // Moving the slider from here must not read as the user's scrolling.
    m_bSettingScroll = true;
    m_pScrollBar->setPageStep(page);
    m_pScrollBar->setSingleStep(std::max(1, page / 10));
    m_pScrollBar->setSliderPosition(KxScrollPosition(left, m_dTotalLength, displayTime));
    m_bSettingScroll = false;
}

void CKymaView::OnScrollAction(int action)
{
    if (m_bSettingScroll)
        return;
    // Live: a review begins, and goes there once it has read the recording.
    const bool live = IsAcquiring() && !m_bReviewing;
    // The review has no block to show yet, so there is nothing to scroll.
    if (m_bReviewing && !m_pReviewBlock)
        return;
    KxScrollAction a;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        a = KxScrollAction::LineRight;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        a = KxScrollAction::LineLeft;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        a = KxScrollAction::PageRight;
        break;
    case QAbstractSlider::SliderPageStepSub:
        a = KxScrollAction::PageLeft;
        break;
    case QAbstractSlider::SliderToMinimum:
        a = KxScrollAction::ToStart;
        break;
    case QAbstractSlider::SliderToMaximum:
        a = KxScrollAction::ToEnd;
        break;
    case QAbstractSlider::SliderMove:
        // Dragging the thumb is followed once it is released; the wheel moves
        // it without a drag and counts as a thumb position.
        if (m_pScrollBar->isSliderDown())
            return;
        a = KxScrollAction::Thumb;
        break;
    default:
        return;
    }
    if (live) {
        OnReview(a, m_pScrollBar->sliderPosition());
        return;
    }
    const double displayTime = m_doc.m_fDisplayTime;
    double left
        = KxScrollLeftEdge(a, m_dLeftEdge, displayTime, m_dTotalLength, m_pScrollBar->sliderPosition());
    // Qt makes the slider position its value once the action has been handled, so setting it here
    // replaces the step Qt worked out by the one the window really takes.
    m_pScrollBar->setSliderPosition(KxScrollPosition(left, m_dTotalLength, displayTime));
    if (left != m_dLeftEdge) {
        m_dLeftEdge = left;
        RefreshDisplay(1);
    }
    m_doc.UpdateAllViews();
}

// Ends a thumb drag, which OnScrollAction leaves alone while the slider is down. It sorts out the
// live and review states in the same way, with Thumb as the fixed action.
void CKymaView::OnScrollReleased()
{
    if (IsAcquiring() && !m_bReviewing) {
        OnReview(KxScrollAction::Thumb, m_pScrollBar->sliderPosition());
        return;
    }
    if (m_bReviewing && !m_pReviewBlock)
        return;
    const double displayTime = m_doc.m_fDisplayTime;
    double left = KxScrollLeftEdge(
        KxScrollAction::Thumb, m_dLeftEdge, displayTime, m_dTotalLength, m_pScrollBar->sliderPosition());
    // Here the slider is set outside an action, so the flag is needed to keep OnScrollAction from
    // taking the correction for a new move.
    m_bSettingScroll = true;
    m_pScrollBar->setSliderPosition(KxScrollPosition(left, m_dTotalLength, displayTime));
    m_bSettingScroll = false;
    if (left != m_dLeftEdge) {
        m_dLeftEdge = left;
        RefreshDisplay(1);
    }
    m_doc.UpdateAllViews();
}

// --- Display time ----------------------------------------------------------------

void CKymaView::OnDsplHalf()
{
    WriteLogLine("Entering OnDsplHalf\n");
    if (ReviewShown()) {
        ZoomReview(0.5);
        return;
    }
    // Both are read before the document changes them, as KeepCentre needs the window as it was.
    const double oldLeft = m_dLeftEdge;
    const float oldTime = m_doc.m_fDisplayTime;
    m_doc.HalfDisplayTime();
    KeepCentre(oldLeft, oldTime);
    // update() only queues a paint, so the cursors are centred, and the points in view counted for
    // the new display time, before it runs.
    update();
    OnCursorsCenter();
}

// The counterpart of OnDsplHalf, with the same order of steps; a shown review zooms by itself in
// both.
void CKymaView::OnDSPLx2()
{
    WriteLogLine("Entering OnDSPLx2\n");
    if (ReviewShown()) {
        ZoomReview(2.0);
        return;
    }
    const double oldLeft = m_dLeftEdge;
    const float oldTime = m_doc.m_fDisplayTime;
    m_doc.DoubleDisplayTime();
    KeepCentre(oldLeft, oldTime);
    update();
    OnCursorsCenter();
}

void CKymaView::KeepCentre(double oldLeft, float oldTime)
{
    // The document moves its left edge in whole seconds, which at short
    // display times throws the window far from what was shown; the view
    // keeps its exact edge, and the document's follows at the next redraw.
    m_dZoomLeft = -1.0;
    // Leaving here keeps the -1, so no edge from an earlier zoom lingers when the document changed
    // nothing or has no current block.
    if (!m_doc.m_bViewChanged || m_doc.GetCurrentBlockIndex() < 0 || m_doc.m_fDisplayTime == oldTime)
        return;
    m_dZoomLeft = KxZoomLeftEdge(oldLeft, oldTime, m_doc.m_fDisplayTime, m_doc.m_fTotalTime);
    m_nZoomLeftSample = m_doc.m_nLeftSample;
}

// --- Strip boundaries --------------------------------------------------------------

void CKymaView::OnPointerValueChanged(int& index, double& value)
{
    // Pointers are numbered from 1, one between each two strips: four channels have pointers 1 to
    // 3, and entry 0 stays zero.
    KxPointerValues p {};
    for (int j = 1; j < m_nChannels; ++j)
        p[static_cast<size_t>(j)] = m_pSlide->GetPointerValue(j);
    // KxDragPointer may move the neighbours too. The dragged pointer gets its place through the
    // value reference, so the loop below sets only the others.
    value = KxDragPointer(p, m_nChannels, index, value);
    for (int j = 1; j < m_nChannels; ++j)
        if (j != index)
            m_pSlide->SetPointerValue(j, p[static_cast<size_t>(j)]);
}

void CKymaView::OnPointerValueCommitted(int, double)
{
    WriteLogLine("Entering CKymaView OnPointerValueCommittedCwslideGraph\n");
    // While a layout change is flagged, as a double click on the slide does, the pointer positions
    // are not taken over.
    if (m_doc.m_bLayoutChanged)
        return;
    KxPointerValues p {};
    for (int j = 1; j < m_nChannels; ++j)
        p[static_cast<size_t>(j)] = m_pSlide->GetPointerValue(j);
    // Fills the view's boundaries from the pointers; the loop then copies one per channel to the
    // document, before the other views are told.
    KxCommitPointers(p, m_nChannels, m_anBoundary.data());
    for (int k = 0; k < m_nChannels; ++k)
        m_doc.m_display.m_anStripBottom[k] = m_anBoundary[static_cast<size_t>(k)];
    m_doc.UpdateAllViews();
    update();
}

void CKymaView::OnSlideDoubleClicked()
{
    // The flag is raised before the views are told, so they find it set during the update.
    m_doc.m_bLayoutChanged = 1;
    m_doc.UpdateAllViews();
    update();
}
