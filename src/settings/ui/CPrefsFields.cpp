/*
 * Binds line edits to variables owned by the caller, through a kind tag and an untyped pointer.
 * Typed text that parses is stored first; then the field's rule runs, then the page's refresh,
 * then a pass that rewrites each edit whose text no longer reads as its value. Reading, storing
 * and comparing share one function, so the edits and the values are judged by the same parse.
 */
#include "settings/ui/CPrefsFields.h"

#include "settings/KxPrefsText.h"

#include <QLineEdit>
#include <QVariant>

#include <climits>

namespace {
// Hidden by the page's own rules (not merely on a tab not yet shown).
bool HiddenByPage(const QWidget* w)
{
    // The ancestors count too: an edit in a group box the page has hidden is hidden with it.
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        // The climb ends before the page's own state is tested. A tab widget hides the pages in
        // the background, and that must not make their edits count as hidden.
        if (w->property("kxPage").toBool())
            return false;
        // Qt sets both flags after setVisible(false) or hide(). A widget that has merely not been
        // shown yet is marked hidden without the explicit flag.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
            return true;
    }
    return false;
}
} // namespace

CPrefsFields::CPrefsFields(std::function<void()> refresh, QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
}

// The kind must match the real type behind value, because Read and ValueText cast the pointer back
// by kind alone.
QLineEdit* CPrefsFields::Add(QWidget* parent, int id, Kind kind, void* value, std::function<void()> rule)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    // Numbers need a few digits, not the page's width.
    edit->setMaximumWidth(kind == Kind::Text ? 220 : 120);
    // The handler keeps the index, not a reference: a later push_back may move the fields in
    // memory.
    const size_t index = m_fields.size();
    m_fields.push_back({edit, kind, value, std::move(rule)});
    connect(edit, &QLineEdit::textEdited, this, [this, index] { Edited(m_fields[index]); });
    // setText does not send textEdited, so filling in the first value runs no rule.
    edit->setText(QString::fromStdString(ValueText(m_fields[index])));
    return edit;
}

QLineEdit* CPrefsFields::Int(QWidget* parent, int id, int* value, std::function<void()> rule)
{
    return Add(parent, id, Kind::Int, value, std::move(rule));
}

QLineEdit* CPrefsFields::Unsigned(QWidget* parent, int id, unsigned* value, std::function<void()> rule)
{
    return Add(parent, id, Kind::Unsigned, value, std::move(rule));
}

QLineEdit* CPrefsFields::Float(QWidget* parent, int id, float* value, std::function<void()> rule)
{
    return Add(parent, id, Kind::Float, value, std::move(rule));
}

QLineEdit* CPrefsFields::Double(QWidget* parent, int id, double* value, std::function<void()> rule)
{
    return Add(parent, id, Kind::Double, value, std::move(rule));
}

QLineEdit* CPrefsFields::Text(QWidget* parent, int id, std::string* value, std::function<void()> rule)
{
    return Add(parent, id, Kind::Text, value, std::move(rule));
}

// Whether the edit's text reads as a value of its kind; with store the value
// takes it, otherwise the text must equal the value.
bool CPrefsFields::Read(const Field& f, bool store)
{
    const std::string text = f.m_pEdit->text().toStdString();
    switch (f.m_kind) {
    case Kind::Int: {
        int v = 0;
        if (!KxParseInt(text, v))
            return false;
        int& target = *static_cast<int*>(f.m_pValue);
        if (store)
            target = v;
        return target == v;
    }
    case Kind::Unsigned: {
        // Parsed as a signed int so that a minus sign can be refused: -1 fails here instead of
        // turning into 4294967295. The largest value accepted is therefore INT_MAX.
        int v = 0;
        if (!KxParseInt(text, v) || v < 0)
            return false;
        unsigned& target = *static_cast<unsigned*>(f.m_pValue);
        if (store)
            target = static_cast<unsigned>(v);
        return target == static_cast<unsigned>(v);
    }
    case Kind::Float:
    case Kind::Double: {
        float v = 0;
        if (!KxParseFloat(text, v))
            return false;
        if (f.m_kind == Kind::Float) {
            float& target = *static_cast<float*>(f.m_pValue);
            if (store)
                target = v;
            return target == v;
        }
        double& target = *static_cast<double*>(f.m_pValue);
        if (store)
            target = v;
        // The text is parsed as a float, so the comparison is made in float as well. A double 0.1
        // is not equal to 0.1f widened to double, and Show would rewrite an edit that already
        // reads "0.1".
        return static_cast<float>(target) == v;
    }
    case Kind::Text: {
        std::string& target = *static_cast<std::string*>(f.m_pValue);
        if (store)
            target = text;
        return target == text;
    }
    }
    return false;
}

// Show puts this text in the edit. If it did not read back as the value, the next pass would set
// it again.
std::string CPrefsFields::ValueText(const Field& f)
{
    switch (f.m_kind) {
    case Kind::Int:
        return std::to_string(*static_cast<int*>(f.m_pValue));
    case Kind::Unsigned:
        return std::to_string(*static_cast<unsigned*>(f.m_pValue));
    case Kind::Float:
        return KxFloatText(*static_cast<float*>(f.m_pValue));
    case Kind::Double:
        return KxFloatText(*static_cast<double*>(f.m_pValue));
    case Kind::Text:
        return *static_cast<std::string*>(f.m_pValue);
    }
    return std::string();
}

void CPrefsFields::Edited(const Field& field)
{
    // A correction shown by a rule must not run the rules again.
    if (m_bInRule || !Read(field, true))
        return;
    // The value is already stored at this point, so the rule can check it and correct it in place.
    // The flag stays up until the correction is on screen.
    m_bInRule = true;
    if (field.m_rule)
        field.m_rule();
    if (m_refresh)
        m_refresh();
    // Needed even when no refresh was given, since this pass brings a rule's correction into the
    // edits.
    Show();
    m_bInRule = false;
}

// If a rule lowers 12 to 10, the text "12" no longer reads as the value and the edit becomes "10".
// Text that does not parse fails Read too, so a pass started by another edit puts the stored value
// back in its place.
void CPrefsFields::Show()
{
    for (const Field& f : m_fields)
        if (!Read(f, false))
            f.m_pEdit->setText(QString::fromStdString(ValueText(f)));
}

std::string CPrefsFields::ParseError(QLineEdit** edit) const
{
    // Fields are tried in the order they were added, which decides which one is reported first.
    for (const Field& f : m_fields) {
        // Any text is acceptable for a text field, and a field the page has hidden could not be
        // corrected by the user.
        if (f.m_kind == Kind::Text || HiddenByPage(f.m_pEdit))
            continue;
        int i = 0;
        float x = 0;
        const std::string text = f.m_pEdit->text().toStdString();
        // These tests must accept the same texts as Read; otherwise a value could be stored and
        // still be refused on OK.
        bool ok = f.m_kind == Kind::Int  ? KxParseInt(text, i)
            : f.m_kind == Kind::Unsigned ? KxParseInt(text, i) && i >= 0
                                         : KxParseFloat(text, x);
        if (!ok) {
            // Written only on a failure, so the caller sets its pointer to null beforehand.
            if (edit)
                *edit = f.m_pEdit;
            return f.m_kind == Kind::Float || f.m_kind == Kind::Double ? kKxEnterNumber : kKxEnterInteger;
        }
    }
    return std::string();
}
