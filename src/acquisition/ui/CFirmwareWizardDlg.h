#pragma once
// The "Download Firmware" window over CFirmwareWizard: the message (1592),
// the loader's status, the progress bar (0-150), BACK, NEXT (which reads
// "Done" on the last step) and Cancel. A timer polls the download's worker,
// so the window keeps painting through a download of a minute. Cancel, Esc
// or closing the window while it runs stops the download between packets
// and shows what that left; a second Cancel closes the window.
//
// UI thread only.

#include <QDialog>

class CFirmwareWizard;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CFirmwareWizardDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFirmwareWizardDlg(CFirmwareWizard& wizard, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnNext();
    void OnBack();
    void OnPoll();
    void Refresh();

    CFirmwareWizard& m_wizard;
    QLabel* m_pMessage;
    QLabel* m_pStatus;
    QProgressBar* m_pProgress;
    QPushButton* m_pBack;
    QPushButton* m_pNext;
    QPushButton* m_pCancel;
    QTimer* m_pPoll;
};
