// The main chart view: its controls, the initial configuration and reset,
// the paint-time application of the document's one-shot flags, the layout,
// titles and the command routing. Plotting, scrolling and the slide are in
// CKymaViewDisplay.cpp, the live display glue in CKymaViewLive.cpp.
#include "chart/ui/CKymaView.h"

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "chart/KxChartFormat.h"
#include "chart/KxChartScroll.h"
#include "chart/KxStripBoundaries.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CDownSampleDlg.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSlide.h"
#include "chart/ui/CViewSessionLink.h"
#include "model/CKymaDoc.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

// Builds the child widgets once, then lets the paint event drive the view: a paint first turns the
// document's pending flags into view state, then computes the layout and moves the widgets. The
// two steps meet in the channel count and the strip boundaries, which the first fills from the
// document and the second reads. While the live display runs, the first step is skipped and the
// flags wait, the review graphs stay hidden unless scope mode is on, and a canvas at the bottom of
// the stack shows the live pictures. Reset puts the same state back to an empty window and leaves
// showing the channel controls to the next layout. Menu commands come in through one routing
// method that either reports a command's state or runs it.
const KxColorRef CKymaView::kChannelColors[kChannels] = {
    0x800000,
    0x000000,
    0x0000FF,
    0x808000,
    0x000080,
    0x800080,
    0x008000,
    0xFF0000,
    0x008080,
    0xFF00FF,
    0x00FF00,
    0x808000,
    0xFF0000,
    0x000000,
    0x0000FF,
    0x808000,
};

