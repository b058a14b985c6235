// The analysis window's stretch: loading and plotting it, the labels, the
// cursors and the measurement, zooming, scrolling, block stepping, the keys
// and the controls that change what is drawn or measured.
#include "analysis/ui/CAnalysis.h"

#include "base/KxCLocale.h"
#include "base/KxMessenger.h"
#include "chart/KxChartFormat.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

std::vector<bool> CAnalysis::PlottedChannels() const
{
    std::vector<bool> v(static_cast<size_t>(m_nChannels));
    for (int c = 0; c < m_nChannels; ++c)
        v[static_cast<size_t>(c)] = m_abPlotted[static_cast<size_t>(c)] != 0;
    return v;
}

// The limit is the block's own channel count, so asking for channel 0 of a block without channels
// gives an empty title.
std::string CAnalysis::ChannelTitle(int channel) const
{
    if (!m_pBlock || channel < 0 || channel >= static_cast<int>(m_pBlock->m_channels.size()))
        return std::string();
    return m_pBlock->GetChannel(channel).GetTitle();
}

// Reads the stretch from the block and redraws what depends on it. Callers change m_stretch, the
// channel flags or the XY choice first and then call this, which picks those up itself, along with
// the Stacked box.
void CAnalysis::Replot()
{
    if (!m_pBlock)
        return;
    m_pReplotTimer->stop();
    // Needs the EndWaitCursor at the bottom, so no return may come between the two.
    m_doc.Host().BeginWaitCursor();
    m_stretch.Limit();
    CAnalysisPlot::CRequest r;
    r.channels = m_nChannels;
    r.first = m_stretch.First();
    r.count = m_stretch.Count();
    r.columns = std::max(100, m_pGraph->PlotArea().width());
    r.plotted = PlottedChannels();
    r.stacked = m_pStacked->isChecked();
    // Combo entries count from 1, the plot's channels from 0, and -1 stands for time. With 4
    // channels, entry 3 becomes 2 and entry 9 becomes -1.
    const bool xy = m_nXYChannel > 0 && m_nXYChannel <= m_nChannels;
    r.xyChannel = xy ? m_nXYChannel - 1 : -1;
    m_plot.Load(*m_pBlock, m_doc.m_display, r);

    CGraphPlots& plots = m_pGraph->Plots();
    const std::vector<KxAnalysisCurve>& curves = m_plot.Curves();
    // Plots are numbered from 1, so Count is also the last one's number: going from 8 curves to 3
    // removes 8 down to 4 and leaves the others for reuse.
    while (plots.Count() > static_cast<int>(curves.size()))
        plots.Remove(plots.Count());
    for (size_t k = 0; k < curves.size(); ++k) {
        const KxAnalysisCurve& c = curves[k];
        CGraphPlot& plot
            = plots.Has(static_cast<int>(k) + 1) ? plots.Item(static_cast<int>(k) + 1) : plots.Add();
        // The colour goes by channel, not by position among the curves, so a channel keeps it when
        // others are deselected.
        plot.SetLineColor(CKymaView::kChannelColors[static_cast<size_t>(c.channel % kChannels)]);
        if (c.x.empty())
            plot.SetYData(c.y.data(), static_cast<int>(c.y.size()));
        else
            plot.SetXYData(c.x.data(), c.y.data(), static_cast<int>(c.y.size()));
    }
    m_pGraph->Axes(1).SetMinMax(m_plot.XMin(), m_plot.XMax());
    m_pGraph->Axes(2).SetMinMax(0.0, m_plot.YTop());
    // Stacked curves get one division per plotted channel; the limit of 1 covers an empty
    // selection.
    m_pGraph->Axes(2).SetMajorDivisions(m_pStacked->isChecked() ? std::max(1, m_plot.PlottedCount()) : 4);

    // By now the axes have their new range, which PlaceMarks needs to turn samples into pixels,
    // and m_plot has the new values that PlaceCursors and Remeasure read.
    PlaceTimeLabels();
    PlaceMarks();
    UpdateScrollBar();
    PlaceCursors();
    Remeasure();
    m_doc.Host().EndWaitCursor();
}

