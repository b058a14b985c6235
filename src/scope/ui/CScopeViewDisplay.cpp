// The scope view's sweeps: reading and drawing them, the time labels, the
// cursors and the measurement, zooming, scrolling, the keys and the
// controls that change what is drawn or measured.
#include "scope/ui/CScopeView.h"

#include "base/KxCLocale.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSlide.h"
#include "model/CKymaDoc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

// Takes the title from the "Value from" sweep's block, with the number clamped into the recording:
// with 3 blocks, a stored 5 reads block 2. The result is empty when there are no blocks or that
// block lacks the channel.
std::string CScopeView::ChannelTitle() const
{
    if (m_doc.GetBlockCount() == 0)
        return std::string();
    const CBlock& b
        = m_doc.m_blocks[static_cast<size_t>(std::clamp(m_nValueSweep, 0, m_doc.GetBlockCount() - 1))];
    if (m_nChannel < 0 || m_nChannel >= static_cast<int>(b.m_channels.size()))
        return std::string();
    return b.GetChannel(m_nChannel).GetTitle();
}

// Never returns less than 1, even for a sweep number outside the recording, because callers divide
// by the result.
int CScopeView::ValueRate() const
{
    if (m_nValueSweep < 0 || m_nValueSweep >= m_doc.GetBlockCount())
        return 1;
    return std::max(1, m_doc.m_blocks[static_cast<size_t>(m_nValueSweep)].GetRate());
}

// Time of the left edge of the graphs, on the "Value from" sweep's own clock: a sweep starting at
// 2.0 s with a first shown sample of 500 at rate 1000 gives 2.5. Choosing another sweep therefore
// changes the labels and the measured times, though the stretch stays put.
double CScopeView::FirstShownTime() const
{
    if (m_nValueSweep < 0 || m_nValueSweep >= m_doc.GetBlockCount())
        return 0.0;
    const CBlock& b = m_doc.m_blocks[static_cast<size_t>(m_nValueSweep)];
    return b.GetStartTime() + static_cast<double>(m_stretch.First()) / ValueRate();
}

// Appends one sweep to m_sweeps, so the caller must first have reset m_sweeps to the same stretch
// length, as Redraw does. A block number outside the recording adds nothing and is not counted.
void CScopeView::ReadSweep(int block)
{
    if (block < 0 || block >= m_doc.GetBlockCount())
        return;
    CBlock& b = m_doc.m_blocks[static_cast<size_t>(block)];
    const int count = m_stretch.Count();
    int available = 0;
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    // With 1000 samples, a first shown sample of 800 and a stretch of 400, 200 are available. A
    // sweep ending before the stretch begins clamps to 0 and is not read from the block.
    if (m_nChannel >= 0 && m_nChannel < static_cast<int>(b.m_channels.size())) {
        // A sweep shorter than the first gives what it has; the rest is a gap.
        available = std::clamp(
            b.m_channels[static_cast<size_t>(m_nChannel)].GetSampleCount() - m_stretch.First(), 0, count);
        if (available > 0)
            b.GetData(m_nChannel, values.data(), available, m_stretch.First(), m_doc.m_display, available);
    }
    // Runs even with nothing available, so a sweep lacking the channel or ending too early is
    // still handed over, with a count of 0. The count tells real samples from the zeros that pad
    // the buffer.
    m_sweeps.Add(block, values.data(), available);
    ++m_nSweepReads;
}

// Reads every selected sweep anew, so it is needed when the channel, the stretch or the selection
// changes; changes of order or stacking get by with ShowPlots. The plots, labels and table all use
// what ReadSweep collected, so the reading comes first. Cursors are not placed here.
void CScopeView::Redraw()
{
    if (m_doc.GetBlockCount() == 0 || m_anSweeps.empty())
        return;
    m_doc.Host().BeginWaitCursor();
    m_sweeps.Reset(m_stretch.Count());
    for (int b : m_anSweeps)
        ReadSweep(b);
    ShowPlots();
    PlaceTimeLabels();
    UpdateScrollBar();
    Measure();
    m_doc.Host().EndWaitCursor();
}

