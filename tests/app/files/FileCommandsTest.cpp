// The File commands as the user gives them: menu ids through the frame, the
// scripted Open and Save As dialogs, the "save changes?" question.

#include "AppFixture.h"
#include "app/CDocManager.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "base/KxCommandIds.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QDir>

#include <filesystem>

namespace {
class FileCommands : public AppFixture {
protected:
    void SetUp() override
    {
        Start();
        Files().SetOpenDialog([this] { return Next(m_openAnswers); });
        Files().SetSaveDialog([this](const std::string& suggested) {
            m_suggested.push_back(suggested);
            return Next(m_saveAnswers);
        });
    }

    CDocManager& Files() { return m_pApp->DocManager(); }
    CKymaDoc& Doc() { return m_pApp->GetDocument(); }

    static std::string Next(std::vector<std::string>& answers)
    {
        if (answers.empty())
            return std::string();
        std::string a = answers.front();
        answers.erase(answers.begin());
        return a;
    }

    // A recording of one block saved in the program folder.
    std::string Recording(const std::string& name)
    {
        CKymaDoc doc;
        doc.m_templateBlock.Init(2, 100);
        doc.AddBlock();
        doc.m_blocks[0].GetChannel(0).SetSize(10);
        std::string error, path = m_dir.File(name);
        EXPECT_TRUE(doc.WriteRecording(path, error)) << error;
        return path;
    }

    // The document holds a block the user has not saved.
    void Modify()
    {
        Doc().AddBlock();
        Doc().SetModifiedFlag(true);
    }

    static std::string Home() { return QDir::homePath().toStdString(); }

    std::vector<std::string> m_openAnswers, m_saveAnswers, m_suggested;
};
} // namespace

TEST_F(FileCommands, NewAsksBeforeAModifiedRecordingGoes)
{
    Modify();
    m_messages.Answer(KxAnswer::Cancel);
    EXPECT_TRUE(Frame().RunCommand(ID_FILE_NEW));
    // The recording's name, not the window title with the hardware after it.
    EXPECT_EQ(m_messages.Texts().back(), "Save changes to untitled?");
    EXPECT_EQ(Doc().GetBlockCount(), 1);

    m_messages.Answer(KxAnswer::No);
    Frame().RunCommand(ID_FILE_NEW);
    EXPECT_EQ(Doc().GetBlockCount(), 0);
    EXPECT_FALSE(Doc().IsModified());

    // Yes on an unnamed recording asks for a name, saves, then starts anew.
    Modify();
    m_messages.Answer(KxAnswer::Yes);
    m_saveAnswers = {m_dir.File("kept")};
    Frame().RunCommand(ID_FILE_NEW);
    EXPECT_EQ(m_suggested, std::vector<std::string> {Home() + "/untitled.kxd"});
    EXPECT_TRUE(m_dir.Exists("kept.kxd"));
    EXPECT_EQ(Doc().GetBlockCount(), 0);
}

TEST_F(FileCommands, OpenAndSaveAsKeepTheRecentFiles)
{
    std::string a = Recording("a.kxd");
    m_openAnswers = {a};
    Frame().RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(Doc().GetPathName(), a);
    EXPECT_EQ(Files().RecentFiles(), std::vector<std::string> {a});
    EXPECT_EQ(GetProfileString("Recent File List", "File1"), a);
    EXPECT_EQ(Frame().Action(ID_FILE_MRU_FIRST)->text().toStdString(), "&1 " + a);
    EXPECT_TRUE(Frame().Action(ID_FILE_MRU_FIRST)->isVisible());
    EXPECT_FALSE(Frame().Action(ID_FILE_MRU_FIRST + 1)->isVisible());

    // Save As of a name without the extension, or with it in capitals, gives
    // a file Open accepts.
    m_saveAnswers = {m_dir.File("b"), m_dir.File("RUN.KXD")};
    Frame().RunCommand(ID_FILE_SAVE_AS);
    Frame().RunCommand(ID_FILE_SAVE_AS);
    EXPECT_TRUE(m_dir.Exists("b.kxd"));
    EXPECT_TRUE(m_dir.Exists("RUN.kxd"));
    EXPECT_EQ(Doc().GetPathName(), m_dir.File("RUN.kxd"));
    EXPECT_EQ(
        Files().RecentFiles(), (std::vector<std::string> {m_dir.File("RUN.kxd"), m_dir.File("b.kxd"), a}));

    // Four entries at most, the latest first, each once.
    for (const char* name : {"c.kxd", "d.kxd", "b.kxd"}) {
        m_openAnswers = {Recording(name)};
        Frame().RunCommand(ID_FILE_OPEN);
    }
    EXPECT_EQ(Files().RecentFiles(),
        (std::vector<std::string> {
            m_dir.File("b.kxd"), m_dir.File("d.kxd"), m_dir.File("c.kxd"), m_dir.File("RUN.kxd")}));
    EXPECT_EQ(GetProfileString("Recent File List", "File4"), m_dir.File("RUN.kxd"));

    // A recent entry opens its file; one that fails leaves the list.
    Frame().RunCommand(ID_FILE_MRU_FIRST + 2);
    EXPECT_EQ(Doc().GetPathName(), m_dir.File("c.kxd"));
    std::remove(m_dir.File("d.kxd").c_str());
    Frame().RunCommand(ID_FILE_MRU_FIRST + 2);
    EXPECT_NE(m_messages.Texts().back().find("d.kxd"), std::string::npos);
    EXPECT_EQ(Files().RecentFiles(),
        (std::vector<std::string> {m_dir.File("c.kxd"), m_dir.File("b.kxd"), m_dir.File("RUN.kxd")}));
    EXPECT_EQ(GetProfileString("Recent File List", "File4"), "");
}

