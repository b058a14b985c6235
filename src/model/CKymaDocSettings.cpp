// The document's side of the settings files: the settings steps of New, the
// current-settings file, and the Settings menu commands once their dialogs
// have closed. Settings file names are taken in the program folder.

#include "model/CKymaDoc.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "settings/CExperimentList.h"
#include "settings/KxSettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
const char kCurrentSettingsFile[] = "\\cur_set.kxs";
// Command ids map to record indexes by subtraction: 32911 is index 2, the third experiment.
const int kFirstExptCommand = 32909;

// Callers own the returned file and must close it. After a failure errno still holds the reason
// from fopen, which RunNewSettingsSteps relies on.
FILE* OpenForReading(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}
} // namespace

void CKymaDoc::ApplySettingsRecord()
{
    m_nStartMode = m_settings.m_nStartMode;
    m_nStopMode = m_settings.m_nStopMode;
    m_display = m_settings.m_display;
    // The template must take the settings before m_nStopAfterPoints is read from its sample count
    // below.
    ApplySettingsToBlock(m_templateBlock);
    m_stim = m_settings.m_stim;
    m_nStopAfterPoints = m_templateBlock.m_nSamples;
    m_fDisplayTime = m_settings.m_fDisplayTime;
    m_nChannels = m_settings.m_nChannels;
}

// The reverse of ApplySettingsRecord for the display, template and stimulator only; modes, display
// time and channel count are not copied back here.
void CKymaDoc::RefreshSettingsRecord()
{
    m_settings.m_display = m_display;
    TakeSettingsFromBlock(m_templateBlock);
    m_settings.TakeStimSettings(m_stim);
}

// Works in two layers: the named settings file supplies the experiment names and the first record,
// then the current-settings file, if readable, replaces the record in m_settings but not the
// names.
void CKymaDoc::RunNewSettingsSteps()
{
    const CSettings defaults;
    m_strSettingsFile = g_strSettingsName;
    std::string path = KxSettingsPath(m_strSettingsFile);

    FILE* file = OpenForReading(path);
    // Only a missing file is created: one that exists but cannot be read is
    // left alone rather than overwritten.
    if (!file && errno == ENOENT && KxCreateNewFile(path, KxNewSettingsFileText()))
        file = OpenForReading(path);

    m_nExptCount = 0;
    m_astrExptNames[0] = "default";
    if (!file) {
        m_settings = defaults;
    } else {
        int version = 0, count = 0;
        int n = KxReadSettingsHeader(file, version, count);
        // A result of 1 is enough to judge the version, but records are read only when it is 2.
        if (n >= 1 && version > kSettingsFileVersion) {
            // Its experiments cannot be read, so none are offered.
            m_settings = defaults;
            g_bNewerVersionSeen = true;
        } else if (n == 2) {
            // Keeps a count from the file within the bounds of m_astrExptNames.
            m_nExptCount = std::clamp(count, 0, static_cast<int>(CSettings::kMaxExperiments));
            CSettings record;
            for (int i = 0; i < m_nExptCount; ++i) {
                // Records follow one another in the file, so each must be read in turn even when
                // only its name is wanted.
                record.ReadSettings(file, version);
                m_astrExptNames[i] = record.m_strName;
                if (i == 0) {
                    m_settings = record;
                    ApplySettingsRecord();
                }
            }
            if (m_nExptCount == 0)
                m_settings = defaults;
        } else {
            m_settings = defaults;
        }
        m_bApplySettings = 1;
        std::fclose(file);
    }

    // The running state left by the previous New or the previous run.
    if (FILE* current = OpenForReading(KxProgramFile(kCurrentSettingsFile))) {
        int version = 0, count = 0;
        // Without a usable header, m_settings keeps what the first layer gave it.
        if (KxReadSettingsHeader(current, version, count) == 2)
            m_settings.ReadSettings(current, version);
        std::fclose(current);
    }

    // Reached on every path, so defaults are put in force too.
    ApplySettingsRecord();
    m_bSettingsChanged = 1;
}

// Writes a header with a count of 1 and one record, the layout RunNewSettingsSteps reads back.
bool CKymaDoc::WriteCurrentSettings()
{
    return KxReplaceFile(
        KxProgramFile(kCurrentSettingsFile), KxSettingsHeader(1) + m_settings.ToText(kSettingsFileVersion));
}

void CKymaDoc::LogSettings(const std::string& heading)
{
    WriteLogLine(heading + m_settings.ToText(kSettingsFileVersion));
}

