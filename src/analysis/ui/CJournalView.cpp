/*
 * Shows the journal file of the document's recording in a rich-text editor and writes edits back.
 * Activation runs ShowJournal, which loads the file and merges waiting lines; leaving the view
 * runs SaveJournal. m_strShownFile ties the two together: it is set once the editor stands for a
 * file, and while it is empty nothing is saved. When the document's journal path changes under an
 * active view, paintEvent queues FollowDocument, which saves the old text and loads the new. Menu
 * commands arrive through OnCmdMsg.
 */
#include "analysis/ui/CJournalView.h"

#include "analysis/ui/KxJournalQtText.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"
#include "model/files/CJournalFile.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

CJournalView::CJournalView(CKymaDoc& doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setObjectName("CJournalView");
    auto* layout = new QVBoxLayout(this);
    // The editor fills the view with a 5-pixel margin.
    layout->setContentsMargins(5, 5, 5, 5);
    m_pEdit = new QTextEdit(this);
    m_pEdit->setObjectName(QString::number(IDC_RICHTEXT));
    m_pEdit->setAcceptRichText(true);
    layout->addWidget(m_pEdit);
    m_pReturn = new QPushButton("return", this);
    m_pReturn->setObjectName(QString::number(IDC_RETURN));
    m_pReturn->setDefault(true);
    m_pReturn->hide();
    connect(m_pReturn, &QPushButton::clicked, this, &CJournalView::OnReturn);
    m_fnPrintDialog = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

void CJournalView::OnActivateView(bool bActivate)
{
    if (bActivate) {
        m_bActive = true;
        ShowJournal();
        g_nLastActiveView = 2;
        m_pEdit->setFocus();
        return;
    }
    WriteLogLine("Leaving JournalView \n");
    // The caret is kept here because the next ShowJournal refills the editor, which loses its
    // position.
    m_nCaretPos = m_pEdit->textCursor().position();
    SaveJournal();
    m_bActive = false;
}

void CJournalView::ShowJournal()
{
    WriteLogLine("Entering JournalView \n");
    const std::string path = m_doc.JournalPath();
    CJournalText text;
    std::string error;
    // Whatever happens below, the editor shows no other recording's journal.
    m_strShownFile.clear();
    switch (CJournalFile::Load(path, text, error)) {
    case KxJournalLoad::Ok:
        if (!m_doc.m_strPendingJournal.empty()) {
            CJournalText merged = text;
            // The added lines take the format of the last run, so they look like the end of the
            // journal. An empty journal has no last run and gets the default format.
            merged.Append(
                m_doc.m_strPendingJournal, text.IsEmpty() ? KxTextFormat() : text.Runs().back().m_format);
            std::string saveError;
            // The merge is made on a copy and the waiting lines are cleared only after the save
            // succeeds. On failure the editor shows the file's own text and the lines stay in the
            // document, so they are neither lost nor added twice.
            if (CJournalFile::Save(path, merged, saveError)) {
                text = merged;
                m_doc.m_strPendingJournal.clear();
            } else {
                KxMessage(KxFormat("The journal %s could not be saved: %s.\nThe lines from the analysis "
                                   "stay waiting and are added the next time the journal is shown.",
                              path.c_str(), saveError.c_str()),
                    KxButtons::Ok, KxIcon::Warning);
            }
        }
        KxFillTextDocument(*m_pEdit->document(), text);
        m_strShownFile = path;
        break;
    case KxJournalLoad::Missing:
        m_pEdit->clear();
        m_pEdit->document()->setModified(false);
        // An empty journal; the pending lines wait for the next visit.
        if (CJournalFile::Create(path, error))
            m_strShownFile = path;
        else
            KxMessage(
                "File cannot be opened: Check that the journal file is not opened by another application");
        break;
    case KxJournalLoad::CannotRead:
        // m_strShownFile stays empty on this path, so SaveJournal returns at once and the
        // unreadable file is not overwritten.
        m_pEdit->clear();
        m_pEdit->document()->setModified(false);
        KxMessage(
            KxFormat("The journal %s cannot be read: %s.\nIt is left as it is, and nothing written here "
                     "is saved into it.",
                path.c_str(), error.c_str()),
            KxButtons::Ok, KxIcon::Warning);
        break;
    }
    QTextCursor cursor = m_pEdit->textCursor();
    // characterCount includes the closing paragraph mark, so the last valid position is one less.
    // "abc" counts 4: a kept caret of 10 becomes 3, and an empty document gives 0.
    cursor.setPosition(std::clamp(m_nCaretPos, 0, m_pEdit->document()->characterCount() - 1));
    m_pEdit->setTextCursor(cursor);
}

// Settles which file the text belongs to before it looks at the modified flag, so an unedited
// journal also takes on its new path after a move.
void CJournalView::SaveJournal()
{
    if (m_strShownFile.empty())
        return;
    std::string path = m_doc.JournalPath();
    if (path != m_strShownFile) {
        std::error_code ec;
        if (std::filesystem::exists(m_strShownFile, ec)) {
            // The document now has another recording's journal: what is shown
            // belongs to its own file.
            path = m_strShownFile;
        } else {
            // The journal moved along with its recording (Save As).
            m_strShownFile = path;
        }
    }
    if (!m_pEdit->document()->isModified())
        return;
    std::string error;
    if (!CJournalFile::Save(path, KxJournalFromTextDocument(*m_pEdit->document()), error)) {
        KxMessage(KxFormat("The journal could not be saved as %s: %s.\nAny earlier file of that name is "
                           "unchanged.",
                      path.c_str(), error.c_str()),
            KxButtons::Ok, KxIcon::Error);
        return;
    }
    // Cleared only after a successful write; after a failure the flag stays set and the next save
    // tries again.
    m_pEdit->document()->setModified(false);
}

void CJournalView::FollowDocument()
{
    // Reset before the early return, otherwise paintEvent could not queue another call. The
    // conditions are tested again because the view or the path may have changed since the timer
    // was started.
    m_bFollowPending = false;
    if (!m_bActive || m_strShownFile.empty() || m_strShownFile == m_doc.JournalPath())
        return;
    SaveJournal();
    // After a move SaveJournal has already set m_strShownFile to the new path, so the text and
    // caret stay as they are. Only a different journal is loaded, with the caret at its start.
    if (m_strShownFile != m_doc.JournalPath()) {
        m_nCaretPos = 0;
        ShowJournal();
    }
}

void CJournalView::paintEvent(QPaintEvent* event)
{
    // Views repaint when the document changes; a journal of another
    // recording is loaded outside the paint.
    if (m_bActive && !m_bFollowPending && !m_strShownFile.empty() && m_strShownFile != m_doc.JournalPath()) {
        // Several paints can come before the timer fires; the flag keeps them from queuing more
        // than one call.
        m_bFollowPending = true;
        QTimer::singleShot(0, this, &CJournalView::FollowDocument);
    }
    QWidget::paintEvent(event);
}

void CJournalView::OnReturn()
{
    // Replaces the selection, if there is one, and starts a new paragraph.
    m_pEdit->textCursor().insertText("\n");
    m_pEdit->setFocus();
}

void CJournalView::OnEditPaste()
{
    m_pEdit->paste();
    SaveJournal();
}

void CJournalView::OnFilePrint(bool direct)
{
    // The save stands even if the print dialog is cancelled. Once it has succeeded, the save in
    // OnPrint finds nothing modified and returns.
    SaveJournal();
    QPrinter printer;
    if (!direct && !m_fnPrintDialog(printer))
        return;
    OnPrint(printer);
}

void CJournalView::OnFilePrintPreview()
{
    SaveJournal();
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for its pages whenever it has to redraw them, for instance after a change
    // of paper, so OnPrint may run several times during exec.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { OnPrint(*p); });
    preview.exec();
}

void CJournalView::OnPrint(QPrinter& printer)
{
    SaveJournal();
    m_pEdit->document()->print(&printer);
}

bool CJournalView::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        break;
    default:
        return false;
    }
    // With pUpdate set the call only asks for the command's state, so it must return before the
    // command is carried out.
    if (pUpdate) {
        pUpdate->Enable(true);
        return true;
    }
    switch (id) {
    case ID_EDIT_COPY:
        m_pEdit->copy();
        break;
    case ID_EDIT_CUT:
        m_pEdit->cut();
        break;
    case ID_EDIT_PASTE:
        OnEditPaste();
        break;
    case ID_FILE_PRINT:
        OnFilePrint(false);
        break;
    case ID_FILE_PRINT_DIRECT:
        OnFilePrint(true);
        break;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        break;
    }
    return true;
}
