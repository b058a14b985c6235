// The scope view: its controls and layout, activation, the command routing,
// the context menu, the journal lines, the pictures and the export. Reading,
// drawing, measuring, zooming, scrolling and the keys are in
// CScopeViewDisplay.cpp.
#include "scope/ui/CScopeView.h"

#include "analysis/KxPicture.h"
#include "analysis/ui/CExportDlg.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/KxDialogParts.h"
#include "chart/ui/CSlide.h"
#include "model/CKymaDoc.h"
#include "model/DisplaySettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// The object name is the control's numeric id as text, so a control can be looked up by its id.
// Returning the widget lets creation and naming stand in one expression.
template<class T> T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// Both graphs come from here, so they start with the same axes and the same two cursors, added in
// the order cursor 1, cursor 2. Automatic scaling is off: the ranges have to be set by code.
CGraph* MakeGraph(QWidget* parent, int id)
{
    CGraph* graph = Named(new CGraph(parent), id);
    for (int axis = 1; axis <= 2; ++axis) {
        graph->Axes(axis).SetLabelsVisible(false);
        graph->Axes(axis).SetMajorGrid(true);
        graph->Axes(axis).SetAutoScale(false);
    }
    graph->Axes(1).SetMajorDivisions(4);
    for (int i = 0; i < 2; ++i) {
        CGraphCursor& c = graph->Cursors().Add();
        c.SetColor(i == 0 ? 0x0000FF : 0x008000);
        c.SetStyle(KxCursorStyle::Line);
    }
    return graph;
}

} // namespace

CScopeView::CScopeView(CKymaDoc& doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName("CScopeView");
    setWindowTitle("Scope");
    setAutoFillBackground(true);
    QFont f = font();
    f.setPointSizeF(8.0);
    setFont(f);
    // The controls must exist before the layout, which uses each of them without a null check.
    CreateControls();
    LayoutControls();
}

CScopeView::~CScopeView() = default;

