/*
 * Runs the document's New, Open, Save and backup commands on real files in a temporary program
 * folder, then checks the document's fields, the folder's contents and the messages shown.
 * Recordings come from MakeRecording, mostly through a second document, so the one under test
 * meets them only as files. The commands also read and set process-wide globals, so these are put
 * back around each test. Much of the checking is about refusals: which of them empty the document,
 * which leave it alone, and that no failed save changes a file already on disk.
 */
#include "FilesTestSupport.h"
#include "KxTestSupport.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Each test gets its own folder, message recorder and document, and starts from the state that a
// successful New leaves.
class DocumentCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test. The panel flag has to be cleared before OnNewDocument
        // below, which refuses to run while it is set.
        g_bStimPanelOpen = false;
        g_bNewerVersionSeen = false;
        g_nSoftwareType = 0;
        // A fatal failure here makes the framework skip the test body, so no test runs on a
        // document that New refused.
        ASSERT_TRUE(m_doc.OnNewDocument());
    }
    void TearDown() override
    {
        // The edition and the newer-version flag are changed by tests here and would otherwise
        // carry over into other suites of the same program.
        g_nSoftwareType = 0;
        g_bNewerVersionSeen = false;
    }

    // A recording saved under name in the program folder, with a journal beside it.
    std::string SavedRecording(const std::string& name, const std::string& journalText)
    {
        // A separate document keeps m_doc untouched. Its OnNewDocument works in the same program
        // folder, though, so it also starts untitled.rtf afresh: a test that needs text in that
        // file must write it after calling this helper.
        CKymaDoc doc;
        doc.OnNewDocument();
        MakeRecording(doc);
        std::string path = m_dir.File(name);
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(doc.WriteRecording(path, error)) << error;
        KxWriteFile(CKymaDoc::JournalNameFor(path), journalText);
        return path;
    }

    std::vector<std::string> FolderEntries(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // A directory iterator gives entries in no set order, so they are sorted before being
        // compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first, so the folder exists before the document is built and is destroyed after it.
    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CKymaDoc m_doc;
};
} // namespace

TEST_F(DocumentCommands, NewEmptiesTheDocumentAndStartsAnUntitledJournal)
{
    // Blocks, comments, journal text and a pending journal are put in place first, so that the
    // checks for emptiness below prove that New cleared them.
    MakeRecording(m_doc);
    m_dir.Write("untitled.rtf", "old journal text");
    m_doc.m_strPendingJournal = "pending";
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_TRUE(m_doc.m_blocks.empty());
    EXPECT_TRUE(m_doc.m_comments.empty());
    EXPECT_EQ(m_doc.m_nCurrentBlock, -1);
    EXPECT_EQ(m_doc.m_fStartTime, -1.0f);
    // The value is exactly 5/4096, which a float holds without rounding, so plain equality is
    // enough.
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_fVoltsPerCount, 0.001220703125f);
    EXPECT_EQ(g_nFileVersion, 11);
    EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("untitled.rtf"));
    EXPECT_EQ(m_dir.Read("untitled.rtf"), "");
    EXPECT_EQ(m_doc.m_strJournalFolder, m_dir.Path());
    EXPECT_EQ(m_doc.m_strPendingJournal, "");
    EXPECT_EQ(m_doc.GetPathName(), "");
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_NE(m_dir.Read("ostrand.log").find("KymaDoc OnNewDocument \n"), std::string::npos);
}