void CScopeView::ShowPlots()
{
    // The plots follow the drawing order; a plot keeps its data (and what
    // the graph found in it) when only the lifts move.
    const std::vector<int> order = m_sweeps.PlotOrder(m_nValueSweep);
    CGraphPlots& plots = m_pGraph->Plots();
    // Plots are numbered from 1 and removed from the end, so the remaining ones keep matching
    // their entries in m_anPlotSerial, where plot 1 is entry 0.
    while (plots.Count() > static_cast<int>(order.size()))
        plots.Remove(plots.Count());
    m_anPlotSerial.resize(order.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const KxSweepTrace& t = m_sweeps.Sweep(order[k]);
        const int item = static_cast<int>(k) + 1;
        CGraphPlot& plot = plots.Has(item) ? plots.Item(item) : plots.Add();
        // The serial identifies the data a plot holds. When the drawing order changes, just the
        // plots whose sweep is now a different one get new data.
        if (m_anPlotSerial[k] != t.serial) {
            plot.SetYData(t.normalised.data(), static_cast<int>(t.normalised.size()));
            m_anPlotSerial[k] = t.serial;
        }
        // Set on every call, outside the serial test, because the lift depends on stacking and can
        // change while the data does not.
        plot.SetYOffset(m_sweeps.Lift(order[k], m_bStacked));
        // The "Value from" sweep in black, the others in colours that tell
        // neighbours apart.
        static const KxColorRef kSweepColors[]
            = {0x0000C0, 0x008000, 0xC00000, 0x008080, 0x800080, 0x808000, 0x004080, 0x8000C0};
        // The colour goes by block number, not by plot position, so a sweep keeps it when others
        // are selected or removed. With eight colours, block 9 takes entry 1, the same as block 1.
        // No plot is black when the "Value from" sweep is not drawn first.
        plot.SetLineColor(k == 0 && t.block == m_nValueSweep
                ? 0x000000
                : kSweepColors[static_cast<size_t>(t.block)
                    % (sizeof kSweepColors / sizeof kSweepColors[0])]);
    }
    // The horizontal axis counts samples from the start of the stretch, the unit the cursors use
    // too; times appear only in the labels below.
    m_pGraph->Axes(1).SetMinMax(0.0, m_stretch.Count());
    m_pGraph->Axes(2).SetMinMax(m_sweeps.YBottom(m_bStacked), m_sweeps.YTop(m_bStacked));
    // Stacked, there is one division for each sweep; the minimum of 1 covers an empty set.
    m_pGraph->Axes(2).SetMajorDivisions(m_bStacked ? std::max(1, m_sweeps.Count()) : 4);

    const std::vector<float>& mean = m_sweeps.Mean();
    m_pMeanGraph->PlotY(mean.data(), static_cast<int>(mean.size()));
    m_pMeanGraph->Plots().Item(1).SetLineColor(0x800000);
    // The mean has its own vertical range, which does not depend on stacking.
    const KxRowScale band = m_sweeps.MeanBand();
    m_pMeanGraph->Axes(1).SetMinMax(0.0, m_stretch.Count());
    m_pMeanGraph->Axes(2).SetMinMax(band.minimum, band.maximum);
    m_pMeanGraph->Axes(2).SetMajorDivisions(4);
}

// Divides the shown stretch into quarters: a start of 1.0 s and a duration of 0.4 s give 1.0, 1.1,
// 1.2, 1.3 and 1.4. Positions come from the current widget size, so a resize calls for placing
// them again.
void CScopeView::PlaceTimeLabels()
{
    const int w = width(), h = height();
    const int xs[kTimeLabels] = {40, (w - 95) / 4 + 40, (w - 95) / 2 + 40, 3 * (w - 95) / 4 + 40, w - 55};
    const bool data = HasSweeps();
    const double t0 = data ? FirstShownTime() : 0.0;
    const double duration = data ? static_cast<double>(m_stretch.Count()) / ValueRate() : 0.0;
    for (int j = 0; j < kTimeLabels; ++j) {
        QLabel* label = m_apTimeLabel[static_cast<size_t>(j)];
        // Centred under the quarter lines of the graph; the last one ends at its edge.
        label->setGeometry(j == kTimeLabels - 1 ? w - 100 : xs[j], h - 30, 80, 15);
        label->setAlignment(j == kTimeLabels - 1 ? Qt::AlignRight : Qt::AlignHCenter);
        if (!data) {
            label->clear();
            continue;
        }
        label->setText(QString::fromStdString(KxFormat("%8.5f", t0 + j * 0.25 * duration)));
    }
}

