/*
 * Edits a copy of the record through m_values, with one line edit for each field the mode plays.
 * The delay is checked while it is typed; the other fields are read when OK is pressed. accept
 * works in stages: parse every field into m_values, apply those to a scratch record, and only then
 * replace m_stim and close.
 */
#include "stimulator/ui/CStimPanelDlg.h"

#include "base/KxMessenger.h"
#include "settings/KxPrefsText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CStimPanelDlg::CStimPanelDlg(const StimSettings& stim, bool scopeMode, QWidget* parent)
    : QDialog(parent)
    , m_stim(stim)
    , m_bScopeMode(scopeMode)
{
    setWindowTitle("Stimulator Panel");
    m_values.Fill(stim);
    auto* form = new QFormLayout;
    for (int f = 0; f < CStimModalValues::kFields; ++f) {
        const auto field = static_cast<CStimModalValues::Field>(f);
        // A field that is not shown keeps a null entry in m_apEdit, which accept and the delay
        // hookup test for.
        if (!CStimModalValues::Shows(stim.m_nMode, field))
            continue;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(CStimModalValues::Label(field));
        const double v = m_values.Value(field);
        // The count is written as a whole number because accept reads it back with KxParseInt.
        edit->setText(QString::fromStdString(
            field == CStimModalValues::PulseCount ? std::to_string(KxTruncToInt(v)) : KxFloatText(v)));
        form->addRow(new QLabel(CStimModalValues::Label(field), this), edit);
        m_apEdit[f] = edit;
    }
    // textEdited reports the user's typing only, so the setText in OnDelayEdited does not call the
    // handler again.
    if (QLineEdit* delay = m_apEdit[CStimModalValues::Delay])
        connect(delay, &QLineEdit::textEdited, this, &CStimPanelDlg::OnDelayEdited);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStimPanelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
}

void CStimPanelDlg::OnDelayEdited()
{
    QLineEdit* delay = m_apEdit[CStimModalValues::Delay];
    float ms = 0;
    // Text that is no number yet is left alone while the user types; accept reports it if it stays
    // that way.
    if (!KxParseFloat(delay->text().toStdString(), ms))
        return;
    const std::string message = m_values.OnDelayTyped(ms, m_bScopeMode);
    if (!message.empty()) {
        // Put back before the message opens, so the field behind it already shows the value in
        // force.
        delay->setText(QString::fromStdString(KxFloatText(m_values.Value(CStimModalValues::Delay))));
        KxMessage(message, KxButtons::Ok, KxIcon::Warning);
    }
}

void CStimPanelDlg::accept()
{
    for (int f = 0; f < CStimModalValues::kFields; ++f) {
        QLineEdit* edit = m_apEdit[f];
        if (!edit)
            continue;
        const std::string text = edit->text().toStdString();
        const auto field = static_cast<CStimModalValues::Field>(f);
        if (field == CStimModalValues::PulseCount) {
            int n = 0;
            if (!KxParseInt(text, n)) {
                KxMessage(kKxEnterInteger, KxButtons::Ok, KxIcon::Warning);
                edit->setFocus();
                // Fields before this one are already in m_values, but m_stim is untouched and the
                // dialog stays open for another try.
                return;
            }
            m_values.SetValue(field, n);
        } else {
            float v = 0;
            if (!KxParseFloat(text, v)) {
                KxMessage(kKxEnterNumber, KxButtons::Ok, KxIcon::Warning);
                edit->setFocus();
                return;
            }
            if (field == CStimModalValues::Delay)
                m_values.OnDelayTyped(v, m_bScopeMode);
            else
                m_values.SetValue(field, v);
        }
    }
    // Apply gets a scratch copy, so a refusal cannot leave Result() half changed. After Cancel,
    // Result() is still the record passed in.
    StimSettings result = m_stim;
    const std::string why = m_values.Apply(result);
    if (!why.empty()) {
        KxMessage(why, KxButtons::Ok, KxIcon::Warning);
        return;
    }
    m_stim = result;
    QDialog::accept();
}
