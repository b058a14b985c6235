// The journal view: what it loads, merges and saves, and when.
#include "analysis/ui/CJournalView.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "model/files/CJournalFile.h"
#include "model/files/KxRtfWriter.h"

#include "KxTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The frame's part: the journal is view 2 while shown, and a save asks it
// for its text first.
class CJournalHost : public IDocHost {
public:
    // Show and Leave set this number by hand, since no real frame tracks the visible view here.
    int CurrentView() const override { return m_nView; }
    // Does nothing until a view is attached, so the document can call it at any time after
    // SetHost.
    void SaveJournal() override
    {
        if (m_pView)
            m_pView->SaveJournal();
    }
    int m_nView = 0;
    // Not owned: it points at the fixture's m_view, which is declared after the host and so
    // destroyed before it.
    CJournalView* m_pView = nullptr;
};

// Drives a real view and document on a temporary folder. A test puts text on disk or into the
// document, calls Show and Leave as a frame would, then compares the editor with the file.
class JournalView : public testing::Test {
protected:
    JournalView()
        : m_view(m_doc)
    {
        m_host.m_pView = &m_view;
        m_doc.SetHost(&m_host);
        // Just a path at this point: no such file exists until WriteJournal or the view makes one.
        // Tests that need another journal assign the member again.
        m_doc.m_strJournalFile = m_dir.File("rec.rtf");
        m_view.resize(500, 400);
    }
    // The body runs before the members are destroyed, so the document lets go of the host while
    // both still exist.
    ~JournalView() override { m_doc.SetHost(nullptr); }

    // The host reports view 2 before the activation, so whatever asks during OnActivateView
    // already finds the journal current.
    void Show()
    {
        m_host.m_nView = 2;
        m_view.OnActivateView(true);
    }
    // The reverse order of Show: the view saves on deactivation while the host still names it as
    // current.
    void Leave()
    {
        m_view.OnActivateView(false);
        m_host.m_nView = 0;
    }
    std::string Shown() const
    {
        // A line break inside a paragraph counts as '\n' just like a paragraph end, so the
        // expected strings need not tell the two apart.
        return m_view.Editor()->toPlainText().replace(QChar::LineSeparator, '\n').toStdString();
    }
    // Parses the file afresh instead of asking the view, so it tells what was really saved. The
    // load is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string OnDisk(const std::string& name = "rec.rtf") const
    {
        CJournalText text;
        std::string error;
        EXPECT_EQ(CJournalFile::Load(m_dir.File(name), text, error), KxJournalLoad::Ok) << error;
        return text.PlainText();
    }
    void WriteJournal(const std::string& name, const std::string& text)
    {
        CJournalText journal;
        journal.Append(text);
        m_dir.Write(name, KxWriteRtf(journal));
    }
    // Moves the caret to the end first, so typed text is appended wherever the caret stood. The
    // keys go straight to the editor widget, which therefore needs neither focus nor to be on
    // screen.
    void Type(const QString& text)
    {
        QTextCursor cursor = m_view.Editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_view.Editor()->setTextCursor(cursor);
        QTest::keyClicks(m_view.Editor(), text);
    }

    // The order counts: the view takes m_doc in its constructor, and it is destroyed first, while
    // the document, the messenger and the folder still exist.
    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
    CJournalHost m_host;
    CJournalView m_view;
};

} // namespace

TEST_F(JournalView, PendingLinesAreMergedAtTheEndAndSavedAtOnce)
{
    WriteJournal("rec.rtf", "Earlier notes\n");
    m_doc.m_strPendingJournal = "       Title       Value\n";
    m_doc.m_strPendingJournal += "      -1.000       2.500\n";
    Show();
    const std::string expected = "Earlier notes\n       Title       Value\n      -1.000       2.500\n";
    EXPECT_EQ(Shown(), expected);
    // Read before any Leave: the merge has to be on disk by now, because the pending text is
    // cleared and the editor would otherwise hold the one copy.
    EXPECT_EQ(OnDisk(), expected);
    EXPECT_EQ(m_doc.m_strPendingJournal, "");
    EXPECT_EQ(g_nLastActiveView, 2);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(JournalView, AVisitWithoutChangesLeavesTheFileAsItWasAndKeepsTheCaret)
{
    // A file another editor wrote stays byte for byte as it is.
    const std::string bytes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Written elsewhere\\par second}";
    m_dir.Write("rec.rtf", bytes);
    Show();
    EXPECT_EQ(Shown(), "Written elsewhere\nsecond");
    // Position 8 is just before the "e" of "elsewhere". A second Show that loaded the text into
    // the editor again would lose it, so the caret tells whether the text was left alone.
    QTextCursor cursor = m_view.Editor()->textCursor();
    cursor.setPosition(8);
    m_view.Editor()->setTextCursor(cursor);
    Leave();
    Show();
    EXPECT_EQ(m_view.Editor()->textCursor().position(), 8);
    Leave();
    // Compares raw bytes, not parsed text, since a rewrite could keep the words and still change
    // the file.
    EXPECT_EQ(m_dir.Read("rec.rtf"), bytes);
}

