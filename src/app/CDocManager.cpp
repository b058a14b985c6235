/*
 * Wraps the document's new, open, save and export operations in the questions and file dialogs
 * they need. OnCmdMsg either reports a command's state or starts its handler; the ways to open a
 * file meet in OpenDocumentFile and the ways to save one in DoSave. Both keep the recent list
 * current, and each change to it is stored in the profile and then announced through the callback.
 * A false result means that the user cancelled or that the operation failed.
 */
#include "app/CDocManager.h"

#include "analysis/KxRecordingExport.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "base/KxText.h"
#include "model/CKymaDoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <filesystem>

namespace {
const char kRecentSection[] = "Recent File List";
const char kFilter[] = "Kymodex Files (*.kxd)";

// Gives a file one spelling, so that the recent list can compare paths as strings:
// "/data/x/../a.kxd" becomes "/data/a.kxd". The work is on the text alone, so the file need not
// exist and symbolic links are not resolved. On an error the path comes back unchanged.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::string AskOpen(const std::string& folder)
{
    return QFileDialog::getOpenFileName(nullptr, "Open", QString::fromStdString(folder), kFilter)
        .toStdString();
}

std::string AskSave(const std::string& suggested)
{
    QFileDialog dialog(nullptr, "Save As", QString::fromStdString(suggested), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("kxd");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().front().toStdString();
}
std::string AskExport(const std::string& suggested)
{
    QFileDialog dialog(nullptr, "Export EDF+", QString::fromStdString(suggested), "EDF+ Files (*.edf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("edf");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().front().toStdString();
}
} // namespace

// The open dialog's lambda calls DialogFolder each time it runs, so its start folder follows the
// current recording.
CDocManager::CDocManager(CKymaDoc& doc)
    : m_doc(doc)
    , m_openDialog([this] { return AskOpen(DialogFolder()); })
    , m_saveDialog(AskSave)
    , m_exportDialog(AskExport)
{
    // No callback can be set yet, so the loaded list is not announced; the owner has to fetch it
    // once with RecentFiles().
    LoadRecentFiles();
}

// A non-null pUpdate only asks for the state; null runs the command. The result says whether the
// id belongs here, not whether the command succeeded: a cancelled Open still returns true, so the
// id is not offered to another target.
bool CDocManager::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    // Replacing the document under a running acquisition is refused; the
    // commands say so by being disabled.
    bool idle = !m_doc.m_bRecording;
    switch (id) {
    case ID_FILE_NEW:
        if (pUpdate)
            pUpdate->Enable(idle);
        else
            OnFileNew();
        return true;
    case ID_FILE_OPEN:
        if (pUpdate)
            pUpdate->Enable(idle);
        else
            OnFileOpen();
        return true;
    case ID_FILE_SAVE:
        if (!pUpdate)
            OnFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        if (!pUpdate)
            OnFileSaveAs();
        return true;
    case ID_EXPORT_EDF:
        if (pUpdate)
            pUpdate->Enable(idle && m_doc.GetBlockCount() > 0);
        else if (idle)
            OnExportEdf();
        return true;
    default:
        break;
    }
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
        // With two recent files, indices 0 and 1 are enabled and 2 and 3 disabled.
        int index = id - ID_FILE_MRU_FIRST;
        if (pUpdate)
            pUpdate->Enable(idle && index < static_cast<int>(m_recent.size()));
        else
            OnOpenRecentFile(index);
        return true;
    }
    return false;
}

bool CDocManager::OnFileNew()
{
    if (!SaveModified())
        return false;
    bool ok = m_doc.OnNewDocument();
    return ok;
}

bool CDocManager::OnFileOpen()
{
    std::string path = m_openDialog();
    if (path.empty())
        return false;
    return OpenDocumentFile(path);
}

bool CDocManager::OnOpenRecentFile(int index)
{
    // The run branch of OnCmdMsg passes its index unchecked, so the range is tested here.
    if (index < 0 || index >= static_cast<int>(m_recent.size()))
        return false;
    return OpenDocumentFile(m_recent[static_cast<size_t>(index)]);
}

bool CDocManager::OpenDocumentFile(const std::string& pathIn)
{
    // pathIn may refer to an entry of m_recent, and a save made by SaveModified can reorder that
    // list. From here on only this copy is used.
    std::string path = Absolute(pathIn);
    if (!SaveModified())
        return false;
    bool ok = m_doc.OnOpenDocument(path);
    if (ok)
        AddRecentFile(path);
    else
        RemoveRecentFile(path);
    return ok;
}

