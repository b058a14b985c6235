// The analysis window: its controls and layout, activation, the command
// routing, the context menu and the pictures. Loading, plotting, measuring,
// scrolling and the keys are in CAnalysisDisplay.cpp.
#include "analysis/ui/CAnalysis.h"

#include "analysis/ui/CFindDlg.h"

#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/KxDialogParts.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Sets the object name to the control id in decimal, so IDC_TABLE gives "1253", and hands the same
// pointer back so that creating and naming fit in one expression. The template keeps the concrete
// widget type, which the members need.
template<class T> T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

} // namespace

// The window keeps only a reference to the document, so the document must outlive it. The font is
// set before the children are created and reaches them by inheritance; CreateControls must run
// before LayoutControls, which uses the control pointers without testing them.
CAnalysis::CAnalysis(CKymaDoc& doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName("CAnalysis");
    setWindowTitle("ZOOM");
    setAutoFillBackground(true);
    QFont f = font();
    f.setPointSizeF(8.0);
    setFont(f);
    CreateControls();
    LayoutControls();
}

CAnalysis::~CAnalysis() = default;

// The controls are children of this window, so Qt deletes them with it and the members only point
// at them. The signals differ in what raises them: clicked and activated come from the user alone,
// while itemSelectionChanged also comes when code changes a list, which is why ResetLayout raises
// m_bFilling while it fills them.
void CAnalysis::CreateControls()
{
    m_pTableCtrl = Named(new QTableWidget(1, 0, this), IDC_TABLE);
    m_pTableCtrl->verticalHeader()->hide();
    m_pTableCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableCtrl->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTableCtrl->horizontalHeader()->setDefaultSectionSize(m_table.GetColumnWidth());
    m_pTableCtrl->horizontalHeader()->setMinimumSectionSize(20);
    m_pTableCtrl->verticalHeader()->setDefaultSectionSize(18);
    m_pTableCtrl->setFont(QFont("DejaVu Sans Mono", 8));

    m_pGraph = Named(new CGraph(this), IDC_GRAPH);
    m_pGraph->Axes(1).SetLabelsVisible(false);
    m_pGraph->Axes(2).SetLabelsVisible(false);
    m_pGraph->Axes(1).SetMajorGrid(true);
    m_pGraph->Axes(2).SetMajorGrid(true);
    m_pGraph->Axes(1).SetMajorDivisions(4);
    m_pGraph->Axes(1).SetAutoScale(false);
    m_pGraph->Axes(2).SetAutoScale(false);
    for (int i = 0; i < 2; ++i) {
        CGraphCursor& c = m_pGraph->Cursors().Add();
        c.SetColor(i == 0 ? 0x0000FF : 0x008000);
        c.SetStyle(KxCursorStyle::Line);
    }
    connect(m_pGraph, &CGraph::CursorChange, this, &CAnalysis::OnCursorChange);
    connect(m_pGraph, &CGraph::KeyDown, this, &CAnalysis::OnGraphKey);

    m_pPrevBlock = Named(new QPushButton("<B", this), IDC_PREV_BLOCK);
    m_pNextBlock = Named(new QPushButton("B>", this), IDC_NEXT_BLOCK);
    connect(m_pPrevBlock, &QPushButton::clicked, this, &CAnalysis::OnPrevBlock);
    connect(m_pNextBlock, &QPushButton::clicked, this, &CAnalysis::OnNextBlock);

    m_pStacked = Named(new QCheckBox("Stacked", this), IDC_STACKED);
    m_pStacked->setChecked(true);
    connect(m_pStacked, &QCheckBox::clicked, this, &CAnalysis::OnStacked);

    m_pPrecisionLabel = new QLabel("Precision", this);
    m_pPrecision = Named(new QComboBox(this), IDC_PRECISION);
    for (int p = 1; p <= 4; ++p)
        m_pPrecision->addItem(QString::number(p));
    // Index 2 is the entry "3", because the entries start at 1. Setting it here does not raise
    // activated, so OnPrecisionChanged does not run.
    m_pPrecision->setCurrentIndex(2);
    connect(m_pPrecision, &QComboBox::activated, this, &CAnalysis::OnPrecisionChanged);

    m_pValueLabel = new QLabel("Value from Ch", this);
    m_pValueCombo = Named(new QComboBox(this), IDC_VALUE_CHANNEL);
    connect(m_pValueCombo, &QComboBox::activated, this, &CAnalysis::OnValueChannelChanged);

    m_pXYLabel = new QLabel("XY", this);
    m_pXYCombo = Named(new QComboBox(this), IDC_XY);
    connect(m_pXYCombo, &QComboBox::activated, this, &CAnalysis::OnXYChanged);

    m_pChannelsLabel = new QLabel("Display Channels", this);
    m_pChannels = Named(new QListWidget(this), IDC_CHANNELS);
    m_pChannels->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_pChannels, &QListWidget::itemSelectionChanged, this, &CAnalysis::OnChannelsChanged);

    m_pFunctionsLabel = new QLabel("Table Functions", this);
    m_pFunctions = Named(new QListWidget(this), IDC_FUNCTIONS);
    m_pFunctions->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_pFunctions, &QListWidget::itemSelectionChanged, this, &CAnalysis::OnFunctionsChanged);

    // Single shot, and every start() begins the 100 ms again, so a series of resize events ends in
    // one Replot. The block is tested again at the timeout because an activation with an empty
    // document may have cleared m_pBlock while the timer ran.
    m_pReplotTimer = new QTimer(this);
    m_pReplotTimer->setSingleShot(true);
    m_pReplotTimer->setInterval(100);
    connect(m_pReplotTimer, &QTimer::timeout, this, [this] {
        if (m_pBlock)
            Replot();
    });

    m_pScrollBar = Named(new QScrollBar(Qt::Horizontal, this), IDC_SCROLLBAR);
    // actionTriggered reports the user's moves of the bar and not setValue, so positioning the bar
    // from code does not come back here as a scroll.
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CAnalysis::OnScrollAction);
    connect(m_pScrollBar, &QScrollBar::sliderReleased, this, &CAnalysis::OnScrollReleased);

    // The ids run on from the first one, 1414 + 0 to 1414 + 49 = 1463, so changing kMarkLabels
    // past 50 would run into the time labels, which begin at 1464.
    for (int j = 0; j < kMarkLabels; ++j) {
        QLabel* label = Named(new QLabel(this), IDC_MARKLABEL1 + j);
        label->setStyleSheet("color: #800000;");
        label->hide();
        m_apMarkLabel[static_cast<size_t>(j)] = label;
    }
    for (int j = 0; j < kTimeLabels; ++j) {
        QLabel* label = Named(new QLabel(this), IDC_TIMELABEL1 + j);
        label->setAlignment(Qt::AlignCenter);
        m_apTimeLabel[static_cast<size_t>(j)] = label;
    }
}