// Shows the pictures of the live display thread under the view's other
// controls while acquiring.
class CLiveCanvas : public QWidget {
public:
    CLiveCanvas(CLiveDisplay& live, QWidget* parent)
        : QWidget(parent)
        , m_live(live)
    {
        // Qt does not erase an opaque widget before painting it, so no blank background flashes
        // between two live pictures. In return the paint handler has to supply the pixels itself,
        // which is why it fills the area when there is no picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The frame pointer may be null and a frame may hold a null image; both cases end in the
        // plain window colour.
        const CLiveFrame* frame = m_live.CurrentFrame();
        if (frame && !frame->image.isNull())
            p.drawImage(0, 0, frame->image);
        else
            p.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    CLiveDisplay& m_live;
};

namespace {
QString Id(int id)
{
    return QString::number(id);
}

// Names the widget with its control id in decimal, so it can be looked up by that text, for
// example "1049" for the first graph. It returns the pointer with its own type, which lets it wrap
// a new expression; the widget's parent keeps ownership.
template<class T> T* Named(T* widget, int id)
{
    widget->setObjectName(Id(id));
    return widget;
}

// A window too small for the layout can yield rectangles of negative size. They are cut to zero
// here: a width of -10 becomes 0, and the position is kept.
void Place(QWidget* w, const KxRect& r)
{
    w->setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}
} // namespace

CKymaView::CKymaView(CKymaDoc& doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName("CKymaView");
    setAutoFillBackground(true);
    // The font is set before the children exist, so they are created with it; the bold title font
    // is then derived from it.
    QFont f = font();
    f.setPointSizeF(8.0);
    setFont(f);
    CreateControls();
    ConnectChannelControls();
    // Gives the strips usable boundaries for the default channel count, because a resize can lay
    // the view out before a paint has read the document's boundaries.
    KxEqualStrips(m_anBoundary.data(), m_nChannels);
    CreateSession();
}

CKymaView::~CKymaView()
{
    EndSession();
    m_live.Stop();
    m_review.Finish();
}

void CKymaView::CreateControls()
{
    // The canvas lies under everything else.
    m_pCanvas = new CLiveCanvas(m_live, this);
    m_pCanvas->hide();

    for (int k = 0; k < kChannels; ++k) {
        CGraph* g = Named(new CGraph(this), IDC_GRAPH1 + k);
        g->hide();
        m_apGraph[static_cast<size_t>(k)] = g;
    }
    for (int k = 0; k < kChannels; ++k) {
        auto* title = Named(new CElidedLabel(QString("Channel %1").arg(k + 1), this), IDC_TITLE1 + k);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        m_apTitle[static_cast<size_t>(k)] = title;
        m_apAutoScale[static_cast<size_t>(k)] = Named(new QPushButton("AutoScale", this), IDC_AUTOSCALE1 + k);
        m_apFullScale[static_cast<size_t>(k)] = Named(new QPushButton("FullScale", this), IDC_FULLSCALE1 + k);
        auto* value = Named(new QLabel(this), IDC_VALUE1 + k);
        // Its right part, between the caption and the units, holds the text.
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_apValue[static_cast<size_t>(k)] = value;
        m_apCaption[static_cast<size_t>(k)] = Named(new QLabel("Value=", this), IDC_CAPTION1 + k);
        auto* units = Named(new CClickLabel("unit", this), IDC_UNITS1 + k);
        units->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        units->setCursor(Qt::PointingHandCursor);
        m_apUnits[static_cast<size_t>(k)] = units;
        for (QWidget* w :
            {static_cast<QWidget*>(title), static_cast<QWidget*>(m_apAutoScale[static_cast<size_t>(k)]),
                static_cast<QWidget*>(m_apFullScale[static_cast<size_t>(k)]), static_cast<QWidget*>(value),
                static_cast<QWidget*>(m_apCaption[static_cast<size_t>(k)]), static_cast<QWidget*>(units)})
            w->hide();
        m_apAutoScale[static_cast<size_t>(k)]->setFocusPolicy(Qt::NoFocus);
        m_apFullScale[static_cast<size_t>(k)]->setFocusPolicy(Qt::NoFocus);
    }
    for (int j = 0; j < 5; ++j) {
        auto* label = Named(new QLabel(QString("0:0%1").arg(j), this), IDC_TIMELABEL1 + j);
        label->setAlignment(Qt::AlignCenter);
        m_apTimeLabel[static_cast<size_t>(j)] = label;
    }
    for (int s = 0; s < kMarkSlots; ++s) {
        auto* label = Named(new QLabel(this), IDC_MARKLABEL1 + s);
        label->setAlignment(Qt::AlignCenter);
        label->hide();
        m_apMarkLabel[static_cast<size_t>(s)] = label;
    }

    m_pSlide = Named(new CSlide(this), IDC_SLIDE);
    connect(m_pSlide, &CSlide::PointerValueChanged, this, &CKymaView::OnPointerValueChanged);
    connect(m_pSlide, &CSlide::PointerValueCommitted, this, &CKymaView::OnPointerValueCommitted);
    connect(m_pSlide, &CSlide::DoubleClicked, this, &CKymaView::OnSlideDoubleClicked);
    m_pUnusedSlide = Named(new CSlide(this), IDC_SLIDE_UNUSED);
    m_pUnusedSlide->hide();

    m_pScrollBar = Named(new QScrollBar(Qt::Horizontal, this), IDC_SCROLLBAR);
    m_pScrollBar->setRange(0, kKxScrollRange);
    m_pScrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CKymaView::OnScrollAction);
    connect(m_pScrollBar, &QScrollBar::sliderReleased, this, &CKymaView::OnScrollReleased);

