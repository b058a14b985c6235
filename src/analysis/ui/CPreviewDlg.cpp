/*
 * Shows one channel of a preview device live, with all readings coming from a CPreviewMonitor. The
 * constructor builds the widgets, opens the monitor and starts a timer, whose ticks bring new
 * values to the graph and the read-out. Stepping to another channel clears the trace and returns
 * to full scale. The monitor is stopped when the dialog closes and once more when it is destroyed.
 */
#include "analysis/ui/CPreviewDlg.h"

#include "chart/ui/CGraph.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPushButton* Button(const char* text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // the one with the focus.
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The monitor works on the caller's device, which must stay alive until the dialog is destroyed.
CPreviewDlg::CPreviewDlg(
    IPreviewDevice& device, int channelCount, std::vector<std::string> titles, QWidget* parent)
    : QDialog(parent)
    , m_monitor(device, channelCount, std::move(titles))
{
    setObjectName(QString::number(IDD));
    setWindowTitle("Preview");

    auto* previous = Button("<=", IDC_PREVIOUS, this);
    auto* next = Button("=>", IDC_NEXT, this);
    m_pTitle = new QLabel("Channel", this);
    m_pTitle->setObjectName(QString::number(IDC_TITLE));
    m_pTitle->setMinimumWidth(160);
    m_pTitle->setAlignment(Qt::AlignCenter);
    m_pValue = new QLabel(this);
    m_pValue->setObjectName(QString::number(IDC_VALUE));
    m_pValue->setMinimumWidth(80);
    m_pValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont mono = m_pValue->font();
    mono.setFamily("monospace");
    mono.setPointSize(mono.pointSize() + 4);
    m_pValue->setFont(mono);
    auto* volts = new QLabel("Volts", this);

    auto* top = new QHBoxLayout;
    top->addWidget(previous);
    top->addWidget(m_pTitle);
    top->addWidget(next);
    top->addStretch(1);
    top->addWidget(m_pValue);
    top->addWidget(volts);

    m_pGraph = new CGraph(this);
    m_pGraph->setObjectName(QString::number(IDC_GRAPH));
    m_pGraph->setMinimumSize(560, 260);
    // The X axis counts strip points, not seconds, and keeps this width for the life of the
    // dialog.
    m_pGraph->Axes(1).SetMinMax(0, m_monitor.StripPoints());
    m_pGraph->Axes(1).SetMajorGrid(true);
    m_pGraph->Axes(2).SetMajorGrid(true);

    auto* autoScale = Button("AutoScale", IDC_AUTOSCALE, this);
    auto* fullScale = Button("FullScale", IDC_FULLSCALE, this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(autoScale);
    bottom->addWidget(fullScale);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pGraph, 1);
    layout->addLayout(bottom);

    connect(previous, &QPushButton::clicked, this, &CPreviewDlg::OnPrevious);
    connect(next, &QPushButton::clicked, this, &CPreviewDlg::OnNext);
    connect(autoScale, &QPushButton::clicked, this, &CPreviewDlg::OnAutoScale);
    connect(fullScale, &QPushButton::clicked, this, &CPreviewDlg::OnFullScale);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    OnFullScale();
    m_monitor.Open();
    ShowTitle();
    // Started last, since a tick uses the graph, both labels and the opened monitor.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTakeMs);
    connect(m_pTimer, &QTimer::timeout, this, &CPreviewDlg::OnTakeData);
    m_pTimer->start();
}

// Covers a dialog destroyed without being closed. After a normal close done has already made this
// call, so StopPreview must bear being repeated.
CPreviewDlg::~CPreviewDlg()
{
    m_monitor.StopPreview();
}

// OK, Cancel and closing the window all end up here. The timer stops first, so no tick takes data
// from a stopped monitor.
void CPreviewDlg::done(int result)
{
    m_pTimer->stop();
    m_monitor.StopPreview();
    QDialog::done(result);
}

void CPreviewDlg::OnNext()
{
    if (m_monitor.Next()) {
        // Without this the old channel's trace would stand under the new title until the next
        // values arrive.
        m_pGraph->ClearData();
        ShowTitle();
        OnFullScale();
    }
}

void CPreviewDlg::OnPrevious()
{
    if (m_monitor.Previous()) {
        m_pGraph->ClearData();
        ShowTitle();
        OnFullScale();
    }
}

// Fits the Y axis once, to the range at the time of the click; later values do not move it, and
// changing channel puts full scale back.
void CPreviewDlg::OnAutoScale()
{
    const KxPreviewRange r = m_monitor.AutoScaleRange();
    m_pGraph->Axes(2).SetMinMax(r.m_dMin, r.m_dMax);
}

void CPreviewDlg::OnFullScale()
{
    // A static range, the same for every channel, so the constructor can use it before the monitor
    // is open.
    const KxPreviewRange r = CPreviewMonitor::FullScaleRange();
    m_pGraph->Axes(2).SetMinMax(r.m_dMin, r.m_dMax);
}

void CPreviewDlg::OnTakeData()
{
    // The title is refreshed before the data is tested, so it can change even while no values come
    // in.
    ShowTitle();
    // With nothing new, the last trace and value stay on show.
    if (!m_monitor.TakeData())
        return;
    const std::vector<float>& strip = m_monitor.Strip();
    m_pGraph->PlotY(strip.data(), static_cast<int>(strip.size()));
    m_pValue->setText(QString::fromStdString(m_monitor.ValueText()));
}

void CPreviewDlg::ShowTitle()
{
    const std::string title = m_monitor.TitleText();
    // Called on every tick, 20 times a second, so the label is touched only when the text differs.
    // The remembered title starts empty, so "Channel" stays until the monitor gives a title that
    // is not empty.
    if (title != m_strShownTitle) {
        m_strShownTitle = title;
        m_pTitle->setText(QString::fromStdString(title));
    }
}
