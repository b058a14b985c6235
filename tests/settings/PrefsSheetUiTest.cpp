// The Preferences sheet driven offscreen through its controls (addressed by
// template id): Edit > Preferences opens it for the edition and the detected
// source, typing runs the rules with their messages, OK writes back and
// Cancel changes nothing, as the log record and "\cur_set.kxs" show.

#include "KxTestSupport.h"
#include "base/KxGlobals.h"
#include "model/CKymaDoc.h"
#include "settings/ui/CMyPropertySheet.h"
#include "settings/ui/CSettingsCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {
// Finds a control by its Qt object name, which holds the template id in decimal, so id 1255 is
// looked up as "1255". The search goes through all descendants, so parent may be the sheet or one
// page.
template<class T> T* Control(QWidget* parent, int id)
{
    T* c = parent->findChild<T*>(QString::number(id));
    // A failed expectation does not end the test, so null still reaches the caller. Type and Text
    // check for it before use.
    EXPECT_NE(c, nullptr) << "control " << id;
    return c;
}

// Replaces an edit's text as a user does: select all, type.
void Type(QWidget* parent, int id, const QString& text)
{
    auto* edit = Control<QLineEdit>(parent, id);
    // ASSERT leaves only this helper, so the calling test carries on without the text having been
    // typed.
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // keyClicks with an empty string sends no key at all, so the selected text has to be deleted
    // by a key of its own. Real key events matter because setText would not emit textEdited.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

QString Text(QWidget* parent, int id)
{
    auto* edit = Control<QLineEdit>(parent, id);
    // A missing control gives an empty string, on top of the failure Control has already recorded.
    return edit ? edit->text() : QString();
}

QStringList Tabs(QDialog* sheet)
{
    QStringList tabs;
    auto* tabWidget = sheet->findChild<QTabWidget*>();
    // A sheet without a tab widget gives an empty list, which then fails the comparison in the
    // test instead of crashing here.
    for (int i = 0; tabWidget && i < tabWidget->count(); ++i)
        tabs << tabWidget->tabText(i);
    return tabs;
}

// Selects a tab by its caption, and an unknown caption leaves the current tab as it is. A test
// must do this before it checks isVisible, because controls on a page behind another tab are never
// visible, whatever the rules decided. isHidden looks at the control's own state and needs no
// switch.
void ShowTab(QDialog* sheet, const QString& caption)
{
    auto* tabs = sheet->findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption)
            tabs->setCurrentIndex(i);
}

QWidget* Page(QDialog* sheet, int templateId)
{
    // The pages carry their template id as object name just as the controls do, so the same search
    // serves both. Asking for a plain QWidget matches a page of any class.
    return Control<QWidget>(sheet, templateId);
}

// Each test gets its own directory, messenger and document. Edition, scope mode and hardware state
// are globals that outlive the fixture, which is why they are set before and put back after each
// test.
class PrefsSheetUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_strSettingsName = "default.kxs";
        // Edition 1 is the starting point for these tests. NiAndUsbSheets and one stimulator case
        // switch to edition 0 themselves.
        g_nSoftwareType = 1;
        g_bScopeMode = 0;
        g_bMulticastTransmit = false;
        m_doc.RunNewSettingsSteps();
        // Handles an apply request left by the new-settings steps, so that a write after the sheet
        // closes comes from the sheet and not from the set-up.
        ViewPaint();
    }
    void TearDown() override
    {
        g_nSoftwareType = 0;
        g_bScopeMode = 0;
        g_bMulticastTransmit = false;
        g_bBetaMode = false;
        // Drops the model name a test may have put in, so the next test starts with a default
        // hardware state.
        g_hardware = KxHardwareState();
    }
    // What the main view does with the flags at its next paint.
    void ViewPaint()
    {
        // Stands in for the main view, which does not exist here. Clearing the flag after the
        // write makes one request lead to one write.
        if (m_doc.m_bApplySettings) {
            m_doc.WriteCurrentSettings();
            m_doc.m_bApplySettings = 0;
        }
    }
    // Runs Edit > Preferences; work drives the sheet once it shows and must
    // close it.
    void RunSheet(std::function<void(QDialog*)> work)
    {
        // The null second argument means that no main window takes part.
        CSettingsCommands commands(m_doc, nullptr);
        commands.SetSheetShown([work](QWidget* w) {
            auto* sheet = qobject_cast<QDialog*>(w);
            // The zero timer puts the work off until the sheet's own event loop runs, since
            // clicking OK inside the shown callback would come too early. The sheet is the timer's
            // context object, so the call is dropped if the sheet is destroyed first. The work
            // function is copied into both lambdas.
            QTimer::singleShot(0, sheet, [sheet, work] {
                work(sheet);
                if (sheet->isVisible())
                    sheet->reject(); // a failed check must not leave the test waiting
            });
        });
        // Command 32797 is Edit > Preferences. The call comes back once the sheet has closed, so
        // the work may capture the test's locals by reference.
        commands.OnCmdMsg(32797, nullptr);
        // An accepted sheet only asks for its values to be applied. Without this paint cur_set.kxs
        // would still hold the old text when the test reads it.
        ViewPaint();
    }
    std::string LastLoggedRecord() const
    {
        std::string log = m_dir.Read("ostrand.log");
        // Searching from the end picks the newest record. The heading is 18 characters long with
        // its blank and newline, hence the offset below, and everything from there to the end of
        // the log counts as the record.
        size_t at = log.rfind("KymaDoc Settings \n");
        return at == std::string::npos ? std::string() : log.substr(at + 18);
    }

    // Members are destroyed in reverse order, so the document goes before the messenger and the
    // directory declared ahead of it.
    CTempProgramDir m_dir;
    CRecordingMessenger m_messenger;
    CKymaDoc m_doc;
};
} // namespace