    m_pTimeCaption = Named(new QLabel("Time = ", this), IDC_TIME_CAPTION);
    m_pTimeReadout = Named(new CClickLabel("0:0:0.000", this), IDC_TIME);
    m_pTimeReadout->setCursor(Qt::PointingHandCursor);
    m_pSpeedCaption = new QLabel("Speed  =", this);
    m_pSpeedCaption->setObjectName("SpeedCaption");
    m_pSpeed = Named(new QLabel("200", this), IDC_SPEED);
    m_pDisplayCaption = new QLabel("Display Time =", this);
    m_pDisplayCaption->setObjectName("DisplayTimeCaption");
    m_pDisplayTime = Named(new QLabel(this), IDC_DISPLAY_TIME);
    m_pMarkButton = Named(new QPushButton("Mark", this), IDC_MARK);
    m_pMarkButton->setFocusPolicy(Qt::NoFocus);
    m_pComment = Named(new QLineEdit(this), IDC_COMMENT);
    m_pStart = Named(new QPushButton("START", this), IDC_START);
    m_pStart->setFocusPolicy(Qt::NoFocus);
    // Beside START while recording: one of the two is shown at a time. "Live"
    // stands out, so that a frozen view is never taken for the live one.
    m_pReviewButton = new QPushButton("Review", this);
    m_pReviewButton->setObjectName("ReviewButton");
    m_pReviewButton->setFocusPolicy(Qt::NoFocus);
    m_pReviewButton->setToolTip("Look back at what has been recorded; the recording goes on");
    m_pReviewButton->hide();
    m_pLiveButton = new QPushButton("Live", this);
    m_pLiveButton->setObjectName("LiveButton");
    m_pLiveButton->setFocusPolicy(Qt::NoFocus);
    m_pLiveButton->setToolTip("Back to the live display (End)");
    m_pLiveButton->setStyleSheet(
        "QPushButton { background-color: #D62828; color: white; font-weight: bold; }");
    m_pLiveButton->hide();
    // A review that shows its first window while the rest is read says so.
    m_pReviewLoading = new QLabel("Reading earlier data...", this);
    m_pReviewLoading->setObjectName("ReviewLoading");
    m_pReviewLoading->setAlignment(Qt::AlignCenter);
    m_pReviewLoading->setStyleSheet("QLabel { background-color: #FFE08A; color: black; }");
    m_pReviewLoading->hide();
    m_pComment->installEventFilter(this);
    connect(m_pReviewButton, &QPushButton::clicked, this, [this] { OnReview(); });
    connect(m_pLiveButton, &QPushButton::clicked, this, [this] { OnBackToLive(); });
    ConnectCursorsAndMarks();
}

// The cached pointer is null until the first review paint or live start, and the document's
// current block stands in until then. The view does not own the block; a review paint fetches the
// pointer anew.
CBlock& CKymaView::CurrentBlock()
{
    return m_pCurrentBlock ? *m_pCurrentBlock : m_doc.GetCurrentBlock();
}

void CKymaView::showEvent(QShowEvent* event)
{
    if (!m_bInitialized)
        OnInitialUpdate();
    g_nLastActiveView = 0;
    QWidget::showEvent(event);
}

void CKymaView::OnInitialUpdate()
{
    if (m_bInitialized)
        return;
    // Raised before the work, so a show or paint event arriving while the graphs are being
    // configured does not start it again.
    m_bInitialized = true;
    // The cursors must exist before ResetDisplay below, which enables the first two and parks the
    // measurement, mark and separator cursors by number.
    for (CGraph* g : m_apGraph) {
        CChartCursors::CreateCursors(g->Model());
        // A parked cursor (position 0) is not in use and is not drawn.
        g->SetHideParkedCursors(true);
        // Axis 1 is X and axis 2 is Y, here and in the rest of the view.
        for (int axis : {1, 2}) {
            g->Axes(axis).SetMajorGrid(true);
            g->Axes(axis).SetMajorGridColor(0xEFEFEF);
        }
        // The time labels under the strips serve as the X axis.
        g->Axes(1).SetLabelsVisible(false);
        g->Axes(1).SetMajorDivisions(8);
    }
    m_bGrid = true;
    ResetDisplay();
}

