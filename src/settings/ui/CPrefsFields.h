#pragma once
// The edits of a Preferences page bound to the values they show. Typing a
// number stores it at once and runs the field's rule; afterwards every
// edit shows its value again, except that an edit whose text already reads
// as its value is left alone, so a half-typed "5." is not rewritten. Texts
// that are no number stay in their edit and are reported by ParseError,
// with the framework's message, when the page is left or OK is pressed.
// Pages mark themselves with the property "kxPage", up to which the
// hidden state of an edit counts. UI thread only; the values must outlive
// the page.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

class CPrefsFields : public QObject {
public:
    // refresh runs after a rule, for the page's other controls.
    explicit CPrefsFields(std::function<void()> refresh, QObject* parent = nullptr);

    QLineEdit* Int(QWidget* parent, int id, int* value, std::function<void()> rule = {});
    QLineEdit* Unsigned(QWidget* parent, int id, unsigned* value, std::function<void()> rule = {});
    QLineEdit* Float(QWidget* parent, int id, float* value, std::function<void()> rule = {});
    QLineEdit* Double(QWidget* parent, int id, double* value, std::function<void()> rule = {});
    QLineEdit* Text(QWidget* parent, int id, std::string* value, std::function<void()> rule = {});

    // Every edit shows its value (see above).
    void Show();
    // The first shown edit whose text is no number: its message, and the
    // edit in *edit; empty when all read.
    std::string ParseError(QLineEdit** edit = nullptr) const;

private:
    enum class Kind { Int, Unsigned, Float, Double, Text };
    struct Field {
        QLineEdit* m_pEdit;
        Kind m_kind;
        void* m_pValue;
        std::function<void()> m_rule;
    };
    QLineEdit* Add(QWidget* parent, int id, Kind kind, void* value, std::function<void()> rule);
    void Edited(const Field& field);
    static bool Read(const Field& field, bool store);
    static std::string ValueText(const Field& field);

    std::vector<Field> m_fields;
    std::function<void()> m_refresh;
    bool m_bInRule = false;
};