void CScopeView::CreateControls()
{
    m_pTableCtrl = Named(new QTableWidget(2, 0, this), IDC_TABLE);
    m_pTableCtrl->verticalHeader()->hide();
    m_pTableCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableCtrl->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTableCtrl->horizontalHeader()->setDefaultSectionSize(m_table.GetColumnWidth());
    m_pTableCtrl->horizontalHeader()->setMinimumSectionSize(20);
    m_pTableCtrl->horizontalHeader()->setFixedHeight(16);
    m_pTableCtrl->verticalHeader()->setDefaultSectionSize(16);
    m_pTableCtrl->setFont(QFont("DejaVu Sans Mono", 8));

    m_pGraph = MakeGraph(this, IDC_GRAPH);
    m_pMeanGraph = MakeGraph(this, IDC_MEAN_GRAPH);
    for (CGraph* graph : {m_pGraph, m_pMeanGraph}) {
        connect(graph, &CGraph::CursorChange, this, &CScopeView::OnCursorChange);
        connect(graph, &CGraph::KeyDown, this, &CScopeView::OnGraphKey);
    }
    m_pMeanLabel = Named(new QLabel("Mean", this), IDC_MEAN_LABEL);

    m_pChannelLabel = new QLabel("Channel", this);
    m_pChannelCombo = Named(new QComboBox(this), IDC_CHANNEL);
    // activated reports only the user's choice, not setCurrentIndex, so filling the combo boxes
    // from code does not call these handlers.
    connect(m_pChannelCombo, &QComboBox::activated, this, &CScopeView::OnChannelChanged);

    m_pValueLabel = new QLabel("Value from ", this);
    m_pValueCombo = Named(new QComboBox(this), IDC_VALUE_FROM);
    connect(m_pValueCombo, &QComboBox::activated, this, &CScopeView::OnValueChanged);

    m_pPrecisionLabel = new QLabel("Precision", this);
    m_pPrecision = Named(new QComboBox(this), IDC_PRECISION);
    for (int p = 1; p <= 5; ++p)
        m_pPrecision->addItem(QString::number(p));
    // The entries are 1 to 5, so index 2 is a precision of 3, the value OnInitialUpdate hands to
    // the table.
    m_pPrecision->setCurrentIndex(2);
    connect(m_pPrecision, &QComboBox::activated, this, &CScopeView::OnPrecisionChanged);

    m_pStacked = Named(new QCheckBox("Stacked", this), IDC_STACKED);
    m_pStacked->setChecked(true);
    // clicked, unlike toggled, stays silent on setChecked; code that sets the box has to set
    // m_bStacked as well.
    connect(m_pStacked, &QCheckBox::clicked, this, &CScopeView::OnStacked);

    m_pSweepsLabel = new QLabel("Display Sweeps", this);
    m_pSweepsList = Named(new QListWidget(this), IDC_SWEEPS);
    m_pSweepsList->setSelectionMode(QAbstractItemView::MultiSelection);
    // Unlike the combo boxes' signal, itemSelectionChanged also fires when code selects an item.
    // The functions that fill this list and the function list therefore raise m_bFilling while
    // they do so.
    connect(m_pSweepsList, &QListWidget::itemSelectionChanged, this, &CScopeView::OnSweepsChanged);

    m_pFunctionsLabel = Named(new QLabel("Table Functions", this), IDC_FUNCTIONS_LABEL);
    m_pFunctions = Named(new QListWidget(this), IDC_FUNCTIONS);
    m_pFunctions->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_pFunctions, &QListWidget::itemSelectionChanged, this, &CScopeView::OnFunctionsChanged);

    m_pScrollBar = Named(new QScrollBar(Qt::Horizontal, this), IDC_SCROLLBAR);
    m_pScrollBar->setRange(0, 0);
    // Two signals serve the one bar: actionTriggered reports its steps and pages, sliderReleased
    // the end of a thumb drag, which fits the released position that CScopeStretch::ScrollBy takes
    // for a thumb.
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CScopeView::OnScrollAction);
    connect(m_pScrollBar, &QScrollBar::sliderReleased, this, &CScopeView::OnScrollReleased);

    // The axis is time; nothing else is offered yet.
    m_pTimeCombo = Named(new QComboBox(this), IDC_TIME_COMBO);
    m_pTimeCombo->addItem("Time");

    m_pSlide = Named(new CSlide(this), IDC_SLIDE);
    m_pSlide->SetAxisMinMax(0.0, 100.0);
    // The pointer is placed before its signal is connected, so OnSlide cannot run while the time
    // labels below are still to be made.
    m_pSlide->SetPointerValue(1, m_nSplitPercent);
    connect(m_pSlide, &CSlide::PointerValueChanged, this, &CScopeView::OnSlide);

    for (int j = 0; j < kTimeLabels; ++j) {
        // The labels take consecutive ids from IDC_TIMELABEL1, so the ids following it have to
        // stay free for them.
        QLabel* label = Named(new QLabel(this), IDC_TIMELABEL1 + j);
        label->setAlignment(Qt::AlignLeft);
        m_apTimeLabel[static_cast<size_t>(j)] = label;
    }
}

void CScopeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

// Places everything from the widget's size and the split alone, so it can be called again at any
// time. The lower limits of 0 keep a very small window from giving negative sizes.
void CScopeView::LayoutControls()
{
    const int w = width(), h = height();
    // The split shares out the height less 80 pixels. At a height of 480 and a split of 75, g is
    // 300: the upper graph runs from 50 to 350, the mean graph from 360 to 450, and the slide
    // beside them from 50 to 450.
    const int g = static_cast<int>(m_nSplitPercent * (h - 80) * 0.01);
    m_pTableCtrl->setGeometry(88, 0, std::max(0, w - 105), 50);
    m_pGraph->setGeometry(80, 50, std::max(0, w - 95), std::max(0, g));
    m_pMeanLabel->setGeometry(90, g + 45 + 5, 60, 12);
    m_pMeanGraph->setGeometry(80, g + 55 + 5, std::max(0, w - 95), std::max(0, h - g - 85 - 5));
    m_pSlide->setGeometry(w - 15, 50, 15, std::max(0, h - 80));
    m_pScrollBar->setGeometry(110, h - 15, std::max(0, w - 225), 15);
    m_pTimeCombo->setGeometry(w - 85, h - 18, 70, 18);
    // The selectors down the left edge; the Part's places of the lists kept.
    m_pChannelLabel->setGeometry(2, 4, 76, 14);
    m_pChannelCombo->setGeometry(0, 18, 78, 22);
    m_pValueLabel->setGeometry(2, 44, 76, 14);
    m_pValueCombo->setGeometry(0, 58, 78, 22);
    m_pPrecisionLabel->setGeometry(2, 84, 76, 14);
    m_pPrecision->setGeometry(0, 98, 78, 22);
    m_pStacked->setGeometry(2, 126, 76, 20);
    m_pSweepsLabel->setGeometry(2, 184, 76, 14);
    m_pSweepsList->setGeometry(10, 200, 70, 100);
    m_pFunctionsLabel->setGeometry(0, 310, 80, 16);
    m_pFunctions->setGeometry(0, 330, 80, 100);
    FitColumnTexts();
    PlaceTimeLabels();
}