TEST_F(JournalView, AMissingJournalIsCreatedEmptyAndThePendingLinesWaitForTheNextVisit)
{
    // The first Show finds no file, creates it and merges nothing; the second finds the file and
    // merges as usual. The pending text must survive the Leave in between.
    m_doc.m_strPendingJournal = "line\n";
    Show();
    EXPECT_TRUE(m_dir.Exists("rec.rtf"));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(m_doc.m_strPendingJournal, "line\n");
    Leave();
    Show();
    EXPECT_EQ(Shown(), "line\n");
    EXPECT_EQ(OnDisk(), "line\n");
    EXPECT_EQ(m_doc.m_strPendingJournal, "");
}

TEST_F(JournalView, AJournalThatCannotBeReadIsNeitherShownNorOverwritten)
{
    // A readable journal is loaded first, so the view holds old text that could wrongly stay on
    // screen or be written under the next name.
    WriteJournal("first.rtf", "the first recording's notes");
    m_doc.m_strJournalFile = m_dir.File("first.rtf");
    Show();
    EXPECT_EQ(Shown(), "the first recording's notes");
    Leave();

    // The next recording's journal exists but cannot be read.
    std::filesystem::create_directory(m_dir.File("second.rtf"));
    // A folder under the journal's name exists but cannot be read as a file. Unlike removed
    // permissions, this also holds when the tests run as root.
    m_doc.m_strJournalFile = m_dir.File("second.rtf");
    m_doc.m_strPendingJournal = "pending\n";
    Show();
    EXPECT_EQ(Shown(), "");
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find("cannot be read"), std::string::npos) << m_messages.Texts()[0];
    EXPECT_EQ(m_doc.m_strPendingJournal, "pending\n");
    // Tries to give Leave something to save. It must neither replace the folder nor end up in
    // first.rtf, the last journal that did load.
    Type("typed here");
    Leave();
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("second.rtf")));
    EXPECT_EQ(OnDisk("first.rtf"), "the first recording's notes");
}

TEST_F(JournalView, EditsAreSavedOnLeavingWithTheirFormats)
{
    WriteJournal("rec.rtf", "start ");
    Show();
    Type("plain ");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    m_view.Editor()->mergeCurrentCharFormat(bold);
    // Not Type(): moving the caret again would drop the format just set for the next characters.
    QTest::keyClicks(m_view.Editor(), "bold");
    Leave();
    CJournalText text;
    std::string error;
    ASSERT_EQ(CJournalFile::Load(m_dir.File("rec.rtf"), text, error), KxJournalLoad::Ok);
    EXPECT_EQ(text.PlainText(), "start plain bold");
    ASSERT_FALSE(text.Runs().empty());
    // The last run is exactly "bold", so the format starts at the typed word and has not spread to
    // the text before it.
    EXPECT_EQ(text.Runs().back().m_strText, "bold");
    EXPECT_TRUE(text.Runs().back().m_format.m_bBold);
    EXPECT_FALSE(text.Runs().front().m_format.m_bBold);
}