// Empties the view but deletes nothing from the document. The live display stops first, because
// the fields and graphs reset afterwards are the ones a running display works with. The controls
// hidden here come back with the next LayOut, for as many channels as the document has.
void CKymaView::ResetDisplay()
{
    StopLiveDisplay();
    m_dLeftEdge = 0;
    m_nSamplingRate = 200;
    for (int k = 0; k < kChannels; ++k) {
        size_t i = static_cast<size_t>(k);
        for (QWidget* w : {static_cast<QWidget*>(m_apGraph[i]), static_cast<QWidget*>(m_apTitle[i]),
                 static_cast<QWidget*>(m_apValue[i]), static_cast<QWidget*>(m_apUnits[i]),
                 static_cast<QWidget*>(m_apCaption[i]), static_cast<QWidget*>(m_apAutoScale[i])})
            w->hide();
        CGraph* g = m_apGraph[i];
        g->Plots().Item(1).SetLineColor(kChannelColors[k]);
        // The bound on Count lets this run on a graph whose cursors have not been created.
        for (int c = 1; c <= 2 && c <= g->Cursors().Count(); ++c)
            g->Cursors().Item(c).SetEnabled(true);
    }
    m_pSlide->SetAxisMinMax(0, 100);
    // The count indexes the per-channel arrays, so it is forced into 1 to 16: a document saying 0
    // gives one strip, one saying 20 gives sixteen. It must be set before the strips are divided
    // by it.
    m_nChannels = std::clamp(m_doc.m_nChannels, 1, static_cast<int>(kChannels));
    KxEqualStrips(m_anBoundary.data(), m_nChannels);
    m_marks.Reset();
    // The measurement cursors too: their read-outs measured the recording
    // that went, and a new one places them afresh.
    for (int c = 1; c <= kCursors; ++c)
        SetCursorPosition(c, 0);
    m_pTimeCaption->setText("Time = ");
    m_pTimeReadout->setText(QString::fromStdString(KxTimeText(0.0, 0)));
    for (int k = 0; k < kChannels; ++k) {
        m_apCaption[static_cast<size_t>(k)]->setText("Value=");
        m_apValue[static_cast<size_t>(k)]->clear();
    }
    m_dTotalLength = m_doc.m_fTotalTime;
    SetScrollPosition(0);
    // What was recorded and lost belongs to the recording New replaced.
    if (m_doc.m_blocks.empty())
        ShowRecordingStatus(std::string());
    ClearGraphs();
    PlotWindow(-1);
    // Hooks are optional, and calling an empty std::function throws, so they are tested before
    // use. Discovery runs ahead of UpdateTitle because the title contains the hardware model.
    if (m_fnHardwareDiscovery)
        m_fnHardwareDiscovery();
    UpdateTitle();
    g_bRegionSelected = false;
    m_doc.UpdateAllViews();
    m_cursors.Reset();
}

void CKymaView::UpdateTitle()
{
    m_doc.SetTitle(CHardwareDiscovery::HardwareTitle(m_doc.GetPathName(), g_hardware.m_strModel));
    if (m_fnTitleChanged)
        m_fnTitleChanged();
}

// Without a recording the texts come from the document's template block. A strip beyond the
// block's channels reads "Not Used" and has no units: with four strips and a two-channel block,
// that is k = 2 and 3. Both the stated count and the size of the vector are checked before the
// channel is read. A channel with a nonzero function code shows the function's units instead of
// its own.
void CKymaView::UpdateChannelTexts(int k)
{
    std::string title = "Not Used";
    std::string units;
    const bool hasBlock = m_doc.GetCurrentBlockIndex() >= 0 && m_doc.GetBlockCount() > 0;
    CBlock& block = hasBlock ? m_doc.GetCurrentBlock() : m_doc.m_templateBlock;
    if (k < block.GetChannelCount() && k < static_cast<int>(block.m_channels.size())) {
        const CChannel& c = block.GetChannel(k);
        title = c.GetTitle();
        units = m_doc.m_display.m_anFunction[k] != 0 ? c.GetFunctionUnits() : c.GetUnits();
    }
    m_apTitle[static_cast<size_t>(k)]->setText(QString::fromStdString(title));
    m_apTitle[static_cast<size_t>(k)]->setToolTip(QString::fromStdString(title));
    m_apUnits[static_cast<size_t>(k)]->setText(QString::fromStdString(units));
}