// --- Activation ------------------------------------------------------------------

void CScopeView::OnInitialUpdate()
{
    // Brings the controls and the values kept beside them to the same defaults. Setting the check
    // box and the combo box from code does not call their handlers, so m_bStacked and the table's
    // precision are set by hand; change either default in both places.
    m_pStacked->setChecked(true);
    m_bStacked = true;
    m_pPrecision->setCurrentIndex(2);
    m_table.SetPrecision(3);
    m_pSlide->SetPointerValue(1, 75.0);
    m_nSplitPercent = 75;
    m_pMeanLabel->setText("Mean");
    // The column switches are read only: the application stores the list's
    // choice into the document at start-up, whether or not this view is built.
    m_table.Attach(&m_doc.m_display);
    m_table.SetTransposed(true);
    ShowTable();
}

// Both tests are needed: a document with blocks can still have no sweep selected, and the
// selection can be older than a document that has since been emptied.
bool CScopeView::HasSweeps() const
{
    return m_doc.GetBlockCount() > 0 && !m_anSweeps.empty();
}

void CScopeView::OnActivateView(bool bActivate)
{
    if (!bActivate) {
        WriteLogLine("Leaving ScopeView \n");
        return;
    }
    WriteLogLine("Entering ScopeView \n");
    // The previous view is read before this one enters its own number, 3, which paintEvent also
    // tests. Coming from another view always reads the document again; activating this view twice
    // in a row keeps zoom, cursors and selection unless the block count or the path changed.
    const int last = g_nLastActiveView;
    g_nLastActiveView = 3;
    const bool changed = m_nShownBlocks != m_doc.GetBlockCount() || m_strShownPath != m_doc.GetPathName();
    if (last != 3 || changed || !HasSweeps())
        ResetFromDocument();
    // The graph needs the focus for its KeyDown signal to reach OnGraphKey.
    m_pGraph->setFocus();
}

