/*
 * Builds the form for the sheet's m_network, with edits that are given pointers to their members.
 * The "Default" button goes the other way: it writes the members first and then has the edits show
 * them.
 */
#include "settings/ui/CMyPropertyPage6.h"

#include "settings/ui/CPrefsFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMyPropertyPage6::CMyPropertyPage6(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 190, parent)
{
    CPrefsSheet::Network& n = m_sheet.m_network;
    auto* group = new QGroupBox("MultiCasting", this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("Host Group IP Address", group), 0, 0);
    grid->addWidget(m_pFields->Text(group, 1540, &n.m_strGroupAddress), 0, 1);
    grid->addWidget(new QLabel("Host Group Port", group), 1, 0);
    grid->addWidget(m_pFields->Unsigned(group, 1542, &n.m_nPort), 1, 1);
    grid->addWidget(new QLabel("Time to Live", group), 2, 0);
    grid->addWidget(m_pFields->Unsigned(group, 1547, &n.m_nTtl), 2, 1);
    auto* transmit = new QCheckBox("Transmit", group);
    transmit->setObjectName("1549");
    transmit->setChecked(n.m_bTransmit != 0);
    transmit->hide();
    grid->addWidget(transmit, 3, 0);
    // The flag is held in both the network and the sampling data, so the handler sets the two
    // together to keep them equal.
    connect(transmit, &QCheckBox::clicked, this, [this](bool on) {
        m_sheet.m_network.m_bTransmit = on;
        m_sheet.m_sampling.m_bTransmit = on;
    });
    auto* defaults = new QPushButton("Default", group);
    defaults->setObjectName("1545");
    defaults->setAutoDefault(false);
    grid->addWidget(defaults, 3, 1);
    // Refresh has to follow the assignments, or the edits would go on showing the old text. A time
    // to live of 1 keeps multicast packets within the local network. The transmit flags are left
    // alone.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_sheet.m_network.m_strGroupAddress = "224.0.0.0";
        m_sheet.m_network.m_nPort = 1024;
        m_sheet.m_network.m_nTtl = 1;
        Refresh();
    });
    KeepLeft(grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}