void CKymaView::ShowViewMessage(const std::string& text)
{
    // A message box inside a paint would paint the view again before this
    // paint ends; show it right after instead.
    // Several redraws within one paint show it once.
    if (m_bInPaint) {
        if (std::find(m_astrPendingMessages.begin(), m_astrPendingMessages.end(), text)
            == m_astrPendingMessages.end())
            m_astrPendingMessages.push_back(text);
        return;
    }
    KxMessage(text);
}

void CKymaView::paintEvent(QPaintEvent*)
{
    // Applying the flags replots, moves widgets and calls hooks, which can lead to a paint of this
    // view inside the paint. The nested one returns here, so the flags are not worked through
    // twice.
    if (m_bInPaint)
        return;
    m_bInPaint = true;
    // Rendering the widget into an image can paint it without a show event, so the one-time setup
    // is checked here too.
    if (!m_bInitialized)
        OnInitialUpdate();
    ApplyDocumentState();
    LayOut();
    m_bInPaint = false;
    if (m_bLabelsMoved) {
        m_bLabelsMoved = false;
        // Labels placed during the paint are asked to repaint from the event loop, after it has
        // ended. Passing the view as context drops the call if the view is gone by then.
        QTimer::singleShot(0, this, [this] {
            for (QLabel* label : m_apMarkLabel)
                if (label->isVisible())
                    label->update();
        });
    }
    if (!m_astrPendingMessages.empty())
        QTimer::singleShot(0, this, [this] {
            std::vector<std::string> texts;
            // The list is taken out before the first box opens. A message box runs its own event
            // loop, and a paint in there may queue further messages; they go into the emptied
            // member and do not disturb this loop. If two paints scheduled a timer, the second
            // finds nothing left to show.
            texts.swap(m_astrPendingMessages);
            for (const std::string& t : texts)
                KxMessage(t);
        });
}

void CKymaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // -1 stands for no channel and withdraws a pending autoscale request.
    if (IsAcquiring())
        m_live.RequestAutoscale(-1);
    LayOut();
}

