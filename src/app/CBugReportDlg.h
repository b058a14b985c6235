#pragma once
// The "Bug Report" dialog (199): four fields, SEND and Cancel.

#include "app/KxBugReport.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

class CBugReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBugReportDlg(QWidget* parent = nullptr);
    KxBugReport Report() const;

private:
    QLineEdit* m_pOs;
    QLineEdit* m_pComputer;
    QPlainTextEdit* m_pDescription;
    QLineEdit* m_pContact;
};

// The mail program: xdg-email with the attachment, else a mailto: link
// (without it). False when neither could be started.
bool KxSendMail(const KxMail& mail);