// Copies the cursor positions from m_stretch into both graphs. m_stretch holds the true positions,
// so change them there and then call this, or the two graphs disagree.
void CScopeView::PlaceCursors()
{
    for (CGraph* graph : {m_pGraph, m_pMeanGraph})
        for (int i = 1; i <= 2; ++i) {
            CGraphCursor& c = graph->Cursors().Item(i);
            c.SetXPosition(m_stretch.Cursor(i));
            c.SetVisible(HasSweeps());
        }
}

// Fills table row 0 from the "Value from" sweep and row 1 from the mean, over the region between
// the cursors. It works on samples already in m_sweeps and reads no blocks, so cursor moves stay
// cheap.
void CScopeView::Measure()
{
    if (!HasSweeps()) {
        ShowTable();
        return;
    }
    int c1 = 0, n = 0;
    m_stretch.MeasureRegion(c1, n);
    int c2 = 0;
    // This writes c1 again: the offset used below for both times and data comes from here, while
    // the length n comes from MeasureRegion.
    m_stretch.OrderedCursors(c1, c2);
    const double t0 = FirstShownTime();
    const int rate = ValueRate();
    // Cursor offsets count from the start of the stretch, so t0 must be added: with t0 at 2.0 s
    // and rate 1000, offsets 100 and 300 become 2.1 and 2.3 s.
    const double t1 = t0 + static_cast<double>(c1) / rate, t2 = t0 + static_cast<double>(c2) / rate;
    // Negative when the "Value from" sweep is not among those read; then row 0 is not measured but
    // the mean still is.
    const int value = m_sweeps.PositionOf(m_nValueSweep);
    // A "Value from" sweep shorter than the region is measured as far as it goes.
    auto reach = [&](const std::vector<float>& v) {
        // Counts samples up to the first gap, which is marked by NaN. In a region of 300 with a
        // gap from its 121st sample, k ends at 120, and anything after the gap is ignored.
        int k = 0;
        while (k < n && c1 + k < static_cast<int>(v.size()) && !std::isnan(v[static_cast<size_t>(c1 + k)]))
            ++k;
        return k;
    };
    if (value >= 0) {
        const std::vector<float>& v = m_sweeps.Sweep(value).values;
        m_table.Measure(ChannelTitle(), v.data() + c1, reach(v), t1, t2, rate, 0, m_doc.m_display);
    }
    const std::vector<float>& mean = m_sweeps.Mean();
    m_table.Measure("Mean", mean.data() + c1, reach(mean), t1, t2, rate, 1, m_doc.m_display);
    ShowTable();
}

void CScopeView::ShowTable()
{
    const CMeasureTable::CLayout layout = m_table.Layout();
    // The table is rebuilt whole on each call: clear() deletes the old items and headers, and the
    // control takes ownership of the new ones set below.
    m_pTableCtrl->clear();
    m_pTableCtrl->setColumnCount(static_cast<int>(layout.captions.size()));
    m_pTableCtrl->setRowCount(static_cast<int>(layout.rows.size()));
    for (size_t col = 0; col < layout.captions.size(); ++col) {
        m_pTableCtrl->setHorizontalHeaderItem(
            static_cast<int>(col), new QTableWidgetItem(QString::fromStdString(layout.captions[col])));
        m_pTableCtrl->setColumnWidth(static_cast<int>(col), col == 0 ? 60 : m_table.GetColumnWidth());
    }
    for (size_t row = 0; row < layout.rows.size(); ++row)
        for (size_t col = 0; col < layout.rows[row].size(); ++col)
            m_pTableCtrl->setItem(static_cast<int>(row), static_cast<int>(col),
                new QTableWidgetItem(QString::fromStdString(layout.rows[row][col]).trimmed()));
}

