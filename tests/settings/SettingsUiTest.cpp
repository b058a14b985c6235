// The Settings menu's dialogs and commands, driven offscreen through their
// controls (addressed by template id).

#include "SettingsTestUtil.h"

#include "KxTestSupport.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"
#include "settings/ui/CEditSettingsDlg.h"
#include "settings/ui/CLoadSettingsDlg.h"
#include "settings/ui/CSettingsCommands.h"
#include "settings/ui/KxSettingsMenu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {
// Looks through the dialog's children at any depth, by object name; the name is the template id
// written as text.
template<class T> T* Control(QWidget* dialog, const char* id)
{
    T* c = dialog->findChild<T*>(id);
    EXPECT_NE(c, nullptr) << "control " << id;
    return c;
}

QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Runs work on the next modal dialog once it shows.
void OnNextDialog(std::function<void(QDialog*)> work)
{
    // The timer fires once an event loop runs, which is the dialog's own loop. Call this before
    // the command that opens the dialog, as that command does not return until the dialog closes;
    // work must therefore end by closing it.
    QTimer::singleShot(0, [work] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        work(dialog);
    });
}

// A frame's menu bar with the Settings menu as the resource has it; one
// action per command id, the id in its data.
class CTestFrame {
public:
    CTestFrame()
    {
        QMenu* file = m_window.menuBar()->addMenu("&File");
        file->addAction(Action(57600));
        m_pSettings = m_window.menuBar()->addMenu("&Settings");
        m_pSettings->addAction(Action(32908));
        m_pSettings->addAction(Action(32823));
        m_pSettings->addSeparator();
        // Twenty experiment commands, 32909 to 32928.
        for (int i = 0; i < 20; ++i)
            m_pSettings->addAction(Action(32909 + i));
    }
    QAction* Action(int id)
    {
        // A reference into the map, so the new action is stored by the assignment below. Asking
        // for the same id again returns the same object, which lets a menu rebuild reuse actions
        // it has taken out.
        QAction*& a = m_actions[id];
        if (!a) {
            // Experiment numbers count from 1: 32909 - 32908 gives "Expt 1".
            QString text = id == 32908 ? "&Load..."
                : id == 32823          ? "&Edit..."
                                       : QString("Expt %1").arg(id - 32908);
            a = new QAction(text, &m_window);
            a->setData(id);
        }
        return a;
    }
    // Lists id and text in menu order with "-" for a separator, so one comparison covers order,
    // names and separators.
    QStringList SettingsItems() const
    {
        QStringList texts;
        for (QAction* a : m_pSettings->actions())
            texts << (a->isSeparator() ? QString("-") : QString::number(a->data().toInt()) + " " + a->text());
        return texts;
    }
    QMainWindow m_window;
    QMenu* m_pSettings;
    std::map<int, QAction*> m_actions;
};

class SettingsUi : public ::testing::Test {
protected:
    // Commands change this global name, so each test starts from the default and restores it.
    void SetUp() override { g_strSettingsName = "default.kxs"; }
    void TearDown() override { g_strSettingsName = "default.kxs"; }
    CTempProgramDir m_dir;
    CRecordingMessenger m_messenger;
};
} // namespace

