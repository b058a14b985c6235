// The document's settings steps: New with and without "\cur_set.kxs", Load,
// Expt selection and Edit once their dialogs have closed.

#include "SettingsTestUtil.h"

#include "KxTestSupport.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"
#include "base/KxProfile.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {
// Plays the part of the document's host. It counts the save questions and view updates, and
// answers each question with m_bSave, so a test sets that to false to act as a user who presses
// Cancel.
class CTestHost : public IDocHost {
public:
    bool SaveModified() override
    {
        ++m_nSaveQuestions;
        return m_bSave;
    }
    void UpdateAllViews() override { ++m_nUpdates; }
    bool m_bSave = true;
    int m_nSaveQuestions = 0;
    int m_nUpdates = 0;
};

// A settings file of n experiments "Expt 1" ... with speeds 100, 200, ...
std::string ExperimentsFile(int n, int declared = -1)
{
    // A negative count, the default, makes the header announce exactly the n records that follow.
    std::string text = KxSettingsHeader(declared < 0 ? n : declared);
    for (int i = 0; i < n; ++i) {
        // RichRecord variants repeat after six, so the seventh experiment has the same base as the
        // first. Name, speed and help file are then overwritten so that experiments sharing a base
        // can still be told apart.
        CSettings s = RichRecord(i % 6);
        s.m_strName = "Expt " + std::to_string(i + 1);
        s.m_nSpeed = 100 * (i + 1);
        // The second experiment gets "none" and the others a page of their own, such as
        // "help3.html" for i = 2. The selection test needs both kinds.
        s.m_strHelpFile = i == 1 ? "none" : "help" + std::to_string(i + 1) + ".html";
        // ToText leaves out the line break after a record. It is added here because the Edit test
        // compares this text byte for byte with what the document writes back.
        text += s.ToText() + "\n";
    }
    return text;
}

// Gives each test a program folder, a messenger and a document with a host. The settings name, the
// newer-version flag and the scope mode are globals that outlive a test, so they are put back
// around it.
class SettingsDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_strSettingsName = "default.kxs";
        g_bNewerVersionSeen = false;
        m_doc.SetHost(&m_host);
    }
    void TearDown() override
    {
        g_strSettingsName = "default.kxs";
        g_bNewerVersionSeen = false;
        // Applying an experiment can switch this on, as the RichRecord ones do, and the next test
        // must not inherit it.
        g_bScopeMode = 0;
    }
    std::string Log() const { return m_dir.Read("ostrand.log"); }

    // Members are destroyed in reverse order: the document goes first, while its host, the
    // messenger and the folder still exist. Keep m_doc last.
    CTempProgramDir m_dir;
    CRecordingMessenger m_messenger;
    CTestHost m_host;
    CKymaDoc m_doc;
};
} // namespace

TEST_F(SettingsDoc, NewCreatesAMissingSettingsFileWithTheDefaultExperiment)
{
    m_doc.RunNewSettingsSteps();
    // The expected bytes are a stored file, so a change to the default record or to the file
    // format has to be matched there.
    EXPECT_EQ(m_dir.Read("default.kxs"), KxReadFile(KxSourceDir() + "/tests/settings/data/default_v5.kxs"));
    EXPECT_EQ(m_doc.m_strSettingsFile, "default.kxs");
    EXPECT_EQ(m_doc.m_nExptCount, 1);
    EXPECT_EQ(m_doc.m_astrExptNames[0], "default");
    EXPECT_EQ(m_doc.m_bApplySettings, 1);
    EXPECT_EQ(m_doc.m_bSettingsChanged, 1);
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 200);
    EXPECT_EQ(m_doc.m_nChannels, 4);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_strTitle, "Channel 1");
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_bHasData, 1); // no row enabled: all are
}

