#include "app/CBugReportDlg.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
const int kMailWaitMilliseconds = 3000;

QStringList KxMailArguments(const KxMail& mail)
{
    QStringList args {"--subject", QString::fromStdString(mail.m_strSubject)};
    // xdg-email refuses an empty --body, and the mail after Cancel has none.
    if (!mail.m_strBody.empty())
        args << "--body" << QString::fromStdString(mail.m_strBody);
    if (!mail.m_strAttachment.empty() && QFileInfo(QString::fromStdString(mail.m_strAttachment)).isFile())
        args << "--attach" << QString::fromStdString(mail.m_strAttachment);
    args << QString::fromStdString(mail.m_strTo);
    return args;
}
} // namespace

CBugReportDlg::CBugReportDlg(QWidget* parent)
    : QDialog(parent)
    , m_pOs(new QLineEdit(this))
    , m_pComputer(new QLineEdit(this))
    , m_pDescription(new QPlainTextEdit(this))
    , m_pContact(new QLineEdit(this))
{
    setObjectName("199");
    setWindowTitle("Bug Report");
    m_pOs->setObjectName("os");
    m_pOs->setText(QSysInfo::prettyProductName());
    m_pComputer->setObjectName("computer");
    m_pDescription->setObjectName("description");
    m_pContact->setObjectName("contact");

    auto* form = new QFormLayout;
    // Labels above their fields: the questions are long and the answers need the width.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow("Operating System", m_pOs);
    form->addRow("which computer do you have", m_pComputer);
    form->addRow("Description of the Bug and how to reproduce it", m_pDescription);
    form->addRow("How should we Contact you?.", m_pContact);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton("SEND", QDialogButtonBox::AcceptRole);
    send->setObjectName("1");
    send->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(480, 360);
}

KxBugReport CBugReportDlg::Report() const
{
    KxBugReport r;
    r.m_strOperatingSystem = m_pOs->text().toStdString();
    r.m_strComputer = m_pComputer->text().toStdString();
    r.m_strDescription = m_pDescription->toPlainText().toStdString();
    r.m_strContact = m_pContact->text().toStdString();
    return r;
}

bool KxSendMail(const KxMail& mail)
{
    // Arguments go to the mail tool as they are; no shell sees them.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start("xdg-email", KxMailArguments(mail));
    if (!process->waitForStarted(kMailWaitMilliseconds)) {
        delete process;
        // No xdg-email: hand the desktop a mailto: link (it cannot attach).
        QUrl url;
        url.setScheme("mailto");
        url.setPath(QString::fromStdString(mail.m_strTo));
        QUrlQuery query;
        query.addQueryItem("subject", QString::fromStdString(mail.m_strSubject));
        query.addQueryItem("body", QString::fromStdString(mail.m_strBody));
        url.setQuery(query);
        return QDesktopServices::openUrl(url);
    }
    if (!process->waitForFinished(kMailWaitMilliseconds)) {
        // Some mail programs keep the tool waiting while the user writes: the
        // mail has been taken. The process is left to end by itself, never
        // killed, not even when Kymodex ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // A nonzero status: no mail program took the message (xdg-email has
    // already tried the desktop's mailto: handler itself).
    const bool sent = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return sent;
}