TEST_F(SettingsUi, LoadDialogListsTheSettingsFilesAndCreatesNewOnes)
{
    m_dir.Write("b.kxs", KxNewSettingsFileText());
    // The extension counts in either case. The two files with other extensions and the folder
    // named dir.kxs must stay out of the list.
    m_dir.Write("A.KXS", KxNewSettingsFileText());
    m_dir.Write("notes.txt", "x");
    m_dir.Write("rec.kxd", "x");
    std::filesystem::create_directory(m_dir.File("dir.kxs"));

    CLoadSettingsDlg dlg("b.kxs");
    EXPECT_EQ(dlg.windowTitle(), "Load Settings");
    auto* list = Control<QListWidget>(&dlg, "1390");
    auto* name = Control<QLineEdit>(&dlg, "1388");
    auto* create = Control<QPushButton>(&dlg, "1387");
    // The dialog is never shown here, so isVisible() would be false for every control; isHidden()
    // tells whether this one was hidden on purpose.
    EXPECT_TRUE(Control<QPushButton>(&dlg, "1537")->isHidden());
    EXPECT_EQ(create->text(), "New");
    EXPECT_EQ(Items(list), (QStringList {"A.KXS", "b.kxs"}));
    EXPECT_EQ(dlg.Selected(), "b.kxs");

    // Outer spaces are dropped and the typed extension is replaced, giving rats.kxs.
    name->setText("  rats.old ");
    create->click();
    EXPECT_EQ(m_dir.Read("rats.kxs"), KxNewSettingsFileText());
    EXPECT_EQ(Items(list), (QStringList {"A.KXS", "b.kxs", "rats.kxs"}));
    EXPECT_EQ(dlg.Selected(), "rats.kxs");
    EXPECT_TRUE(m_messenger.Texts().empty());

    // Distinct content makes an overwrite visible. Typing "b" leads to b.kxs, which must be
    // refused with a message, left as it is and selected in the list.
    m_dir.Write("b.kxs", "mine");
    name->setText("b");
    create->click();
    EXPECT_EQ(m_messenger.Texts(),
        std::vector<std::string> {
            "The filename you have selected already exists \n Please choose a different filename"});
    EXPECT_EQ(m_dir.Read("b.kxs"), "mine");
    EXPECT_EQ(dlg.Selected(), "b.kxs");

    m_messenger.Clear();
    // Nothing is left before the extension, so no file is created and no message appears.
    name->setText(".kxs");
    create->click();
    EXPECT_TRUE(m_messenger.Texts().empty());
    EXPECT_EQ(list->count(), 3);

    // The folder does not exist, so creating the file fails and the user is told.
    name->setText("missing/sub");
    create->click();
    EXPECT_EQ(m_messenger.Texts(), std::vector<std::string> {"Error: Cannot Create Settings File"});

    // With another extension the dialog is a plain chooser: the New button is hidden, and the list
    // is empty because the folder has no such file.
    CLoadSettingsDlg waveforms("", nullptr, ".kds");
    EXPECT_TRUE(Control<QPushButton>(&waveforms, "1387")->isHidden());
    EXPECT_EQ(Control<QListWidget>(&waveforms, "1390")->count(), 0);
    EXPECT_EQ(waveforms.Selected(), "");
}

