#pragma once
// "Set Filter" (template 227): the low (1694) and high (1695) cut-off of the
// chart's filter on sliders of 0 .. 100 (100 = half the rate), their values
// in hertz (1697, 1698), a preview of the pass band (graph 1696), and the
// mains-hum presets, which set a narrow band-stop around 50 or 60 Hz that
// the sliders' steps could not reach.
//
// UI thread only.

#include <QDialog>

class CGraph;
class QLabel;
class QPushButton;
class QSlider;

class CSetFilterDlg : public QDialog {
    Q_OBJECT
public:
    // Cut-offs as fractions of rate (0 .. 0.5).
    CSetFilterDlg(float low, float high, int rate, QWidget* parent = nullptr);
    float Low() const { return m_fLow; }
    float High() const { return m_fHigh; }
    // The preset buttons (disabled when the notch does not fit the rate).
    QPushButton* MainsButton(int hz) const { return hz == 50 ? m_pMains50 : m_pMains60; }
    CGraph* Preview() const { return m_pGraph; }

private:
    void OnSliderMoved();
    void OnMains(double hz);
    void ShowBand(int lowHz, int highHz);

    QSlider* m_pLow = nullptr;
    QSlider* m_pHigh = nullptr;
    QLabel* m_pLowText = nullptr;
    QLabel* m_pHighText = nullptr;
    CGraph* m_pGraph = nullptr;
    QPushButton* m_pMains50 = nullptr;
    QPushButton* m_pMains60 = nullptr;
    int m_nRate = 0;
    int m_nTop = 0;
    float m_fLow = 0;
    float m_fHigh = 0.5f;
};