void CScopeView::UpdateScrollBar()
{
    // Setting the bar's position can trigger its action signal; the flag makes OnScrollAction
    // return at once instead of treating this as a user's scroll.
    m_bSettingScroll = true;
    // The range goes in before the position, since Qt limits the position to the current range.
    m_pScrollBar->setRange(0, m_stretch.MaxFirst());
    m_pScrollBar->setPageStep(std::max(1, m_stretch.Count()));
    // A line step is a tenth of the stretch: 40 samples for 400, and still 1 for a stretch of 5.
    m_pScrollBar->setSingleStep(std::max(1, m_stretch.Count() / 10));
    m_pScrollBar->setSliderPosition(m_stretch.First());
    m_bSettingScroll = false;
}

// --- Zoom ----------------------------------------------------------------------------------

void CScopeView::AfterZoom()
{
    UpdateScrollBar();
    Redraw();
    // Redraw has already measured with the earlier cursors, so after moving them both the graphs
    // and the table must be brought up to date again.
    m_stretch.CursorsToThirds();
    PlaceCursors();
    Measure();
}

void CScopeView::OnZoomIn()
{
    if (!HasSweeps())
        return;
    m_stretch.ZoomIn();
    AfterZoom();
}

void CScopeView::OnZoomOut()
{
    if (!HasSweeps())
        return;
    m_stretch.ZoomOut();
    AfterZoom();
}

void CScopeView::OnTwoCursors()
{
    if (!HasSweeps())
        return;
    m_stretch.CursorsToThirds();
    PlaceCursors();
    Measure();
}

// --- Scrolling -------------------------------------------------------------------------------

void CScopeView::OnScrollAction(int action)
{
    // Ignores position changes made by the view itself, as in UpdateScrollBar.
    if (m_bSettingScroll || !HasSweeps())
        return;
    CScopeStretch::Scroll a;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        a = CScopeStretch::Scroll::LineRight;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        a = CScopeStretch::Scroll::LineLeft;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        a = CScopeStretch::Scroll::PageRight;
        break;
    case QAbstractSlider::SliderPageStepSub:
        a = CScopeStretch::Scroll::PageLeft;
        break;
    case QAbstractSlider::SliderToMinimum:
        a = CScopeStretch::Scroll::ToStart;
        break;
    case QAbstractSlider::SliderToMaximum:
        a = CScopeStretch::Scroll::ToEnd;
        break;
    case QAbstractSlider::SliderMove:
        // A dragged thumb draws once it is released.
        if (m_pScrollBar->isSliderDown())
            return;
        // Reached when the position moves without the thumb being held, as with the mouse wheel; a
        // held thumb is handled by OnScrollReleased instead.
        a = CScopeStretch::Scroll::Thumb;
        break;
    default:
        return;
    }
    // m_stretch decides where the scroll lands. The bar is then set to that start, so it shows the
    // stretch actually drawn rather than Qt's own step.
    const bool moved = m_stretch.ScrollBy(a, m_pScrollBar->sliderPosition());
    m_bSettingScroll = true;
    m_pScrollBar->setSliderPosition(m_stretch.First());
    m_bSettingScroll = false;
    if (moved)
        Redraw();
}

// Completes a drag, whose moves OnScrollAction skipped. The sweeps are read once for the whole
// drag, and not at all if ScrollBy reports no move.
void CScopeView::OnScrollReleased()
{
    if (HasSweeps() && m_stretch.ScrollBy(CScopeStretch::Scroll::Thumb, m_pScrollBar->sliderPosition()))
        Redraw();
}

// --- Cursors and keys -------------------------------------------------------------------------------

void CScopeView::OnCursorChange(int& index, double& x, double&, bool&)
{
    if (!HasSweeps() || (index != 1 && index != 2))
        return;
    // x is a reference, so the position accepted by m_stretch goes back to the caller in place of
    // the one it passed in.
    x = m_stretch.SetCursor(index, x);
    // The other graph's cursor of the same number follows.
    PlaceCursors();
    Measure();
}