// The document's pending state, in the order the flags depend on each other.
void CKymaView::ApplyDocumentState()
{
    // A review still reading the recording shows the live picture meanwhile.
    if (IsAcquiring() || (m_bReviewing && !m_pReviewBlock))
        return;
    m_pCurrentBlock = &m_doc.GetCurrentBlock();
    m_nChannels = std::clamp(m_doc.m_nChannels, 1, static_cast<int>(kChannels));

    if (m_doc.m_bNewData) {
        m_doc.m_bNewData = 0;
        m_dLeftEdge = 0;
        SetScrollPosition(0);
        m_dTotalLength = RecordedLength();
        m_marks.Reset();
        // The last session's count is not the count of a recording opened.
        ShowRecordingStatus(std::string());
        RefreshDisplay(1);
        // A recording opened shows its cursors where a new window has them,
        // whether it was named on the command line (before any cursor was
        // placed) or opened over another recording.
        if (m_doc.GetBlockCount() > 0)
            m_cursors.GetCursorMode() == 1 ? OnOneCursor() : OnCursorsCenter();
        m_bRedisplay = true;
        UpdateTitle();
    }
    if (m_doc.m_bSettingsChanged) {
        m_doc.m_bSettingsChanged = 0;
        m_doc.m_bLayoutChanged = 1;
        UpdateTitle();
        ResetDisplay();
        m_doc.m_bApplySettings = 1;
    }
    if (m_doc.m_bApplySettings) {
        if (!m_doc.WriteCurrentSettings())
            WriteLogLine("Could not write the current settings file\n");
        for (int k = 0; k < m_nChannels; ++k)
            m_apGraph[static_cast<size_t>(k)]->Axes(2).SetMinMax(
                m_doc.m_display.m_afDisplayMin[k], m_doc.m_display.m_afDisplayMax[k]);
        m_doc.m_bApplySettings = 0;
        if (m_fnApplyHardwareSettings)
            m_fnApplyHardwareSettings();
        UpdateTitle();
    }
    if (m_doc.m_bViewChanged) {
        // A zoom's exact edge, unless the document was moved again since.
        m_dLeftEdge = m_dZoomLeft >= 0 && m_doc.m_nLeftSample == m_nZoomLeftSample ? m_dZoomLeft
                                                                                   : m_doc.m_nLeftSample;
        m_dZoomLeft = -1.0;
        SetScrollPosition(m_dLeftEdge);
        if (m_doc.m_bRecoveryLoaded && m_fnFinishRecoveredBlock) {
            m_fnFinishRecoveredBlock();
            m_doc.m_bRecoveryLoaded = 0;
        }
    }
    if (m_doc.m_bViewChanged || m_bRedisplay) {
        RefreshDisplay(1);
        if (m_fnRebuildSettingsMenu)
            m_fnRebuildSettingsMenu();
        m_nSamplingRate = CurrentBlock().GetRate();
        m_pSpeed->setText(QString::number(m_nSamplingRate));
        m_doc.m_bViewChanged = 0;
        m_bRedisplay = false;
    }
    m_pDisplayTime->setText(QString::fromStdString(KxDisplayTimeText(m_doc.m_fDisplayTime)));
    m_pSpeed->setText(QString::number(m_nSamplingRate));
    m_dTotalLength = RecordedLength();

    if (!m_marks.MarksShown())
        for (QLabel* label : m_apMarkLabel)
            label->hide();

    for (int k = 0; k < m_nChannels; ++k) {
        CGraphAxis& y = m_apGraph[static_cast<size_t>(k)]->Axes(2);
        y.SetAutoScale(false);
        if (y.GetMinimum() != m_doc.m_display.m_afDisplayMin[k]
            || y.GetMaximum() != m_doc.m_display.m_afDisplayMax[k])
            y.SetMinMax(m_doc.m_display.m_afDisplayMin[k], m_doc.m_display.m_afDisplayMax[k]);
        m_anBoundary[static_cast<size_t>(k)] = m_doc.m_display.m_anStripBottom[k];
        UpdateChannelTexts(k);
    }
    // Boundaries stored for another channel count (or damaged in a file) would
    // leave strips without height or part of the chart empty: show equal strips.
    if (!KxStripBoundariesUsable(m_anBoundary.data(), m_nChannels))
        KxEqualStrips(m_anBoundary.data(), m_nChannels);

    if (m_doc.m_bLayoutChanged) {
        for (int j = 1; j < kChannels; ++j) {
            bool used = j < m_nChannels;
            m_pSlide->SetPointerVisible(j, used);
            if (used)
                m_pSlide->SetPointerValue(j, m_anBoundary[static_cast<size_t>(j - 1)]);
        }
        m_doc.m_bLayoutChanged = 0;
    }
}

