#pragma once
// The Preview dialog: one input channel of the attached unit live, as a
// strip chart with the latest value in volts, "<=" and "=>" to step through
// the channels, AutoScale and FullScale for the Y axis. OK and Cancel both
// close it, which stops the unit. The widgets only show what the monitor
// (CPreviewMonitor) holds; a timer takes the reader's values over.
//
// Threads: UI thread only.

#include "analysis/CPreviewMonitor.h"

#include <QDialog>

#include <string>
#include <vector>

class CGraph;
class QLabel;
class QPushButton;
class QTimer;

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 168,
        IDC_GRAPH = 1483,
        IDC_TITLE = 1484,
        IDC_NEXT = 1485,
        IDC_PREVIOUS = 1486,
        IDC_VALUE = 1493,
        IDC_AUTOSCALE = 1482,
        IDC_FULLSCALE = 1500
    };
    enum { kTakeMs = 50 };

    CPreviewDlg(
        IPreviewDevice& device, int channelCount, std::vector<std::string> titles, QWidget* parent = nullptr);
    ~CPreviewDlg() override;

    void OnNext();
    void OnPrevious();
    void OnAutoScale();
    void OnFullScale();
    // The timer's step: the reader's values into the graph and the read-out.
    void OnTakeData();

    CPreviewMonitor& Monitor() { return m_monitor; }
    CGraph* Graph() const { return m_pGraph; }

    void done(int result) override;

private:
    void ShowTitle();

    CPreviewMonitor m_monitor;
    CGraph* m_pGraph = nullptr;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pValue = nullptr;
    QTimer* m_pTimer = nullptr;
    std::string m_strShownTitle;
};