TEST_F(PrefsSheetUi, SerialSheetTypedAndAcceptedPutsTheValuesInForce)
{
    m_doc.m_nDataSource = 1;
    // 1000 per second with four channels gives 4000, exactly the maximum the sheet allows, so one
    // more channel must be refused.
    m_doc.m_templateBlock.m_nRate = 1000;
    const std::string before = m_dir.Read("cur_set.kxs");
    bool shown = false;
    RunSheet([&](QDialog* sheet) {
        shown = true;
        EXPECT_EQ(sheet->windowTitle(), "Preferences");
        EXPECT_EQ(
            Tabs(sheet), (QStringList {"Sampling", "Channel 1- 8", "Stimulator", "Functions", "Network"}));
        QWidget* sampling = Page(sheet, 103);
        // The maker's edition: no NI card, no device number.
        EXPECT_TRUE(Control<QRadioButton>(sampling, 1259)->isHidden());
        EXPECT_TRUE(Control<QLineEdit>(sampling, 1069)->isHidden());
        EXPECT_FALSE(Control<QRadioButton>(sampling, 1263)->isHidden());
        // Radio 1260 is the one that goes with data source 1, set above.
        EXPECT_TRUE(Control<QRadioButton>(sampling, 1260)->isChecked());
        EXPECT_EQ(Control<QComboBox>(sampling, 1042)->currentText(), "1000");
        EXPECT_EQ(Control<QComboBox>(sampling, 1042)->count(), 10); // 1 .. 1000 with 4 channels

        // Five channels at 1000 would need 5000 per second against a maximum of 4000, so the rule
        // puts the edit back to 4 while the user is still typing.
        Type(sampling, 1255, "5");
        EXPECT_EQ(Text(sampling, 1255), "4");
        EXPECT_TRUE(
            m_messenger.Saw(" Maximum Aggregate sampling speed is 4000 per Sec \n Either reduce number of "
                            "channels \n or reduce the Speed"));
        // Two channels need only 2000 per second and are accepted. The channel page below must
        // follow this new count before OK is pressed.
        Type(sampling, 1255, "2");
        Control<QRadioButton>(sampling, 1529)->click();
        Type(sampling, 1531, "500");
        // 500 points at 1000 per second last 0.5 s, shown here as 500 ms. The document keeps the
        // same time in seconds, as the check for 0.5 after the sheet shows.
        EXPECT_EQ(Text(sampling, 1536), "500"); // ms, not truncated to 0 s

        ShowTab(sheet, "Channel 1- 8");
        QWidget* channels = Page(sheet, 104);
        // Edit 1025 is the title of the second channel, the last one inside the count of 2.
        EXPECT_FALSE(Control<QLineEdit>(channels, 1025)->isHidden());
        EXPECT_TRUE(Control<QLineEdit>(channels, 1026)->isHidden()); // row 3 past the count
        Type(channels, 1025, "Blood Pressure");
        Type(channels, 1129, "mmHg");
        Type(channels, 1166, "100"); // point 1: 1 V -> 100 mmHg
        Type(channels, 1216, "200");
        // Button 1 of the sheet is OK and button 2 is Cancel.
        Control<QPushButton>(sheet, 1)->click();
    });
    // If the sheet never opened, none of the expectations inside the lambda would have run, and
    // the test would report only puzzling values further down.
    ASSERT_TRUE(shown);
    EXPECT_EQ(m_doc.m_nChannels, 2);
    EXPECT_EQ(m_doc.m_nStopMode, 1);
    EXPECT_EQ(m_doc.m_nStopAfterPoints, 500);
    EXPECT_FLOAT_EQ(m_doc.m_fStopAfterTime, 0.5f);
    // Channels are numbered from 0 here, so index 1 is the row shown as channel 2 on the page.
    const CChannel& c = m_doc.m_templateBlock.GetChannel(1);
    EXPECT_EQ(c.m_strTitle, "Blood Pressure");
    EXPECT_EQ(c.m_strUnits, "mmHg");
    EXPECT_FLOAT_EQ(c.m_fUnitsPerVolt, 100.0f);
    EXPECT_FLOAT_EQ(m_doc.m_display.m_afDisplayMax[1], 200.0f);
    const std::string after = m_dir.Read("cur_set.kxs");
    EXPECT_NE(after, before);
    // Blanks inside a title are stored as "^", because blanks and tabs separate the fields of a
    // record.
    EXPECT_NE(after.find("Blood^Pressure"), std::string::npos);
    // The file is two header lines, version 5 and a count of 1, followed by the very record that
    // was logged. This catches a log entry made from values other than those saved.
    EXPECT_EQ("5 \n 1 \n" + LastLoggedRecord(), after);
}

