#pragma once
// The About box (dialog 100): program version and edition, and the unit found
// last. Controls carry their template ids as object names.

#include <QDialog>

#include <string>

// What the About box shows of the hardware: the unit discovery found last.
struct KxAboutHardware {
    std::string m_strModel = "None";
    int m_nFirmwareVersion = 0;
    int m_nYear = 0;
    int m_nBatch = 0;
    int m_nSerialNumber = 0;
};
KxAboutHardware KxCurrentHardwareForAbout();

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const KxAboutHardware& hardware, QWidget* parent = nullptr);
    // The text of control id (e.g. 1588), for the caller and tests.
    QString ControlText(int id) const;
};