// Every fallback to the default record leaves channels that record: a
// template with no data flag would store nothing but zeros.
TEST_F(SettingsDoc, EveryFallbackToTheDefaultRecordLeavesTheChannelsRecording)
{
    struct Case {
        const char* what;
        const char* text; // nullptr: a folder stands where the file should be
    };
    // Each case reaches the default record by another route: nothing to parse, text that does not
    // parse, version 6 where the program writes 5, a valid header announcing no records, and a
    // path that cannot be opened as a file.
    const Case cases[] = {
        {"empty file", ""},
        {"garbled file", "not a settings file at all"},
        {"newer version", "6 \n 1 \n whatever follows"},
        {"no experiment, as Edit writes it", "5 \n 0 \n"},
        {"file that cannot be read", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round leaves an entry under this name, and create_directory would fail on a
        // leftover file. remove_all handles a file and a folder alike.
        std::filesystem::remove_all(m_dir.File("default.kxs"));
        if (c.text)
            m_dir.Write("default.kxs", c.text);
        else
            std::filesystem::create_directory(m_dir.File("default.kxs"));
        // A new document for each case, so that data flags set by the previous case cannot make
        // this one pass.
        CKymaDoc doc;
        doc.SetHost(&m_host);
        doc.RunNewSettingsSteps();
        // Fatal on purpose: the loop below indexes 16 channels and must not run on a shorter list.
        ASSERT_EQ(doc.m_templateBlock.GetChannelCount(), 16);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(doc.m_templateBlock.GetChannel(i).m_bHasData, 1) << "channel " << i + 1;
    }
    g_bNewerVersionSeen = false;
}

// Checks the two layers of New. With no "cur_set.kxs" the first experiment is in force. Once that
// file exists, its record replaces the first experiment's values, while the list of names still
// comes from the experiments file.
TEST_F(SettingsDoc, NewAppliesTheFirstExperimentThenTheCurrentSettings)
{
    m_dir.Write("rats.kxs", ExperimentsFile(3));
    g_strSettingsName = "rats.kxs";
    m_doc.RunNewSettingsSteps();
    EXPECT_EQ(m_doc.m_nExptCount, 3);
    EXPECT_EQ(m_doc.m_astrExptNames[2], "Expt 3");
    EXPECT_EQ(m_doc.m_settings.m_strName, "Expt 1");
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 100);
    EXPECT_EQ(m_doc.m_templateBlock.m_nChannels, 3);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(1).m_strTitle, "ECG lead 2");
    EXPECT_EQ(m_doc.m_nChannels, 3);
    EXPECT_FLOAT_EQ(m_doc.m_fDisplayTime, 2.5f);
    EXPECT_EQ(m_doc.m_nStartMode, 1);
    EXPECT_EQ(m_doc.m_nStopAfterPoints, 5000);
    EXPECT_EQ(m_doc.m_display.m_nTolerance, 7);
    EXPECT_EQ(g_bScopeMode.load(), 1);

    // The running state written by the view comes back over experiment 0.
    m_doc.m_settings.m_nSpeed = 777;
    m_doc.m_settings.m_strName = "running";
    ASSERT_TRUE(m_doc.WriteCurrentSettings());
    std::string current = m_dir.Read("cur_set.kxs");
    // Seven characters of header, version 5 and a count of 1, then the first letter of "running":
    // the file holds one record, not the three of the list.
    EXPECT_EQ(current.substr(0, 8), "5 \n 1 \n" + std::string("r"));

    CKymaDoc next;
    next.RunNewSettingsSteps();
    EXPECT_EQ(next.m_astrExptNames[0], "Expt 1");
    EXPECT_EQ(next.m_settings.m_strName, "running");
    // 777 can come from "cur_set.kxs" alone, since the list holds the speeds 100, 200 and 300.
    EXPECT_EQ(next.m_templateBlock.m_nRate, 777);
    EXPECT_EQ(next.m_bSettingsChanged, 1);
}

TEST_F(SettingsDoc, NewListsAtMostTwentyExperimentsAndNoneFromANewerFile)
{
    m_dir.Write("many.kxs", ExperimentsFile(25));
    g_strSettingsName = "many.kxs";
    m_doc.RunNewSettingsSteps();
    // The file announces and holds 25 records. The list stops at 20, so index 19 is the last name
    // that is filled.
    EXPECT_EQ(m_doc.m_nExptCount, 20);
    EXPECT_EQ(m_doc.m_astrExptNames[19], "Expt 20");

    m_dir.Write("newer.kxs", "6 \n 2 \n" + CSettings().ToText());
    g_strSettingsName = "newer.kxs";
    // A value the default record does not have. Finding 200 afterwards proves that the defaults
    // were put in force, and that the old record was not simply left alone.
    m_doc.m_settings.m_nSpeed = 5;
    m_doc.RunNewSettingsSteps();
    EXPECT_EQ(m_doc.m_nExptCount, 0);
    EXPECT_TRUE(g_bNewerVersionSeen.load());
    EXPECT_EQ(m_doc.m_settings.m_nSpeed, 200);
    EXPECT_EQ(m_dir.Read("newer.kxs").substr(0, 3), "6 \n"); // left as it was
}

