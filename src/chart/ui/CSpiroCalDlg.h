#pragma once
// "Spirometry Calibration" (template 202): the volts one litre reads (1627).
//
// UI thread only.

#include <QDialog>

class QLineEdit;

class CSpiroCalDlg : public QDialog {
    Q_OBJECT
public:
    CSpiroCalDlg(float value, QWidget* parent = nullptr);
    float Value() const { return m_fValue; }
    void accept() override;

private:
    QLineEdit* m_pEdit = nullptr;
    float m_fValue = 0;
};