// New keeps hardware fields that are usable and replaces the others. The fields are set directly
// on the document, and each row sets all of them, so no row depends on the one before.
TEST_F(DocumentCommands, NewRepairsHardwareFields)
{
    // The first five numbers go in and the last four are expected back. A source that gets
    // replaced takes the COM port and NI device back to 1 with it: source 4 with 4 and 2 becomes
    // source 2 with 1 and 1. A valid source keeps them, except that 0 is raised to 1.
    struct Case {
        int edition, source, comPort, niDevice, port;
        int wantSource, wantComPort, wantNiDevice, wantPort;
    } cases[] = {
        {0, 1, 0, 0, 1024, 1, 1, 1, 1024}, // port numbers from 1
        {0, 3, 4, 2, 2000, 3, 4, 2, 2000}, // network player stays
        {0, 4, 4, 2, 1024, 2, 1, 1, 1024}, // outside 0..3: simulated signals
        {0, -1, 4, 2, 1024, 2, 1, 1, 1024},
        {1, 0, 3, 2, 1024, 1, 1, 1, 1024}, // no NI cards in the units' edition
        {0, 0, 3, 2, 1024, 0, 3, 2, 1024}, {0, 2, 1, 1, 80, 2, 1, 1, 1024}, // network defaults
    };
    for (const Case& c : cases) {
        g_nSoftwareType = c.edition;
        m_doc.m_nDataSource = c.source;
        m_doc.m_nComPort = c.comPort;
        m_doc.m_nNiDevice = c.niDevice;
        m_doc.m_nPort = c.port;
        m_doc.m_strGroupAddress = "239.1.1.1";
        m_doc.m_nTtl = 5;
        ASSERT_TRUE(m_doc.OnNewDocument());
        EXPECT_EQ(m_doc.m_nDataSource, c.wantSource) << "source " << c.source;
        EXPECT_EQ(m_doc.m_nComPort, c.wantComPort) << "source " << c.source;
        EXPECT_EQ(m_doc.m_nNiDevice, c.wantNiDevice) << "source " << c.source;
        EXPECT_EQ(m_doc.m_nPort, c.wantPort);
        EXPECT_EQ(m_doc.m_strGroupAddress, c.port < 1024 ? "224.0.0.0" : "239.1.1.1");
        EXPECT_EQ(m_doc.m_nTtl, c.port < 1024 ? 1 : 5);
    }
}

TEST_F(DocumentCommands, NewAndOpenWaitForTheStimulatorPanel)
{
    // Saved before the flag is set, because the helper calls OnNewDocument on its own document and
    // that would be refused too.
    std::string path = SavedRecording("run.kxd", "");
    g_bStimPanelOpen = true;
    MakeRecording(m_doc);
    EXPECT_FALSE(m_doc.OnNewDocument());
    EXPECT_FALSE(m_doc.OnOpenDocument(path));
    // One message from each of the two refused commands. The three blocks of MakeRecording must
    // still be there, since the refusal has to come before anything is emptied.
    EXPECT_EQ(m_messages.Count("Please Close the Stimulator Panel \n And Click OK"), 2);
    EXPECT_EQ(m_doc.m_blocks.size(), 3u);
    g_bStimPanelOpen = false;
    // A running recording blocks both commands as well, even with the panel closed.
    m_doc.m_bRecording = 1;
    EXPECT_FALSE(m_doc.OnNewDocument());
    EXPECT_FALSE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.m_blocks.size(), 3u);
    m_doc.m_bRecording = 0;
}

TEST_F(DocumentCommands, OpenChecksTheLowerCaseExtension)
{
    std::string path = SavedRecording("run.kxd", "");
    // The copy has the same bytes as the file that opens below, so only its name can be the cause
    // of the refusal.
    fs::copy_file(path, m_dir.File("RUN.KXD"));
    EXPECT_FALSE(m_doc.OnOpenDocument(m_dir.File("RUN.KXD")));
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string> {"This file format is not yet supported"});
    EXPECT_TRUE(m_doc.m_blocks.empty());
    EXPECT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.m_blocks.size(), 3u);
}

