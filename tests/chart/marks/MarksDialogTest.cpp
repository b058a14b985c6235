/*
 * Drives the marks dialog the way a user does, with mouse clicks on shown widgets, over a document
 * holding four marks one second apart. Widgets are looked up by their numeric object names. A
 * click changes the list or the document, a closing button sets the dialog's result and Outcome(),
 * and the tests compare these with the marks left in m_doc. Confirmations and notices go to
 * m_messenger, so a test that deletes sets its answer before clicking.
 */
#include "MarksFixture.h"

#include "chart/ui/CMarksDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
class MarksDialog : public ::testing::Test, public CMarksFixture {
protected:
    MarksDialog()
        : CMarksFixture(100, 4)
    {
    }
    void SetUp() override
    {
        AddBlock(0.0, 100.0);
        // Samples 100, 200, 300 and 400 at 100 samples per second put the marks at 1, 2, 3 and 4
        // s.
        for (int i = 0; i < 4; ++i)
            AddMark(0, 100 * (i + 1), "mark " + std::to_string(i));
    }
    template<class T> static T* Find(QWidget& dlg, const char* id)
    {
        T* w = dlg.findChild<T*>(id);
        // A fatal assertion cannot be used in a function that returns a value, so a missing widget
        // is reported here and null still goes back to the caller.
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void ClickRow(QTreeWidget* list, int row)
    {
        // The rectangle is in viewport coordinates, so the click must go to the viewport and not
        // to the list itself. It also needs a laid-out list, so call this after show().
        QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void Click(QWidget& dlg, const char* id)
    {
        QTest::mouseClick(Find<QPushButton>(dlg, id), Qt::LeftButton);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CComment& c : m_doc.m_comments)
            texts.push_back(c.GetText());
        return texts;
    }
    CRecordingMessenger m_messenger;
};
} // namespace

TEST_F(MarksDialog, ShowsTheMarksInFourColumns)
{
    CMarksDlg dlg(m_doc, 10.0f);
    dlg.show();
    EXPECT_EQ(dlg.objectName(), "160");
    EXPECT_EQ(dlg.windowTitle(), "Marks");
    auto* list = Find<QTreeWidget>(dlg, "1251");
    // Stops here, because everything below dereferences the list.
    ASSERT_NE(list, nullptr);
    QTreeWidgetItem* header = list->headerItem();
    const char* titles[] = {"Time", "Mark", "Channel", "Value @ Mark"};
    const int widths[] = {60, 200, 70, 50};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(header->text(c), titles[c]);
        // At least the template's width, and wide enough for every text.
        EXPECT_GE(list->columnWidth(c), widths[c]);
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_GT(list->columnWidth(c),
                list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(c)));
    }
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // Row 2 is the mark at sample 300, and 300 / 100 gives 3.0 s.
    EXPECT_EQ(list->topLevelItem(2)->text(0), "0:0:3.0");
    EXPECT_EQ(list->topLevelItem(2)->text(1), "mark 2");
    // The first row is current and its text is in the edit line before any click.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(Find<QLineEdit>(dlg, "1122")->text(), "mark 0");
    EXPECT_EQ(Find<QPushButton>(dlg, "1022")->text(), "EDIT");
    EXPECT_EQ(Find<QPushButton>(dlg, "1488")->text(), "Delete");
    EXPECT_EQ(Find<QPushButton>(dlg, "1250")->text(), "Go To");
    EXPECT_NE(Find<QPushButton>(dlg, "1"), nullptr);
    EXPECT_NE(Find<QPushButton>(dlg, "2"), nullptr);
}

TEST_F(MarksDialog, ClickCopiesTheTextAndEditReplacesIt)
{
    CMarksDlg dlg(m_doc, 10.0f);
    dlg.show();
    auto* list = Find<QTreeWidget>(dlg, "1251");
    auto* edit = Find<QLineEdit>(dlg, "1122");
    ClickRow(list, 3);
    EXPECT_EQ(edit->text(), "mark 3");
    // Typing alone changes neither the list nor the document; the click on 1022 carries the text
    // to both.
    edit->setText("Drug added");
    Click(dlg, "1022");
    EXPECT_EQ(list->topLevelItem(3)->text(1), "Drug added");
    EXPECT_EQ(m_doc.m_comments[3].GetText(), "Drug added");
    Click(dlg, "2"); // Cancel keeps the edit
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(m_doc.m_comments[3].GetText(), "Drug added");
}