// Rebuilds the lists, the selection and the stretch from the document. The channel and the value
// sweep chosen before are kept where the new document still has them; every sweep is selected
// again and the zoom is lost.
void CScopeView::ResetFromDocument()
{
    m_bFilling = true;
    // Count and path are what paintEvent compares with the document. They are noted before the
    // branch for an empty document, so that case too counts as shown and does not ask for another
    // reading at each paint.
    m_nShownBlocks = m_doc.GetBlockCount();
    m_strShownPath = m_doc.GetPathName();
    m_pChannelCombo->clear();
    m_pSweepsList->clear();
    m_pValueCombo->clear();
    m_anSweeps.clear();
    m_table.Attach(&m_doc.m_display);
    m_table.SetColumnsFromList(true);
    m_pFunctions->clear();
    for (const CMeasureTable::CFunctionEntry& e : m_table.FunctionList()) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.caption), m_pFunctions);
        item->setSelected(e.selected);
    }
    if (m_doc.GetBlockCount() == 0) {
        // -1 marks that no first sweep was measured; ShowNewSweeps then refuses to append and
        // comes back here for a full rebuild.
        m_nShownFirstSamples = -1;
        m_sweeps.Reset(0);
        m_stretch.Reset(0);
        m_pGraph->ClearData();
        m_pGraph->Plots().RemoveAll();
        // Cleared along with the plots, so that no serial is left standing for a curve the graph
        // has dropped.
        m_anPlotSerial.clear();
        m_pMeanGraph->ClearData();
        // This branch returns early, so it has to lower the flag itself; left raised, it would
        // mark every later selection as a fill.
        m_bFilling = false;
        UpdateScrollBar();
        PlaceTimeLabels();
        ShowTable();
        return;
    }
    CBlock& first = m_doc.m_blocks.front();
    // A first block without channels counts as 0 samples; the stretch then still has its minimum
    // count of 10.
    m_nShownFirstSamples = first.m_channels.empty() ? 0 : first.m_channels[0].GetSampleCount();
    for (size_t c = 0; c < first.m_channels.size(); ++c)
        m_pChannelCombo->addItem(QString::fromStdString(first.m_channels[c].GetTitle()), static_cast<int>(c));
    // A channel number past the end falls back to the last one: 5 becomes 1 when the new document
    // has two channels. With no channels it becomes 0, findData finds nothing and the box shows no
    // choice.
    m_nChannel = std::clamp(m_nChannel, 0, std::max(0, m_pChannelCombo->count() - 1));
    m_pChannelCombo->setCurrentIndex(m_pChannelCombo->findData(m_nChannel));
    for (int b = 0; b < m_doc.GetBlockCount(); ++b) {
        auto* item = new QListWidgetItem(QString::fromStdString(SweepName(b)), m_pSweepsList);
        // The item is already in the list, so selecting it fires OnSweepsChanged under m_bFilling;
        // the selection is recorded by hand in m_anSweeps.
        item->setSelected(true);
        m_anSweeps.push_back(b);
    }
    if (m_nValueSweep < 0 || m_nValueSweep >= m_doc.GetBlockCount())
        m_nValueSweep = 0;
    FillValueCombo();
    m_bFilling = false;
    // The stretch has to know the new length before anything is drawn from it, and the cursors
    // have to be placed before the region between them is measured.
    m_stretch.Reset(m_nShownFirstSamples);
    Redraw();
    m_stretch.CursorsToThirds();
    PlaceCursors();
    Measure();
}

// The index is not checked: block must be below the document's block count. An unnamed block 0
// becomes "Sweep 1".
std::string CScopeView::SweepName(int block) const
{
    const std::string& title = m_doc.m_blocks[static_cast<size_t>(block)].m_strTitle;
    // A block without a name (a recording made before sweeps were named)
    // is called by its place.
    return title.empty() ? KxFormat("Sweep %d", block + 1) : title;
}

// Offers just the selected sweeps. Each entry carries its block number, since row and block differ
// once a sweep is deselected: with sweeps 0, 2 and 3, block 2 is in row 1.
void CScopeView::FillValueCombo()
{
    // Callers may be in the middle of their own fill, as ResetFromDocument is. The old state is
    // put back at the end instead of false, which would end the caller's fill too early.
    const bool filling = m_bFilling;
    m_bFilling = true;
    m_pValueCombo->clear();
    for (int b : m_anSweeps)
        m_pValueCombo->addItem(QString::fromStdString(SweepName(b)), b);
    // When the value sweep is no longer selected, the first selected one takes over; with nothing
    // selected the number is 0 and the box stays empty.
    if (std::find(m_anSweeps.begin(), m_anSweeps.end(), m_nValueSweep) == m_anSweeps.end())
        m_nValueSweep = m_anSweeps.empty() ? 0 : m_anSweeps.front();
    m_pValueCombo->setCurrentIndex(m_pValueCombo->findData(m_nValueSweep));
    FitColumnTexts();
    m_bFilling = filling;
}

void CScopeView::FitColumnTexts()
{
    kxdlg::FitTexts({m_pChannelLabel, m_pValueLabel, m_pPrecisionLabel, m_pSweepsLabel, m_pFunctionsLabel,
        m_pChannelCombo, m_pValueCombo});
}

void CScopeView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A sweep kept by a scope session reaches the views as a repaint; it is
    // read after this paint, never inside it.
    if (isVisible() && !m_bShowPending && g_nLastActiveView == 3
        && (m_nShownBlocks != m_doc.GetBlockCount() || m_strShownPath != m_doc.GetPathName())) {
        // Several paints may come before the timer fires; the flag lets only the first of them
        // queue a reading.
        m_bShowPending = true;
        // With this as its context, the timer's call is dropped if the view is destroyed first.
        // The flag is lowered before the reading, so a change that comes later can queue another.
        QTimer::singleShot(0, this, [this] {
            m_bShowPending = false;
            ShowNewSweeps();
        });
    }
}

