/*
 * Builds one of two layouts from the kind, and the widgets of the other kind stay null. In the
 * pulse panel the arrows step m_values and ShowValues writes the result back into the fields; in
 * the constant panel the text field itself is the input. FIRE and Apply both put the new values
 * into m_stim first and then pass that record with its request to the hook. m_stim lives as long
 * as the panel, so each firing starts from the record the last one left.
 */
#include "stimulator/ui/CStimLivePanel.h"

#include "base/KxCLocale.h"
#include "base/KxMessenger.h"
#include "settings/KxPrefsText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Indexed by the Field value, so the order must follow that enum. The texts also serve as the
// fields' object names and, with " up" or " down" added, the arrows'.
const char* const kLabels[CStimPanelValues::kFields]
    = {"Amplitude", "No of Pulses", "Frequency", "Pulse Width"};

QToolButton* Arrow(Qt::ArrowType type, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    b->setObjectName(name);
    // While an arrow is held down the button repeats its clicked signal, and each repeat runs
    // OnSpin for one more step.
    b->setAutoRepeat(true);
    b->setFixedSize(22, 13);
    return b;
}
} // namespace

CStimLivePanel::CStimLivePanel(Kind kind, const StimSettings& stim, FireHook fire, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_eKind(kind)
    , m_stim(stim)
    , m_fnFire(std::move(fire))
{
    // Closing deletes the panel, so it must be created with new, and a plain pointer to it is
    // dangling afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* grid = new QGridLayout;
    if (kind == Kind::Constant) {
        setWindowTitle("Constant Voltage Output");
        m_pVolts = new QLineEdit(QString::fromStdString(KxFloatText(stim.m_fAmplitude)), this);
        m_pVolts->setObjectName("Volts");
        auto* apply = new QPushButton("Apply", this);
        apply->setObjectName("Apply");
        grid->addWidget(new QLabel("Volts", this), 0, 0);
        grid->addWidget(m_pVolts, 0, 1);
        grid->addWidget(apply, 1, 0, 1, 2);
        connect(apply, &QPushButton::clicked, this, &CStimLivePanel::OnApply);
        connect(m_pVolts, &QLineEdit::returnPressed, this, &CStimLivePanel::OnApply);
    } else {
        setWindowTitle("Stimulator Panel");
        m_values.Fill(stim);
        using F = CStimPanelValues::Field;
        for (int f = 0; f < CStimPanelValues::kFields; ++f) {
            m_apValue[f] = new QLineEdit(this);
            m_apValue[f]->setObjectName(kLabels[f]);
            // Values change through the arrows alone, which is why OnFire has no text to parse or
            // refuse.
            m_apValue[f]->setReadOnly(true);
            m_apValue[f]->setAlignment(Qt::AlignRight);
            auto* arrows = new QVBoxLayout;
            arrows->setSpacing(0);
            // The up arrow leaves the control below its rest position: one step up.
            auto* up = Arrow(Qt::UpArrow, QString(kLabels[f]) + " up", this);
            auto* down = Arrow(Qt::DownArrow, QString(kLabels[f]) + " down", this);
            arrows->addWidget(up);
            arrows->addWidget(down);
            // Captured by value in the lambdas below, which run long after the loop variable is
            // gone.
            const F field = static_cast<F>(f);
            connect(up, &QToolButton::clicked, this,
                [this, field] { OnSpin(field, CStimPanelValues::kRestPosition - 1); });
            // The mirror case: the down arrow leaves the control above its rest position.
            connect(down, &QToolButton::clicked, this,
                [this, field] { OnSpin(field, CStimPanelValues::kRestPosition + 1); });
            grid->addWidget(new QLabel(kLabels[f], this), f, 0);
            grid->addWidget(m_apValue[f], f, 1);
            grid->addLayout(arrows, f, 2);
        }
        auto* fireButton = new QPushButton("FIRE", this);
        fireButton->setObjectName("FIRE");
        fireButton->setMinimumHeight(36);
        QFont bold = fireButton->font();
        bold.setBold(true);
        fireButton->setFont(bold);
        grid->addWidget(fireButton, CStimPanelValues::kFields, 0, 1, 3);
        connect(fireButton, &QPushButton::clicked, this, &CStimLivePanel::OnFire);
        // Needs the edits made in the loop above; until this call they are empty.
        ShowValues();
    }
    setLayout(grid);
}

void CStimLivePanel::OnSpin(CStimPanelValues::Field field, int previousPosition)
{
    m_values.OnSpin(field, previousPosition);
    ShowValues();
}

void CStimLivePanel::ShowValues()
{
    using F = CStimPanelValues::Field;
    for (int f = 0; f < CStimPanelValues::kFields; ++f) {
        // A constant panel has none of these edits, so a call there does nothing.
        if (!m_apValue[f])
            continue;
        const double v = m_values.Value(static_cast<F>(f));
        // The count is held as a double but shown whole; a frequency of 10 shows as "10.000".
        std::string text = f == F::PulseCount ? KxFormat("%d", KxTruncToInt(v))
            : f == F::Frequency               ? KxFormat("%.3f", v)
                                              : KxFloatText(v);
        m_apValue[f]->setText(QString::fromStdString(text));
    }
}

void CStimLivePanel::OnFire()
{
    // Must come before the hook, which is handed m_stim with the panel's values in it.
    const int request = m_values.Fire(m_stim);
    if (m_fnFire)
        m_fnFire(request, m_stim);
}

void CStimLivePanel::OnApply()
{
    float volts = 0;
    // Text that does not parse ends here, with m_stim unchanged and the hook not called.
    if (!m_pVolts || !KxParseFloat(m_pVolts->text().toStdString(), volts)) {
        KxMessage(kKxEnterNumber, KxButtons::Ok, KxIcon::Warning);
        return;
    }
    const int request = KxStimConstantApply(m_stim, volts);
    // Shows the amplitude the record now holds, which need not be written the way the user typed
    // it.
    m_pVolts->setText(QString::fromStdString(KxFloatText(m_stim.m_fAmplitude)));
    if (m_fnFire)
        m_fnFire(request, m_stim);
}