// LayoutControls calls this before a block is loaded as well; the labels are then placed but left
// empty.
void CAnalysis::PlaceTimeLabels()
{
    const QRect area = m_pGraph->PlotArea().translated(m_pGraph->pos());
    const bool xy = m_nXYChannel > 0 && m_nXYChannel <= m_nChannels;
    for (int j = 0; j < kTimeLabels; ++j) {
        QLabel* label = m_apTimeLabel[static_cast<size_t>(j)];
        // The end labels stay inside the graph's width.
        const int x = area.left() + j * area.width() / 4;
        const int left = j == 0 ? area.left() : (j == kTimeLabels - 1 ? area.right() - 90 : x - 45);
        label->setAlignment(
            j == 0 ? Qt::AlignLeft : (j == kTimeLabels - 1 ? Qt::AlignRight : Qt::AlignHCenter));
        label->setGeometry(left, m_pGraph->geometry().bottom() + 2, 90, 16);
        if (!m_pBlock) {
            label->clear();
            continue;
        }
        if (xy) {
            const double bottom = m_plot.XMin(), top = m_plot.XMax();
            label->setText(QString::fromStdString(KxFormat("%7.3f", bottom + j * 0.25 * (top - bottom))));
        } else {
            // With 10000 samples at 1000 per second starting at 12 s, label 1 is at offset 2500
            // and stands for 14.5 s.
            const double offset = j * 0.25 * m_stretch.Count();
            const double t = m_stretch.StartTime() + offset / m_stretch.GetRate();
            label->setText(QString::fromStdString(KxTimeText(t, 0)));
        }
    }
}

// The labels are handed out from slot 0 at each call, so all of them are hidden first. Once the 50
// are used up, further marks in the stretch go without one.
void CAnalysis::PlaceMarks()
{
    for (QLabel* label : m_apMarkLabel)
        label->hide();
    if (!m_pBlock || m_nXYChannel > 0)
        return;
    const int first = m_stretch.First(), count = m_stretch.Count();
    const QRect area = m_pGraph->PlotArea().translated(m_pGraph->pos());
    int slot = 0;
    for (CComment& comment : m_doc.m_comments) {
        if (slot >= kMarkLabels)
            break;
        if (comment.m_nBlock != m_nBlockIndex)
            continue;
        const int sample = comment.GetSampleIndex(*m_pBlock);
        if (sample < first || sample >= first + count)
            continue;
        QLabel* label = m_apMarkLabel[static_cast<size_t>(slot++)];
        label->setText(QString::fromStdString(comment.GetText()));
        label->adjustSize();
        const int x = m_pGraph->pos().x() + m_pGraph->XPixelOf(sample - first);
        // slot has already moved on by one, so successive labels sit 16, 30 and 2 pixels below the
        // top, which helps to keep close marks readable. The min holds the text inside the right
        // edge and needs the width set by adjustSize.
        label->move(std::min(x, area.right() - label->width()), area.top() + 2 + (slot % 3) * 14);
        label->show();
        label->raise();
    }
}

void CAnalysis::PlaceCursors()
{
    // Ordered before the offsets are read, as in Remeasure, so that the graph and the table agree
    // on which cursor comes first.
    m_stretch.OrderCursors();
    const bool xy = m_nXYChannel > 0 && m_nXYChannel <= m_nChannels;
    for (int i = 1; i <= 2; ++i) {
        CGraphCursor& c = m_pGraph->Cursors().Item(i);
        const int offset = i == 1 ? m_stretch.Cursor1() : m_stretch.Cursor2();
        // In XY mode the cursors mark the X of their samples and stay put.
        c.SetXPosition(xy ? m_plot.ValueAt(m_nXYChannel - 1, offset) : offset);
        c.SetEnabled(!xy);
        c.SetVisible(m_stretch.Count() > 0);
    }
}