// Appends sweeps when the same recording has only grown, which keeps the stretch and the sweeps
// already read; any other change leads to a full reset. Growing from 3 blocks to 5 reads just
// blocks 3 and 4.
void CScopeView::ShowNewSweeps()
{
    const int blocks = m_doc.GetBlockCount();
    // The order of the tests matters: a count above m_nShownBlocks, itself above 0, proves that
    // there is a front block before it is looked at. A first sweep of another length means other
    // data under the same path, so the stretch would no longer fit.
    const bool grown = blocks > m_nShownBlocks && m_nShownBlocks > 0 && m_strShownPath == m_doc.GetPathName()
        && m_nShownFirstSamples >= 0 && !m_doc.m_blocks.front().m_channels.empty()
        && m_doc.m_blocks.front().m_channels[0].GetSampleCount() == m_nShownFirstSamples;
    if (!grown) {
        // Between the paint and this call the view may have been activated and reset already; then
        // nothing differs and nothing is done.
        if (blocks != m_nShownBlocks || m_strShownPath != m_doc.GetPathName())
            ResetFromDocument();
        return;
    }
    m_bFilling = true;
    for (int b = m_nShownBlocks; b < blocks; ++b) {
        auto* item = new QListWidgetItem(QString::fromStdString(SweepName(b)), m_pSweepsList);
        item->setSelected(true);
        m_anSweeps.push_back(b);
        ReadSweep(b);
    }
    // Raised only after the loop, which starts from the old value. Left as it was, every paint
    // would queue the same sweeps again.
    m_nShownBlocks = blocks;
    FillValueCombo();
    m_bFilling = false;
    ShowPlots();
    PlaceTimeLabels();
    Measure();
}

// --- Commands ---------------------------------------------------------------------

bool CScopeView::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    // One switch answers two questions. With pUpdate it only says whether the command is available
    // and runs nothing; with null it carries the command out. Either way true means the id belongs
    // to this view. A new command needs both halves, or asking for its state would run it.
    const bool data = HasSweeps();
    switch (id) {
    case ID_ZOOM_IN:
    case ID_DSPL_HALF:
        if (pUpdate) {
            pUpdate->Enable(data && m_stretch.CanHalve());
            return true;
        }
        OnZoomIn();
        return true;
    case ID_ZOOM_OUT:
    case ID_DSPL_X2:
        if (pUpdate) {
            pUpdate->Enable(data && m_stretch.CanDouble());
            return true;
        }
        OnZoomOut();
        return true;
    case ID_TWO_CURSORS:
        if (pUpdate) {
            pUpdate->Enable(data);
            return true;
        }
        OnTwoCursors();
        return true;
    case ID_ADD_DATA:
    case ID_ADD_TITLE:
    case ID_ADD_MEAN:
        // The journal commands stay available without sweeps, as they take their text from the
        // table and not from the sweeps.
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        if (id == ID_ADD_DATA)
            OnAddData();
        else if (id == ID_ADD_TITLE)
            OnAddTitle();
        else
            OnAddMean();
        return true;
    case ID_EDIT_COPY:
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        OnEditCopy();
        return true;
    case ID_EXPORT:
        if (pUpdate) {
            pUpdate->Enable(data);
            return true;
        }
        OnExport();
        return true;
    default:
        // Not one of this view's commands; the caller can offer the id elsewhere.
        return false;
    }
}

void CScopeView::AppendJournal(const std::string& line)
{
    // The line is only added to the text waiting in the document. Each one ends in a line break,
    // so several commands in a row give separate lines.
    m_doc.m_strPendingJournal += line;
    m_doc.m_strPendingJournal += "\n";
}

void CScopeView::OnAddData()
{
    AppendJournal(m_table.GetValueLine());
}

void CScopeView::OnAddTitle()
{
    AppendJournal(m_table.GetTitleLine());
}

void CScopeView::OnAddMean()
{
    AppendJournal(m_table.GetMeanLine());
}

