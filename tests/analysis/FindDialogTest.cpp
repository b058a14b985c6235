// The Find dialog offscreen: filled from the rules, the controls each kind
// uses, OK refusing numbers that are not numbers, Cancel changing nothing.
#include "analysis/ui/CFindDlg.h"

#include "KxTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {
// Each control carries its numeric id, written as decimal text, as its object name, so the lookup
// goes by that name and the widget type T. findChild gives null when either does not match, and
// most callers dereference the result at once.
template<class T> T* Control(CFindDlg& dlg, int id)
{
    return dlg.findChild<T*>(QString::number(id));
}
} // namespace

TEST(FindDialog, ShowsTheControlsEachKindUses)
{
    CFindRules rules;
    rules.m_nFindKind1 = kFindComment;
    rules.m_strFindValue1 = "drug";
    rules.m_nFindKind2 = kFindNextMax;
    // Channels count from 0 in the list given to the dialog, so 1 selects "Resp", the second name.
    rules.m_nFindChannel2 = 1;
    rules.m_fFindOffset2 = 0.25f;
    rules.m_nRepeatUntil = kRepeatBlockEnd;
    CFindDlg dlg(rules, {"ECG", "Resp"});
    // isVisible is true only while the parent window is shown as well. Without show() the checks
    // for visible controls would fail and those for hidden ones would pass without proving
    // anything.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Find");
    auto* kind1 = Control<QComboBox>(dlg, CFindDlg::IDC_KIND1);
    ASSERT_NE(kind1, nullptr);
    EXPECT_EQ(kind1->count(), kFindKinds);
    EXPECT_EQ(kind1->itemText(4), "Comment");
    EXPECT_EQ(Control<QLineEdit>(dlg, CFindDlg::IDC_VALUE1)->text(), "drug");
    EXPECT_EQ(Control<QLineEdit>(dlg, CFindDlg::IDC_OFFSET2)->text(), "0.25");
    EXPECT_EQ(Control<QComboBox>(dlg, CFindDlg::IDC_CHANNEL2)->currentText(), "Resp");

    // Comment: value, no channel; Next Max: both; Cur2: neither; "sec" never.
    EXPECT_FALSE(Control<QComboBox>(dlg, CFindDlg::IDC_CHANNEL1)->isVisible());
    EXPECT_TRUE(Control<QLineEdit>(dlg, CFindDlg::IDC_VALUE1)->isVisible());
    EXPECT_TRUE(Control<QComboBox>(dlg, CFindDlg::IDC_CHANNEL2)->isVisible());
    EXPECT_TRUE(Control<QLineEdit>(dlg, CFindDlg::IDC_VALUE2)->isVisible());
    EXPECT_FALSE(Control<QLabel>(dlg, CFindDlg::IDC_SEC1)->isVisible());
    EXPECT_FALSE(Control<QLabel>(dlg, CFindDlg::IDC_SEC2)->isVisible());
    EXPECT_FALSE(Control<QLineEdit>(dlg, CFindDlg::IDC_REPEAT_COUNT)->isVisible());
    // The combo index is the kind itself. Choosing another one must update the row at once: the
    // value field, visible for Comment, goes away.
    kind1->setCurrentIndex(kFindCur2);
    EXPECT_FALSE(Control<QComboBox>(dlg, CFindDlg::IDC_CHANNEL1)->isVisible());
    EXPECT_FALSE(Control<QLineEdit>(dlg, CFindDlg::IDC_VALUE1)->isVisible());
    Control<QComboBox>(dlg, CFindDlg::IDC_REPEAT_UNTIL)->setCurrentIndex(kRepeatNumber);
    EXPECT_TRUE(Control<QLineEdit>(dlg, CFindDlg::IDC_REPEAT_COUNT)->isVisible());

    // Cancel keeps the rules as they were.
    dlg.reject();
    // The combos now stand at Cur2 and Number, yet the rules still hold the starting choice, so
    // edits live in the controls until OK.
    EXPECT_EQ(rules.m_nFindKind1, kFindComment);
    EXPECT_EQ(rules.m_nRepeatUntil, kRepeatBlockEnd);
}

TEST(FindDialog, OkRefusesWhatIsNotANumberAndWritesTheRulesBack)
{
    // The messenger is never handed to the dialog; it collects the texts of the refusals while it
    // exists.
    CRecordingMessenger messages;
    CFindRules rules;
    CFindDlg dlg(rules, {"ECG", "Resp"});
    auto* kind2 = Control<QComboBox>(dlg, CFindDlg::IDC_KIND2);
    auto* value2 = Control<QLineEdit>(dlg, CFindDlg::IDC_VALUE2);
    kind2->setCurrentIndex(kFindDataAbove);
    value2->setText("high");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts().back(), "Please enter a number.");
    // The combo already shows Data Above, but a refused OK writes nothing, so the rules keep their
    // default kind.
    EXPECT_EQ(rules.m_nFindKind2, kFindCur1);

    // The value is valid now, so the next refusal comes from the offset, where a decimal comma is
    // not accepted.
    value2->setText("1.5");
    Control<QLineEdit>(dlg, CFindDlg::IDC_OFFSET1)->setText("0,1");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(messages.Texts().back(), "Please enter a number.");
    Control<QLineEdit>(dlg, CFindDlg::IDC_OFFSET1)->setText("0.1");
    // 2.5 is a number but not a whole one, hence the other message. Both offsets are valid by now
    // and cannot cause the refusal.
    Control<QLineEdit>(dlg, CFindDlg::IDC_REPEAT_COUNT)->setText("2.5");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(messages.Texts().back(), "Please enter an integer.");

    Control<QLineEdit>(dlg, CFindDlg::IDC_REPEAT_COUNT)->setText("25");
    Control<QComboBox>(dlg, CFindDlg::IDC_CHANNEL2)->setCurrentIndex(1);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(rules.m_nFindKind2, kFindDataAbove);
    EXPECT_EQ(rules.m_strFindValue2, "1.5");
    EXPECT_EQ(rules.m_nFindChannel2, 1);
    EXPECT_FLOAT_EQ(rules.m_fFindOffset1, 0.1f);
    EXPECT_EQ(rules.m_nRepeatCount, 25);
}
