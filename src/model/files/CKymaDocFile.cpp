// The document commands New, Open, Save / Save As and the backup after each
// acquisition.

#include "model/CKymaDoc.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxSafeFile.h"
#include "base/KxText.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class CWaitCursor {
public:
    explicit CWaitCursor(IDocHost& host)
        : m_host(host)
    {
        m_host.BeginWaitCursor();
    }
    ~CWaitCursor() { m_host.EndWaitCursor(); }

private:
    IDocHost& m_host;
};

// The stimulator panel programs the unit from the document's record, so the
// document may not change under it.
bool StimPanelClosed()
{
    if (!g_bStimPanelOpen)
        return true;
    KxMessage("Please Close the Stimulator Panel \n And Click OK");
    return !g_bStimPanelOpen;
}

std::string Absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::string LeafName(const std::string& path)
{
    return fs::path(path).filename().string();
}

// The window's form of a named recording, as the chart view and discovery
// keep it: the leaf name and the connected hardware ("None" without).
std::string TitleOf(const std::string& path)
{
    return LeafName(path) + " - " + g_hardware.m_strModel;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// A channel's calibration, titles and units without its samples: the template
// block describes the next recording and holds no data of its own.
void CopyChannelSettings(CChannel& to, CChannel& from)
{
    std::vector<uint16_t> samples;
    samples.swap(from.m_samples);
    to = from;
    from.m_samples.swap(samples);
}

void ConfigureTemplateFrom(CBlock& tmpl, CBlock& last)
{
    tmpl.m_nChannels = last.m_nChannels;
    tmpl.m_nShownChannels = last.m_nShownChannels;
    tmpl.m_nDisplayChannels = last.m_nDisplayChannels;
    tmpl.m_nRate = last.m_nRate;
    tmpl.m_nSamples.store(last.m_nSamples.load());
    tmpl.SetChannelArraySize(tmpl.m_nChannels);
    for (int i = 0; i < tmpl.m_nChannels && i < static_cast<int>(last.m_channels.size()); ++i)
        CopyChannelSettings(tmpl.m_channels[static_cast<size_t>(i)], last.m_channels[static_cast<size_t>(i)]);
    // A channel read from a file has the data flag when it holds samples;
    // for the next recording the flag means "record it", and a channel the
    // file holds no samples of (never recorded, or beyond those recorded)
    // would otherwise be shown and titled but record nothing.
    for (CChannel& c : tmpl.m_channels)
        c.m_bHasData = 1;
    tmpl.m_strTitle = last.m_strTitle;
}

// The log record of New and Open: a header line, then the settings in force.
void LogDocumentSettings(const char* header, CSettings& settings)
{
    WriteLogLine(header + settings.ToText());
}
} // namespace

// Once the document's last block is written somewhere, the live buffer it
// was loaded from may go: it was the only durable copy until then.
void CKymaDoc::CommitLiveBuffer()
{
    if (!m_bHoldsLiveBuffer)
        return;
    m_bHoldsLiveBuffer = false;
    if (!m_blocks.empty() && m_blocks.back().m_bBufferNotLoaded)
        return; // its words never reached the block: the next start offers it again
    if (!KxDeleteLiveBuffer())
        WriteLogF("Live buffer %s not deleted: %s\n", KxLiveBufferPath().c_str(), std::strerror(errno));
}