TEST_F(MarksDialog, TwoAdjacentMarksDeletedOnOk)
{
    // A default answer serves both confirmations, where a single queued one would cover only the
    // first.
    m_messenger.SetDefaultAnswer(KxAnswer::Ok);
    CMarksDlg dlg(m_doc, 10.0f);
    dlg.show();
    auto* list = Find<QTreeWidget>(dlg, "1251");
    ClickRow(list, 1);
    Click(dlg, "1488");
    // Row 2 is still "mark 2", since a deleted row is blanked and stays in place. Had the rows
    // moved up, this click would hit "mark 3".
    ClickRow(list, 2);
    Click(dlg, "1488");
    EXPECT_EQ(m_messenger.Count("Delete Current Mark ?"), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(1), "");
    EXPECT_EQ(list->topLevelItem(2)->text(1), "");
    EXPECT_EQ(Texts().size(), 4u); // only flagged until OK
    Click(dlg, "1");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.Outcome().removed);
    // Neighbouring marks are the hard case: a removal loop that steps on after erasing index 1
    // would skip "mark 2", which has just moved into that place.
    EXPECT_EQ(Texts(), (std::vector<std::string> {"mark 0", "mark 3"}));
}

TEST_F(MarksDialog, CancelUndoesDeletions)
{
    m_messenger.SetDefaultAnswer(KxAnswer::Ok);
    CMarksDlg dlg(m_doc, 10.0f);
    dlg.show();
    ClickRow(Find<QTreeWidget>(dlg, "1251"), 2);
    Click(dlg, "1488");
    Click(dlg, "2");
    EXPECT_EQ(Texts().size(), 4u);
    // -1 is the strip these marks had before the deletion, so the deletion flag is gone too.
    EXPECT_EQ(m_doc.m_comments[2].m_nLabelStrip, -1);
}

TEST_F(MarksDialog, GoToClosesLikeOkWithTheFocusedMark)
{
    // The second argument is the displayed time in seconds, which Go To halves to centre the mark.
    CMarksDlg dlg(m_doc, 2.0f);
    dlg.show();
    ClickRow(Find<QTreeWidget>(dlg, "1251"), 3);
    Click(dlg, "1250");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Outcome().goTo);
    EXPECT_NEAR(dlg.Outcome().leftEdge, 3.0, 1e-5); // mark at 4 s, less half of 2 s
}

TEST_F(MarksDialog, RunShowsTheMessageWithoutMarks)
{
    // No timer is queued to close a dialog here, so with no marks the call has to return on its
    // own.
    m_doc.m_comments.clear();
    KxMarksOutcome out;
    EXPECT_FALSE(KxRunMarksDialog(m_doc, 10.0f, nullptr, out));
    EXPECT_TRUE(m_messenger.Saw(" No Marks have been recorded"));
    EXPECT_NE(KxReadFile(m_dir.File("ostrand.log")).find("Entering OnComments\n"), std::string::npos);
}

TEST_F(MarksDialog, RunReturnsTheOutcomeOfOk)
{
    // KxRunMarksDialog blocks until its dialog closes, so the click is queued first and delivered
    // once the dialog's event loop runs. The dialog is not reachable from the test, hence the
    // search through the top-level widgets.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "160" && w->isVisible())
                QTest::mouseClick(w->findChild<QPushButton*>("1250"), Qt::LeftButton);
        }
    });
    KxMarksOutcome out;
    EXPECT_TRUE(KxRunMarksDialog(m_doc, 10.0f, nullptr, out));
    // Only the Go To button asks for a jump, so this shows that the queued click's outcome reached
    // the caller.
    EXPECT_TRUE(out.goTo);
    EXPECT_TRUE(m_messenger.Texts().empty());
}