// The controls move at once, but the curves wait for the timer.
void CAnalysis::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    // The envelopes follow the new width once the user stops resizing; a
    // long stretch is not read again at every step of the drag.
    if (m_pBlock)
        m_pReplotTimer->start();
}

// A fixed column of about 80 pixels on the left, the rest stretched with the window. At 800 by 600
// the graph is 705 by 495 and ends at y = 545, which leaves 55 pixels beneath it down to the
// bottom edge, the last 15 of them for the scroll bar. The max calls keep sizes from going
// negative in a tiny window. CaptureRect repeats the 80, 50 and 15 used here, so they must change
// together.
void CAnalysis::LayoutControls()
{
    const int w = width(), h = height();
    m_pTableCtrl->setGeometry(88, 0, std::max(0, w - 105), 50);
    m_pGraph->setGeometry(80, 50, std::max(0, w - 95), std::max(0, h - 105));
    m_pPrevBlock->setGeometry(0, 2, 38, 22);
    m_pNextBlock->setGeometry(40, 2, 38, 22);
    m_pStacked->setGeometry(2, 28, 76, 20);
    m_pPrecisionLabel->setGeometry(2, 50, 76, 16);
    m_pPrecision->setGeometry(0, 66, 78, 22);
    m_pValueLabel->setGeometry(2, 92, 76, 16);
    m_pValueCombo->setGeometry(0, 108, 78, 22);
    m_pXYLabel->setGeometry(2, 134, 76, 16);
    m_pXYCombo->setGeometry(0, 150, 78, 22);
    m_pChannelsLabel->setGeometry(2, 176, 76, 16);
    m_pChannels->setGeometry(0, 192, 78, 120);
    m_pFunctionsLabel->setGeometry(2, 316, 76, 16);
    m_pFunctions->setGeometry(0, 332, 78, std::max(60, h - 332 - 20));
    m_pScrollBar->setGeometry(110, h - 15, std::max(0, w - 225), 15);
    FitColumnTexts();
    PlaceTimeLabels();
}