TEST_F(JournalView, EnterBreaksTheLineAtTheCaret)
{
    WriteJournal("rec.rtf", "HeartRate");
    Show();
    QTextCursor cursor = m_view.Editor()->textCursor();
    // Position 5 lies between "Heart" and "Rate".
    cursor.setPosition(5);
    m_view.Editor()->setTextCursor(cursor);
    QTest::keyClick(m_view.Editor(), Qt::Key_Return);
    EXPECT_EQ(Shown(), "Heart\nRate");
    // The hidden default button does the same.
    auto* button = m_view.findChild<QPushButton*>(QString::number(CJournalView::IDC_RETURN));
    // The button is found by its object name, the command id in decimal. click() works on a hidden
    // button too. The caret now stands before "Rate", so the second break leaves an empty line
    // between the words.
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    button->click();
    EXPECT_EQ(Shown(), "Heart\n\nRate");
    Leave();
    EXPECT_EQ(OnDisk(), "Heart\n\nRate");
}

TEST_F(JournalView, PasteSavesAtOnce)
{
    WriteJournal("rec.rtf", "notes: ");
    Show();
    QTextCursor cursor = m_view.Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_view.Editor()->setTextCursor(cursor);
    QApplication::clipboard()->setText("pasted text");
    // A null second argument means run the command, not ask for its state. No Leave follows, so
    // the file shows that the paste itself saved.
    ASSERT_TRUE(m_view.OnCmdMsg(ID_EDIT_PASTE, nullptr));
    EXPECT_EQ(OnDisk(), "notes: pasted text");
}

TEST_F(JournalView, SavingTheRecordingTakesTheJournalAlong)
{
    WriteJournal("rec.rtf", "old ");
    Show();
    Type("edited");
    // The document asks the host for the journal first, so "edited" is written although the view
    // was never left. The journal then takes the recording's name, saved.kxd giving saved.rtf, and
    // is moved, not copied.
    ASSERT_TRUE(m_doc.OnSaveDocument(m_dir.File("saved.kxd")));
    EXPECT_EQ(OnDisk("saved.rtf"), "old edited");
    EXPECT_FALSE(m_dir.Exists("rec.rtf"));
    // Edits after the save go to the journal's new place.
    Type(" more");
    Leave();
    EXPECT_EQ(OnDisk("saved.rtf"), "old edited more");
    EXPECT_FALSE(m_dir.Exists("rec.rtf"));
}

TEST_F(JournalView, AnotherRecordingOpenedWhileShownGetsItsOwnJournal)
{
    WriteJournal("rec.rtf", "first ");
    WriteJournal("other.rtf", "second recording");
    Show();
    Type("edited");
    // Open names the other recording's journal and repaints the views.
    m_doc.m_strJournalFile = m_dir.File("other.rtf");
    // No OnActivateView comes here, so the switch depends on a paint event, and Qt sends none to a
    // hidden widget.
    m_view.show();
    m_view.update();
    // Painting happens in the event loop, hence the wait of up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == "second recording"; }, 10000)) << Shown();
    // The document already names other.rtf, yet the edit belongs to rec.rtf: the view has to save
    // under the name it loaded from.
    EXPECT_EQ(OnDisk("rec.rtf"), "first edited");
    Leave();
    EXPECT_EQ(OnDisk("other.rtf"), "second recording");
}

TEST_F(JournalView, PrintsTheWholeJournal)
{
    std::string text;
    // At ordinary font sizes 120 lines need more than one page, so printing just the first would
    // lose the last line.
    for (int i = 1; i <= 120; ++i)
        text += "Journal line " + std::to_string(i) + "\n";
    WriteJournal("rec.rtf", text);
    Show();
    const std::string pdf = m_dir.File("journal.pdf");
    // Takes the place of the dialog: sends the output to a PDF file and answers true, as OK would.
    m_view.m_fnPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    ASSERT_TRUE(m_view.OnCmdMsg(ID_FILE_PRINT, nullptr));
    ASSERT_TRUE(m_dir.Exists("journal.pdf"));
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (Debian package poppler-utils) is not installed";
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
    std::string printed = m_dir.Read("journal.pdf.txt");
    EXPECT_NE(printed.find("Journal line 1\n"), std::string::npos);
    EXPECT_NE(printed.find("Journal line 120"), std::string::npos);
    // Cancel in the dialog prints nothing.
    std::filesystem::remove(pdf);
    m_view.m_fnPrintDialog = [](QPrinter&) { return false; };
    m_view.OnCmdMsg(ID_FILE_PRINT, nullptr);
    EXPECT_FALSE(m_dir.Exists("journal.pdf"));
}