// The values come from m_plot, so once the stretch itself has moved, Replot has to run and not
// just this. With the table in kModeNone neither branch measures, and ShowTable hides it.
void CAnalysis::Remeasure()
{
    if (!m_pBlock) {
        ShowTable();
        return;
    }
    m_stretch.OrderCursors();
    const int c1 = m_stretch.Cursor1(), c2 = m_stretch.Cursor2();
    const int count = m_stretch.Count();
    const int channel = m_nValueChannel;
    const std::string title = ChannelTitle(channel);
    if (m_table.GetMode() == CMeasureTable::kModeNormal) {
        // Both cursor samples count: cursors at 100 and 109 give 10 samples.
        const int n = count > 0 ? c2 - c1 + 1 : 0;
        // The table gets a reader instead of an array. Its offsets start at cursor 1, so with c1
        // at 100, offset 5 reads 105.
        m_table.Measure(
            title,
            [this, channel, c1](
                int offset, int k, float* out) { m_plot.ReadValues(channel, c1 + offset, k, out); },
            n, m_stretch.TimeAt(c1), m_stretch.TimeAt(c2), m_stretch.GetRate(), 0, m_doc.m_display);
    } else if (m_table.GetMode() == CMeasureTable::kModeXY && count > 0) {
        const int x = m_nXYChannel - 1;
        m_table.MeasureXY(title, m_plot.ValueAt(channel, c1), m_plot.ValueAt(channel, c2),
            m_plot.ValueAt(x, c1), m_plot.ValueAt(x, c2), 0);
    }
    ShowTable();
}

void CAnalysis::ShowTable()
{
    const CMeasureTable::CLayout layout = m_table.Layout();
    // clear deletes the cells and the header items, so both are made anew at each call; the table
    // widget takes ownership of them.
    m_pTableCtrl->clear();
    m_pTableCtrl->setColumnCount(static_cast<int>(layout.captions.size()));
    m_pTableCtrl->setRowCount(static_cast<int>(layout.rows.size()));
    for (size_t col = 0; col < layout.captions.size(); ++col) {
        m_pTableCtrl->setHorizontalHeaderItem(
            static_cast<int>(col), new QTableWidgetItem(QString::fromStdString(layout.captions[col])));
        m_pTableCtrl->setColumnWidth(static_cast<int>(col), m_table.GetColumnWidth());
    }
    for (size_t row = 0; row < layout.rows.size(); ++row)
        for (size_t col = 0; col < layout.rows[row].size(); ++col)
            m_pTableCtrl->setItem(static_cast<int>(row), static_cast<int>(col),
                new QTableWidgetItem(QString::fromStdString(layout.rows[row][col]).trimmed()));
    m_pTableCtrl->setVisible(m_table.GetMode() != CMeasureTable::kModeNone);
}

void CAnalysis::UpdateScrollBar()
{
    // setSliderPosition sends a SliderMove action when the position changes, which would come back
    // through OnScrollAction as a scroll by the user; the flag stops that.
    m_bSettingScroll = true;
    m_pScrollBar->setRange(0, m_stretch.ScrollMax());
    m_pScrollBar->setPageStep(std::max(1, m_stretch.Count()));
    m_pScrollBar->setSingleStep(std::max(1, m_stretch.Count() / 10));
    m_pScrollBar->setSliderPosition(m_stretch.First());
    m_pScrollBar->setVisible(m_nXYChannel == 0);
    m_bSettingScroll = false;
}

void CAnalysis::UpdateBlockButtons()
{
    // The buttons differ at the ends: on the first block the back button disappears, on the last
    // the forward button is greyed.
    m_pPrevBlock->setVisible(m_nBlockIndex > 0);
    m_pNextBlock->setEnabled(m_nBlockIndex + 1 < m_doc.GetBlockCount());
}

// Writes the stretch's times to the document after a zoom. The remembered times are taken from the
// document once the values are floats, so NeedsReload finds them equal and this stretch is kept.
void CAnalysis::MoveDocumentCursors()
{
    m_doc.m_fCursor1Time = static_cast<float>(m_stretch.StretchTime1());
    m_doc.m_fCursor2Time = static_cast<float>(m_stretch.StretchTime2());
    m_fLoadedTime1 = m_doc.m_fCursor1Time;
    m_fLoadedTime2 = m_doc.m_fCursor2Time;
}