TEST_F(PrefsSheetUi, CancelChangesNothing)
{
    const std::string before = m_dir.Read("cur_set.kxs");
    // The stimulator fields depend on the unit's model, so the model must be set before the sheet
    // is opened.
    g_hardware.m_strModel = "KDQ210";
    RunSheet([&](QDialog* sheet) {
        QWidget* sampling = Page(sheet, 103);
        // Changes something on every page before cancelling, because a page that wrote straight to
        // the document or to a global would show up only here.
        Type(sampling, 1255, "3");
        Control<QRadioButton>(sampling, 1657)->click(); // scope
        ShowTab(sheet, "Channel 1- 8");
        Type(Page(sheet, 104), 1024, "Flow");
        ShowTab(sheet, "Stimulator");
        Control<QRadioButton>(Page(sheet, 106), 1394)->click();
        ShowTab(sheet, "Network");
        Control<QPushButton>(Page(sheet, 190), 1545)->click();
        Control<QPushButton>(sheet, 2)->click();
    });
    EXPECT_EQ(m_dir.Read("cur_set.kxs"), before);
    // Opening Preferences logs a record even when the sheet is cancelled: NothingWhileRecording
    // finds none after the set-up alone. That record must hold the old values.
    EXPECT_EQ("5 \n 1 \n" + LastLoggedRecord(), before);
    EXPECT_EQ(m_doc.m_nChannels, 4);
    // The scope radio stands for a global and not a document field, so it needs a check of its
    // own.
    EXPECT_EQ(g_bScopeMode.load(), 0);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_strTitle, "Channel 1");
    EXPECT_EQ(m_doc.m_stim.m_nMode, 0);
    EXPECT_EQ(m_doc.m_bApplySettings, 0);
}