void CKymaView::LayOut()
{
    const int W = width();
    const int H = height();
    m_layout = KxComputeChartLayout(W, H, g_nMultiByteCodePage > 0, m_anBoundary.data(), m_nChannels);
    const bool live = IsAcquiring();
    // A stop still waiting for its block keeps the graphs hidden: they hold
    // nothing until the block is loaded.
    const bool moveGraphs = (!live && !IsRecordingBusy()) || g_bScopeMode.load() || ReviewShown();
    for (int k = 0; k < kChannels; ++k) {
        size_t i = static_cast<size_t>(k);
        QWidget* controls[]
            = {m_apTitle[i], m_apAutoScale[i], m_apFullScale[i], m_apValue[i], m_apCaption[i], m_apUnits[i]};
        if (k >= m_nChannels) {
            m_apGraph[i]->hide();
            for (QWidget* w : controls)
                w->hide();
            continue;
        }
        if (moveGraphs) {
            Place(m_apGraph[i], m_layout.strip[i]);
            m_apGraph[i]->show();
        }
        Place(m_apTitle[i], m_layout.title[i]);
        Place(m_apAutoScale[i], m_layout.autoScale[i]);
        Place(m_apFullScale[i], m_layout.fullScale[i]);
        Place(m_apValue[i], m_layout.value[i]);
        Place(m_apCaption[i], m_layout.caption[i]);
        Place(m_apUnits[i], m_layout.units[i]);
        // They lie over the strip above, whose bottom they overlap: made after
        // the graphs, they stack above them. Raising them here would repaint
        // the view under them, and so paint again without end.
        for (QWidget* w : controls)
            w->show();
    }
    for (int j = 0; j < 5; ++j) {
        // The last label's box reaches past the window's edge: it is moved in
        // and its text set against the edge, under the end of the strips.
        KxRect r = m_layout.timeLabel[static_cast<size_t>(j)];
        Qt::Alignment align = Qt::AlignCenter;
        if (r.right > W && r.Width() < W) {
            r = KxRect::Sized(W - r.Width(), r.top, r.Width(), r.Height());
            align = Qt::AlignRight | Qt::AlignVCenter;
        }
        QLabel* label = m_apTimeLabel[static_cast<size_t>(j)];
        if (label->alignment() != align)
            label->setAlignment(align);
        Place(label, r);
    }
    Place(m_pScrollBar, m_layout.scrollBar);
    Place(m_pSlide, m_layout.slide);
    Place(m_pStart, m_layout.startButton);
    // While recording, "Review" or "Live" takes the end of the comment edit's row.
    KxRect comment = m_layout.commentEdit;
    if (IsRecordingBusy() && !g_bScopeMode.load()) {
        const KxRect& start = m_layout.startButton;
        const int w = start.Width() + 10;
        comment.right = std::max(comment.left + 40, comment.right - w - 5);
        const KxRect button = KxRect::Sized(start.left - w - 5, start.top, w, start.Height());
        Place(m_pReviewButton, button);
        Place(m_pLiveButton, button);
        if (m_pReviewLoading->isVisible()) {
            const int lw = 2 * w;
            comment.right = std::max(comment.left + 40, comment.right - lw - 5);
            Place(m_pReviewLoading, KxRect::Sized(button.left - lw - 5, start.top, lw, start.Height()));
        }
    }
    Place(m_pComment, comment);
    Place(m_pTimeCaption, m_layout.timeCaption);
    Place(m_pTimeReadout, m_layout.timeValue);
    Place(m_pSpeedCaption, m_layout.speedCaption);
    Place(m_pSpeed, m_layout.speedValue);
    Place(m_pDisplayCaption, m_layout.displayCaption);
    Place(m_pDisplayTime, m_layout.displayValue);
    Place(m_pMarkButton, m_layout.markButton);
    m_pCanvas->setGeometry(rect());
    m_live.SetLayout(W, H, m_layout, m_nChannels);

    if (live) {
        m_pComment->setFocus();
        m_live.RequestAutoscale(-1);
    } else {
        PlaceMarkLabels();
        // Every paint lays out; typing a mark's text into the comment edit
        // repaints the view and must keep the focus there.
        if (isVisible() && !m_pComment->hasFocus())
            m_apGraph[0]->setFocus();
    }
}