bool CKymaDoc::OnNewDocument()
{
    if (m_bRecording)
        return false;
    m_bRecoveryLoaded = 0;
    if (!StimPanelClosed())
        return false;
    // A buffer no backup took stays on disk for the next start.
    m_bHoldsLiveBuffer = false;
    CWaitCursor wait(Host());
    // The framework's part: an unnamed, unmodified document.
    SetPathName(std::string());
    SetTitle("untitled");
    SetModifiedFlag(false);

    g_nFileVersion = kFileVersion;
    if (Host().CurrentView() != 0)
        Host().SwitchView(0);
    if (!g_strProgramDir.empty() && chdir(g_strProgramDir.c_str()) != 0) {
        // The folder is only the default for relative names; carry on.
    }
    m_strJournalFolder = g_strProgramDir;
    std::vector<CBlock>().swap(m_blocks);
    std::vector<CComment>().swap(m_comments);
    g_dTimeBase = static_cast<double>(KxNow().m_nTime);
    m_templateBlock.Init(16, 200);
    m_templateBlock.SetHardwareCalibration(0.001220703125f, -5.0f);
    m_nCurrentBlock = -1;
    m_bRecording = 0;
    m_nStartMode = m_nStopMode = 0;
    SetBlockGrowBy(1);
    m_fStopAfterTime = 1.0f;
    m_fTotalTime = 0.0f;
    m_fStartTime = -1.0f;
    m_nStopAfterPoints = 0;
    m_bStopped = 1;

    RunNewSettingsSteps();

    // Hardware fields out of range fall back to what every machine has.
    if (m_nComPort < 1)
        m_nComPort = 1;
    if (m_nNiDevice < 1)
        m_nNiDevice = 1;
    if (g_nSoftwareType == 1 && m_nDataSource == 0) {
        m_nDataSource = 1;
        m_nComPort = m_nNiDevice = 1;
    }
    if (m_nDataSource < 0 || m_nDataSource > 3) {
        m_nDataSource = 2;
        m_nComPort = m_nNiDevice = 1;
    }
    if (m_nPort < 1024) {
        m_nPort = 1024;
        m_strGroupAddress = "224.0.0.0";
        m_nTtl = 1;
    }

    m_bApplySettings = 1;
    m_bViewChanged = 1;
    m_bLayoutChanged = 0;
    m_display.m_bLive = 0;

    m_strJournalFile = KxProgramFile("\\untitled.rtf");
    if (FILE* f = std::fopen(m_strJournalFile.c_str(), "wb"))
        std::fclose(f);
    m_strPendingJournal.clear();

    m_bNewData = 0;
    g_bRegionSelected = false;
    m_bViewChanged = 1;
    LogDocumentSettings("KymaDoc OnNewDocument \n", m_settings);
    // The views show the recording that was replaced until they are painted
    // again, which applies the flags set here.
    UpdateAllViews();
    return true;
}

bool CKymaDoc::OnOpenDocument(const std::string& pathIn)
{
    if (!StimPanelClosed())
        return false;
    // The acquisition writes into the current block while recording.
    if (m_bRecording)
        return false;
    CWaitCursor wait(Host());
    if (!KxEndsWith(pathIn, "kxd")) {
        KxMessage("This file format is not yet supported");
        return false;
    }
    std::string path = Absolute(pathIn);
    m_bHoldsLiveBuffer = false;

    // Fields a reader sets that New leaves alone: a refused file must not
    // leave its values behind.
    int niDevice = m_nNiDevice, dataSource = m_nDataSource, cursorSample = m_nCursorSample;
    float leftTime = m_fLeftTime;
    std::string error;
    ReadResult result = ReadRecording(path, error);
    if (result == ReadResult::CannotOpen) {
        // Nothing was read: the document is as it was.
        KxMessage(KxFormat("The file %s cannot be opened: %s.", path.c_str(), error.c_str()), KxButtons::Ok,
            KxIcon::Error);
        return false;
    }
    if (result != ReadResult::Ok) {
        if (result == ReadResult::Damaged)
            KxMessage(KxFormat("The file %s cannot be read as a recording: %s.\nIt may be damaged or "
                               "incomplete; nothing of it was loaded.",
                          path.c_str(), error.c_str()),
                KxButtons::Ok, KxIcon::Error);
        // A newer file is announced by the idle notice the reader raised.
        WriteLogF("KymaDoc OnOpenDocument failed: %s: %s\n", path.c_str(), error.c_str());
        m_nNiDevice = niDevice;
        m_nDataSource = dataSource;
        m_nCursorSample = cursorSample;
        m_fLeftTime = leftTime;
        OnNewDocument();
        return false;
    }

    m_strJournalFile = JournalNameFor(path);
    m_bRecording = 0;
    m_bLayoutChanged = 1;
    if (!m_blocks.empty())
        ConfigureTemplateFrom(m_templateBlock, m_blocks.back());
    m_templateBlock.FinishLive();
    m_settings.m_display = m_display;
    m_settings.m_nStartMode = m_nStartMode;
    m_settings.m_nStopMode = m_nStopMode;
    TakeSettingsFromBlock(m_templateBlock);
    m_settings.TakeStimSettings(m_stim);
    m_settings.m_fDisplayTime = m_fDisplayTime;
    if (!m_blocks.empty())
        m_nCurrentBlock = 0;
    // Opened before any New (a recording named at start-up): the Settings
    // menu still lists the experiments of the settings file in use.
    if (m_strSettingsFile.empty()) {
        m_strSettingsFile = g_strSettingsName;
        ReadExperimentNames();
    }
    m_bViewChanged = 1;
    m_bNewData = 1;
    SetPathName(path);
    SetTitle(TitleOf(path));
    SetModifiedFlag(false);
    UpdateAllViews();
    LogDocumentSettings("KymaDoc OnOpenDocument \n", m_settings);
    return true;
}

