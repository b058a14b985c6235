/*
 * Builds the sampling page and ties its controls to the sheet's values in both directions. Typed
 * fields go through the field binder; buttons, boxes and lists write their value in a handler.
 * Where a choice affects other controls, the handler then calls Refresh, which sets marks, lists
 * and visibility anew from the sheet. The handlers listen to clicked and activated, which
 * setChecked and setCurrentIndex do not send, so Refresh cannot set them off.
 */
#include "settings/ui/CPropPageUsb.h"

#include "settings/ui/CPrefsFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QRadioButton* Radio(const char* text, int id, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::number(id));
    // Qt will not uncheck the checked button of an exclusive group, but Refresh must be able to
    // clear any of them. With exclusion off, a click on a checked button clears it, so the
    // handlers call Refresh to put the mark back.
    r->setAutoExclusive(false);
    return r;
}

QComboBox* Combo(int id, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    return c;
}
} // namespace

CPropPageUsb::CPropPageUsb(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 215, parent)
    , m_u(sheet.m_usb)
{
    auto* mode = new QGroupBox("Mode", this);
    m_pChart = Radio("Chart", 1656, mode);
    m_pScope = Radio("Scope", 1657, mode);
    m_pSweep = Combo(1700, mode);
    m_pSweep->addItems({"Repetitive", "Single Sweep"});
    auto* ml = new QVBoxLayout(mode);
    ml->addWidget(m_pChart);
    ml->addWidget(m_pScope);
    ml->addWidget(m_pSweep);

    auto* source = new QGroupBox("Data Source", this);
    auto* sl = new QVBoxLayout(source);
    const char* const names[3] = {"Demo", "TCPIP player", "Ostrand"};
    for (int k = 0; k < 3; ++k) {
        m_apSource[k] = Radio(names[k], 1261 + k, source);
        sl->addWidget(m_apSource[k]);
        connect(m_apSource[k], &QRadioButton::clicked, this, [this, k] {
            // The stored codes start at 2: the second button, k = 1, stores 3. Refresh uses the
            // same offset.
            m_u.m_nDataSource = 2 + k;
            Refresh();
        });
    }

    auto* start = new QGroupBox("START", this);
    m_pStart = Combo(1639, start);
    // The position in this list is what SelectStart receives and what m_nStartIndex is shown by,
    // so the order must be kept.
    for (const std::string& s : CPrefsUsb::StartChoices())
        m_pStart->addItem(QString::fromStdString(s));
    auto* stl = new QGridLayout(start);
    stl->addWidget(m_pStart, 0, 0, 1, 2);
    // Labels and edits share one array so that Refresh can show or hide them together.
    m_apLevel[0] = new QLabel("Value >", start);
    m_apLevel[1] = m_pFields->Float(start, 1643, &m_u.m_fAbove);
    m_apLevel[2] = new QLabel("Value <", start);
    m_apLevel[3] = m_pFields->Float(start, 1647, &m_u.m_fBelow);
    // Two label and edit pairs fill the rows below the list: k = 3 lands in row 2, column 1.
    for (int k = 0; k < 4; ++k)
        stl->addWidget(m_apLevel[k], 1 + k / 2, k % 2);
    m_pPretrigger = new QCheckBox("PreTrigger", start);
    m_pPretrigger->setObjectName("1649");
    stl->addWidget(m_pPretrigger, 3, 0);
    stl->addWidget(m_pFields->Int(start, 1651, &m_u.m_nPretriggerPoints), 3, 1);
    stl->addWidget(new QLabel("Points", start), 3, 2);

    auto* stop = new QGroupBox("STOP", this);
    m_pStop = Combo(1640, stop);
    m_pStopValue = m_pFields->Float(stop, 1537, &m_u.m_fStopValue);
    // Left empty here, because Refresh takes the wording from the current stop choice.
    m_pStopLabel = new QLabel(stop);
    m_pStopLabel->setObjectName("1654");
    auto* spl = new QHBoxLayout(stop);
    spl->addWidget(m_pStop);
    spl->addWidget(m_pStopValue);
    spl->addWidget(m_pStopLabel);

    // The fields keep pointers into this structure, so the sheet must outlive the page.
    CPrefsSheet::Network& n = m_sheet.m_network;
    auto* net = new QGroupBox("MultiCasting", this);
    auto* nl = new QGridLayout(net);
    nl->addWidget(new QLabel("Host Group IP Address", net), 0, 0);
    nl->addWidget(m_pFields->Text(net, 1540, &n.m_strGroupAddress), 0, 1);
    nl->addWidget(new QLabel("Host Group Port", net), 1, 0);
    nl->addWidget(m_pFields->Unsigned(net, 1542, &n.m_nPort), 1, 1);
    nl->addWidget(new QLabel("Time to Live", net), 2, 0);
    nl->addWidget(m_pFields->Unsigned(net, 1547, &n.m_nTtl), 2, 1);
    m_pTransmit = new QCheckBox("Transmit", net);
    m_pTransmit->setObjectName("1549");
    nl->addWidget(m_pTransmit, 3, 0);

    KeepLeft(stl);
    KeepLeft(nl);
    auto* grid = new QGridLayout(this);
    grid->addWidget(mode, 0, 0);
    grid->addWidget(source, 0, 1);
    grid->addWidget(start, 1, 0);
    grid->addWidget(stop, 1, 1);
    grid->addWidget(net, 2, 0, 1, 2);
    // The empty row below takes the spare height and keeps the groups at the top.
    grid->setRowStretch(3, 1);

    connect(m_pChart, &QRadioButton::clicked, this, [this] {
        m_u.ChooseMode(0);
        Refresh();
    });
    connect(m_pScope, &QRadioButton::clicked, this, [this] {
        m_u.ChooseMode(1);
        Refresh();
    });
    // No Refresh is needed: nothing else on the page depends on the sweep.
    connect(m_pSweep, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { m_u.m_nSweepMode = index; });
    connect(m_pStart, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_u.SelectStart(index);
        Refresh();
    });
    connect(m_pStop, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_u.SelectStop(index);
        Refresh();
    });
    connect(m_pPretrigger, &QCheckBox::clicked, this, [this](bool on) { m_u.m_bPretrigger = on; });
    connect(m_pTransmit, &QCheckBox::clicked, this, [this](bool on) { m_sheet.m_network.m_bTransmit = on; });
    // Must follow the creation of the controls, since the member pointers have no initial value
    // and Refresh uses them. Called from the constructor, it runs this class's version even if a
    // class were derived from it.
    Refresh();
}