// --- Zoom ----------------------------------------------------------------------------------

void CAnalysis::OnZoomIn()
{
    if (!m_pBlock)
        return;
    // In XY mode the first test decides and the stretch stays untouched. Either refusal clears the
    // flag that OnCmdMsg reads for Half Display Time.
    if (m_nXYChannel != 0 || !m_stretch.ZoomIn()) {
        m_bHalfEnabled = false;
        return;
    }
    MoveDocumentCursors();
    Replot();
}

void CAnalysis::OnZoomOut()
{
    if (!m_pBlock || m_nXYChannel != 0)
        return;
    // Answering Cancel leaves the stretch and the document's cursor times as they were.
    if (m_stretch.ZoomOutAsksFirst()
        && KxMessage(" It may take a few minutes to update the graph", KxButtons::OkCancel, KxIcon::Question)
            != KxAnswer::Ok)
        return;
    m_stretch.ZoomOut();
    m_bHalfEnabled = true;
    MoveDocumentCursors();
    Replot();
}

void CAnalysis::OnTwoCursors()
{
    if (!m_pBlock)
        return;
    m_stretch.ResetCursors();
    PlaceCursors();
    Remeasure();
}

// --- Scrolling -------------------------------------------------------------------------------

void CAnalysis::OnScrollAction(int action)
{
    if (m_bSettingScroll || !m_pBlock)
        return;
    KxAnalysisScroll a;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        a = KxAnalysisScroll::LineRight;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        a = KxAnalysisScroll::LineLeft;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        a = KxAnalysisScroll::PageRight;
        break;
    case QAbstractSlider::SliderPageStepSub:
        a = KxAnalysisScroll::PageLeft;
        break;
    case QAbstractSlider::SliderToMinimum:
        a = KxAnalysisScroll::ToStart;
        break;
    case QAbstractSlider::SliderToMaximum:
        a = KxAnalysisScroll::ToEnd;
        break;
    case QAbstractSlider::SliderMove:
        // A dragged thumb replots once it is released; the wheel moves it
        // without a drag.
        if (m_pScrollBar->isSliderDown())
            return;
        a = KxAnalysisScroll::Thumb;
        break;
    default:
        return;
    }
    const bool moved = m_stretch.Scroll(a, m_pScrollBar->sliderPosition());
    // Qt copies the slider position into the value after this handler returns, so setting it here
    // makes the thumb show where the stretch really starts, even if it did not move as far as
    // asked.
    m_pScrollBar->setSliderPosition(m_stretch.First());
    if (moved)
        Replot();
}

void CAnalysis::OnScrollReleased()
{
    if (!m_pBlock)
        return;
    // Makes up for the moves that OnScrollAction skipped during the drag, using the thumb's final
    // position.
    if (m_stretch.Scroll(KxAnalysisScroll::Thumb, m_pScrollBar->sliderPosition()))
        Replot();
}

// --- Blocks -------------------------------------------------------------------------------------

void CAnalysis::StepBlock(int delta)
{
    const int index = m_nBlockIndex + delta;
    if (!m_pBlock || index < 0 || index >= m_doc.GetBlockCount())
        return;
    m_doc.SetCurrentBlock(index);
    // The index and the pointer change together, since NeedsReload takes a mismatch between them
    // as a reason to reload.
    m_nBlockIndex = index;
    m_pBlock = &m_doc.m_blocks[static_cast<size_t>(index)];
    m_stretch.StepToBlock(m_pBlock->m_channels.empty() ? 0 : m_pBlock->m_channels[0].GetSampleCount(),
        m_pBlock->GetRate(), m_pBlock->GetStartTime());
    UpdateBlockButtons();
    Replot();
}

void CAnalysis::OnPrevBlock()
{
    StepBlock(-1);
}

void CAnalysis::OnNextBlock()
{
    StepBlock(1);
}