bool CKymaDoc::OnSaveDocument(const std::string& pathIn)
{
    std::string path = Absolute(pathIn);
    if (Host().CurrentView() == 2)
        Host().SaveJournal();
    std::string oldJournal = JournalPath();
    std::string newJournal = JournalNameFor(path);

    // The recording first: until it is safely on disk, its journal stays put.
    std::string error;
    bool written;
    {
        CWaitCursor wait(Host());
        written = WriteRecording(path, error);
    }
    if (!written) {
        KxMessage(KxFormat("The recording could not be saved as %s: %s.\nAny earlier file of that name is "
                           "unchanged.",
                      path.c_str(), error.c_str()),
            KxButtons::Ok, KxIcon::Error);
        return false;
    }

    // The journal moves along with the recording.
    m_strJournalFile = newJournal;
    if (oldJournal != newJournal && Exists(oldJournal) && !KxSameFile(oldJournal, newJournal)) {
        if (!KxMoveFile(oldJournal, newJournal, error)) {
            // It stays where it is, and the document keeps using it there.
            m_strJournalFile = oldJournal;
            KxMessage(KxFormat("The journal could not be moved to %s: %s.\nIt stays in %s.",
                          newJournal.c_str(), error.c_str(), oldJournal.c_str()),
                KxButtons::Ok, KxIcon::Warning);
        }
    }

    // The backup is no longer needed once the recording itself is saved.
    for (const char* name : {"\\backup.kxd", "\\backup.rtf"}) {
        std::string backup = KxProgramFile(name);
        if (!KxSameFile(backup, path) && !KxSameFile(backup, m_strJournalFile))
            std::remove(backup.c_str());
    }
    CommitLiveBuffer();
    SetPathName(path);
    SetTitle(TitleOf(path));
    SetModifiedFlag(false);
    return true;
}

bool CKymaDoc::SaveBackup()
{
    std::string journal = JournalPath();
    std::string backup = KxProgramFile("\\backup.kxd");
    std::string backupJournal = KxProgramFile("\\backup.rtf");
    std::string error;
    if (journal != backupJournal && Exists(journal) && !KxSameFile(journal, backupJournal))
        KxCopyFile(journal, backupJournal, error);
    // The document's own name, journal and modified flag stay as they are:
    // a backup is not the user's copy.
    if (!WriteRecording(backup, error)) {
        std::string text
            = KxFormat("The backup recording %s could not be written: %s.", backup.c_str(), error.c_str());
        const std::string full = KxDiskFullText(error, backup);
        if (!full.empty())
            text += "\n" + full + ".";
        // A live buffer that is gone (its folder removed while recording and
        // not to be made again) will not be offered: saying it is kept would
        // send the user to a recovery that finds nothing.
        if (m_bHoldsLiveBuffer && Exists(KxLiveBufferPath()))
            text += KxFormat("\nThe recorded samples are kept in %s and will be offered for recovery at the "
                             "next start.\nThe recording is still open: save it with File > Save As, on "
                             "another disk if this one is full.",
                KxLiveBufferPath().c_str());
        else if (m_bHoldsLiveBuffer)
            text += KxFormat("\nThe live buffer %s is gone as well (was its folder removed?): nothing will "
                             "be offered for recovery at the next start.\nSave what the open recording "
                             "holds with File > Save As.",
                KxLiveBufferPath().c_str());
        KxMessage(text, KxButtons::Ok, KxIcon::Warning);
        return false;
    }
    CommitLiveBuffer();
    return true;
}
