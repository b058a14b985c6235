// The analysis window's exports (text table, applet data, pictures of the
// graph) and Down Sample of the shown block.
#include "analysis/ui/CAnalysis.h"

#include "analysis/KxPicture.h"
#include "analysis/ui/CExportDlg.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "chart/ui/CDownSampleDlg.h"
#include "model/CKymaDoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QProgressDialog>

#include <algorithm>
#include <filesystem>

namespace {
// Shown for every failed write except a cancelled one; the writer's own error text goes only to
// the log.
const char* const kCannotCreate = "Error: Cannot create Export File";

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing, so OnExport can simply try its next candidate folder.
bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

KxRgbImage ToRgb(const QImage& source)
{
    // After this conversion each pixel is one 32-bit word whatever format came in, which is what
    // lets the scan lines below be read as QRgb.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    KxRgbImage rgb;
    rgb.nWidth = image.width();
    rgb.nHeight = image.height();
    rgb.pixels.reserve(static_cast<size_t>(rgb.nWidth) * static_cast<size_t>(rgb.nHeight));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The mask drops the alpha byte: the pale blue 0xFFC8C8FF is stored as 0x00C8C8FF.
        for (int x = 0; x < image.width(); ++x)
            rgb.pixels.push_back(line[x] & 0xFFFFFFu);
    }
    return rgb;
}
} // namespace

// Without a block the result is a default KxSelection.
KxSelection CAnalysis::Selection()
{
    KxSelection sel;
    if (!m_pBlock)
        return sel;
    sel.nChannels = m_nChannels;
    sel.nSamples = m_stretch.Count();
    // A rate below 1 is passed on as 1, so whoever divides by it has a positive divisor.
    sel.nRate = std::max(1, m_stretch.GetRate());
    sel.dStartTime = m_stretch.StartTime();
    for (int c = 0; c < m_nChannels; ++c) {
        const CChannel& ch = m_pBlock->GetChannel(c);
        // Hidden channels are listed too, only flagged, so an index into these lists is the
        // channel number.
        sel.displayed.push_back(m_abPlotted[static_cast<size_t>(c)] != 0);
        sel.titles.push_back(ch.GetTitle());
        sel.units.push_back(ch.GetUnits());
        sel.displayMax.push_back(m_doc.m_display.m_afDisplayMax[c]);
        sel.displayMin.push_back(m_doc.m_display.m_afDisplayMin[c]);
    }
    // Samples are not copied here but read on demand through this window's plot, so the selection
    // must not outlive the window.
    sel.read
        = [this](int channel, int offset, int n, float* out) { m_plot.ReadValues(channel, offset, n, out); };
    return sel;
}

// True only once the file is written; no block, a cancel, a refused replacement and a failed write
// all give false.
bool CAnalysis::OnExport()
{
    WriteLogLine("Entering CAnalysis OnExport\n");
    if (!m_pBlock)
        return false;
    // A typed relative name goes where the last export went, else beside
    // the recording, else home (the working directory is the program's own).
    std::string folder = m_strExportFolder;
    if (!IsFolder(folder))
        folder = std::filesystem::path(m_doc.GetPathName()).parent_path().string();
    if (!IsFolder(folder))
        folder = QDir::homePath().toStdString();

    // The dialog works on a copy, because it changes the type while still open; a cancel then
    // leaves m_exportChoice as it was.
    KxExportChoice choice = m_exportChoice;
    bool ok = false;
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
    if (choice.nType == kExportText || choice.nType == kExportApplet) {
        QProgressDialog progress("Exporting...", "Cancel", 0, 1000, this);
        // step runs the event loop in the middle of the export, so input to the analysis window
        // has to be blocked or another command could start meanwhile.
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Takes the fraction done, so 0.25 shows as 250 of 1000. Handling events here lets a click
        // on Cancel arrive, and a false result tells the writer to stop.
        auto step = [&progress](double done) {
            progress.setValue(static_cast<int>(done * 1000));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        };
        const KxSelection sel = Selection();
        written = choice.nType == kExportText
            ? KxWriteSelectionText(sel, choice.bChannelInfo, choice.bTime, path, error, step)
            : KxWriteAppletData(sel, path, error, step);
        progress.reset();
    } else {
        Replot();
        const bool png = choice.nType == kExportPng;
        const QImage image = CaptureImage(png ? QColor(200, 200, 255) : palette().color(QPalette::Window));
        written = KxWritePicture(ToRgb(image), png, path, error);
    }
    if (!written) {
        // A cancel is recognised by its text alone: this string must stay the same as the
        // writers', or a cancel would be reported as an error.
        if (error != "Export cancelled.") {
            WriteLogLine("Export of " + path + " failed: " + error + "\n");
            KxMessage(kCannotCreate, KxButtons::Ok, KxIcon::Error);
        }
        return false;
    }
    // Remembered only after a successful write, so a folder that failed does not become the next
    // default.
    m_strExportFolder = std::filesystem::path(path).parent_path().string();
    return true;
}

bool CAnalysis::OnDownSample()
{
    WriteLogLine("Entering CAnalysis OnDownSample\n");
    if (!m_pBlock)
        return false;
    // Zero or less means no rate was chosen, and the document stays untouched.
    const int chosen = CDownSampleDlg::Ask(m_pBlock->GetRate(), m_downSampleDialog, this);
    if (chosen <= 0 || !m_doc.DownSampleBlock(m_nBlockIndex, chosen))
        return false;
    // The samples moved under every view: the main view starts over as after
    // Open, and this window reads the same times again at the new speed.
    m_doc.m_bNewData = 1;
    // The pointer dates from before the down sampling, so it is dropped before the view is
    // activated again.
    m_pBlock = nullptr;
    OnActivateView(true);
    m_doc.UpdateAllViews();
    return true;
}