TEST_F(FileCommands, RecentFilesComeBackWithTheProfile)
{
    std::string a = Recording("a.kxd");
    WriteProfileString("Recent File List", "File1", a);
    WriteProfileString("Recent File List", "File2", m_dir.File("gone.kxd"));
    m_pApp.reset();
    Start();
    EXPECT_EQ(m_pApp->DocManager().RecentFiles(), (std::vector<std::string> {a, m_dir.File("gone.kxd")}));
    EXPECT_TRUE(Frame().Action(ID_FILE_MRU_FIRST + 1)->isVisible());
    EXPECT_TRUE(Frame().RunCommand(ID_FILE_MRU_FIRST));
    EXPECT_EQ(m_pApp->GetDocument().GetPathName(), a);
}

TEST_F(FileCommands, SaveAsksForANameOnlyWhenThereIsNone)
{
    Modify();
    // The window title carries the hardware after the name; the suggested
    // file name does not.
    Doc().SetTitle("untitled - None");
    Frame().RunCommand(ID_FILE_SAVE); // the dialog is cancelled
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(m_suggested, std::vector<std::string> {Home() + "/untitled.kxd"});
    m_saveAnswers = {m_dir.File("named.kxd")};
    Frame().RunCommand(ID_FILE_SAVE);
    EXPECT_FALSE(Doc().IsModified());
    Doc().SetModifiedFlag(true);
    Frame().RunCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_suggested.size(), 2u);
    EXPECT_FALSE(Doc().IsModified());
    CKymaDoc back;
    std::string error;
    EXPECT_EQ(back.ReadRecording(m_dir.File("named.kxd"), error), CKymaDoc::ReadResult::Ok);
    EXPECT_EQ(back.GetBlockCount(), 1);
}

// The dialogs start where the user keeps recordings, never in the hidden
// program folder.
TEST_F(FileCommands, DialogsStartBesideTheRecordingOrTheLatestRecentFile)
{
    EXPECT_EQ(Files().DialogFolder(), Home());
    std::filesystem::create_directory(m_dir.File("rats"));
    Files().AddRecentFile(m_dir.File("gone/x.kxd"));
    EXPECT_EQ(Files().DialogFolder(), Home());
    Files().AddRecentFile(m_dir.File("rats/old.kxd"));
    EXPECT_EQ(Files().DialogFolder(), m_dir.File("rats"));

    m_openAnswers = {Recording("open.kxd")};
    Frame().RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(Files().DialogFolder(), m_dir.Path());
    Frame().RunCommand(ID_FILE_SAVE_AS); // cancelled
    EXPECT_EQ(m_suggested, std::vector<std::string> {m_dir.File("open.kxd")});
}

