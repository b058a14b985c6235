/*
 * Builds the sampling page and ties it to the sheet's m_sampling by reference, so clicks and edits
 * change the sheet's own data. A click on a radio button or a speed changes m_s, directly or
 * through one of its rules, and then calls Refresh, which sets the buttons and the speed list
 * again from m_s. The controls therefore hold no state of their own that counts. The edits come
 * from m_pFields, each with a pointer to the member it edits and, where needed, a rule to run.
 */
#include "settings/ui/CMyPropertyPage1.h"

#include "base/KxGlobals.h"
#include "settings/ui/CPrefsFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The list is refilled each time it drops down: the channel count may have
// changed since.
class CSpeedCombo : public QComboBox {
public:
    // The page creates the combo as its own child, so the stored pointer stays good for as long as
    // the combo can drop down.
    CSpeedCombo(CMyPropertyPage1* page, QWidget* parent)
        : QComboBox(parent)
        , m_pPage(page)
    {
    }
    void showPopup() override
    {
        // Must come before the base call, which opens the popup with the entries present at that
        // moment.
        m_pPage->FillSpeedList();
        QComboBox::showPopup();
    }

private:
    CMyPropertyPage1* m_pPage;
};

QRadioButton* Radio(const char* text, int id, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::number(id));
    // Qt does not let setChecked(false) clear the checked button of an auto-exclusive group, so
    // Refresh could not clear a group whose stored value matches no button. With it off, a click
    // on a checked button unchecks it, which is why each click handler has to end in Refresh.
    r->setAutoExclusive(false);
    return r;
}

QLabel* Label(const char* text, QWidget* parent)
{
    return new QLabel(text, parent);
}
} // namespace

CMyPropertyPage1::CMyPropertyPage1(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 103, parent)
    , m_s(sheet.m_sampling)
{
    auto* mode = new QGroupBox("Mode", this);
    m_pChart = Radio("Chart", 1656, mode);
    m_pScope = Radio("Scope", 1657, mode);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(m_pChart);
    modeLayout->addWidget(m_pScope);

    auto* stop = new QGroupBox("STOP", this);
    m_apStop[0] = Radio("User", 1528, stop);
    m_apStop[1] = Radio("After", 1529, stop);
    m_apStop[2] = Radio("After", 1530, stop);
    QLineEdit* points = m_pFields->Int(stop, 1531, &m_s.m_nStopAfterPoints, [this] { m_s.PointsRule(); });
    QLineEdit* time = m_pFields->Double(stop, 1536, &m_s.m_dStopAfterTime, [this] { m_s.TimeRule(); });
    auto* stopLayout = new QGridLayout(stop);
    stopLayout->addWidget(m_apStop[0], 0, 0);
    stopLayout->addWidget(m_apStop[1], 1, 0);
    stopLayout->addWidget(points, 1, 1);
    stopLayout->addWidget(Label("Points", stop), 1, 2);
    stopLayout->addWidget(m_apStop[2], 2, 0);
    stopLayout->addWidget(time, 2, 1);
    stopLayout->addWidget(Label("ms", stop), 2, 2);

    auto* start = new QGroupBox("START", this);
    m_apStart[0] = Radio("User", 1532, start);
    m_apStart[1] = Radio("External Trigger", 1533, start);
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(m_apStart[0]);
    startLayout->addWidget(m_apStart[1]);

    auto* source = new QGroupBox("Data Source", this);
    const char* const names[5] = {"NI Card", "Serial", "Demo", "TCPIP player", "USB"};
    auto* sourceLayout = new QGridLayout(source);
    for (int i = 0; i < 5; ++i) {
        // The index is both the value stored in m_nDataSource and the offset of the id: "USB" is 4
        // and gets 1263. Reordering the names would change what stored settings mean.
        m_apSource[i] = Radio(names[i], 1259 + i, source);
        sourceLayout->addWidget(m_apSource[i], i, 0);
    }
    QLineEdit* device = m_pFields->Int(source, 1069, &m_s.m_nNiDevice);
    QLineEdit* port = m_pFields->Int(source, 1389, &m_s.m_nComPort);
    auto* deviceLabel = Label("Device#", source);
    auto* portLabel = Label("Port #", source);
    sourceLayout->addWidget(deviceLabel, 0, 1);
    sourceLayout->addWidget(device, 0, 2);
    sourceLayout->addWidget(portLabel, 1, 1);
    sourceLayout->addWidget(port, 1, 2);
    auto* browse = new QPushButton("Browse", source);
    browse->setObjectName("1522");
    browse->hide();

    m_pSpeed = new CSpeedCombo(this, this);
    m_pSpeed->setObjectName("1042");
    // The callback reads m_nChannels back from m_s, so it counts on the field having stored the
    // new number first. The count is published because the channel pages show their rows by it.
    QLineEdit* channels = m_pFields->Int(this, 1255, &m_s.m_nChannels,
        [this] { m_sheet.PublishChannelCount(m_s.ChannelCountChanged(m_s.m_nChannels)); });
    QLineEdit* display = m_pFields->Float(this, 1123, &m_s.m_fDisplayTime);

    auto* values = new QGridLayout;
    values->addWidget(Label("Sampling Speed", this), 0, 0);
    values->addWidget(m_pSpeed, 0, 1);
    values->addWidget(Label("Samples per sec", this), 0, 2);
    values->addWidget(Label("Number of \nChannels", this), 1, 0);
    values->addWidget(channels, 1, 1);
    values->addWidget(Label("Display Time ", this), 2, 0);
    values->addWidget(display, 2, 1);
    values->addWidget(Label("sec", this), 2, 2);

    KeepLeft(stopLayout);
    KeepLeft(sourceLayout);
    KeepLeft(values);
    auto* left = new QVBoxLayout;
    left->addWidget(mode);
    left->addWidget(start);
    left->addLayout(values);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(stop);
    right->addWidget(source);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);

    // The edition decides which sources (and their numbers) are offered.
    if (m_sheet.Edition() == 1) {
        m_apSource[0]->hide();
        deviceLabel->hide();
        device->hide();
    } else {
        m_apSource[1]->hide();
        m_apSource[3]->hide();
        m_apSource[4]->hide();
        portLabel->hide();
        port->hide();
    }

    // clicked comes from the user and not from setChecked, so the setChecked calls in Refresh do
    // not lead back into these handlers.
    connect(m_pChart, &QRadioButton::clicked, this, [this] {
        m_s.ChooseChart();
        Refresh();
    });
    connect(m_pScope, &QRadioButton::clicked, this, [this] {
        m_s.ChooseScope();
        Refresh();
    });
    for (int i = 0; i < 3; ++i)
        connect(m_apStop[i], &QRadioButton::clicked, this, [this, i] {
            m_s.ChooseStopMode(i);
            Refresh();
        });
    for (int i = 0; i < 2; ++i)
        connect(m_apStart[i], &QRadioButton::clicked, this, [this, i] {
            m_s.m_nStartMode = i;
            Refresh();
        });
    for (int i = 0; i < 5; ++i)
        connect(m_apSource[i], &QRadioButton::clicked, this, [this, i] {
            m_s.m_nDataSource = i;
            Refresh();
        });
    // activated is sent for a user's choice only, so setCurrentIndex in FillSpeedList does not
    // select a speed. qOverload picks the int form where Qt also has a text form.
    connect(m_pSpeed, qOverload<int>(&QComboBox::activated), this, &CMyPropertyPage1::OnSpeedSelected);
    // Comes last because it touches every radio button and the combo, which all have to exist by
    // then.
    Refresh();
}