// Collects names only and leaves m_settings alone. A newer version or an unusable header still
// returns true, with a count of 0 and the single name "default".
bool CKymaDoc::ReadExperimentNames()
{
    FILE* file = OpenForReading(KxSettingsPath(m_strSettingsFile));
    if (!file)
        return false;
    int version = 0, count = 0;
    m_nExptCount = 0;
    int n = KxReadSettingsHeader(file, version, count);
    if (n >= 1 && version > kSettingsFileVersion) {
        g_bNewerVersionSeen = true;
    } else if (n == 2) {
        m_nExptCount = std::clamp(count, 0, static_cast<int>(CSettings::kMaxExperiments));
        CSettings record;
        for (int i = 0; i < m_nExptCount; ++i) {
            record.ReadSettings(file, version);
            m_astrExptNames[i] = record.m_strName;
        }
    }
    if (m_nExptCount == 0)
        m_astrExptNames[0] = "default";
    std::fclose(file);
    return true;
}

void CKymaDoc::LoadSettingsFile(bool accepted, const std::string& chosen)
{
    if (accepted)
        m_strSettingsFile = chosen;
    if (m_strSettingsFile.empty())
        m_strSettingsFile = "default.kxs";
    // ReadExperimentNames returns before touching the count when the file cannot be opened, so the
    // old count has to be cleared here.
    if (!ReadExperimentNames())
        m_nExptCount = 0; // nothing to offer from a file that is not there
    WriteProfileString("Setting", "Name", m_strSettingsFile);
    // RunNewSettingsSteps takes its file name from this global, so the choice carries over to the
    // next New.
    g_strSettingsName = m_strSettingsFile;
    m_bViewChanged = 1;
    UpdateAllViews();
}

bool CKymaDoc::OnSetSetting(int id, std::string* helpFile)
{
    if (helpFile)
        helpFile->clear();
    int k = id - kFirstExptCommand;
    if (m_bRecording || k < 0 || k >= CSettings::kMaxExperiments)
        return false;
    Host().BeginWaitCursor();
    // Opened before New runs, for two reasons: a missing file is refused while the document is
    // still intact, and New resets m_strSettingsFile from g_strSettingsName, whereas this handle
    // stays on the file chosen here.
    FILE* file = OpenForReading(KxSettingsPath(m_strSettingsFile));
    if (!file) {
        Host().EndWaitCursor();
        return false;
    }
    // New runs only after the save question is passed. Each exit from here on must close the file
    // and end the wait cursor.
    if (!Host().SaveModified() || !OnNewDocument()) {
        std::fclose(file);
        Host().EndWaitCursor();
        return false;
    }
    int version = 0, count = 0;
    if (KxReadSettingsHeader(file, version, count) == 2) {
        m_nExptCount = std::clamp(count, 0, static_cast<int>(CSettings::kMaxExperiments));
        CSettings record;
        for (int i = 0; i < m_nExptCount; ++i) {
            record.ReadSettings(file, version);
            // An index at or beyond the count matches nothing, so m_settings stays as New left it:
            // with 3 records, index 5 changes nothing.
            if (i == k)
                m_settings = record;
        }
    }
    std::fclose(file);

    // New has already applied its own record, so the chosen one must be applied over it.
    ApplySettingsRecord();
    if (helpFile && m_settings.m_strHelpFile != "none")
        *helpFile = m_settings.m_strHelpFile;
    m_bApplySettings = 1;
    // Must follow OnNewDocument, which sets this flag to 0.
    m_bLayoutChanged = 1;
    m_bViewChanged = 1;
    LogSettings(KxFormat("KymaDoc OnSetSetting %d \n", id));
    UpdateAllViews();
    Host().EndWaitCursor();
    return true;
}

bool CKymaDoc::EndEditSettings(CExperimentList* edited)
{
    bool written = true;
    if (edited) {
        std::string path = KxSettingsPath(m_strSettingsFile);
        // The newer-version test comes first, so such a file is never replaced. On failure the
        // document's settings stay as they were.
        written = !edited->IsNewerVersion() && KxReplaceFile(path, edited->FileText());
        if (!written) {
            KxMessage("Error: Cannot Edit Settings File", KxButtons::Ok, KxIcon::Error);
        } else {
            int count = edited->Count();
            for (int i = 0; i < count; ++i)
                m_astrExptNames[i] = edited->Name(i);
            m_settings = edited->Current();
            // Unlike ApplySettingsRecord, this leaves the start and stop modes and m_nChannels
            // unchanged. The template is again updated before its sample count is read.
            m_display = m_settings.m_display;
            ApplySettingsToBlock(m_templateBlock);
            m_stim = m_settings.m_stim;
            m_nStopAfterPoints = m_templateBlock.m_nSamples;
            m_fDisplayTime = m_settings.m_fDisplayTime;
            m_nExptCount = count;
            if (count == 0)
                m_astrExptNames[0] = "default";
        }
    }
    // Cancel and a failed write also come through here; Cancel returns true because nothing had to
    // be written.
    m_bViewChanged = 1;
    LogSettings("KymaDoc OnEditSetting \n");
    UpdateAllViews();
    return written;
}
