/*
 * Shows a CFirmwareWizard as a dialog and keeps no step state of its own. Buttons and the timer
 * pass events to the wizard, then Refresh copies its message, status, progress and allowed buttons
 * into the widgets. Refresh starts the poll timer when a download is under way, and OnPoll stops
 * it once the download has ended.
 */
#include "acquisition/ui/CFirmwareWizardDlg.h"

#include "acquisition/CFirmwareWizard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CFirmwareWizardDlg::CFirmwareWizardDlg(CFirmwareWizard& wizard, QWidget* parent)
    : QDialog(parent)
    , m_wizard(wizard)
{
    setObjectName("DownloadFirmware");
    setWindowTitle("Download Firmware");
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName("1592");
    m_pMessage->setWordWrap(true);
    m_pMessage->setMinimumSize(420, 60);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("Status");
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("Progress");
    m_pProgress->setRange(0, CSerialLoader::kProgressEnd);
    m_pProgress->setValue(0);
    m_pBack = new QPushButton("BACK", this);
    m_pBack->setObjectName("Back");
    m_pNext = new QPushButton("NEXT", this);
    m_pNext->setObjectName("Next");
    m_pNext->setDefault(true);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setObjectName("2");
    connect(m_pBack, &QPushButton::clicked, this, &CFirmwareWizardDlg::OnBack);
    connect(m_pNext, &QPushButton::clicked, this, &CFirmwareWizardDlg::OnNext);
    connect(m_pCancel, &QPushButton::clicked, this, &CFirmwareWizardDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pBack);
    buttons->addWidget(m_pNext);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMessage);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pProgress);
    layout->addLayout(buttons);

    m_pPoll = new QTimer(this);
    m_pPoll->setInterval(50);
    connect(m_pPoll, &QTimer::timeout, this, &CFirmwareWizardDlg::OnPoll);
    // Comes last because it uses all the widgets and may start the timer.
    Refresh();
}

void CFirmwareWizardDlg::OnNext()
{
    // Finished is asked after the step, since this NEXT may be the one that completes the wizard.
    m_wizard.Next();
    if (m_wizard.Finished()) {
        accept();
        return;
    }
    Refresh();
}

void CFirmwareWizardDlg::OnBack()
{
    m_wizard.Back();
    Refresh();
}

// Poll runs before the state is read, so the tick that sees the download end also shows its result
// through the last Refresh.
void CFirmwareWizardDlg::OnPoll()
{
    m_wizard.Poll();
    if (m_wizard.Downloading()) {
        Refresh();
        return;
    }
    m_pPoll->stop();
    Refresh();
    // The disabled NEXT lost the focus to Cancel; Return must not cancel.
    if (m_pNext->isEnabled())
        m_pNext->setFocus();
}

// Called after each change of the wizard. The isActive test matters because starting a running
// QTimer begins its 50 ms interval again.
void CFirmwareWizardDlg::Refresh()
{
    // Entering the download step (by NEXT or BACK) starts a download.
    if (m_wizard.Downloading() && !m_pPoll->isActive())
        m_pPoll->start();
    m_pMessage->setText(QString::fromStdString(m_wizard.Message()));
    m_pStatus->setText(m_wizard.Cancelling() ? QString("Cancelling after the packet under way...")
                                             : QString::fromStdString(m_wizard.Status()));
    m_pProgress->setValue(m_wizard.Progress());
    m_pBack->setEnabled(m_wizard.CanBack());
    m_pNext->setEnabled(m_wizard.CanNext());
    m_pNext->setText(QString::fromStdString(m_wizard.NextLabel()));
    // Disabled once a cancel is pending, and usable again when the worker has stopped.
    m_pCancel->setEnabled(!m_wizard.Cancelling());
}

// Cancel and Esc both arrive here. During a download the first call only asks the worker to stop;
// a call after it has stopped closes the window.
void CFirmwareWizardDlg::reject()
{
    // The worker owns the port until it stops between two packets; the
    // window stays to say what the cancel left the unit with.
    if (m_wizard.Downloading()) {
        m_wizard.Cancel();
        Refresh();
        return;
    }
    QDialog::reject();
}

void CFirmwareWizardDlg::closeEvent(QCloseEvent* event)
{
    if (m_wizard.Downloading()) {
        // Ignoring the event keeps the window open while reject asks for the cancel.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
