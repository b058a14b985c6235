#pragma once
// "Set Scale" (template 186): the strip's Y limits, Y_max (1525) and Y_min
// (1526). OK keeps the dialog open while an edit holds no number.
//
// UI thread only.

#include <QDialog>

class QLineEdit;

class CSetScaleDlg : public QDialog {
    Q_OBJECT
public:
    CSetScaleDlg(float yMax, float yMin, QWidget* parent = nullptr);
    float YMax() const { return m_fMax; }
    float YMin() const { return m_fMin; }
    void accept() override;

private:
    QLineEdit* m_pMax = nullptr;
    QLineEdit* m_pMin = nullptr;
    float m_fMax = 0;
    float m_fMin = 0;
};
