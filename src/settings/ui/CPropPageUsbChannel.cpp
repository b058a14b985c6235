/*
 * Builds a table with one line per possible channel and, below it, the speed, display time and
 * channel count. The lines are created once, and Refresh hides those beyond the current count, so
 * changing the count needs no rebuild. Changes of mode, speed and count pass through the USB
 * settings' own rules before the page is shown again from the result.
 */
#include "settings/ui/CPropPageUsbChannel.h"

#include "settings/ui/CPrefsFields.h"
#include "settings/ui/KxChannelRowFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CPropPageUsbChannel::CPropPageUsbChannel(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 224, parent)
    , m_u(sheet.m_usb)
{
    // Runs before the controls are built, so that the first Refresh shows the settings as the
    // rules leave them.
    m_u.ModesChanged();
    auto* grid = new QGridLayout;
    KxAddChannelRowHeadings(this, grid, 0);
    // The row fields take columns 0 to 10, which puts Mode in column 11 and Function in 12.
    grid->addWidget(new QLabel("Mode", this), 0, kKxChannelRowColumns);
    grid->addWidget(new QLabel("Function", this), 0, kKxChannelRowColumns + 1);
    for (int r = 0; r < CPrefsUsb::kRows; ++r) {
        // The headings take grid rows 0 and 1, so channel row r goes to grid row 2 + r.
        m_aRowWidgets[r] = KxAddChannelRowFields(*m_pFields, this, grid, 2 + r, r, m_sheet.m_aRows[r]);
        m_apMode[r] = new QComboBox(this);
        m_apMode[r]->setObjectName(QString::number(1659 + r));
        for (const std::string& choice : CPrefsUsb::ModeChoices(m_u.m_bKdq650, r))
            m_apMode[r]->addItem(QString::fromStdString(choice));
        m_apFunction[r] = new QComboBox(this);
        m_apFunction[r]->setObjectName(QString::number(1667 + r));
        for (const CPrefsUsb::FunctionChoice& f : CPrefsUsb::kFunctions)
            m_apFunction[r]->addItem(f.m_pszName);
        grid->addWidget(m_apMode[r], 2 + r, kKxChannelRowColumns);
        grid->addWidget(m_apFunction[r], 2 + r, kKxChannelRowColumns + 1);
        // The two lists join the row's widgets so that they are hidden along with its edits.
        m_aRowWidgets[r].push_back(m_apMode[r]);
        m_aRowWidgets[r].push_back(m_apFunction[r]);
        connect(m_apMode[r], qOverload<int>(&QComboBox::activated), this, [this, r](int index) {
            // A mode is stored as its list position, whereas a function is stored as the code from
            // its table entry.
            m_u.m_anMode[r] = index;
            m_u.ModesChanged();
            Refresh();
        });
        connect(m_apFunction[r], qOverload<int>(&QComboBox::activated), this, [this, r](int index) {
            // The check keeps the table access in range. Refresh turns the code back into a
            // position with FunctionIndexOf.
            if (index >= 0 && index < CPrefsUsb::kFunctionCount)
                m_u.m_anFunction[r] = CPrefsUsb::kFunctions[index].m_nCode;
        });
    }

    m_pSpeed = new QComboBox(this);
    m_pSpeed->setObjectName("1675");
    connect(m_pSpeed, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_u.SelectSpeed(index);
        Refresh();
    });
    // The edit works on a copy because the rule may refuse the number. With 4 channels, a refused
    // entry sets the copy back to 4, and the pass after the rule rewrites the edit.
    m_nCountEdit = m_u.m_nChannels;
    QLineEdit* count = m_pFields->Int(this, 1677, &m_nCountEdit, [this] {
        if (!m_u.ChannelCountChanged(m_nCountEdit))
            m_nCountEdit = m_u.m_nChannels;
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Sampling Speed =", this));
    bottom->addWidget(m_pSpeed);
    bottom->addWidget(new QLabel("Display Time =", this));
    bottom->addWidget(m_pFields->Float(this, 1676, &m_u.m_fDisplayTime));
    bottom->addWidget(new QLabel("sec", this));
    bottom->addWidget(new QLabel("Num Channels =", this));
    bottom->addWidget(count);
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    layout->addStretch();
    Refresh();
}

void CPropPageUsbChannel::Refresh()
{
    // Must come before the base Refresh, which compares the count edit with this copy.
    m_nCountEdit = m_u.m_nChannels;
    for (int r = 0; r < CPrefsUsb::kRows; ++r) {
        // With 3 channels, rows 0 to 2 are shown and the rest hidden; hidden edits are not checked
        // for numbers.
        for (QWidget* w : m_aRowWidgets[r])
            w->setVisible(r < m_u.m_nChannels);
        m_apMode[r]->setCurrentIndex(m_u.m_anMode[r]);
        m_apFunction[r]->setCurrentIndex(CPrefsUsb::FunctionIndexOf(m_u.m_anFunction[r]));
    }
    QSignalBlocker block(m_pSpeed);
    m_pSpeed->clear();
    // The entries are the first ones of kSpeeds, so a list position is also a table position.
    for (int i = 0; i < m_u.SpeedEntryCount(); ++i)
        m_pSpeed->addItem(QString::number(CPrefsUsb::kSpeeds[i]));
    m_pSpeed->setCurrentIndex(m_u.m_nSpeedIndex);
    CPrefsPage::Refresh();
}
