/*
 * Lets the user edit a CFindRules object through two rows of controls and a repeat rule. The
 * constructor builds the controls, puts them in the dialog's layout and copies the rules into
 * them; from then on a change of kind or repeat rule runs UpdateVisibility. OK goes through accept
 * to OnOK, which finishes its checks before it writes the first field, so a refused entry leaves
 * the rules as they were. The rules are held by reference and must outlive the dialog.
 */
#include "analysis/ui/CFindDlg.h"

#include "base/KxCLocale.h"
#include "base/KxMessenger.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {
// The bound lies just under the largest float, about 3.403e38, because converting a double beyond
// the float range is undefined. 1e39 is refused here although it fits a double. v is written only
// on success.
bool ParseFloat(const QString& text, float& v)
{
    double d = 0.0;
    if (!CFindRules::ParseLevel(text.toStdString(), d) || std::fabs(d) > 3.4e38)
        return false;
    v = static_cast<float>(d);
    return true;
}

// The whole trimmed text has to be a number that fits an int: " 12 " gives 12, while "12x", "+5",
// an empty text and 99999999999 are refused. v can change even when the result is false: "12x"
// stores 12 before the end check fails.
bool ParseInt(const QString& text, int& v)
{
    std::string s = text.trimmed().toStdString();
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    return !s.empty() && ec == std::errc() && p == end;
}

// %g keeps six significant digits, so 0.1f shows as 0.1 and not as 0.100000001.
QString FloatText(float v)
{
    return QString::fromStdString(KxFormat("%g", v));
}
} // namespace

CFindDlg::CFindDlg(CFindRules& rules, const std::vector<std::string>& titles, QWidget* parent)
    : QDialog(parent)
    , m_rules(rules)
{
    setObjectName("225");
    setWindowTitle("Find");
    auto* grid = new QGridLayout;
    m_row[0] = MakeRow(IDC_KIND1, IDC_OFFSET1, IDC_CHANNEL1, IDC_VALUE1, IDC_SEC1, titles);
    m_row[1] = MakeRow(IDC_KIND2, IDC_OFFSET2, IDC_CHANNEL2, IDC_VALUE2, IDC_SEC2, titles);
    const char* captions[2] = {"Cursor 1 Position = ", "Cursor 2 Position = "};
    for (int r = 0; r < 2; ++r) {
        const Row& row = m_row[r];
        // Each cursor takes two grid rows: r = 0 fills rows 0 and 1, r = 1 fills rows 2 and 3.
        grid->addWidget(new QLabel(captions[r]), 2 * r, 0);
        grid->addWidget(row.kind, 2 * r, 1);
        grid->addWidget(new QLabel("+"), 2 * r, 2);
        grid->addWidget(row.offset, 2 * r, 3);
        grid->addWidget(new QLabel("sec"), 2 * r, 4);
        grid->addWidget(row.channel, 2 * r + 1, 1);
        grid->addWidget(row.value, 2 * r + 1, 3);
        grid->addWidget(row.sec, 2 * r + 1, 4);
    }
    auto* group = new QGroupBox("AutoFind");
    auto* g = new QGridLayout(group);
    m_pRepeatUntil = new QComboBox;
    m_pRepeatUntil->setObjectName(QString::number(IDC_REPEAT_UNTIL));
    for (const char* name : CFindRules::kRepeatNames)
        m_pRepeatUntil->addItem(name);
    m_pRepeatCount = new QLineEdit;
    m_pRepeatCount->setObjectName(QString::number(IDC_REPEAT_COUNT));
    g->addWidget(new QLabel("Repeat Until"), 0, 0);
    g->addWidget(m_pRepeatUntil, 0, 1);
    g->addWidget(m_pRepeatCount, 0, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFindDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFindDlg::reject);
    auto* layout = new QVBoxLayout(this);
    // Adding the grid to the dialog's own layout makes the dialog the parent of the controls in
    // it. This has to come before UpdateVisibility runs, since setVisible(true) on a widget
    // without a parent opens it as a separate window.
    layout->addLayout(grid);
    layout->addWidget(group);
    layout->addWidget(buttons);

    // Filled from the rules.
    const int kinds[2] = {rules.m_nFindKind1, rules.m_nFindKind2};
    const int channels[2] = {rules.m_nFindChannel1, rules.m_nFindChannel2};
    const float offsets[2] = {rules.m_fFindOffset1, rules.m_fFindOffset2};
    const std::string* values[2] = {&rules.m_strFindValue1, &rules.m_strFindValue2};
    for (int r = 0; r < 2; ++r) {
        // A changed index runs UpdateVisibility at once, and that reads both rows and the repeat
        // controls, so all of them must exist before this loop.
        m_row[r].kind->setCurrentIndex(kinds[r]);
        // A stored channel beyond the titles selects nothing: with 3 titles, channel 5 gives index
        // -1, which OnOK turns into 0.
        m_row[r].channel->setCurrentIndex(channels[r]);
        m_row[r].offset->setText(FloatText(offsets[r]));
        m_row[r].value->setText(QString::fromStdString(*values[r]));
    }
    m_pRepeatUntil->setCurrentIndex(rules.m_nRepeatUntil);
    m_pRepeatCount->setText(QString::number(rules.m_nRepeatCount));
    connect(m_pRepeatUntil, qOverload<int>(&QComboBox::currentIndexChanged), this,
        [this](int) { UpdateVisibility(); });
    // Selecting the index that is already current sends no signal, so with both kinds at 0 nothing
    // has set the visibility yet.
    UpdateVisibility();
}