void CPropPageUsb::Refresh()
{
    // A mode other than 1 is shown as Chart.
    const bool scope = m_u.m_nMode == 1;
    m_pChart->setChecked(!scope);
    m_pScope->setChecked(scope);
    // Recorded blocks fix the mode: the other one is not offered.
    m_pChart->setVisible(!scope || m_u.m_bModeSwitchAllowed);
    m_pScope->setVisible(scope || m_u.m_bModeSwitchAllowed);
    m_pSweep->setVisible(scope);
    m_pSweep->setCurrentIndex(m_u.m_nSweepMode);
    // A source outside 2 to 4 leaves all three buttons unchecked.
    for (int k = 0; k < 3; ++k)
        m_apSource[k]->setChecked(m_u.m_nDataSource == 2 + k);
    m_pStart->setCurrentIndex(m_u.m_nStartIndex);
    // Hiding them also takes the two edits out of ParseError, so a half-typed level that is no
    // longer shown does not keep the sheet open.
    for (QWidget* w : m_apLevel)
        w->setVisible(m_u.ShowsTriggerLevels());
    {
        // Clearing and refilling move the current index several times. The blocker keeps these
        // passing states from listeners and ends with the inner scope.
        QSignalBlocker block(m_pStop);
        m_pStop->clear();
        for (const std::string& s : m_u.StopChoices())
            m_pStop->addItem(QString::fromStdString(s));
        // Set after the items are in, because an index into an empty list would not take.
        m_pStop->setCurrentIndex(m_u.StopIndex());
    }
    m_pStopValue->setVisible(m_u.ShowsStopValue());
    m_pStopLabel->setVisible(m_u.ShowsStopValue());
    m_pStopLabel->setText(m_u.StopValueLabel());
    m_pPretrigger->setChecked(m_u.m_bPretrigger != 0);
    m_pTransmit->setChecked(m_sheet.m_network.m_bTransmit != 0);
    // The base class updates the edits; without this call they would keep their old text.
    CPrefsPage::Refresh();
}