void CAnalysis::FitColumnTexts()
{
    kxdlg::FitTexts({m_pPrecisionLabel, m_pValueLabel, m_pXYLabel, m_pChannelsLabel, m_pFunctionsLabel,
        m_pValueCombo, m_pXYCombo});
}

// --- Activation ------------------------------------------------------------------

// Reads the document's column switches; the application stores the list's
// choice into the document at start-up, whether or not this view is built.
void CAnalysis::OnInitialUpdate()
{
    // Attached here as well as in ResetLayout, which OnActivateView reaches only when a block has
    // to be loaded.
    m_table.Attach(&m_doc.m_display);
    m_table.SetTransposed(false);
}

// True when the stretch on show no longer matches the document. m_pBlock may point at a block that
// is gone by now, so it is only compared here and never followed.
bool CAnalysis::NeedsReload() const
{
    if (!m_pBlock || m_doc.m_bNewData || m_nLoadedBlocks != m_doc.GetBlockCount()
        || m_strLoadedPath != m_doc.GetPathName())
        return true;
    // The index is checked against the count before the block's address is taken. Comparing
    // addresses catches blocks that were moved in memory or replaced while their count stayed the
    // same.
    if (m_nBlockIndex < 0 || m_nBlockIndex >= m_doc.GetBlockCount()
        || &m_doc.m_blocks[static_cast<size_t>(m_nBlockIndex)] != m_pBlock)
        return true;
    // Exact comparison of floats is right here, because RememberLoaded copied these very values;
    // any difference means the document's cursors were set anew.
    return m_fLoadedTime1 != m_doc.m_fCursor1Time || m_fLoadedTime2 != m_doc.m_fCursor2Time;
}

// Stores what NeedsReload compares at the next activation. The block pointer and index are
// compared too, but OnActivateView sets those itself before calling this.
void CAnalysis::RememberLoaded()
{
    m_fLoadedTime1 = m_doc.m_fCursor1Time;
    m_fLoadedTime2 = m_doc.m_fCursor2Time;
    m_nLoadedBlocks = m_doc.GetBlockCount();
    m_strLoadedPath = m_doc.GetPathName();
}

// Activation ends in one of three ways: an empty document clears the graph, an unchanged one keeps
// its zoom and cursors and is only measured again, and anything else loads the block afresh from
// the document's two cursor times. Deactivation does nothing.
void CAnalysis::OnActivateView(bool bActivate)
{
    if (!bActivate)
        return;
    WriteLogLine("Analysis OnActivateView \n");
    g_nLastActiveView = 1;
    if (m_doc.m_blocks.empty()) {
        m_pScrollBar->hide();
        // A null block also makes NeedsReload true, so the first activation after data arrives
        // does a full load, and ResetLayout then decides whether the scroll bar shows again.
        m_pBlock = nullptr;
        m_pGraph->ClearData();
        return;
    }
    if (!NeedsReload()) {
        // The settings may have changed the columns meanwhile.
        m_table.FillFunctionList();
        m_table.SetColumnsFromList(false);
        Remeasure();
        m_pGraph->setFocus();
        return;
    }
    ResetLayout();
    int index = m_doc.GetCurrentBlockIndex();
    if (index < 0 || index >= m_doc.GetBlockCount())
        m_doc.SetCurrentBlock(0);
    index = m_doc.LocateTime(-1.0);
    // A negative index means that no block was located; the first one is taken instead, which
    // exists because the empty document returned above.
    if (index < 0)
        index = 0;
    m_doc.SetCurrentBlock(index);
    m_nBlockIndex = index;
    // Points into the document's own container, so it holds only as long as the blocks stay where
    // they are; NeedsReload looks for that at each activation.
    m_pBlock = &m_doc.m_blocks[static_cast<size_t>(index)];
    // The first channel's sample count stands for the whole block; a block without channels counts
    // as 0 samples.
    m_stretch.SetBlock(m_pBlock->m_channels.empty() ? 0 : m_pBlock->m_channels[0].GetSampleCount(),
        m_pBlock->GetRate(), m_pBlock->GetStartTime());
    m_stretch.LoadTimes(m_doc.m_fCursor1Time, m_doc.m_fCursor2Time);
    m_bHalfEnabled = true;
    RememberLoaded();
    UpdateBlockButtons();
    Replot();
    // The arrow keys move the cursors as soon as the window shows.
    m_pGraph->setFocus();
}

