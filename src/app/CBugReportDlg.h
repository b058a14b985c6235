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

// The mail program: xdg-email with the attachment, else (no xdg-email) a
// mailto: link without it. False when no mail program takes the message.
// Waits a few seconds at most.
bool KxSendMail(const KxMail& mail);