bool CDocManager::OnExportEdf()
{
    // The recording's name with its extension cut (only the file name's).
    std::filesystem::path base = m_doc.GetPathName().empty()
        ? std::filesystem::path(DialogFolder()) / "untitled"
        : std::filesystem::path(m_doc.GetPathName());
    base.replace_extension(".edf");
    std::string chosen = m_exportDialog(base.string());
    if (chosen.empty())
        return false;
    chosen = Absolute(chosen);
    // The names are worked out before anything is written, so a refusal below leaves the existing
    // files as they are. The chosen name is left out of the question, being the one the user
    // picked in the dialog.
    std::vector<std::string> names = KxEdfFileNames(m_doc, chosen);
    std::string others;
    std::error_code ec;
    for (const std::string& name : names)
        if (name != chosen && std::filesystem::exists(name, ec))
            others += "\n" + name;
    if (!others.empty()
        && KxMessage("The recording has one EDF+ file per block. These files already exist:" + others
                   + "\nDo you want to replace them?",
               KxButtons::YesNo, KxIcon::Question)
            != KxAnswer::Yes)
        return false;

    // The bar counts thousandths: a done value of 0.25 sets it to 250. processEvents lets a click
    // on Cancel arrive during the export, while the application-modal window keeps the user's
    // input away from the document being read.
    QProgressDialog progress("Exporting EDF+...", "Cancel", 0, 1000);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    KxExportResult r = KxExportEdf(m_doc, chosen, [&progress](double done) {
        progress.setValue(static_cast<int>(done * 1000));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!r.bOk) {
        // A cancelled export ends without a message. It is recognised by its text, so this string
        // must stay equal to the one KxExportEdf returns.
        if (r.strError != "Export cancelled.")
            KxMessage(r.strError, KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    if (r.nMarksMoved > 0)
        KxMessage(
            KxFormat("%d mark(s) lay outside their block and were put at its nearest end.", r.nMarksMoved));
    return true;
}

bool CDocManager::OnFileSave()
{
    return DoSave(m_doc.GetPathName());
}

bool CDocManager::OnFileSaveAs()
{
    // The empty path makes DoSave ask for a name even when the recording has one.
    return DoSave(std::string());
}

bool CDocManager::DoSave(const std::string& pathIn)
{
    std::string path = pathIn;
    if (path.empty()) {
        // An unnamed recording is "untitled": the title also carries the hardware.
        std::string suggested = m_doc.GetPathName();
        if (suggested.empty())
            suggested = (std::filesystem::path(DialogFolder()) / "untitled.kxd").string();
        std::string chosen = m_saveDialog(suggested);
        if (chosen.empty())
            return false;
        path = RecordingName(Absolute(chosen));
    }
    bool ok = m_doc.OnSaveDocument(path);
    // The list takes the path the document holds after the save, not the local one.
    if (ok)
        AddRecentFile(m_doc.GetPathName());
    return ok;
}

bool CDocManager::SaveModified()
{
    // True tells the caller that it may go on and replace or close the document.
    if (!m_doc.IsModified())
        return true;
    // The recording's own name; the window title also carries the hardware name.
    const std::string name = m_doc.GetPathName().empty()
        ? std::string("untitled")
        : std::filesystem::path(m_doc.GetPathName()).filename().string();
    KxAnswer answer
        = KxMessage(KxFormat("Save changes to %s?", name.c_str()), KxButtons::YesNoCancel, KxIcon::Question);
    if (answer == KxAnswer::No)
        return true;
    if (answer != KxAnswer::Yes)
        return false;
    return DoSave(m_doc.GetPathName());
}

std::string CDocManager::DialogFolder() const
{
    std::string beside = m_doc.GetPathName();
    if (beside.empty() && !m_recent.empty())
        beside = m_recent.front();
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(beside).parent_path();
    // If that folder is gone, the home folder is used at once; older recent files are not tried.
    if (!beside.empty() && std::filesystem::is_directory(folder, ec))
        return folder.string();
    return QDir::homePath().toStdString();
}

// "rec" and "rec.KXD" both become "rec.kxd". Another extension is kept and added to, so "rec.v2"
// becomes "rec.v2.kxd"; replacing it would lose part of the name the user typed.
std::string CDocManager::RecordingName(const std::string& chosen)
{
    if (KxEndsWith(chosen, ".kxd"))
        return chosen;
    std::filesystem::path p(chosen);
    std::string ext = p.extension().string();
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".kxd")
        p.replace_extension(".kxd");
    else
        p += ".kxd";
    return p.string();
}

void CDocManager::AddRecentFile(const std::string& path)
{
    if (path.empty())
        return;
    // Erasing first moves a known file to the front instead of listing it twice. From A, B, C, D,
    // adding C gives C, A, B, D, and adding E gives E, A, B, C. path must not refer to an element
    // of m_recent, since the erase would change it.
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > kRecentFiles)
        m_recent.resize(kRecentFiles);
    StoreRecentFiles();
}

void CDocManager::RemoveRecentFile(const std::string& path)
{
    auto it = std::find(m_recent.begin(), m_recent.end(), path);
    if (it == m_recent.end())
        return;
    m_recent.erase(it);
    StoreRecentFiles();
}

void CDocManager::LoadRecentFiles()
{
    m_recent.clear();
    for (int i = 1; i <= kRecentFiles; ++i) {
        std::string path = GetProfileString(kRecentSection, KxFormat("File%d", i));
        // Blank and repeated entries are skipped, so the list has no gaps even when the profile
        // does.
        if (!path.empty() && std::find(m_recent.begin(), m_recent.end(), path) == m_recent.end())
            m_recent.push_back(path);
    }
}

void CDocManager::StoreRecentFiles()
{
    // All the keys are written, the unused ones as empty strings; otherwise a removed file would
    // return at the next start. With two files, File3 and File4 are cleared.
    for (int i = 1; i <= kRecentFiles; ++i)
        WriteProfileString(kRecentSection, KxFormat("File%d", i),
            i <= static_cast<int>(m_recent.size()) ? m_recent[static_cast<size_t>(i - 1)] : "");
    RecentChanged();
}

void CDocManager::RecentChanged()
{
    if (m_recentChanged)
        m_recentChanged(m_recent);
}