TEST_F(FileCommands, ClosingTheWindowAsksAndStaysOpenOnCancelOrAFailedSave)
{
    Frame().show();
    Modify();
    m_messages.Answer(KxAnswer::Cancel);
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());

    // Yes, but the save fails: the recording is not lost by closing.
    m_messages.Answer(KxAnswer::Yes);
    m_saveAnswers = {m_dir.File("no/such/folder/x.kxd")};
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Doc().IsModified());

    m_messages.Answer(KxAnswer::No);
    EXPECT_TRUE(Frame().close());
}

TEST_F(FileCommands, NewAndOpenWaitWhileRecording)
{
    Recording("a.kxd");
    Files().AddRecentFile(m_dir.File("a.kxd"));
    Doc().m_bRecording = 1;
    EXPECT_FALSE(Frame().CommandState(ID_FILE_NEW).m_bEnabled);
    EXPECT_FALSE(Frame().CommandState(ID_FILE_OPEN).m_bEnabled);
    EXPECT_FALSE(Frame().CommandState(ID_FILE_MRU_FIRST).m_bEnabled);
    EXPECT_TRUE(Frame().CommandState(ID_FILE_SAVE).m_bEnabled);
    Doc().m_bRecording = 0;
    EXPECT_TRUE(Frame().CommandState(ID_FILE_MRU_FIRST).m_bEnabled);
    EXPECT_FALSE(Frame().CommandState(ID_FILE_MRU_FIRST + 1).m_bEnabled);
}

TEST_F(AppFixture, ARecordingOnTheCommandLineJoinsTheRecentFiles)
{
    CKymaDoc doc;
    std::string error;
    ASSERT_TRUE(doc.WriteRecording(m_dir.File("start.kxd"), error));
    Start({QString::fromStdString(m_dir.File("start.kxd"))});
    EXPECT_EQ(m_pApp->GetDocument().GetPathName(), m_dir.File("start.kxd"));
    EXPECT_EQ(m_pApp->DocManager().RecentFiles(), std::vector<std::string> {m_dir.File("start.kxd")});
}

