/*
 * Lets the user choose two cut-offs, held as fractions of the sampling rate, by slider or mains
 * preset. Both routes write m_fLow and m_fHigh and end in ShowBand, which refreshes the hertz
 * labels and the graph. The members, not the sliders, are the result, since a preset can lie
 * between slider steps. They change while the dialog is open, so a caller has to check how it
 * closed before using Low() and High().
 */
#include "chart/ui/CSetFilterDlg.h"

#include "chart/KxFilterPreview.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/KxDialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// One step is 0.005 of the rate: a cut-off of 0.123 gives 24.6 and shows at 24. Clamping comes
// before the cast, as converting an out-of-range double to int is undefined.
QSlider* Slider(int id, float cutoff, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::number(id));
    s->setRange(0, 100);
    const double pos = std::isfinite(cutoff) ? std::trunc(cutoff * 200.0) : 0.0;
    s->setValue(static_cast<int>(std::clamp(pos, 0.0, 100.0)));
    return s;
}
} // namespace

CSetFilterDlg::CSetFilterDlg(float low, float high, int rate, QWidget* parent)
    : QDialog(parent)
    , m_nRate(rate)
    , m_nTop(KxFilterTop(rate))
    , m_fLow(low)
    , m_fHigh(high)
{
    setObjectName("227");
    setWindowTitle("Set Filter");
    m_pLow = Slider(1694, low, this);
    m_pHigh = Slider(1695, high, this);
    m_pLowText = new QLabel(this);
    m_pLowText->setObjectName("1697");
    m_pHighText = new QLabel(this);
    m_pHighText->setObjectName("1698");
    m_pGraph = new CGraph(this);
    m_pGraph->setObjectName("1696");
    m_pGraph->setMinimumSize(320, 140);
    // Keeps the axis from having no extent when the top frequency is 0.
    m_pGraph->Axes(1).SetMinMax(0, std::max(1, m_nTop));
    m_pGraph->Axes(2).SetMinMax(0, 110);
    m_pMains50 = new QPushButton("50 Hz mains", this);
    m_pMains50->setObjectName("Mains50");
    m_pMains60 = new QPushButton("60 Hz mains", this);
    m_pMains60->setObjectName("Mains60");
    // Only the return values matter here; a and b are discarded.
    float a = 0, b = 0;
    m_pMains50->setEnabled(KxMainsNotch(rate, 50, a, b));
    m_pMains60->setEnabled(KxMainsNotch(rate, 60, a, b));

    // Connected after the sliders got their start positions, so the cut-offs passed in are not
    // rounded to a step unless a slider moves.
    connect(m_pLow, &QSlider::valueChanged, this, &CSetFilterDlg::OnSliderMoved);
    connect(m_pHigh, &QSlider::valueChanged, this, &CSetFilterDlg::OnSliderMoved);
    connect(m_pMains50, &QPushButton::clicked, this, [this] { OnMains(50); });
    connect(m_pMains60, &QPushButton::clicked, this, [this] { OnMains(60); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pLowText, 0, 0);
    grid->addWidget(m_pLow, 0, 1);
    grid->addWidget(m_pHighText, 1, 0);
    grid->addWidget(m_pHigh, 1, 1);
    grid->addWidget(m_pGraph, 2, 0, 1, 2);
    auto* presets = new QHBoxLayout;
    presets->addWidget(m_pMains50);
    presets->addWidget(m_pMains60);
    presets->addStretch();
    grid->addLayout(presets, 3, 0, 1, 2);
    grid->addWidget(kxdlg::OkCancel(this), 4, 0, 1, 2);
    ShowBand(m_nTop * m_pLow->value() / 100, m_nTop * m_pHigh->value() / 100);
}

void CSetFilterDlg::OnSliderMoved()
{
    // Both cut-offs are read again, so moving one slider after a preset also puts the other on its
    // step.
    m_fLow = static_cast<float>(m_pLow->value() * 0.005);
    m_fHigh = static_cast<float>(m_pHigh->value() * 0.005);
    ShowBand(m_nTop * m_pLow->value() / 100, m_nTop * m_pHigh->value() / 100);
}

void CSetFilterDlg::OnMains(double hz)
{
    if (!KxMainsNotch(m_nRate, hz, m_fLow, m_fHigh))
        return;
    {
        // The sliders show the nearest steps; the cut-offs stay exact.
        const QSignalBlocker lowBlock(m_pLow);
        // Unblocked, setValue would run OnSliderMoved and replace the exact cut-offs by multiples
        // of 0.005.
        const QSignalBlocker highBlock(m_pHigh);
        m_pLow->setValue(static_cast<int>(std::trunc(m_fLow * 200.0)));
        m_pHigh->setValue(static_cast<int>(std::trunc(m_fHigh * 200.0)));
    }
    // Hertz come from the exact cut-offs: at rate 1000, 0.048 reads 48, though its slider stands
    // at 9, which is 45.
    ShowBand(
        static_cast<int>(std::lround(m_fLow * m_nRate)), static_cast<int>(std::lround(m_fHigh * m_nRate)));
}

// The curve is drawn from the slider positions, not from the arguments, so the sliders must be set
// first.
void CSetFilterDlg::ShowBand(int lowHz, int highHz)
{
    m_pLowText->setText(QString::fromStdString(KxLowFilterText(lowHz)));
    m_pHighText->setText(QString::fromStdString(KxHighFilterText(highHz)));
    std::vector<float> x, y;
    KxFilterPreview(m_pLow->value(), m_pHigh->value(), m_nTop, x, y);
    m_pGraph->PlotXvsY(x.data(), y.data(), static_cast<int>(x.size()));
}