// Rebuilds the lists from the current block. m_bFilling stays up throughout because clearing and
// selecting raise the same signals as the user's clicks; a return added in the middle would have
// to lower it.
void CAnalysis::ResetLayout()
{
    m_bFilling = true;
    CBlock& block = m_doc.GetCurrentBlock();
    // The smallest of the document's count, the block's own channels and 16: a document of 8 with
    // a block of 6 gives 6, and 20 with 18 gives 16. The loops below index the block's channels up
    // to this count.
    m_nChannels = std::clamp(std::min(m_doc.m_nChannels, static_cast<int>(block.m_channels.size())), 0,
        static_cast<int>(kChannels));
    // Entry 0 plots against time; entry k against channel k.
    m_pXYCombo->clear();
    m_pXYCombo->addItem("None");
    for (int c = 0; c < kChannels; ++c)
        m_pXYCombo->addItem(QString::number(c + 1));
    // The combo has 17 entries whatever the block holds, so a choice outlives a reload even if the
    // new block lacks that channel; the table mode below deals with that case.
    if (m_nXYChannel > m_pXYCombo->count() - 1)
        m_nXYChannel = 0;
    m_pXYCombo->setCurrentIndex(m_nXYChannel);

    m_pValueCombo->clear();
    m_pChannels->clear();
    for (int c = 0; c < m_nChannels; ++c) {
        const QString title = QString::fromStdString(block.GetChannel(c).GetTitle());
        m_pValueCombo->addItem(title, c);
        m_pChannels->addItem(title);
    }
    // With 4 channels an earlier choice of 6 becomes 3. The inner max keeps the upper bound at 0
    // when there are no channels, since std::clamp needs bounds in order.
    m_nValueChannel = std::clamp(m_nValueChannel, 0, std::max(0, m_nChannels - 1));
    m_pValueCombo->setCurrentIndex(m_nValueChannel);
    // Each reload plots all available channels again and drops the user's earlier selection. The
    // flags, the count and the selected rows are set together so that they agree.
    m_nPlottedCount = 0;
    for (int c = 0; c < kChannels; ++c) {
        const bool on = c < m_nChannels;
        m_abPlotted[static_cast<size_t>(c)] = on ? 1 : 0;
        if (on) {
            m_pChannels->item(c)->setSelected(true);
            ++m_nPlottedCount;
        }
    }

    m_table.Attach(&m_doc.m_display);
    // With 8 channels, entry 0 gives the normal table, entry 5 the XY table, and entry 12, a
    // channel this block does not have, no table mode at all.
    m_table.SetMode(m_nXYChannel == 0
            ? CMeasureTable::kModeNormal
            : (m_nXYChannel > m_nChannels ? CMeasureTable::kModeNone : CMeasureTable::kModeXY));
    m_pFunctions->clear();
    for (const CMeasureTable::CFunctionEntry& e : m_table.FunctionList()) {
        // Giving the list as parent adds the item to it at once; setSelected has an effect only on
        // an item that is already in a list.
        auto* item = new QListWidgetItem(QString::fromStdString(e.caption), m_pFunctions);
        item->setSelected(e.selected);
    }
    m_pScrollBar->setVisible(m_nXYChannel == 0);
    FitColumnTexts();
    m_bFilling = false;
}

// --- Commands ---------------------------------------------------------------------

bool CAnalysis::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    // Every command here answers two requests. With pUpdate it only reports whether it is enabled;
    // without it the command runs, and the enabled test is not repeated. False means the id is not
    // handled here, which BuildContextMenu relies on to grey an entry.
    const bool normal = m_nXYChannel == 0;
    switch (id) {
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_DSPL_X2:
    case ID_TWO_CURSORS:
        if (pUpdate) {
            pUpdate->Enable(normal && m_pBlock);
            return true;
        }
        // ID_DSPL_X2 has no branch of its own: it falls to the last one and does the same as
        // zooming out.
        if (id == ID_ZOOM_IN)
            OnZoomIn();
        else if (id == ID_TWO_CURSORS)
            OnTwoCursors();
        else
            OnZoomOut();
        return true;
    // Runs the same step as zooming in, but has its own case because it can also be enabled in XY
    // mode, for as long as m_bHalfEnabled is set. Loading a block sets that flag again.
    case ID_DSPL_HALF:
        if (pUpdate) {
            pUpdate->Enable(m_pBlock && (normal || m_bHalfEnabled));
            return true;
        }
        OnZoomIn();
        return true;
    case ID_ADD_DATA:
    case ID_ADD_TITLE:
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        id == ID_ADD_DATA ? OnAddData() : OnAddTitle();
        return true;
    case ID_EDIT_COPY:
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        OnEditCopy();
        return true;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
        if (pUpdate) {
            pUpdate->Enable(m_pBlock != nullptr);
            return true;
        }
        OnFilePrint(id == ID_FILE_PRINT_DIRECT);
        return true;
    case ID_EXPORT:
    case ID_DOWN_SAMPLE:
        if (pUpdate) {
            pUpdate->Enable(m_pBlock != nullptr);
            return true;
        }
        id == ID_EXPORT ? OnExport() : OnDownSample();
        return true;
    case ID_FIND:
    case ID_FIND_NEXT:
    case ID_AUTO_FIND:
        if (pUpdate) {
            pUpdate->Enable(true);
            return true;
        }
        if (id == ID_FIND)
            OnFind();
        else if (id == ID_FIND_NEXT)
            OnFindNext();
        else
            OnAutoFind();
        return true;
    default:
        return false;
    }
}

