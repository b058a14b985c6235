#pragma once
// The "Marks" dialog (template 160): the document's marks with their times,
// texts and, for a label placed in a strip, that strip's channel and its
// value at the mark; the selected mark's text can be edited, the mark
// deleted or jumped to. The logic is CMarksEditor's; this shows it.
// Controls carry their template ids as object names.

#include "chart/CMarksEditor.h"

#include <QDialog>

class CKymaDoc;
class QLineEdit;
class QTreeWidget;

class CMarksDlg : public QDialog {
    Q_OBJECT
public:
    // displayTime: the chart's display time, for "Go To".
    CMarksDlg(CKymaDoc& doc, float displayTime, QWidget* parent = nullptr);

    // What OK left for the view to do (nothing after Cancel).
    const KxMarksOutcome& Outcome() const { return m_outcome; }

    void done(int result) override;

private:
    void FillRow(int row);
    void OnRowClicked();
    void OnEdit();
    void OnDelete();
    void OnGoTo();

    CMarksEditor m_editor;
    float m_fDisplayTime;
    KxMarksOutcome m_outcome;
    QTreeWidget* m_pList;
    QLineEdit* m_pEdit;
};

// Window > Marks (32778): without marks the message " No Marks have been
// recorded", otherwise the dialog, modal. True when it closed with OK (or
// Go To); out then says what the view has to do.
bool KxRunMarksDialog(CKymaDoc& doc, float displayTime, QWidget* parent, KxMarksOutcome& out);