void CMyPropertyPage1::FillSpeedList()
{
    // Clearing and filling would otherwise send index changes; the blocker lets signals through
    // again at either return.
    QSignalBlocker block(m_pSpeed);
    m_pSpeed->clear();
    if (!m_s.m_bModeSwitchAllowed && m_s.m_nMode == 1) {
        // The recorded sweeps fix the speed.
        m_pSpeed->addItem(QString::number(m_s.m_nSpeed));
        m_pSpeed->setCurrentIndex(0);
        return;
    }
    // The entries are the first n of kSpeeds, so a combo index is also an index into that table,
    // the number OnSpeedSelected passes on.
    const int n = m_s.SpeedEntryCount();
    for (int i = 0; i < n; ++i)
        m_pSpeed->addItem(QString::number(CPrefsSampling::kSpeeds[i]));
    // With 6 entries, index 5 is the last that can be shown; a stored 6 gives -1 and an empty
    // combo, while m_nComboIndex itself is kept.
    m_pSpeed->setCurrentIndex(m_s.m_nComboIndex < n ? m_s.m_nComboIndex : -1);
}

void CMyPropertyPage1::OnSpeedSelected(int index)
{
    m_s.SelectSpeed(index);
    Refresh();
}

void CMyPropertyPage1::Refresh()
{
    const bool scope = m_s.m_nMode == 1;
    m_pChart->setChecked(!scope);
    m_pScope->setChecked(scope);
    // When switching is not allowed, only the button of the other mode is greyed: in scope mode
    // Chart is disabled and Scope stays enabled.
    m_pChart->setEnabled(!scope || m_s.m_bModeSwitchAllowed);
    m_pScope->setEnabled(scope || m_s.m_bModeSwitchAllowed);
    // Stopping by hand is offered in chart mode only; scope mode leaves the two "After" choices.
    m_apStop[0]->setEnabled(!scope);
    for (int i = 0; i < 3; ++i)
        m_apStop[i]->setChecked(m_s.m_nStopMode == i);
    for (int i = 0; i < 2; ++i)
        m_apStart[i]->setChecked(m_s.m_nStartMode == i);
    for (int i = 0; i < 5; ++i)
        m_apSource[i]->setChecked(m_s.m_nDataSource == i);
    FillSpeedList();
    CPrefsPage::Refresh();
}