void CAnalysis::AppendJournal(const std::string& line)
{
    m_doc.m_strPendingJournal += line;
    m_doc.m_strPendingJournal += "\n";
}

// Gathers what the find rules need from the window. The reader captures this window, so a context
// must not be kept beyond its life; the rate is held to at least 1.
KxFindContext CAnalysis::FindContext()
{
    KxFindContext ctx;
    ctx.nSamples = m_stretch.GetSamples();
    ctx.nRate = std::max(1, m_stretch.GetRate());
    ctx.bXY = m_nXYChannel > 0;
    ctx.nThreshold = m_doc.m_display.m_nThreshold;
    ctx.nTolerance = m_doc.m_display.m_nTolerance;
    // Only the marks of the block searched.
    for (CComment& c : m_doc.m_comments)
        if (c.m_nBlock == m_nBlockIndex && m_pBlock)
            ctx.marks.push_back({c.GetSampleIndex(*m_pBlock), c.m_strText});
    // The caller's first is in the same numbering as m_stretch.First(), while ReadValues takes an
    // offset from it: with the stretch starting at 5000, sample 5200 is read at offset 200.
    // First() is asked at every read because a search moves the stretch as it goes. The buffer is
    // zeroed beforehand, so an unknown channel yields zeros of the length asked for.
    ctx.read = [this](int channel, int first, int count, std::vector<float>& out) {
        out.assign(static_cast<size_t>(std::max(0, count)), 0.0f);
        if (channel >= 0 && channel < m_nChannels && count > 0)
            m_plot.ReadValues(channel, first - m_stretch.First(), count, out.data());
    };
    return ctx;
}

void CAnalysis::OnFind()
{
    std::vector<std::string> titles;
    for (int c = 0; c < m_nChannels; ++c)
        titles.push_back(ChannelTitle(c));
    bool ok = false;
    // When a replacement is set it gets the same rules and titles as CFindDlg, and no window
    // opens.
    if (m_findDialog) {
        ok = m_findDialog(m_find, titles);
    } else {
        CFindDlg dlg(m_find, titles, this);
        ok = dlg.exec() == QDialog::Accepted;
    }
    if (ok)
        OnFindNext();
}

bool CAnalysis::OnFindNext()
{
    if (!m_pBlock)
        return false;
    // The search moves the stretch itself, so the old start is kept to tell how much to refresh. A
    // match inside the stretch on show needs only the cursors, table and scroll bar; a changed
    // start needs the curves again.
    const int first = m_stretch.First();
    const bool moved = m_find.FindNext(m_stretch, FindContext());
    if (m_stretch.First() != first) {
        Replot();
    } else {
        PlaceCursors();
        Remeasure();
        UpdateScrollBar();
    }
    return moved;
}

int CAnalysis::OnAutoFind()
{
    if (!m_pBlock)
        return 0;
    int first = m_stretch.First();
    // The callback refreshes the display before OnAddData, because the journal line is taken from
    // the table and would otherwise hold the previous match's values. It updates first by
    // reference, so each match is compared with the one before it; being tied to a local, the
    // callback must not outlive this call.
    return m_find.AutoFind(m_stretch, FindContext(), [this, &first] {
        if (m_stretch.First() != first) {
            first = m_stretch.First();
            Replot();
        } else {
            PlaceCursors();
            Remeasure();
            UpdateScrollBar();
        }
        OnAddData();
    });
}

// Takes the table's line as last measured and does not measure again, so Remeasure must have run
// after any cursor move.
void CAnalysis::OnAddData()
{
    AppendJournal(m_table.GetValueLine());
}