bool CKymaView::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    if (OnSessionCmdMsg(id, pUpdate) || OnChannelCmdMsg(id, pUpdate) || OnStimCmdMsg(id, pUpdate))
        return true;
    // Until a stop has finished its block, as while the display runs.
    const bool acquiring = IsAcquiring() || IsRecordingBusy();
    // A review of the running recording has the display time and cursors.
    const bool fixedWindow = acquiring && !ReviewShown();
    switch (id) {
    case ID_DSPL_HALF:
    case ID_DSPL_X2:
        if (pUpdate) {
            pUpdate->Enable(!fixedWindow);
            return true;
        }
        if (!fixedWindow)
            id == ID_DSPL_HALF ? OnDsplHalf() : OnDSPLx2();
        return true;
    case ID_VIEW_GRID:
        if (pUpdate) {
            pUpdate->Enable(true);
            pUpdate->SetCheck(m_bGrid ? 1 : 0);
            return true;
        }
        OnViewGrid();
        return true;
    case ID_CURSORS_TWO:
    case ID_CURSORS_ONE:
        if (pUpdate) {
            pUpdate->Enable(!fixedWindow);
            return true;
        }
        if (!fixedWindow)
            id == ID_CURSORS_ONE ? OnOneCursor() : OnCursorsCenter();
        return true;
    case ID_MARKS:
        if (pUpdate) {
            pUpdate->Enable(!acquiring);
            return true;
        }
        if (!acquiring)
            OnComments();
        return true;
    case ID_RESET_MARKS:
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        OnResetMarks();
        return true;
    case ID_EDIT_COPY:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
        if (pUpdate) {
            pUpdate->Enable(!acquiring);
            return true;
        }
        if (acquiring)
            return true;
        if (id == ID_EDIT_COPY)
            OnEditCopy();
        else
            OnFilePrint();
        return true;
    case ID_DOWN_SAMPLE:
        if (pUpdate) {
            pUpdate->Enable(!acquiring && m_doc.GetBlockCount() > 0);
            return true;
        }
        if (!acquiring)
            OnDownSample();
        return true;
    case ID_ANALYSIS:
    case ID_FIND_HARDWARE:
    case ID_PREVIEW:
        // Handled elsewhere, and not while acquiring: then the view claims
        // them, disabled.
        if (!acquiring)
            return false;
        if (pUpdate)
            pUpdate->Enable(false);
        return true;
    default:
        return false;
    }
}

bool CKymaView::OnDownSample()
{
    WriteLogLine("Entering CKymaView OnDownSample\n");
    if (m_doc.GetBlockCount() == 0)
        return false;
    const int chosen = CDownSampleDlg::Ask(m_doc.GetCurrentBlock().GetRate(), m_fnDownSampleDialog, this);
    if (chosen <= 0)
        return false;
    bool changed = false;
    for (int b = 0; b < m_doc.GetBlockCount(); ++b)
        changed = m_doc.DownSampleBlock(b, chosen) || changed;
    if (changed) {
        // The samples moved: the view starts over as after Open.
        m_doc.m_bNewData = 1;
        m_doc.UpdateAllViews();
    }
    return changed;
}

void CKymaView::OnViewGrid()
{
    m_bGrid = !m_bGrid;
    // Hidden graphs are switched as well, so a channel that comes into use later has the same
    // grid.
    for (CGraph* g : m_apGraph) {
        g->Axes(1).SetMajorGrid(m_bGrid);
        g->Axes(2).SetMajorGrid(m_bGrid);
    }
}

void CKymaView::HideDisplayControls()
{
    // This parks the cursors, so their positions are gone; ShowDisplayControls does not bring them
    // back.
    HideCursors();
    m_pScrollBar->hide();
    for (QLabel* l : m_apTimeLabel)
        l->hide();
    m_pSlide->hide();
    for (QLabel* l : m_apMarkLabel)
        l->hide();
    for (int k = 0; k < m_nChannels; ++k)
        m_apGraph[static_cast<size_t>(k)]->hide();
}

void CKymaView::ShowDisplayControls()
{
    // The canvas goes first, and with it a last live picture that a stop may have left up. Mark
    // labels are not shown here; LayOut deals with them once the live display has ended.
    m_pCanvas->hide();
    m_pScrollBar->show();
    for (QLabel* l : m_apTimeLabel)
        l->show();
    m_pSlide->show();
    for (int k = 0; k < m_nChannels; ++k)
        m_apGraph[static_cast<size_t>(k)]->show();
}

// The same range on all the graphs keeps the strips aligned in time, since they share one row of
// time labels.
void CKymaView::SetXRange(int n)
{
    for (CGraph* g : m_apGraph)
        g->Axes(1).SetMinMax(0, n);
}

void CKymaView::ClearGraphs()
{
    for (CGraph* g : m_apGraph)
        g->ClearData();
}