// Each case enters one bad value and then tries to leave and to accept. The sheet must survive
// both, show the expected message and leave the document alone.
TEST_F(PrefsSheetUi, RefusalsKeepTheSheetOpenOnTheirPage)
{
    g_hardware.m_strModel = "KDQ210";
    struct Case {
        const char* m_pszName;
        std::function<void(QDialog*)> m_type;
        const char* m_pszMessage;
    };
    // The cases cover a rule on one field, a rule between two fields, text that is not a number,
    // an empty edit and a value one past the end of its range.
    const Case cases[] = {
        {"frequency 0",
            [](QDialog* s) {
                ShowTab(s, "Stimulator");
                Control<QRadioButton>(Page(s, 106), 1394)->click();
                Type(Page(s, 106), 1162, "0");
            },
            " Pulse Frequency must be more than 0 Hz"},
        {"width over the period",
            [](QDialog* s) {
                ShowTab(s, "Stimulator");
                Control<QRadioButton>(Page(s, 106), 1394)->click();
                // At 100 Hz one period lasts 10 ms, so a pulse width of 12 does not fit into it.
                Type(Page(s, 106), 1162, "100");
                Type(Page(s, 106), 1163, "12");
            },
            " Pulse Width is longer than the pulse period \n Either reduce the Pulse Width \n or reduce the "
            "Frequency"},
        {"no number", [](QDialog* s) { Type(Page(s, 103), 1123, "ten"); }, "Please enter a number."},
        {"empty count", [](QDialog* s) { Type(Page(s, 103), 1255, ""); }, "Please enter an integer."},
        {"threshold range",
            [](QDialog* s) {
                ShowTab(s, "Functions");
                Type(Page(s, 163), 1362, "101");
            },
            "Please enter an integer between 0 and 100."},
    };
    for (const Case& c : cases) {
        // Without this a message from an earlier case could satisfy the check of a later one.
        m_messenger.Clear();
        bool stayedOpen = false;
        RunSheet([&](QDialog* sheet) {
            c.m_type(sheet);
            // For the Stimulator and Functions cases this tries to leave the page. The cases typed
            // on Sampling are already there, so for them only OK can bring the refusal.
            ShowTab(sheet, "Sampling");
            // Leaving the page refused it already, or OK does.
            Control<QPushButton>(sheet, 1)->click();
            // Has to be read inside the work, since RunSheet rejects a sheet that is still open as
            // soon as the work returns.
            stayedOpen = sheet->isVisible();
        });
        EXPECT_TRUE(stayedOpen) << c.m_pszName;
        EXPECT_TRUE(m_messenger.Saw(c.m_pszMessage)) << c.m_pszName;
        EXPECT_EQ(m_doc.m_stim.m_nMode, 0) << c.m_pszName;
        EXPECT_EQ(m_doc.m_bApplySettings, 0) << c.m_pszName;
    }
}

TEST_F(PrefsSheetUi, StimulatorFieldsFollowTypeEditionAndUnit)
{
    struct Case {
        int m_nEdition;
        const char* m_pszModel;
        int m_nTypeRadio;
        bool m_bAmplitude;
        bool m_bWidth;
    };
    // The second and the last case click the same type with the same model but differ in edition.
    // The third and fourth differ only in the model.
    const Case cases[] = {
        {1, "KDQ210", 1393, false, false},
        {1, "KDQ210", 1394, true, true},
        {1, "KDQ210", 1396, true, false},
        {1, "None", 1396, false, false},
        {0, "KDQ210", 1394, false, false},
    };
    for (const Case& c : cases) {
        // Edition and model are set ahead of each new sheet, as they decide what it shows.
        g_nSoftwareType = c.m_nEdition;
        g_hardware.m_strModel = c.m_pszModel;
        RunSheet([&](QDialog* sheet) {
            ShowTab(sheet, "Stimulator");
            QWidget* page = Page(sheet, 106);
            Control<QRadioButton>(page, c.m_nTypeRadio)->click();
            // isVisible is usable here because the Stimulator tab was brought to the front first.
            EXPECT_EQ(Control<QLineEdit>(page, 1121)->isVisible(), c.m_bAmplitude) << c.m_nTypeRadio;
            EXPECT_EQ(Control<QLineEdit>(page, 1163)->isVisible(), c.m_bWidth) << c.m_nTypeRadio;
            if (c.m_bWidth) {
                // 7 is over the 5 V limit, so the edit falls back to 5 with a message.
                Type(page, 1121, "7");
                EXPECT_EQ(Text(page, 1121), "5");
                EXPECT_TRUE(m_messenger.Saw(" Max Amplitude = 5V"));
            }
            // Cancelling keeps the type chosen in this case from carrying over into the next.
            Control<QPushButton>(sheet, 2)->click();
        });
    }
}

