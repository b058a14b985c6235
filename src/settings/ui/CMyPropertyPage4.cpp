/*
 * Ties the stimulator fields to the sheet's m_stim and shows those that fit the chosen type. A
 * click on a type stores its value and calls Refresh, which checks the matching button and shows
 * or hides each field along with its label and unit.
 */
#include "settings/ui/CMyPropertyPage4.h"

#include "base/KxGlobals.h"
#include "settings/ui/CPrefsFields.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Maps a button's position to the value kept in m_nType, so the third button stores 3, not 2. A
// stored 2 matches no button: none is checked and Refresh hides all the fields.
const int kTypeValue[3] = {0, 1, 3}; // Off, Low Voltage (pulses), Constant Voltage
}

CMyPropertyPage4::CMyPropertyPage4(CPrefsSheet& sheet, QWidget* parent)
    : CPrefsPage(sheet, 106, parent)
{
    // The fields below keep pointers into this struct, so the sheet has to outlive the page.
    CPrefsSheet::Stimulator& st = m_sheet.m_stim;
    auto* type = new QGroupBox("Type", this);
    auto* typeLayout = new QVBoxLayout(type);
    const char* const names[3] = {"Off", "Low Voltage", "Constant Voltage"};
    const int ids[3] = {1393, 1394, 1396};
    for (int k = 0; k < 3; ++k) {
        m_apType[k] = new QRadioButton(names[k], type);
        m_apType[k]->setObjectName(QString::number(ids[k]));
        m_apType[k]->setAutoExclusive(false);
        typeLayout->addWidget(m_apType[k]);
        connect(m_apType[k], &QRadioButton::clicked, this, [this, k] {
            m_sheet.m_stim.m_nType = kTypeValue[k];
            Refresh();
        });
    }

    auto* grid = new QGridLayout;
    // field is the enum index under which Refresh finds the widgets, row only the place on screen:
    // kAmplitude is 2 in the enum but sits in row 0. The unit label is made only if there is text
    // for it.
    auto addField = [&](int field, int row, const char* label, QLineEdit* edit, const char* unit) {
        auto* l = new QLabel(label, this);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        m_aField[field] = {l, edit};
        if (*unit) {
            auto* u = new QLabel(unit, this);
            grid->addWidget(u, row, 2);
            m_aField[field].push_back(u);
        }
    };
    addField(kAmplitude, 0, "Amplitude",
        m_pFields->Float(this, 1121, &st.m_fAmplitude, [this] { m_sheet.StimulatorAmplitudeChanged(); }),
        "Volts");
    addField(kWidth, 1, "Pulse Width", m_pFields->Float(this, 1163, &st.m_fPulseWidth), "ms");
    addField(kPulses, 2, "Number of \n Pulses", m_pFields->Int(this, 1144, &st.m_nPulses), "");
    addField(kDelay, 3, "Delay", m_pFields->Float(this, 1269, &st.m_fDelay), "ms");
    addField(kFrequency, 4, "Frequency", m_pFields->Float(this, 1162, &st.m_fFrequency), "Hz");

    KeepLeft(grid);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(type, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addStretch();
    layout->addLayout(right);
    Refresh();
}

void CMyPropertyPage4::Refresh()
{
    const int type = m_sheet.m_stim.m_nType;
    for (int k = 0; k < 3; ++k)
        m_apType[k]->setChecked(type == kTypeValue[k]);
    // Only the maker's units have this output; a constant level needs a unit
    // that was found.
    const bool ownUnits = m_sheet.Edition() == 1;
    // Type 1 shows all five fields in edition 1, type 3 only the amplitude and only with a model
    // other than "None", and type 0 nothing. The model is read anew on each Refresh.
    for (int f = 0; f < kFieldCount; ++f) {
        bool shown = false;
        if (type == 1)
            shown = ownUnits;
        else if (type == 3)
            shown = f == kAmplitude && ownUnits && g_hardware.m_strModel != "None";
        for (QWidget* w : m_aField[f])
            w->setVisible(shown);
    }
    CPrefsPage::Refresh();
}
