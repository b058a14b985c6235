#pragma once
// The journal view (view 2 of the frame): a rich-text editor on the journal
// file of the recording. The analysis window and the scope view append lines
// to the document's pending journal text; showing the journal loads the file,
// merges that text at its end and saves at once. The editor's text goes back
// to the file when the view is left, on Paste, before printing and when the
// recording is saved while the journal is shown.
//
// The editor holds the file's text only after a successful load: a journal
// that could not be read is never written over, and the previous
// recording's text is never saved into another recording's journal.
//
// UI thread only.

#include "base/KxCommandTarget.h"
#include "base/KxViewHooks.h"

#include <QWidget>

#include <functional>
#include <string>

class CKymaDoc;
class QPrinter;
class QPushButton;
class QTextEdit;

class CJournalView : public QWidget, public IKxView, public ICommandTarget, public IJournalView {
    Q_OBJECT
public:
    enum { IDC_RICHTEXT = 1264, IDC_RETURN = 1478 };

    explicit CJournalView(CKymaDoc& doc, QWidget* parent = nullptr);

    CKymaDoc& GetDocument() { return m_doc; }
    QTextEdit* Editor() const { return m_pEdit; }

    void OnActivateView(bool bActivate) override;
    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    // Writes the editor's text to the journal file when it holds that file
    // and has changed; failures are reported.
    void SaveJournal() override;

    // The hidden default button (Enter): a line break at the caret.
    void OnReturn();
    void OnEditPaste();
    // Print (with the print dialog) and Print Direct (the default printer).
    void OnFilePrint(bool direct);
    void OnFilePrintPreview();
    // Prints the whole journal on printer.
    void OnPrint(QPrinter& printer);

    // The print dialog; true to print. Tests replace it to print to a file.
    std::function<bool(QPrinter&)> m_fnPrintDialog;

    // Caret position kept while the view is not shown.
    int m_nCaretPos = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowJournal();
    // Another recording's journal is now the document's (Open): the text
    // shown goes back to its own file, then the view shows the new one.
    void FollowDocument();

    CKymaDoc& m_doc;
    QTextEdit* m_pEdit = nullptr;
    QPushButton* m_pReturn = nullptr;
    bool m_bActive = false;
    bool m_bFollowPending = false;
    // The file whose text the editor holds; empty when it holds none.
    std::string m_strShownFile;
};