TEST_F(SettingsDoc, LoadReadsTheNamesAndAppliesNothing)
{
    m_dir.Write("rats.kxs", ExperimentsFile(2));
    m_dir.Write("empty.kxs", KxSettingsHeader(0));
    m_doc.RunNewSettingsSteps();
    // The rate of the default experiment, 200. The first experiment of "rats.kxs" has 100, so
    // applying it by mistake would show below.
    int rate = m_doc.m_templateBlock.m_nRate;

    CMemoryProfile profile;
    SetProfile(&profile);
    m_doc.LoadSettingsFile(true, "rats.kxs");
    // The profile is a local object, so it is taken out of use before it goes out of scope.
    SetProfile(nullptr);
    EXPECT_EQ(profile.GetString("Setting", "Name", ""), "rats.kxs");
    EXPECT_EQ(g_strSettingsName, "rats.kxs");
    EXPECT_EQ(m_doc.m_nExptCount, 2);
    EXPECT_EQ(m_doc.m_astrExptNames[1], "Expt 2");
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, rate);
    EXPECT_EQ(m_doc.m_bViewChanged, 1);
    EXPECT_GE(m_host.m_nUpdates, 1);

    m_doc.LoadSettingsFile(true, "empty.kxs");
    EXPECT_EQ(m_doc.m_nExptCount, 0);
    // With no experiments the count is 0, yet the first slot still reads "default". Go by the
    // count, not by the name, to tell whether the list is empty.
    EXPECT_EQ(m_doc.m_astrExptNames[0], "default");

    m_doc.LoadSettingsFile(true, "gone.kxs");
    EXPECT_EQ(m_doc.m_nExptCount, 0);

    m_doc.LoadSettingsFile(true, "");
    EXPECT_EQ(m_doc.m_strSettingsFile, "default.kxs");
    // New created "default.kxs" at the start of this test, which is why one experiment is found
    // here.
    EXPECT_EQ(m_doc.m_nExptCount, 1);
    m_doc.LoadSettingsFile(false, "rats.kxs"); // cancelled: re-reads the current file
    EXPECT_EQ(m_doc.m_strSettingsFile, "default.kxs");
}

TEST_F(SettingsDoc, ExptSelectionStartsANewDocumentWithTheChosenExperiment)
{
    m_dir.Write("rats.kxs", ExperimentsFile(3));
    g_strSettingsName = "rats.kxs";
    m_doc.RunNewSettingsSteps();
    // One block of data, so that the count of 0 below shows that the selection really began a new
    // document.
    m_doc.AddBlock();
    // Cleared first, so that the ones expected below must come from the selection.
    m_doc.m_bApplySettings = m_doc.m_bLayoutChanged = m_doc.m_bViewChanged = 0;

    std::string help;
    // The command less 32909 is the index in the list: 32911 gives 2, which is "Expt 3", and 32910
    // further down gives 1, which is "Expt 2".
    ASSERT_TRUE(m_doc.OnSetSetting(32911, &help));
    EXPECT_EQ(m_host.m_nSaveQuestions, 1);
    EXPECT_EQ(m_doc.GetBlockCount(), 0);
    EXPECT_EQ(m_doc.m_settings.m_strName, "Expt 3");
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 300);
    EXPECT_EQ(m_doc.m_stim.m_nMode, 2);
    EXPECT_EQ(help, "help3.html");
    EXPECT_EQ(m_doc.m_bApplySettings, 1);
    EXPECT_EQ(m_doc.m_bLayoutChanged, 1);
    EXPECT_EQ(m_doc.m_bViewChanged, 1);
    std::string log = Log();
    // The log writes the space in a name as "^", so "Expt 3" is looked for as "Expt^3".
    size_t at = log.find("KymaDoc OnSetSetting 32911 \nExpt^3 \t help3.html \t 300\t");
    EXPECT_NE(at, std::string::npos);

    // The chosen experiment wins over the running state New restores.
    ASSERT_TRUE(m_doc.WriteCurrentSettings());
    // "cur_set.kxs" now holds Expt 3. If the restored state were applied after the chosen record,
    // the name below would still be "Expt 3".
    ASSERT_TRUE(m_doc.OnSetSetting(32910, &help));
    EXPECT_EQ(m_doc.m_settings.m_strName, "Expt 2");
    EXPECT_EQ(help, ""); // "none" opens nothing
}

TEST_F(SettingsDoc, ExptSelectionIsIgnoredWhileRecordingOrWhenTheSaveQuestionIsCancelled)
{
    m_dir.Write("rats.kxs", ExperimentsFile(3));
    g_strSettingsName = "rats.kxs";
    m_doc.RunNewSettingsSteps();
    m_doc.AddBlock();

    m_doc.m_bRecording = 1;
    EXPECT_FALSE(m_doc.OnSetSetting(32911));
    // Recording is checked before the user is asked, so a refused command brings up no question.
    EXPECT_EQ(m_host.m_nSaveQuestions, 0);
    m_doc.m_bRecording = 0;

    m_host.m_bSave = false;
    EXPECT_FALSE(m_doc.OnSetSetting(32911));
    EXPECT_EQ(m_host.m_nSaveQuestions, 1);
    // Cancel has to come before anything is cleared: the block and the settings in force are both
    // still there.
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
    EXPECT_EQ(m_doc.m_settings.m_strName, "Expt 1");

    m_host.m_bSave = true;
    // 32929 less 32909 is 20, one past the last of the twenty slots.
    EXPECT_FALSE(m_doc.OnSetSetting(32929)); // not an experiment command
    std::filesystem::remove(m_dir.File("rats.kxs"));
    EXPECT_FALSE(m_doc.OnSetSetting(32911)); // the file has gone: nothing read
    // Both refusals keep the data, so the file must be read before the old document is given up.
    EXPECT_EQ(m_doc.GetBlockCount(), 1);
}