TEST(RecordingName, EndsInTheLowerCaseExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/rec.kxd", "/a/rec.kxd"},
        {"/a/rec", "/a/rec.kxd"},
        {"/a/RUN.KXD", "/a/RUN.kxd"},
        {"/a.b/rec.v2", "/a.b/rec.v2.kxd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDocManager::RecordingName(c.first), c.second);
}

// A logout or kill must not hang on the question (no one may be there to
// answer it): the work not yet saved goes to a file of its own, which the
// next recording's backup cannot overwrite, and the program ends.
TEST_F(FileCommands, ATerminationSignalClosesWithoutAskingAndKeepsTheWorkInAFileOfItsOwn)
{
    Modify();
    Doc().m_blocks[0].GetChannel(0).SetSize(25);
    m_messages.Clear();
    m_pApp->RequestClose();
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_FALSE(Frame().isVisible());
    ASSERT_TRUE(m_dir.Exists("unsaved.kxd"));
    CKymaDoc backup;
    std::string error;
    ASSERT_EQ(backup.ReadRecording(m_dir.File("unsaved.kxd"), error), CKymaDoc::ReadResult::Ok) << error;
    ASSERT_EQ(backup.GetBlockCount(), 1);
    EXPECT_EQ(backup.m_blocks[0].GetChannel(0).GetSampleCount(), 25);
}

// The Settings menu follows the settings file that New reads: it lists the
// experiments the file holds now, not those of the start.
TEST_F(FileCommands, NewRebuildsTheSettingsMenuFromTheSettingsFile)
{
    const std::string sample = KxReadFile(KxSourceDir() + "/tests/settings/data/default_v5.kxs");
    const size_t record = sample.find("default");
    ASSERT_NE(record, std::string::npos);
    std::string frog = sample.substr(record), toad = frog;
    frog.replace(0, 7, "Frog");
    toad.replace(0, 7, "Toad");
    m_dir.Write("default.kxs", "5 \n 2 \n" + frog + toad);
    ASSERT_TRUE(Frame().RunCommand(ID_FILE_NEW));
    Frame().View(0)->grab(); // the paint that applies New
    QStringList names;
    for (QAction* a : Frame().SettingsMenu()->actions())
        if (!a->isSeparator())
            names << a->text();
    EXPECT_TRUE(names.contains("Frog")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("Toad")) << names.join(",").toStdString();
    EXPECT_FALSE(names.contains("default")) << names.join(",").toStdString();
}

// A recording named on the command line opens as File > Open shows it:
// the cursors placed, their read-outs measured.
TEST_F(AppFixture, ARecordingOnTheCommandLineOpensWithTheCursorsOfFileOpen)
{
    CKymaDoc doc;
    doc.m_templateBlock.Init(2, 100);
    doc.m_nChannels = 2;
    doc.m_fDisplayTime = 5;
    doc.AddBlock();
    for (int k = 0; k < 2; ++k) {
        CChannel& c = doc.m_blocks[0].GetChannel(k);
        c.SetSize(2000);
        for (int i = 0; i < 2000; ++i)
            c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(4096 + 2 * i);
    }
    doc.m_fTotalTime = 20;
    std::string error;
    ASSERT_TRUE(doc.WriteRecording(m_dir.File("start.kxd"), error)) << error;
    Start({QString::fromStdString(m_dir.File("start.kxd"))});
    auto* view = qobject_cast<CKymaView*>(Frame().View(0));
    ASSERT_NE(view, nullptr);
    view->grab();
    struct Shown {
        double x1, x2;
        QString caption, time, value;
    };
    auto shown = [&] {
        return Shown {view->Graph(0)->Cursors().Item(1).GetXPosition(),
            view->Graph(0)->Cursors().Item(2).GetXPosition(), view->TimeCaption()->text(),
            view->TimeReadout()->text(), view->ValueLabel(0)->text()};
    };
    const Shown atStart = shown();
    EXPECT_GT(atStart.x1, 0);
    EXPECT_GT(atStart.x2, atStart.x1);
    EXPECT_EQ(atStart.caption, "T2-T1=");
    EXPECT_NE(atStart.time, "0:0:0.000");
    EXPECT_NE(atStart.value.trimmed(), "0.000");

    m_pApp->DocManager().SetOpenDialog([this] { return m_dir.File("start.kxd"); });
    ASSERT_TRUE(Frame().RunCommand(ID_FILE_OPEN));
    view->grab();
    const Shown opened = shown();
    EXPECT_EQ(opened.x1, atStart.x1);
    EXPECT_EQ(opened.x2, atStart.x2);
    EXPECT_EQ(opened.caption, atStart.caption);
    EXPECT_EQ(opened.time, atStart.time);
    EXPECT_EQ(opened.value, atStart.value);
}

// File > Export EDF+...: the dialog starts from the recording's name with
// ".edf" for its extension (a dotted folder keeps its dots); files the
// dialog did not name are replaced only when the user agrees.
TEST_F(FileCommands, ExportEdfAsksBeforeReplacingTheBlockFiles)
{
    std::filesystem::create_directory(m_dir.File("day.1"));
    CKymaDoc doc;
    doc.m_templateBlock.Init(1, 100);
    for (int k = 0; k < 2; ++k) {
        doc.AddBlock();
        doc.m_blocks[static_cast<size_t>(k)].GetChannel(0).SetSize(150);
    }
    std::string error, path = m_dir.File("day.1/rat.kxd");
    ASSERT_TRUE(doc.WriteRecording(path, error)) << error;
    ASSERT_TRUE(Files().OpenDocumentFile(path));

    std::vector<std::string> suggested;
    std::string target = m_dir.File("day.1/rat.edf");
    Files().SetExportDialog([&](const std::string& s) {
        suggested.push_back(s);
        return target;
    });
    m_dir.Write("day.1/rat_2.edf", "keep");
    m_messages.Answer(KxAnswer::No);
    EXPECT_TRUE(Frame().RunCommand(ID_EXPORT_EDF));
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_EQ(suggested[0], target);
    ASSERT_FALSE(m_messages.Texts().empty());
    EXPECT_EQ(m_messages.Texts().back(),
        "The recording has one EDF+ file per block. These files already exist:\n"
            + m_dir.File("day.1/rat_2.edf") + "\nDo you want to replace them?");
    EXPECT_EQ(m_dir.Read("day.1/rat_2.edf"), "keep");
    EXPECT_FALSE(m_dir.Exists("day.1/rat_1.edf"));

    m_messages.Answer(KxAnswer::Yes);
    EXPECT_TRUE(Frame().RunCommand(ID_EXPORT_EDF));
    EXPECT_EQ(m_dir.Read("day.1/rat_2.edf").substr(0, 8), "0       ");
    EXPECT_TRUE(m_dir.Exists("day.1/rat_1.edf"));
}