TEST_F(SettingsUi, EditDialogAddsRenamesAndRemovesThroughItsControls)
{
    CSettings current;
    current.m_strName = "running";
    // Differs from both experiments in the file, so the source of an added copy can be recognised.
    current.m_nSpeed = 400;
    CExperimentList list(current);
    m_dir.Write("s.kxs", KxSettingsHeader(2) + RichRecord(1).ToText() + "\n" + CSettings().ToText() + "\n");
    list.Read(m_dir.File("s.kxs"));

    CEditSettingsDlg dlg(list);
    EXPECT_EQ(dlg.windowTitle(), "Edit_Settings");
    auto* names = Control<QListWidget>(&dlg, "1479");
    auto* name = Control<QLineEdit>(&dlg, "1469");
    auto* help = Control<QLineEdit>(&dlg, "1494");
    auto* add = Control<QPushButton>(&dlg, "1472");
    auto* remove = Control<QPushButton>(&dlg, "1489");
    auto* rename = Control<QPushButton>(&dlg, "1471");
    EXPECT_EQ(Items(names), (QStringList {"Heart Rate", "default"}));
    // No row is selected yet: the field shows the running record, and Remove and Rename have
    // nothing to act on.
    EXPECT_EQ(name->text(), "running");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(rename->isEnabled());

    // Add copies the current record under the typed name; an empty help file is "none".
    name->setText("Rat");
    help->clear();
    add->click();
    EXPECT_EQ(Items(names), (QStringList {"Heart Rate", "default", "Rat"}));
    EXPECT_EQ(list.Experiment(2).m_nSpeed, 400);
    EXPECT_EQ(list.Experiment(2).m_strHelpFile, "none");

    // Selecting shows the experiment and makes it the current record.
    names->setCurrentRow(0);
    EXPECT_EQ(name->text(), "Heart Rate");
    EXPECT_EQ(help->text(), "protocol.html");
    // Speed 1000 replaces 400 as the current record, so the next Add copies this experiment.
    EXPECT_EQ(list.Current().m_nSpeed, 1000);
    // Stands in for the system's file dialog, which would otherwise wait for a user. The path
    // contains a space, which has to survive.
    dlg.SetFileChooser([] { return QString("/lab/help pages/heart.html"); });
    Control<QPushButton>(&dlg, "1535")->click();
    EXPECT_EQ(help->text(), "/lab/help pages/heart.html");
    name->setText("Heart & lungs");
    add->click();
    EXPECT_EQ(list.Experiment(3).m_strHelpFile, "/lab/help pages/heart.html");
    EXPECT_EQ(list.Experiment(3).m_nSpeed, 1000);

    names->setCurrentRow(1);
    name->setText("Renamed");
    rename->click();
    EXPECT_EQ(Items(names), (QStringList {"Heart Rate", "Renamed", "Rat", "Heart & lungs"}));
    names->setCurrentRow(0);
    remove->click();
    EXPECT_EQ(Items(names), (QStringList {"Renamed", "Rat", "Heart & lungs"}));
    // Removing a row leaves no selection, so a second click cannot delete the neighbour that moved
    // up.
    EXPECT_FALSE(remove->isEnabled());

    // No empty names; no 21st experiment.
    name->setText("   ");
    EXPECT_FALSE(add->isEnabled());
    // A row is selected first so that the empty name alone can be the reason for Rename being
    // disabled.
    names->setCurrentRow(0);
    name->setText("");
    EXPECT_FALSE(rename->isEnabled());
    name->setText("more");
    // Three experiments remain at this point, so 17 clicks fill the list to 20.
    while (list.CanAdd())
        add->click();
    EXPECT_EQ(names->count(), 20);
    EXPECT_FALSE(add->isEnabled());
}

TEST_F(SettingsUi, RebuildKeepsLoadEditAndTheSeparatorAndListsTheExperiments)
{
    CTestFrame frame;
    CKymaDoc doc;
    doc.m_nExptCount = 2;
    doc.m_astrExptNames[0] = "Heart Rate";
    // Qt reads a single & in a menu text as a shortcut mark, so the name must appear doubled, as
    // "R&&D".
    doc.m_astrExptNames[1] = "R&D";
    auto action = [&](int id) { return frame.Action(id); };
    ASSERT_TRUE(RebuildSettingsMenu(frame.m_window.menuBar(), doc, action));
    EXPECT_EQ(frame.SettingsItems(),
        (QStringList {"32908 &Load...", "32823 &Edit...", "-", "32909 Heart Rate", "32910 R&&D"}));

    // Shrinking to zero must remove the old entries and leave Load, Edit and the separator.
    doc.m_nExptCount = 0;
    ASSERT_TRUE(RebuildSettingsMenu(frame.m_window.menuBar(), doc, action));
    EXPECT_EQ(frame.SettingsItems().size(), 3);

    doc.m_nExptCount = 25; // never more entries than commands
    ASSERT_TRUE(RebuildSettingsMenu(frame.m_window.menuBar(), doc, action));
    // 3 fixed items plus 20 experiments, although the document claims 25.
    EXPECT_EQ(frame.SettingsItems().size(), 23);

    QMenuBar bare;
    bare.addMenu("&File");
    // Without a Settings menu there is nothing to rebuild, and the result says so.
    EXPECT_FALSE(RebuildSettingsMenu(&bare, doc, action));
}

