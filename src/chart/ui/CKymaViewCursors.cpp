// Cursors and marks of the chart view: the measurement cursors and their
// read-outs, the arrow keys, the time format, adding marks, the mark labels
// and their dragging, Reset Marks and the Marks dialog. The arithmetic is
// CChartCursors' and CMarkSlots'; this connects it to the controls.
#include "chart/ui/CKymaView.h"

#include "chart/KxChartWindow.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CMarksDlg.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"
#include "base/KxClock.h"
#include "base/KxGlobals.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
KxCursorKey CursorKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return KxCursorKey::Left;
    case Qt::Key_Right:
        return KxCursorKey::Right;
    case Qt::Key_Up:
        return KxCursorKey::Up;
    default:
        return KxCursorKey::Other;
    }
}

// Hands the events of the objects it is installed on to a function.
class CEventFilter : public QObject {
public:
    explicit CEventFilter(std::function<bool(QObject*, QEvent*)> filter)
        : m_filter(std::move(filter))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_filter(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_filter;
};

// Mark texts are bytes: UTF-8, or Windows-1252 in older recordings.
QString MarkText(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void CKymaView::ConnectCursorsAndMarks()
{
    std::array<CGraphModel*, kKxChartGraphs> models {};
    for (int k = 0; k < kChannels; ++k)
        models[static_cast<size_t>(k)] = &m_apGraph[static_cast<size_t>(k)]->Model();
    m_cursors.SetGraphs(models);
    m_cursors.SetReadoutSink([this](const KxCursorReadout& r) { ShowCursorReadout(r); });
    for (CGraph* g : m_apGraph) {
        connect(g, &CGraph::CursorChange, this, [this](int& index, double& x, double&, bool&) {
            // A measurement cursor dragged to the left edge stays in use:
            // position 0 would take it out.
            if ((index == 1 || index == 2) && x < 1)
                x = 1;
            m_cursors.OnGraphCursorChange(index, x, CursorWindow());
        });
        connect(g, &CGraph::KeyDown, this, [this](int& key, int& shift) { OnGraphKeyDown(key, shift); });
    }
    connect(m_pTimeReadout, &CClickLabel::clicked, this, &CKymaView::OnTimeReadoutClicked);
    connect(m_pMarkButton, &QPushButton::clicked, this, &CKymaView::OnMarkButton);
    m_pMarkLabelFilter = std::make_unique<CEventFilter>([this](QObject* watched, QEvent* event) {
        for (int slot = 0; slot < kMarkSlots; ++slot) {
            if (watched == m_apMarkLabel[static_cast<size_t>(slot)])
                return OnMarkLabelMouse(slot, event);
        }
        return false;
    });
    for (QLabel* label : m_apMarkLabel) {
        label->installEventFilter(m_pMarkLabelFilter.get());
        // The shape of a label that can be moved.
        label->setCursor(Qt::SizeAllCursor);
        label->setFrameShape(QFrame::Box);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        label->setPalette(pal);
    }
}

KxCursorWindow CKymaView::CursorWindow()
{
    KxCursorWindow w;
    // The block in view, not the rate read-out, which a paint updates only
    // after the window is plotted.
    w.rate = std::max(1, CurrentBlock().GetRate());
    w.displayStart = m_dDisplayStart;
    w.channels = m_nChannels;
    w.pieces = m_windowPieces;
    // As the window was plotted: a look back while recording reads stored samples.
    DisplaySettings display = m_doc.m_display;
    if (m_pReviewBlock)
        display.m_bLive = 0;
    for (int k = 0; !m_doc.m_blocks.empty() && k < w.channels && k < kChannels; ++k) {
        bool delivered = false;
        if (w.pieces.empty())
            delivered = CurrentBlock().ReadsDeliveredSamples(k, display);
        for (const KxWindowPiece& p : w.pieces)
            delivered = delivered
                || (p.block >= 0 && static_cast<size_t>(p.block) < m_doc.m_blocks.size()
                    && ShownBlock(static_cast<size_t>(p.block)).ReadsDeliveredSamples(k, display));
        if (!delivered)
            w.undelivered |= 1u << k;
    }
    return w;
}

void CKymaView::ShowCursorReadout(const KxCursorReadout& r)
{
    m_pTimeCaption->setText(QString::fromStdString(r.timeCaption));
    m_pTimeReadout->setText(QString::fromStdString(r.timeText));
    for (int k = 0; k < r.channels && k < kChannels; ++k) {
        m_apCaption[static_cast<size_t>(k)]->setText(QString::fromStdString(r.valueCaption));
        m_apValue[static_cast<size_t>(k)]->setText(QString::fromStdString(r.values[static_cast<size_t>(k)]));
    }
}

void CKymaView::SetCursorPosition(int index, double x)
{
    m_cursors.SetCursorPosition(index, x);
}

void CKymaView::CursorsChange()
{
    m_cursors.CursorsChange(CursorWindow());
}

void CKymaView::PlaceCursorsAfterRedraw()
{
    m_cursors.PlaceAfterRedraw(CursorWindow());
}

void CKymaView::HideCursors()
{
    m_cursors.HideCursors(CursorWindow());
}

void CKymaView::OnCursorsCenter()
{
    m_nPointsInView = KxSampleCount(CurrentBlock().GetRate(), m_doc.m_fDisplayTime);
    m_cursors.OnCursorsCenter(CursorWindow());
}

void CKymaView::OnOneCursor()
{
    m_nPointsInView = KxSampleCount(CurrentBlock().GetRate(), m_doc.m_fDisplayTime);
    m_cursors.OnOneCursor(CursorWindow());
}

void CKymaView::OnGraphKeyDown(int key, int shift)
{
    if (OnReviewKey(key))
        return;
    if (!IsAcquiring())
        m_cursors.OnKeyDown(CursorKeyOf(key), shift, CursorWindow());
}

void CKymaView::keyPressEvent(QKeyEvent* event)
{
    if (OnReviewKey(event->key())) {
        event->accept();
        return;
    }
    KxCursorKey key = CursorKeyOf(event->key());
    if (key == KxCursorKey::Other || IsAcquiring()) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_cursors.OnKeyDown(key, 0, CursorWindow());
    event->accept();
}

void CKymaView::OnTimeReadoutClicked()
{
    m_cursors.ToggleTimeFormat();
    // While acquiring the live read-out takes the format from its next frame.
    if (IsAcquiring())
        return;
    // The time labels under the strips change format with the read-out.
    if (m_dTotalLength > 0)
        RefreshDisplay(1);
    else
        CursorsChange();
}

int CKymaView::PlaceMarks(
    int block, int first, int count, int slot, int rowOffset, double stretch, int windowValues)
{
    KxMarkWindow window;
    window.firstSample = first;
    window.count = count;
    window.rowOffset = rowOffset;
    window.factor = stretch;
    window.values = windowValues > 0 ? windowValues : count;
    return m_marks.PlaceMarks(block, window, slot);
}

void CKymaView::OnMarkButton()
{
    std::string text = m_pComment->text().toStdString();
    // A review still reading the recording marks the newest data, as live.
    if (IsAcquiring() || (m_bReviewing && !ReviewShown())) {
        double now = KxNow().Seconds() - g_dTimeBase;
        // The live display draws the mark at its right edge and moves it left with the data.
        if (KxAddLiveMark(m_doc, text, now) >= 0)
            SetLiveMarkPosition(m_nPointsInView);
    } else if (KxAddReviewMark(m_doc, text, CursorWindow()) >= 0) {
        m_bRedisplay = true;
        RefreshDisplay(1);
    }
    m_pComment->clear();
}

void CKymaView::OnResetMarks()
{
    m_marks.ResetMarks();
    update();
}

void CKymaView::OnComments()
{
    KxMarksOutcome out;
    if (KxRunMarksDialog(m_doc, m_doc.m_fDisplayTime, this, out)) {
        if (out.removed) {
            // The slots' comment numbers moved with the removal: the window
            // gives out its slots again.
            m_marks.FreeSlots(0);
            if (!out.goTo)
                RefreshDisplay(1);
        }
        if (out.goTo) {
            m_dLeftEdge = out.leftEdge;
            m_bRedisplay = true;
            RefreshDisplay(1);
        }
    }
    // Texts edited with EDIT stay even after Cancel.
    update();
}

KxMarkFrame CKymaView::MarkFrame() const
{
    KxMarkFrame f;
    f.clientWidth = width();
    f.top = m_layout.metrics.top;
    f.area = m_layout.metrics.area;
    f.boundaries = m_anBoundary.data();
    f.channels = m_nChannels;
    return f;
}

void CKymaView::PlaceMarkLabels()
{
    if (!m_marks.MarksShown() || IsAcquiring()) {
        for (QLabel* label : m_apMarkLabel)
            label->hide();
        return;
    }
    m_marks.PlaceLabels(MarkFrame());
    for (int slot = 0; slot < kMarkSlots; ++slot) {
        QLabel* label = m_apMarkLabel[static_cast<size_t>(slot)];
        const CComment* c = m_marks.CommentOf(slot);
        if (!c) {
            label->hide();
            continue;
        }
        if (slot == m_nDragSlot)
            continue; // the mouse has it
        const KxRect& r = m_marks.Slot(slot).m_rect;
        QString text = MarkText(c->GetText());
        label->setText(text);
        // The record's width counts 5 pixels a character; a wider font still
        // shows the whole text.
        int width = std::max(r.Width(), label->fontMetrics().horizontalAdvance(text) + 8);
        const QRect place(r.left, r.top, std::max(1, width), std::max(1, r.Height()));
        // A label moved while the view paints is not painted at its new
        // place (the window system already took the view's region): it is
        // painted again once this paint is over.
        if (m_bInPaint && (label->geometry() != place || label->isHidden()))
            m_bLabelsMoved = true;
        label->setGeometry(place);
        // Made after the strips' controls, the labels stack above them.
        label->show();
    }
}

bool CKymaView::OnMarkLabelMouse(int slot, QEvent* event)
{
    QLabel* label = m_apMarkLabel[static_cast<size_t>(slot)];
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !m_marks.IsUsed(slot))
            return false;
        m_nDragSlot = slot;
        m_nDragGrabY = static_cast<int>(e->position().y());
        label->raise();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_nDragSlot != slot)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        int y = label->mapToParent(e->position().toPoint()).y();
        // Only up and down: the label keeps the time of its mark.
        label->move(label->x(), y - m_nDragGrabY);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_nDragSlot != slot || e->button() != Qt::LeftButton)
            return false;
        m_nDragSlot = -1;
        if (!m_marks.DropLabel(slot, label->y(), MarkFrame()))
            PlaceMarkLabels();
        update();
        return true;
    }
    default:
        return false;
    }
}