void CAnalysis::OnAddTitle()
{
    AppendJournal(m_table.GetTitleLine());
}

// The enabled states are asked once, when the menu is built. The window is the menu's parent, so a
// caller that does not arrange for its deletion, as contextMenuEvent does, leaves it alive until
// the window goes.
QMenu* CAnalysis::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("138");
    struct {
        int id;
        const char* text;
    } items[] = {{ID_ZOOM_IN, "Zoom  In"}, {ID_ZOOM_OUT, "Zoom Out"}, {ID_COPY_ZOOM, "Copy Zoom"},
        {ID_ADD_DATA, "Add Data to &Jrnl"}, {ID_ADD_TITLE, "Add Title to Jrnl"}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::number(item.id));
        CCmdUI state(item.id);
        // Copy Zoom has no handler, so it shows disabled.
        action->setEnabled(OnCmdMsg(item.id, &state) && state.m_bEnabled);
        // The action fires long after this loop and its local array are gone, so the id is
        // captured by value.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
    }
    return menu;
}

void CAnalysis::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens only around the graph: in an 800 by 600 window for x below 790 and y from 31
    // to 509.
    const QPoint p = event->pos();
    if (!(p.x() < width() - 10 && p.y() > 30 && p.y() < height() - 90))
        return;
    activateWindow();
    QMenu* menu = BuildContextMenu();
    // popup returns at once with the menu still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Pictures -------------------------------------------------------------------------

QRect CAnalysis::CaptureRect() const
{
    // Starts at the graph's corner and runs to the window's right edge; its bottom, 50 + height -
    // 65, is exactly where the scroll bar begins, so the bar stays out of the picture. At 800 by
    // 600 this is 720 by 535. The minimum of 1 keeps the image from being null.
    return QRect(80, 50, std::max(1, width() - 80), std::max(1, height() - 65));
}

QImage CAnalysis::CaptureImage()
{
    return CaptureImage(palette().color(QPalette::Window));
}

QImage CAnalysis::CaptureImage(const QColor& background)
{
    const QRect r = CaptureRect();
    QImage image(r.size(), QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    // The region is in window coordinates and its corner lands at the image's origin, so window
    // point (80, 50) becomes pixel (0, 0).
    render(&p, QPoint(), QRegion(r), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

// The picture sits at the target's top left corner and is not centred: 720 by 535 into 1440 by
// 2000 fills the upper 1440 by 1070. An empty target draws nothing.
void CAnalysis::RenderCapture(QPainter& painter, const QRectF& target)
{
    const QImage image = CaptureImage();
    if (image.isNull() || target.isEmpty())
        return;
    QSizeF size = image.size();
    size.scale(target.size(), Qt::KeepAspectRatio);
    const QRectF placed(target.topLeft(), size);
    painter.drawImage(placed, image);
}

void CAnalysis::OnEditCopy()
{
    m_capture = CaptureImage();
    QApplication::clipboard()->setImage(m_capture);
}

// False when the dialog was cancelled or the printer did not start. A direct print skips the
// dialog and uses the printer's default settings.
bool CAnalysis::OnFilePrint(bool direct)
{
    WriteLogLine("Entering CAnalysis OnFilePrint\n");
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName("analysis");
    // The standard dialog is filled in on first use, unless SetPrintDialog has already supplied
    // another.
    if (!m_fnPrintDialog)
        m_fnPrintDialog = [this](QPrinter& p) {
            QPrintDialog dialog(&p, this);
            return dialog.exec() == QDialog::Accepted;
        };
    if (!direct && !m_fnPrintDialog(printer))
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        KxMessage("The printer could not be started; nothing was printed.", KxButtons::Ok, KxIcon::Error);
        return false;
    }
    // The printable width, the height the picture's own shape gives it
    // (never more than the page).
    const QRectF page = printer.pageRect(QPrinter::DevicePixel).translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    const QRect capture = CaptureRect();
    // A page 4800 wide and a capture of 720 by 535 give a height of about 3567. A tall capture of
    // 400 by 1000 would give 12000; on a page 6800 high it is cut to 6800, and RenderCapture then
    // narrows the picture to 2720 to keep its shape.
    double height = capture.width() > 0 ? page.width() * capture.height() / capture.width() : page.height();
    height = std::min(height, page.height());
    RenderCapture(painter, QRectF(page.left(), page.top(), page.width(), height));
    painter.end();
    return true;
}