TEST_F(SettingsDoc, EditWritesTheListBackByteForByte)
{
    std::string file = ExperimentsFile(3);
    m_dir.Write("rats.kxs", file);
    g_strSettingsName = "rats.kxs";
    m_doc.RunNewSettingsSteps();
    m_doc.RefreshSettingsRecord();

    CExperimentList list(m_doc.m_settings);
    list.Read(m_dir.File("rats.kxs"));
    ASSERT_EQ(list.Count(), 3);
    // Passing a list stands for OK and passing nullptr for Cancel. An unchanged list must
    // reproduce the file exactly, so reading and writing may lose nothing.
    ASSERT_TRUE(m_doc.EndEditSettings(&list));
    EXPECT_EQ(m_dir.Read("rats.kxs"), file);
    EXPECT_NE(Log().find("KymaDoc OnEditSetting \nExpt^1 \t"), std::string::npos);

    // Add, rename, remove; OK puts the dialog's current record in force.
    ASSERT_TRUE(list.Select(2));
    // The new experiment takes its values from the current record. Expt 3 was just selected, hence
    // the speed of 300 found after rereading.
    ASSERT_TRUE(list.Add("Rat heart", ""));
    ASSERT_TRUE(list.Rename(0, "First"));
    // Drops Expt 2 and moves the later ones down: Expt 3 goes from index 2 to 1 and "Rat heart"
    // from 3 to 2.
    ASSERT_TRUE(list.Remove(1));
    ASSERT_TRUE(m_doc.EndEditSettings(&list));
    EXPECT_EQ(m_doc.m_nExptCount, 3);
    EXPECT_EQ(m_doc.m_astrExptNames[0], "First");
    EXPECT_EQ(m_doc.m_astrExptNames[1], "Expt 3");
    EXPECT_EQ(m_doc.m_astrExptNames[2], "Rat heart");
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 300);
    // Seeded with a default record, not the document's, so the values checked below must come from
    // the file.
    CExperimentList reread {CSettings()};
    reread.Read(m_dir.File("rats.kxs"));
    ASSERT_EQ(reread.Count(), 3);
    EXPECT_EQ(reread.Name(2), "Rat heart");
    EXPECT_EQ(reread.Experiment(2).m_strHelpFile, "none");
    EXPECT_EQ(reread.Experiment(2).m_nSpeed, 300);
    EXPECT_TRUE(m_messenger.Texts().empty());
}

TEST_F(SettingsDoc, EditThatCannotWriteLeavesTheFileAndTheSettings)
{
    m_dir.Write("newer.kxs", "6 \n 1 \n" + CSettings().ToText());
    // A folder under the settings name can be neither read as a file nor replaced by one.
    std::filesystem::create_directory(m_dir.File("folder.kxs"));
    for (const char* name : {"newer.kxs", "folder.kxs"}) {
        SCOPED_TRACE(name);
        m_doc.m_strSettingsFile = name;
        m_doc.m_settings.m_nSpeed = 42;
        CExperimentList list(m_doc.m_settings);
        list.Read(m_dir.File(name));
        ASSERT_TRUE(list.Add("new", ""));
        // The edit differs from the document's 42, so a failed write that still applied the
        // dialog's record would be noticed.
        list.Current().m_nSpeed = 1000;
        // Drops earlier messages, those of the previous round included, so that the comparison
        // below sees just the error from EndEditSettings.
        m_messenger.Clear();
        EXPECT_FALSE(m_doc.EndEditSettings(&list));
        EXPECT_EQ(m_messenger.Texts(), std::vector<std::string> {"Error: Cannot Edit Settings File"});
        EXPECT_EQ(m_doc.m_settings.m_nSpeed, 42);
        EXPECT_EQ(m_doc.m_bViewChanged, 1);
    }
    EXPECT_EQ(m_dir.Read("newer.kxs").substr(0, 7), "6 \n 1 \n");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("folder.kxs")));

    // Cancel writes nothing but still logs.
    m_dir.Write("keep.kxs", "junk");
    m_doc.m_strSettingsFile = "keep.kxs";
    // Cancel counts as success although nothing is written. "junk" would not survive a rewrite, so
    // finding it again proves the file was not touched.
    EXPECT_TRUE(m_doc.EndEditSettings(nullptr));
    EXPECT_EQ(m_dir.Read("keep.kxs"), "junk");
    EXPECT_NE(Log().find("KymaDoc OnEditSetting \n"), std::string::npos);
}