TEST_F(DocumentCommands, OpenTakesTheRecordingAndNamesItsJournalAfterIt)
{
    // The dot in the folder name checks that only the file's own extension is exchanged for the
    // journal's.
    fs::create_directories(m_dir.File("data.v2"));
    std::string path = SavedRecording("data.v2/rec.kxd", "journal");
    // Set beforehand so that the later check shows Open clearing the flag.
    m_doc.SetModifiedFlag(true);
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("data.v2/rec.rtf"));
    EXPECT_EQ(m_doc.GetPathName(), path);
    EXPECT_EQ(m_doc.GetTitle(), "rec.kxd - None"); // the form the window keeps with the hardware
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_nCurrentBlock, 0);
    EXPECT_EQ(m_doc.m_bNewData, 1);
    EXPECT_EQ(m_doc.m_bLayoutChanged, 1);
    // The template describes the next block like the last one, without its data.
    const CBlock& last = m_doc.m_blocks.back();
    EXPECT_EQ(m_doc.m_templateBlock.m_nChannels, last.m_nChannels);
    // The last block made by MakeRecording has one channel at rate 200, whereas the template it
    // saved had two channels at 500. The values here can therefore only come from the last block.
    EXPECT_EQ(m_doc.m_templateBlock.m_nRate, 200);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_strTitle, last.GetChannel(0).m_strTitle);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).m_fScale, last.GetChannel(0).m_fScale);
    EXPECT_EQ(m_doc.m_templateBlock.GetChannel(0).GetSampleCount(), 0);
    EXPECT_EQ(m_doc.m_templateBlock.m_nSamples.load(), 0);
    // Channel 0 of block 2 was given 40 + 10 * 0 + 2 = 42 samples. Emptying the template's channel
    // must not reach the block it was modelled on.
    EXPECT_EQ(last.GetChannel(0).GetSampleCount(), 42); // left intact
    // Open also carries the recording's values into m_settings: the speed and titles match the
    // last block, the others are what MakeRecording put into the document.
    EXPECT_EQ(m_doc.m_settings.m_nSpeed, 200);
    EXPECT_EQ(m_doc.m_settings.m_astrTitle[0], last.GetChannel(0).m_strTitle);
    EXPECT_EQ(m_doc.m_settings.m_nStopMode, 2);
    EXPECT_EQ(m_doc.m_settings.m_stim.m_strWaveformFile, "ramp.kds");
    EXPECT_EQ(m_doc.m_settings.m_fDisplayTime, 2.5f);
    EXPECT_NE(m_dir.Read("ostrand.log").find("KymaDoc OnOpenDocument \n"), std::string::npos);
}

TEST_F(DocumentCommands, ARefusedFileLeavesTheDocumentAsAfterNew)
{
    std::string good = SavedRecording("good.kxd", "");
    std::string bytes = KxReadFile(good);
    m_dir.Write("cut.kxd", bytes.substr(0, bytes.size() / 2));
    m_dir.Write("empty.kxd", "");
    std::string v12 = bytes;
    // The first byte belongs to the version number, and 12 is one above the 11 that New sets. The
    // rest of the file is intact, so the version alone causes the refusal.
    v12[0] = 12;
    m_dir.Write("newer.kxd", v12);
    struct Case {
        const char* name;
        bool message;
    } cases[] = {{"cut.kxd", true}, {"empty.kxd", true}, {"newer.kxd", false}};
    for (const Case& c : cases) {
        // The good file is opened again in each round, so there is always a loaded recording that
        // the refusal has to clear away.
        ASSERT_TRUE(m_doc.OnOpenDocument(good));
        // Set after the good file is read. The value 3 is within the range New accepts, so it must
        // come through the refusal unchanged, while the recordings themselves were made with 4.
        m_doc.m_nDataSource = 3;
        m_messages.Clear();
        g_bNewerVersionSeen = false;
        EXPECT_FALSE(m_doc.OnOpenDocument(m_dir.File(c.name))) << c.name;
        std::vector<std::string> texts = m_messages.Texts();
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u) << c.name;
            EXPECT_NE(texts[0].find(m_dir.File(c.name)), std::string::npos) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty()) << c.name;
            // A newer file is reported through this flag and not through a message.
            EXPECT_TRUE(g_bNewerVersionSeen.load());
        }
        EXPECT_TRUE(m_doc.m_blocks.empty()) << c.name;
        EXPECT_TRUE(m_doc.m_comments.empty()) << c.name;
        EXPECT_EQ(m_doc.m_nCurrentBlock, -1);
        EXPECT_EQ(m_doc.GetPathName(), "") << c.name;
        EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("untitled.rtf")) << c.name;
        EXPECT_EQ(m_doc.m_nDataSource, 3) << c.name; // not the refused file's
        EXPECT_EQ(g_nFileVersion, 11);
    }
}