// The caller has to see to the menu's deletion; otherwise it lives as long as the view, its
// parent. The states are taken once, while building, so a menu kept for later would show old ones.
QMenu* CScopeView::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("194");
    struct {
        int id;
        const char* text;
    } items[] = {{ID_ZOOM_IN, "Zoom  In"}, {ID_ZOOM_OUT, "Zoom Out"}, {0, nullptr},
        {ID_ADD_DATA, "Add Data to &Jrnl"}, {ID_ADD_TITLE, "Add Title to Jrnl"},
        {ID_ADD_MEAN, "Add Mean to Journal"}};
    for (const auto& item : items) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::number(item.id));
        // Asking OnCmdMsg keeps the menu in step with the command's other users: an entry is
        // enabled only when the command is handled here and reported as available.
        CCmdUI state(item.id);
        action->setEnabled(OnCmdMsg(item.id, &state) && state.m_bEnabled);
        // The lambda runs long after items is gone, so it keeps its own copy of the id.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
    }
    return menu;
}

void CScopeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint p = event->pos();
    // Only the area around the graphs opens the menu: in a view of 800 by 480, x below 790 and y
    // from 31 to 389.
    if (!(p.x() < width() - 10 && p.y() > 30 && p.y() < height() - 90))
        return;
    QMenu* menu = BuildContextMenu();
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Pictures and export --------------------------------------------------------------