CFindDlg::Row CFindDlg::MakeRow(
    int kindId, int offsetId, int channelId, int valueId, int secId, const std::vector<std::string>& titles)
{
    Row row;
    row.kind = new QComboBox;
    row.kind->setObjectName(QString::number(kindId));
    for (const char* name : CFindRules::kKindNames)
        row.kind->addItem(name);
    row.offset = new QLineEdit;
    row.offset->setObjectName(QString::number(offsetId));
    row.channel = new QComboBox;
    row.channel->setObjectName(QString::number(channelId));
    for (const std::string& t : titles)
        row.channel->addItem(QString::fromStdString(t));
    row.value = new QLineEdit;
    row.value->setObjectName(QString::number(valueId));
    row.sec = new QLabel("sec");
    row.sec->setObjectName(QString::number(secId));
    // Connected after the names are added: the first addItem moves the index from -1 to 0 and
    // would run UpdateVisibility while m_row is still unfilled.
    connect(
        row.kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { UpdateVisibility(); });
    return row;
}

void CFindDlg::UpdateVisibility()
{
    for (const Row& row : m_row) {
        const int kind = row.kind->currentIndex();
        row.channel->setVisible(CFindRules::UsesChannel(kind));
        row.value->setVisible(CFindRules::UsesValue(kind));
        row.sec->setVisible(false);
    }
    m_pRepeatCount->setVisible(m_pRepeatUntil->currentIndex() == kRepeatNumber);
}

bool CFindDlg::OnOK()
{
    float offsets[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        if (!ParseFloat(m_row[r].offset->text(), offsets[r])) {
            KxMessage("Please enter a number.", KxButtons::Ok, KxIcon::Warning);
            m_row[r].offset->setFocus();
            return false;
        }
        // A level that is not a number would silently find 0.
        double level = 0.0;
        // For a kind without a level the text is not checked and is stored as typed.
        if (CFindRules::UsesLevel(m_row[r].kind->currentIndex())
            && !CFindRules::ParseLevel(m_row[r].value->text().toStdString(), level)) {
            KxMessage("Please enter a number.", KxButtons::Ok, KxIcon::Warning);
            m_row[r].value->setFocus();
            return false;
        }
    }
    // The count is checked whatever the repeat rule is, also while its field is hidden.
    int count = 0;
    if (!ParseInt(m_pRepeatCount->text(), count)) {
        KxMessage("Please enter an integer.", KxButtons::Ok, KxIcon::Warning);
        m_pRepeatCount->setFocus();
        return false;
    }
    m_rules.m_nFindKind1 = m_row[0].kind->currentIndex();
    m_rules.m_nFindKind2 = m_row[1].kind->currentIndex();
    // An empty channel list has the current index -1; it is stored as 0 so that the rules hold no
    // negative channel.
    m_rules.m_nFindChannel1 = std::max(0, m_row[0].channel->currentIndex());
    m_rules.m_nFindChannel2 = std::max(0, m_row[1].channel->currentIndex());
    m_rules.m_fFindOffset1 = offsets[0];
    m_rules.m_fFindOffset2 = offsets[1];
    m_rules.m_strFindValue1 = m_row[0].value->text().toStdString();
    m_rules.m_strFindValue2 = m_row[1].value->text().toStdString();
    m_rules.m_nRepeatUntil = m_pRepeatUntil->currentIndex();
    m_rules.m_nRepeatCount = count;
    return true;
}

void CFindDlg::accept()
{
    if (OnOK())
        QDialog::accept();
}