// Runs two sheets on one document, first edition 0 with source 0 and then edition 1 with source 4.
// What the first OK stored is still there when the second part starts, so the fields that matter
// are set again in between.
TEST_F(PrefsSheetUi, NiAndUsbSheets)
{
    g_nSoftwareType = 0;
    m_doc.m_nDetectedSource = 0;
    RunSheet([&](QDialog* sheet) {
        EXPECT_EQ(Tabs(sheet), (QStringList {"Sampling", "Channel 1- 8", "Channel 9 - 16", "Functions"}));
        QWidget* sampling = Page(sheet, 103);
        EXPECT_TRUE(Control<QRadioButton>(sampling, 1260)->isHidden());
        EXPECT_TRUE(Control<QLineEdit>(sampling, 1389)->isHidden());
        EXPECT_FALSE(Control<QLineEdit>(sampling, 1069)->isHidden());
        Type(sampling, 1255, "12");
        ShowTab(sheet, "Channel 9 - 16");
        // Title edits are numbered on from 1024 for channel 1, so channel 12 is 1024 + 11 = 1035,
        // although it sits on the second channel page.
        EXPECT_TRUE(Control<QLineEdit>(Page(sheet, 105), 1035)->isVisible()); // channel 12
        EXPECT_FALSE(Control<QLineEdit>(Page(sheet, 105), 1036)->isVisible()); // 13
        Type(Page(sheet, 105), 1035, "Twelve");
        Control<QPushButton>(sheet, 1)->click();
    });
    EXPECT_EQ(m_doc.m_nChannels, 12);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(11).m_strTitle, "Twelve");
    // Twelve channels break no limit on this sheet, so no message may have appeared.
    EXPECT_TRUE(m_messenger.Texts().empty());

    g_nSoftwareType = 1;
    g_hardware.m_strModel = "KDQ650";
    m_doc.m_nDetectedSource = 4;
    // The first sheet left 12 channels behind, and the checks on row 3 below need a count of 2.
    m_doc.m_nChannels = 2;
    m_doc.m_nDataSource = 4;
    RunSheet([&](QDialog* sheet) {
        EXPECT_EQ(Tabs(sheet), (QStringList {"Channels", "Sampling", "Stimulator", "Functions"}));
        EXPECT_EQ(sheet->findChild<QTabWidget*>()->currentIndex(), 0);
        QWidget* channels = Page(sheet, 224);
        EXPECT_EQ(Control<QComboBox>(channels, 1659)->count(), 5);
        EXPECT_EQ(Control<QComboBox>(channels, 1661)->count(), 2);
        EXPECT_FALSE(Control<QComboBox>(channels, 1661)->isVisible()); // row 3 past the count
        Type(channels, 1677, "9");
        // 9 is refused and the edit returns to 2, the count in force. Typing 3 is then accepted
        // and brings up the third row at once.
        EXPECT_EQ(Text(channels, 1677), "2");
        Type(channels, 1677, "3");
        EXPECT_TRUE(Control<QComboBox>(channels, 1661)->isVisible());
        EXPECT_EQ(Control<QComboBox>(channels, 1675)->count(), 14); // three recorded: up to 20000

        ShowTab(sheet, "Sampling");
        QWidget* sampling = Page(sheet, 215);
        auto* start = Control<QComboBox>(sampling, 1639);
        EXPECT_FALSE(Control<QLineEdit>(sampling, 1647)->isVisible());
        start->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user. The test sends it by hand so that the sheet reacts.
        emit start->activated(2);
        EXPECT_TRUE(Control<QLineEdit>(sampling, 1647)->isVisible());

        ShowTab(sheet, "Stimulator");
        QWidget* stim = Page(sheet, 229);
        auto* mode = Control<QComboBox>(stim, 1701);
        EXPECT_EQ(mode->count(), 5); // no Custom outside beta mode
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        EXPECT_EQ(Control<QLabel>(stim, 1713)->text(), "Inter Train Duration =");
        EXPECT_TRUE(Control<QLineEdit>(stim, 1714)->isVisible());
        EXPECT_FALSE(Control<QPushButton>(stim, 1720)->isEnabled()); // waveform files come later
        EXPECT_TRUE(Control<QPushButton>(stim, 1715)->isHidden());
        Type(stim, 1710, "20"); // frequency
        Control<QPushButton>(sheet, 1)->click();
    });
    EXPECT_EQ(m_doc.m_nChannels, 3);
    EXPECT_EQ(m_doc.m_stim.m_nMode, StimSettings::Trains);
    EXPECT_FLOAT_EQ(m_doc.m_stim.m_fFrequency, 20.0f);
    // The test types no interval, so 45 is the value the sheet had for it and must come through OK
    // unchanged.
    EXPECT_FLOAT_EQ(m_doc.m_stim.m_fInterval, 45.0f);
    EXPECT_EQ(m_doc.m_display.m_nTriggerSource, 0);
}

// Calls the command directly and not through RunSheet, since no sheet is expected to appear and
// close.
TEST_F(PrefsSheetUi, NothingWhileRecording)
{
    m_doc.m_bRecording = 1;
    CSettingsCommands commands(m_doc, nullptr);
    bool shown = false;
    commands.SetSheetShown([&](QWidget*) { shown = true; });
    commands.OnCmdMsg(32797, nullptr);
    EXPECT_FALSE(shown);
    // The command must stop before it logs anything. The set-up writes no such record, so a single
    // occurrence would come from this call.
    EXPECT_EQ(m_dir.Read("ostrand.log").find("KymaDoc Settings"), std::string::npos);
}