namespace {
QImage Grab(QWidget* w, const QRect& r)
{
    // A rectangle without area would give a null image that cannot be painted on, hence at least
    // one pixel each way. A new QImage holds undefined pixels; the fill gives a colour to those
    // that render leaves alone, such as rows below the view's edge.
    QImage image(r.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(w->palette().color(QPalette::Window));
    QPainter p(&image);
    w->render(&p, QPoint(), QRegion(r), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    p.end();
    return image;
}
} // namespace

QImage CScopeView::CopyImage()
{
    // The graphs, labels and cursors, without the selectors and the table.
    const QRect source(80, 50, std::max(1, width() - 100), std::max(1, height() - 45));
    // The size differs from the source's, so the picture is slightly stretched: a view of 800 by
    // 480 gives 700 by 435 pixels, scaled to 705 by 400.
    const QSize size(std::max(1, width() - 95), std::max(1, height() - 80));
    return Grab(this, source).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage CScopeView::PngImage()
{
    // Not scaled, and wider than CopyImage's source: it reaches the right edge, so the slide is in
    // it, and stops 15 pixels above the bottom, where the scroll bar begins.
    return Grab(this, QRect(80, 50, std::max(1, width() - 80), std::max(1, height() - 65)));
}

void CScopeView::OnEditCopy()
{
    m_capture = CopyImage();
    QApplication::clipboard()->setImage(m_capture);
}

// Collects the values in the channel's units, not the normalised ones that are drawn. Names and
// values are added in the same pass, so entry s of both belongs to the same sweep.
KxScopeExportData CScopeView::ExportData() const
{
    KxScopeExportData data;
    data.count = m_sweeps.Length();
    data.firstTime = FirstShownTime();
    data.rate = ValueRate();
    for (int s = 0; s < m_sweeps.Count(); ++s) {
        const KxSweepTrace& t = m_sweeps.Sweep(s);
        data.names.push_back(SweepName(t.block));
        data.values.push_back(t.values);
    }
    return data;
}

KxSelection CScopeView::AppletSelection() const
{
    // One channel: the "Value from" sweep with the channel's title, units
    // and display range.
    KxSelection sel;
    // Without the value sweep among those held, the selection goes back as it was constructed,
    // with no reader set.
    const int value = m_sweeps.PositionOf(m_nValueSweep);
    if (value < 0)
        return sel;
    const CBlock& b = m_doc.m_blocks[static_cast<size_t>(m_nValueSweep)];
    // The channel list comes from the first block, and this block may have fewer channels; title
    // and units are then empty. The display range is indexed by the clamped c, as its arrays have
    // their own fixed size.
    const bool has = m_nChannel >= 0 && m_nChannel < static_cast<int>(b.m_channels.size());
    const int c = std::clamp(m_nChannel, 0, static_cast<int>(DisplaySettings::kChannels) - 1);
    sel.nChannels = 1;
    sel.nSamples = m_sweeps.Length();
    sel.nRate = ValueRate();
    sel.dStartTime = FirstShownTime();
    sel.displayed = {true};
    sel.titles = {has ? b.GetChannel(m_nChannel).GetTitle() : std::string()};
    sel.units = {has ? b.GetChannel(m_nChannel).GetUnits() : std::string()};
    sel.displayMax = {m_doc.m_display.m_afDisplayMax[c]};
    sel.displayMin = {m_doc.m_display.m_afDisplayMin[c]};
    // The reader keeps a pointer into m_sweeps, so the selection has to be used up before a sweep
    // is added or the sweeps are reset. OnExport passes it straight to the writer.
    const std::vector<float>* values = &m_sweeps.Sweep(value).values;
    sel.read = [values](int, int offset, int n, float* out) {
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(offset + i);
            // Points past a short sweep's end are written as 0, as in the text.
            out[i] = k < values->size() && !std::isnan((*values)[k]) ? (*values)[k] : 0.0f;
        }
    };
    return sel;
}

namespace {
bool IsFolder(const std::string& path)
{
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

KxRgbImage ToRgb(const QImage& source)
{
    // The conversion comes first because the loop reads each line as 32-bit pixels. RGB32 keeps
    // its top byte at 0xFF, which the mask removes: 0xFFFF8000 becomes 0x00FF8000.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    KxRgbImage rgb;
    rgb.nWidth = image.width();
    rgb.nHeight = image.height();
    rgb.pixels.reserve(static_cast<size_t>(rgb.nWidth) * static_cast<size_t>(rgb.nHeight));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            rgb.pixels.push_back(line[x] & 0xFFFFFFu);
    }
    return rgb;
}
} // namespace

// Returns true only when a file was written. No sweeps, a cancelled dialog, a refused replacement
// and a failed write all give false; only the failed write shows an error message.
bool CScopeView::OnExport()
{
    WriteLogLine("Entering CScopeView OnExport\n");
    if (!HasSweeps())
        return false;
    // A typed relative name goes where the last export went, else beside
    // the recording, else home.
    std::string folder = m_strExportFolder;
    if (!IsFolder(folder))
        folder = std::filesystem::path(m_doc.GetPathName()).parent_path().string();
    if (!IsFolder(folder))
        folder = QDir::homePath().toStdString();

    // The dialog works on a copy, so cancelling it leaves the remembered choice as it was.
    KxExportChoice choice = m_exportChoice;
    bool ok = false;
    // A function set in m_exportDialog takes the place of the dialog: it fills in the choice and
    // returns whether to go on.
    if (m_exportDialog) {
        ok = m_exportDialog(choice);
    } else {
        CExportDlg dlg(choice, g_nFeatureLevel == 103, folder, this);
        ok = dlg.exec() == QDialog::Accepted;
    }
    if (!ok)
        return false;
    m_exportChoice = choice;
    bool ask = false;
    const std::string path = KxExportTarget(choice, folder, ask);
    if (ask
        && KxMessage(
               path + " already exists.\nDo you want to replace it?", KxButtons::YesNo, KxIcon::Question)
            != KxAnswer::Yes)
        return false;

    std::string error;
    bool written = false;
    switch (choice.nType) {
    case kExportText:
        written = KxScopeWriteText(path, KxScopeTextTable(ExportData(), choice.bChannelInfo, choice.bTime));
        break;
    case kExportApplet:
        written = KxWriteAppletData(AppletSelection(), path, error);
        break;
    case kExportBitmap:
        // The exported bitmap is the picture that Copy puts on the clipboard, and it too stays in
        // m_capture.
        m_capture = CopyImage();
        written = KxWritePicture(ToRgb(m_capture), false, path, error);
        break;
    case kExportPng:
        written = KxWritePicture(ToRgb(PngImage()), true, path, error);
        break;
    default:
        return false;
    }
    if (!written) {
        WriteLogLine("Export of " + path + " failed: " + error + "\n");
        KxMessage("Error: Cannot create Export File", KxButtons::Ok, KxIcon::Error);
        return false;
    }
    // Remembered only after a successful write, so a folder that could not be written to does not
    // become the next starting point.
    m_strExportFolder = std::filesystem::path(path).parent_path().string();
    return true;
}