// --- Cursors and keys -------------------------------------------------------------------------------

void CAnalysis::OnCursorChange(int& index, double& x, double&, bool&)
{
    if (!m_pBlock || m_nXYChannel != 0 || (index != 1 && index != 2))
        return;
    // Rounds to the nearest sample of the stretch: with 1000 samples, 12.6 gives 13 and 1005 gives
    // 999. The max keeps the limits in order when the stretch is empty.
    const int offset
        = static_cast<int>(std::floor(std::clamp(x, 0.0, std::max(0, m_stretch.Count() - 1) * 1.0) + 0.5));
    m_stretch.SetCursor(index, offset);
    // x is a reference, so the graph gets the rounded position back.
    x = offset;
    Remeasure();
}

void CAnalysis::OnGraphKey(int& key, int& shift)
{
    if (!m_pBlock)
        return;
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up;
    if (m_nXYChannel != 0) {
        if (arrow)
            KxMessage(" Keyboard movement of cursors is disabled in XY mode");
        return;
    }
    // The lowest bit of shift makes a step 6 samples instead of 1. Left and Right move the active
    // cursor, and Up changes which one that is.
    const int step = (shift & 1) ? 6 : 1;
    if (key == Qt::Key_Up)
        m_stretch.SwitchActiveCursor();
    else if (key == Qt::Key_Left)
        m_stretch.MoveActiveCursor(-step);
    else if (key == Qt::Key_Right)
        m_stretch.MoveActiveCursor(step);
    else
        return;
    PlaceCursors();
    Remeasure();
}

// --- Controls ----------------------------------------------------------------------------------------

void CAnalysis::OnStacked()
{
    Replot();
}

void CAnalysis::OnFunctionsChanged()
{
    if (m_bFilling)
        return;
    // The list was filled from FunctionList in order, so row i is the table's entry i and the
    // flags can be passed by position.
    std::vector<bool> selected(static_cast<size_t>(m_pFunctions->count()));
    for (int i = 0; i < m_pFunctions->count(); ++i)
        selected[static_cast<size_t>(i)] = m_pFunctions->item(i)->isSelected();
    m_table.SelectFunctions(selected);
    m_table.SetColumnsFromList(false);
    Remeasure();
}

void CAnalysis::OnChannelsChanged()
{
    if (m_bFilling)
        return;
    m_nPlottedCount = 0;
    for (int c = 0; c < kChannels; ++c) {
        const bool on = c < m_pChannels->count() && m_pChannels->item(c)->isSelected();
        m_abPlotted[static_cast<size_t>(c)] = on ? 1 : 0;
        m_nPlottedCount += on ? 1 : 0;
    }
    Replot();
}

void CAnalysis::OnPrecisionChanged(int index)
{
    m_table.SetPrecision(index + 1);
    Remeasure();
}

void CAnalysis::OnValueChannelChanged(int index)
{
    const QVariant data = m_pValueCombo->itemData(index);
    // An index without an entry has no valid data and falls back to channel 0. The curves don't
    // depend on the value channel, so measuring is enough.
    m_nValueChannel = data.isValid() ? data.toInt() : 0;
    Remeasure();
}

void CAnalysis::OnXYChanged(int index)
{
    m_nXYChannel = std::max(0, index);
    m_bFilling = true;
    // The mode is set before FunctionList is read for the new list, and m_bFilling keeps
    // OnFunctionsChanged from acting on it half filled.
    m_table.SetMode(m_nXYChannel == 0
            ? CMeasureTable::kModeNormal
            : (m_nXYChannel > m_nChannels ? CMeasureTable::kModeNone : CMeasureTable::kModeXY));
    m_pFunctions->clear();
    for (const CMeasureTable::CFunctionEntry& e : m_table.FunctionList()) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.caption), m_pFunctions);
        item->setSelected(e.selected);
    }
    m_bFilling = false;
    m_pScrollBar->setVisible(m_nXYChannel == 0);
    m_bHalfEnabled = true;
    Replot();
}