// Up switches the active cursor, and Left and Right move it one step. Only the lowest bit of shift
// counts, so 3 acts like 1 and 2 like 0. Other keys leave without measuring.
void CScopeView::OnGraphKey(int& key, int& shift)
{
    if (!HasSweeps())
        return;
    if (key == Qt::Key_Up)
        m_stretch.SwitchActiveCursor();
    else if (key == Qt::Key_Left)
        m_stretch.MoveActiveCursor(-1, shift & 1);
    else if (key == Qt::Key_Right)
        m_stretch.MoveActiveCursor(1, shift & 1);
    else
        return;
    PlaceCursors();
    Measure();
}

// --- Controls ----------------------------------------------------------------------------------------

void CScopeView::OnChannelChanged(int index)
{
    const QVariant data = m_pChannelCombo->itemData(index);
    // An index without data, such as -1 for no current entry, falls back to channel 0. The samples
    // differ for each channel, so a full Redraw follows.
    m_nChannel = data.isValid() ? data.toInt() : 0;
    Redraw();
}

// The entry's data, not its index, gives the block number. That sweep also supplies the start time
// and rate, so the labels and measurement must be refreshed along with the drawing order.
void CScopeView::OnValueChanged(int index)
{
    const QVariant data = m_pValueCombo->itemData(index);
    m_nValueSweep = data.isValid() ? data.toInt() : 0;
    // The same sweeps in another order: nothing to read again.
    ShowPlots();
    PlaceTimeLabels();
    Measure();
}

// List rows are used directly as block numbers, so m_anSweeps comes out in ascending order. It
// stays empty only when the list itself is empty.
void CScopeView::ReadSweepSelection()
{
    m_anSweeps.clear();
    for (int i = 0; i < m_pSweepsList->count(); ++i)
        if (m_pSweepsList->item(i)->isSelected())
            m_anSweeps.push_back(i);
    if (m_anSweeps.empty() && m_pSweepsList->count() > 0) {
        // Something must be shown: the first sweep stays.
        const bool filling = m_bFilling;
        // Selecting the item can signal a selection change; the flag keeps OnSweepsChanged from
        // running inside this call. The earlier value is put back because the caller may itself be
        // filling the lists.
        m_bFilling = true;
        m_pSweepsList->item(0)->setSelected(true);
        m_bFilling = filling;
        m_anSweeps.push_back(0);
    }
}

void CScopeView::OnSweepsChanged()
{
    if (m_bFilling)
        return;
    ReadSweepSelection();
    FillValueCombo();
    Redraw();
}

// m_bStacked is what counts, and the box is set to match it. Only lifts, the vertical axis and its
// divisions change, so nothing is read or measured again.
void CScopeView::OnStacked()
{
    m_bStacked = !m_bStacked;
    m_pStacked->setChecked(m_bStacked);
    ShowPlots();
}

void CScopeView::OnPrecisionChanged(int index)
{
    // The list starts at index 0 and the precision at 1, so index 3 sets precision 4.
    m_table.SetPrecision(index + 1);
    Measure();
}

void CScopeView::OnFunctionsChanged()
{
    if (m_bFilling)
        return;
    std::vector<bool> selected(static_cast<size_t>(m_pFunctions->count()));
    // Flags are passed by row, so the list's rows must stay in the order the table numbers its
    // functions.
    for (int i = 0; i < m_pFunctions->count(); ++i)
        selected[static_cast<size_t>(i)] = m_pFunctions->item(i)->isSelected();
    m_table.SelectFunctions(selected);
    m_table.SetColumnsFromList(true);
    Measure();
}

// The clamped value goes back through the reference, so 97.3 returns as 90. The stored percentage
// drops fractions: 42.7 is kept as 42.
void CScopeView::OnSlide(int&, double& value)
{
    // Neither graph may vanish.
    value = std::clamp(value, 10.0, 90.0);
    m_nSplitPercent = static_cast<int>(value);
    LayoutControls();
    update();
}