// Here the file's contents are never reached, so unlike a file refused while being read, the open
// recording and its path stay.
TEST_F(DocumentCommands, AFileThatCannotBeOpenedLeavesTheDocumentAlone)
{
    std::string good = SavedRecording("good.kxd", "");
    ASSERT_TRUE(m_doc.OnOpenDocument(good));
    // A folder with the right extension passes the name check and exists, yet cannot be read as a
    // recording.
    fs::create_directories(m_dir.File("folder.kxd"));
    for (const char* name : {"missing.kxd", "folder.kxd"}) {
        m_messages.Clear();
        EXPECT_FALSE(m_doc.OnOpenDocument(m_dir.File(name)));
        ASSERT_EQ(m_messages.Texts().size(), 1u);
        EXPECT_NE(m_messages.Texts()[0].find(m_dir.File(name)), std::string::npos);
        EXPECT_EQ(m_doc.m_blocks.size(), 3u);
        EXPECT_EQ(m_doc.GetPathName(), good);
    }
}

TEST_F(DocumentCommands, SaveAsMovesTheJournalBesideTheNewFile)
{
    fs::create_directories(m_dir.File("a.b/data.v2"));
    std::string first = SavedRecording("a.b/first.kxd", "journal text");
    // Cutting the new path at the dot of data.v2 would give exactly this name, so the file would
    // be overwritten if the journal's name were formed that way.
    m_dir.Write("a.b/data.rtf", "someone else's file");
    m_dir.Write("backup.kxd", "old backup");
    m_dir.Write("backup.rtf", "old backup journal");
    ASSERT_TRUE(m_doc.OnOpenDocument(first));
    m_doc.SetModifiedFlag(true);
    std::string second = m_dir.File("a.b/data.v2/rec.kxd");
    ASSERT_TRUE(m_doc.OnSaveDocument(second));
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("a.b/data.v2/rec.rtf"));
    EXPECT_EQ(m_dir.Read("a.b/data.v2/rec.rtf"), "journal text");
    EXPECT_FALSE(m_dir.Exists("a.b/first.rtf"));
    EXPECT_EQ(m_dir.Read("a.b/data.rtf"), "someone else's file");
    // Only the journal moves. The recording it came from stays where it was.
    EXPECT_TRUE(m_dir.Exists("a.b/first.kxd"));
    EXPECT_EQ(m_doc.GetPathName(), second);
    EXPECT_EQ(m_doc.GetTitle(), "rec.kxd - None"); // the form the window keeps with the hardware
    EXPECT_FALSE(m_doc.IsModified());
    // A successful save removes the old backup pair; the failed save tested further down has to
    // keep it.
    EXPECT_FALSE(m_dir.Exists("backup.kxd"));
    EXPECT_FALSE(m_dir.Exists("backup.rtf"));
    // The untitled journal moves on the first save too.
    ASSERT_TRUE(m_doc.OnNewDocument());
    m_dir.Write("untitled.rtf", "fresh notes");
    ASSERT_TRUE(m_doc.OnSaveDocument(m_dir.File("new.kxd")));
    EXPECT_EQ(m_dir.Read("new.rtf"), "fresh notes");
    EXPECT_FALSE(m_dir.Exists("untitled.rtf"));
}

TEST_F(DocumentCommands, SavedRecordingsOpenAndSaveToTheSameBytes)
{
    MakeRecording(m_doc);
    std::string path = m_dir.File("cycle.kxd");
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    // Open makes the first block current and the template like the last
    // block; from then on the file stays the same.
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    std::string once = KxReadFile(path);
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    EXPECT_TRUE(SameBytes(KxReadFile(path), once));
    // untitled.rtf is gone because the first save moved it to cycle.rtf. Comparing the whole list
    // would also reveal a temporary file left by any of the saves.
    EXPECT_EQ(
        FolderEntries(m_dir.Path()),
        (std::vector<std::string> {"cycle.kxd", "cycle.rtf", "default.kxs", "ostrand.log"}));
}