TEST_F(SettingsUi, AUserCreatesAFileEditsItsExperimentsAndSelectsOne)
{
    CKymaDoc doc;
    doc.OnNewDocument();
    CTestFrame frame;
    CSettingsCommands commands(doc, &frame.m_window);
    std::vector<std::string> opened;
    // Records the file names, so the test can see what would be opened without starting a viewer.
    commands.SetHelpOpener([&](const std::string& file) { opened.push_back(file); });
    // The menu is rebuilt from the document after a command, which is why the item checks below
    // need no rebuild of their own.
    commands.SetAfterCommand([&] {
        RebuildSettingsMenu(frame.m_window.menuBar(), doc, [&](int id) { return frame.Action(id); });
    });
    // With a CCmdUI the call asks for the command's state; with a null pointer it carries the
    // command out.
    CCmdUI state(32915);
    EXPECT_TRUE(commands.OnCmdMsg(32915, &state));
    EXPECT_TRUE(state.m_bEnabled);
    // One past the last experiment command, 32928, so it is left for others to handle.
    EXPECT_FALSE(commands.OnCmdMsg(32929, nullptr));

    // Load > New "rats" > OK.
    OnNextDialog([](QDialog* dlg) {
        Control<QLineEdit>(dlg, "1388")->setText("rats");
        Control<QPushButton>(dlg, "1387")->click();
        Control<QPushButton>(dlg, "1")->click();
    });
    ASSERT_TRUE(commands.OnCmdMsg(32908, nullptr));
    EXPECT_EQ(doc.m_strSettingsFile, "rats.kxs");
    EXPECT_EQ(g_strSettingsName, "rats.kxs");
    // mid(3) skips Load, Edit and the separator. A newly created file holds one experiment, named
    // "default".
    EXPECT_EQ(frame.SettingsItems().mid(3), (QStringList {"32909 default"}));

    // Edit: rename the default experiment, add a second with a help file.
    OnNextDialog([](QDialog* dlg) {
        auto* names = Control<QListWidget>(dlg, "1479");
        auto* name = Control<QLineEdit>(dlg, "1469");
        // Rename needs a selected row. That selection also makes the experiment current, so the
        // later Add copies it under the new name.
        names->setCurrentRow(0);
        name->setText("Frog heart");
        Control<QPushButton>(dlg, "1471")->click();
        name->setText("Frog nerve");
        Control<QLineEdit>(dlg, "1494")->setText("nerve.html");
        Control<QPushButton>(dlg, "1472")->click();
        Control<QPushButton>(dlg, "1")->click();
    });
    commands.OnCmdMsg(32823, nullptr);
    EXPECT_EQ(frame.SettingsItems().mid(3), (QStringList {"32909 Frog heart", "32910 Frog nerve"}));
    std::string file = m_dir.Read("rats.kxs");
    // The seven characters are the header: format version 5, then a count of 2 records.
    EXPECT_EQ(file.substr(0, 7), "5 \n 2 \n");

    // Expt 2: the experiment applies and its help file opens.
    commands.OnCmdMsg(32910, nullptr);
    // 32910 - 32909 = 1, the index of the second experiment.
    EXPECT_EQ(doc.m_settings.m_strName, "Frog nerve");
    EXPECT_EQ(opened, std::vector<std::string> {"nerve.html"});
    EXPECT_EQ(frame.SettingsItems().mid(3), (QStringList {"32909 Frog heart", "32910 Frog nerve"}));
    commands.OnCmdMsg(32909, nullptr);
    EXPECT_EQ(doc.m_settings.m_strName, "Frog heart");
    EXPECT_EQ(opened.size(), 1u); // "none" opens nothing

    // Edit again and press OK without a change: the file stays byte for byte.
    OnNextDialog([](QDialog* dlg) { Control<QPushButton>(dlg, "1")->click(); });
    commands.OnCmdMsg(32823, nullptr);
    // Loading and saving must reproduce the file exactly, or each visit to the dialog would alter
    // the user's settings.
    EXPECT_EQ(m_dir.Read("rats.kxs"), file);
    EXPECT_TRUE(m_messenger.Texts().empty());

    EXPECT_EQ(CSettingsCommands::HelpUrl("http://lab/x.html"), "http://lab/x.html");
    // A bare file name is taken from the program folder and its space is encoded as %20, while a
    // full web address passes through unchanged.
    EXPECT_EQ(CSettingsCommands::HelpUrl("my notes.html"), "file://" + m_dir.Path() + "/my%20notes.html");
}
