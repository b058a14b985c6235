// Chart printing (one display window per page) and the clipboard image.
#include "chart/ui/CKymaView.h"

#include "base/KxCommandIds.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "chart/KxChartPrint.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>

namespace {
// The graph's background while its image is printed, and on screen.
constexpr KxColorRef kPrintBackground = 0xFFFFFF;

// Labels and graphs need not be direct children of the view, so the origin goes through mapTo; the
// size is taken over unscaled, in screen pixels.
QRect ClientRect(const QWidget* view, const QWidget* w)
{
    return QRect(w->mapTo(view, QPoint(0, 0)), w->size());
}
} // namespace

// False covers three outcomes alike: no page to print, the dialog declined, or a printer that
// would not start.
bool CKymaView::OnFilePrint()
{
    const int pages = KxPrintPageCount(m_dTotalLength, m_doc.m_fDisplayTime);
    if (pages < 1)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName("test run");
    printer.setFromTo(1, pages);
    // A dialog function set beforehand is used as it is; otherwise the default is stored once and
    // serves later prints too.
    if (!m_fnPrintDialog) {
        m_fnPrintDialog = [this](QPrinter& p, int count) {
            QPrintDialog dialog(&p, this);
            dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection
                | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
            dialog.setMinMax(1, count);
            dialog.setFromTo(1, count);
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!m_fnPrintDialog(printer, pages))
        return false;
    const bool selection = printer.printRange() == QPrinter::Selection;
    // Qt reports fromPage() as 0 when no range is set, so that counts as all pages.
    const bool all = printer.printRange() == QPrinter::AllPages || printer.fromPage() == 0;
    return PrintWindows(printer,
        KxPrintPageStarts(pages, m_doc.m_fDisplayTime, all, printer.fromPage(), printer.toPage()), selection);
}

// Pages are made by moving the view itself: each start becomes the left edge, the graphs are
// redrawn there, and PrintPage copies what they then hold. A selection prints the window as it
// stands and ignores starts.
bool CKymaView::PrintWindows(QPrinter& printer, const std::vector<double>& starts, bool selection)
{
    if (!selection && starts.empty())
        return true;
    const double savedLeft = m_dLeftEdge;
    // Each way out from here on has to end the wait cursor; the failure path does so before its
    // message appears.
    m_doc.Host().BeginWaitCursor();
    QPainter painter;
    if (!painter.begin(&printer)) {
        m_doc.Host().EndWaitCursor();
        KxMessage("The printer could not be started; nothing was printed.", KxButtons::Ok, KxIcon::Error);
        return false;
    }
    WriteLogF("Printing %d page(s) of the chart\n", selection ? 1 : static_cast<int>(starts.size()));
    // The painter's origin is already the corner of the printable area, so the margin offset is
    // taken off: a rectangle at (100, 100) sized 4000 x 6000 becomes (0, 0) with the same size.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel)
                            .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    if (selection) {
        PrintPage(painter, page);
    } else {
        for (size_t i = 0; i < starts.size(); ++i) {
            // begin() has opened the first page, so three windows need two newPage() calls and no
            // blank sheet follows the last.
            if (i > 0)
                printer.newPage();
            m_dLeftEdge = starts[i];
            RefreshDisplay(1);
            // The labels follow a redraw only at the next paint; the page
            // shows this window's marks, not the screen's.
            PlaceMarkLabels();
            PrintPage(painter, page);
        }
    }
    painter.end();
    // A selection never moved the left edge, so there is nothing to put back.
    if (!selection) {
        m_dLeftEdge = savedLeft;
        RefreshDisplay(1);
        PlaceMarkLabels();
    }
    m_doc.Host().EndWaitCursor();
    return true;
}

void CKymaView::PrintPage(QPainter& painter, const QRectF& page)
{
    const KxPageMap map
        = KxMapViewToPage(width(), height(), page.left(), page.top(), page.width(), page.height());
    // Takes view pixels to page units. Uncentred widening grows to the right; centred widening
    // keeps the middle, where 0.5 steps to the middle of the centre pixel: x 100, width 40, factor
    // 1.25 gives 94.5 to 144.5 before mapping.
    auto mapped = [&](const QRect& r, double widthFactor = 1.0, bool centred = false) {
        double out[4];
        double w = r.width() * widthFactor;
        double x = centred ? r.center().x() + 0.5 - w / 2 : r.x();
        map.Map(x, r.y(), w, r.height(), out);
        return QRectF(out[0], out[1], out[2], out[3]);
    };
    auto drawText = [&](const QLabel* label, const QRectF& target, Qt::Alignment align) {
        if (!label || label->text().isEmpty())
            return;
        // The screen's text size, scaled as the rest of the page.
        QFont font = label->font();
        // QFontInfo gives a pixel size even for a font set in points. The result is truncated, 13
        // at scale 4.5 giving 58, and held to at least 1 because Qt rejects a pixel size of zero.
        font.setPixelSize(std::max(1, static_cast<int>(QFontInfo(label->font()).pixelSize() * map.m_dScale)));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(
            target, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), label->text());
    };

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // Widened text boxes may reach past the edge; the clip cuts them there.
    painter.setClipRect(page);
    // A hidden graph takes its title, value, caption and units off the page with it.
    for (int k = 0; k < m_nChannels && k < kChannels; ++k) {
        CGraph* graph = Graph(k);
        if (!graph || graph->isHidden())
            continue;
        // The screen keeps the colour it had: printing must not repaint the chart.
        const KxColorRef screenBackground = graph->GetBackColor();
        graph->SetBackColor(kPrintBackground);
        graph->RenderControlImage(painter, mapped(ClientRect(this, graph)));
        graph->SetBackColor(screenBackground);
        graph->update();
        // Double width leaves room for a long title without moving its left edge.
        drawText(TitleLabel(k), mapped(ClientRect(this, TitleLabel(k)), 2.0), Qt::AlignLeft);
        // As the screen aligns it, beside its caption.
        drawText(ValueLabel(k), mapped(ClientRect(this, ValueLabel(k))),
            ValueLabel(k)->alignment() & Qt::AlignHorizontal_Mask);
        drawText(CaptionLabel(k), mapped(ClientRect(this, CaptionLabel(k))), Qt::AlignLeft);
        drawText(UnitsLabel(k), mapped(ClientRect(this, UnitsLabel(k))), Qt::AlignRight);
    }
    for (int j = 0; j < 5; ++j) {
        QLabel* label = TimeLabel(j);
        if (label && !label->isHidden())
            drawText(label, mapped(ClientRect(this, label)), Qt::AlignHCenter);
    }
    for (int slot = 0; slot < kMarkSlots; ++slot) {
        QLabel* label = MarkLabel(slot);
        if (label && !label->isHidden())
            drawText(label, mapped(ClientRect(this, label), 1.25, true), Qt::AlignHCenter);
    }
    painter.restore();
}

// The margins come off the right and bottom, then the picture shrinks: an 810 x 615 view is
// grabbed at 800 x 600 and returned at 760 x 570. A view too small to leave anything gives a null
// image.
QImage CKymaView::CopyImage()
{
    const int w = width() - 10, h = height() - 15;
    if (w <= 0 || h <= 0)
        return QImage();
    QImage shot = grab(QRect(0, 0, w, h)).toImage();
    return shot.scaled(static_cast<int>(0.95 * w), static_cast<int>(0.95 * h), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
}

// With a null image the clipboard keeps its previous content.
void CKymaView::OnEditCopy()
{
    WriteLogLine("Entering CKymaView OnEditCopy\n");
    update();
    QImage image = CopyImage();
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}