TEST_F(DocumentCommands, AFailedSaveKeepsThePreviousFileAndTheJournal)
{
    std::string path = SavedRecording("keep.kxd", "notes");
    std::string before = KxReadFile(path);
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    // A recording far larger than the file size limit set below.
    m_doc.m_blocks[0].GetChannel(0).SetSize(200000);
    m_doc.SetModifiedFlag(true);
    m_dir.Write("backup.kxd", "backup");

    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. With the hard limit unchanged, the process may raise it
    // again afterwards without special rights.
    struct rlimit small = old;
    // The limit is 65536 bytes, while 200000 samples at two bytes each need 400000, so writing
    // fails partway through.
    small.rlim_cur = 64 * 1024;
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error that the save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool saved = m_doc.OnSaveDocument(m_dir.File("other.kxd"));
    // Limit and signal handling apply to the whole process, so both are restored before any check
    // runs.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find(m_dir.File("other.kxd")), std::string::npos);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.GetPathName(), path);
    EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("keep.rtf"));
    EXPECT_EQ(m_dir.Read("keep.rtf"), "notes");
    EXPECT_TRUE(SameBytes(KxReadFile(path), before));
    EXPECT_EQ(m_dir.Read("backup.kxd"), "backup");
    // No temporary is left behind.
    EXPECT_EQ(FolderEntries(m_dir.Path()),
        (std::vector<std::string> {
            "backup.kxd", "default.kxs", "keep.kxd", "keep.rtf", "ostrand.log", "untitled.rtf"}));

    m_messages.Clear();
    EXPECT_FALSE(m_doc.OnSaveDocument(m_dir.File("no/such/folder/x.kxd")));
    EXPECT_EQ(m_messages.Texts().size(), 1u);

    // A recording the user made read-only is not replaced, whoever runs the program.
    ::chmod(path.c_str(), 0444);
    // The document now differs from the file, so finding the old bytes below proves that nothing
    // was written.
    m_doc.m_blocks[0].GetChannel(0).SetSize(10);
    m_messages.Clear();
    EXPECT_FALSE(m_doc.OnSaveDocument(path));
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0],
        "The recording could not be saved as " + path
            + ": it is read-only.\nAny earlier file of that name is unchanged.");
    EXPECT_TRUE(SameBytes(KxReadFile(path), before));
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(DocumentCommands, SaveReplacesTheFileALinkNamesAndKeepsItsPermissions)
{
    std::string target = SavedRecording("target.kxd", "");
    ::chmod(target.c_str(), 0640);
    // A save that put a new file under the link's own name would turn the link into a regular file
    // and leave the target with its old contents.
    fs::create_symlink(target, m_dir.File("link.kxd"));
    MakeRecording(m_doc);
    // The target was saved with four comments. Removing them here makes the new contents differ,
    // so the comparison cannot pass on the old file.
    m_doc.m_comments.clear();
    ASSERT_TRUE(m_doc.OnSaveDocument(m_dir.File("link.kxd")));
    EXPECT_TRUE(fs::is_symlink(m_dir.File("link.kxd")));
    EXPECT_TRUE(SameBytes(KxReadFile(target), StoreBytes(m_doc)));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DocumentCommands, BackupCopiesRecordingAndJournalAndKeepsTheDocument)
{
    std::string path = SavedRecording("exp.kxd", "exp notes");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    // A backup is not a save: the flag must still be set afterwards, and path and journal must
    // still name the original.
    m_doc.SetModifiedFlag(true);
    ASSERT_TRUE(m_doc.SaveBackup());
    EXPECT_EQ(m_dir.Read("backup.rtf"), "exp notes");
    EXPECT_TRUE(SameBytes(m_dir.Read("backup.kxd"), StoreBytes(m_doc)));
    EXPECT_EQ(m_doc.GetPathName(), path);
    EXPECT_EQ(m_doc.m_strJournalFile, m_dir.File("exp.rtf"));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(m_dir.Exists("exp.rtf"));
    // Read back by a fresh document, so nothing held in m_doc can make the backup look complete.
    CKymaDoc back;
    std::string error;
    EXPECT_EQ(back.ReadRecording(m_dir.File("backup.kxd"), error), CKymaDoc::ReadResult::Ok);
    EXPECT_EQ(back.m_blocks.size(), 3u);
}

TEST(JournalName, IsTheRecordingsNameWithRtf)
{
    // Only a dot in the last path component counts, and there only the last one: run.1.kxd gives
    // run.1.rtf. Without a dot, as in reckxd, the extension is appended.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/data.v2/rec.kxd", "/home/u/data.v2/rec.rtf"},
        {"/home/u/.hidden/run.1.kxd", "/home/u/.hidden/run.1.rtf"},
        {"rec.kxd", "rec.rtf"},
        {"/a/reckxd", "/a/reckxd.rtf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKymaDoc::JournalNameFor(c.first), c.second);
}
