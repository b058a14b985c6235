#pragma once
// The Down Sample dialog: the block's current sampling speed and a list of
// the lower speeds it can be resampled to. Used by the analysis window (the
// block it shows) and the main view (every block of the recording).
//
// Threads: UI thread only.

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;

class CDownSampleDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDC_CURRENT_RATE = 1628, IDC_NEW_RATE = 1040 };

    CDownSampleDlg(int rate, const std::vector<int>& rates, QWidget* parent = nullptr);
    // The speed chosen in the list.
    int Chosen() const;

    // The question as both views ask it: the list for rate, or a message
    // when there is no lower speed. dialog (tests replace it) gets the rate
    // and the list and returns the chosen speed, 0 on Cancel.
    using Dialog = std::function<int(int rate, const std::vector<int>& rates)>;
    static int Ask(int rate, const Dialog& dialog, QWidget* parent);

private:
    QComboBox* m_pRates = nullptr;
};
