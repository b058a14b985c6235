// The recording file: the document's part of the layout (header, display,
// mark and stimulator records, scope flag, start and stop modes) and the
// bare open and save steps.

#include "model/CKymaDoc.h"

#include "model/files/KxArchive.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxSafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Smallest block record of a version (no channels), and of a mark (empty text).
int64_t MinBlockRecord(int version)
{
    // Both sizes are lower bounds for RequireRecords: 36 bytes up to version 10, 46 from version
    // 11. A value above the true minimum would reject good files, so this must change together
    // with the fixed part of the block layout.
    return 9 * 4 + (version >= 11 ? 2 * 4 + 2 : 0);
}
// 24 + 8 + 1 = 33 bytes, the last one being the length byte of an empty text. With 100 bytes left,
// a claim of 3 marks passes and 4 is refused.
constexpr int64_t kMinMarkRecord = 6 * 4 + 8 + 1;

// Writes the newest layout only, so it takes no version. The fields carry no tags: order and width
// here must match what LoadDisplay reads for kFileVersion.
void StoreDisplay(CKxArchive& ar, const DisplaySettings& d)
{
    ar.PutInt32(d.m_nTolerance);
    ar.PutInt32(d.m_nThreshold);
    ar.PutFloat(d.m_fIntegralReset);
    ar.PutInt32(d.m_nZeroPoints);
    // A constant fills this slot; LoadDisplay reads the four bytes and drops them. Leaving it out
    // would shift every later field.
    ar.PutInt32(1);
    ar.PutInt32(d.m_bZeroFromFirstPoints ? 1 : 0);
    // Stored channel by channel, not array by array: seven 4-byte values, 28 bytes, for channel 0,
    // then the same for channel 1.
    for (int i = 0; i < DisplaySettings::kChannels; ++i) {
        ar.PutInt32(d.m_anFunction[i]);
        ar.PutInt32(d.m_anSourceChannel[i]);
        ar.PutFloat(d.m_afDisplayMax[i]);
        ar.PutFloat(d.m_afDisplayMin[i]);
        ar.PutInt32(d.m_anStripBottom[i]);
        ar.PutFloat(d.m_afFilterHigh[i]);
        ar.PutFloat(d.m_afFilterLow[i]);
    }
    for (int i = 0; i < DisplaySettings::kColumns; ++i)
        ar.PutInt32(d.m_anColumn[i]);
    ar.PutInt32(d.m_nTriggerSource);
    ar.PutInt32(d.m_nTriggerBelow);
    ar.PutInt32(d.m_nTriggerAbove);
    ar.PutInt32(d.m_nPretriggerPoints);
    ar.PutInt32(d.m_nSweepMode);
}

// Fields an old version does not hold keep the values they had, except where
// the version rules below set them.
void LoadDisplay(CKxArchive& ar, DisplaySettings& d, int version, int nChannels)
{
    d.m_nTolerance = ar.GetInt32();
    d.m_nThreshold = ar.GetInt32();
    d.m_fIntegralReset = ar.GetFloat();
    d.m_nZeroPoints = ar.GetInt32();
    // Skips the slot that StoreDisplay fills with 1.
    ar.GetInt32();
    d.m_bZeroFromFirstPoints = ar.GetInt32() != 0 ? 1 : 0;
    // These two flags are not in the file; a loaded display counts as set and not live.
    d.m_bParamsSet = 1;
    d.m_bLive = 0;
    for (int i = 0; i < DisplaySettings::kChannels; ++i) {
        d.m_anFunction[i] = ar.GetInt32();
        d.m_anSourceChannel[i] = ar.GetInt32();
        d.m_afDisplayMax[i] = ar.GetFloat();
        d.m_afDisplayMin[i] = ar.GetFloat();
        // The user limits are not stored either, so they start out equal to the display limits
        // just read.
        d.m_afUserMax[i] = d.m_afDisplayMax[i];
        d.m_afUserMin[i] = d.m_afDisplayMin[i];
        d.m_afPrevPeak[i] = -1.0f;
        d.m_afLastPeak[i] = -1.0f;
        // Before version 5 the position is computed from the channel index and the channel count,
        // which is why Serialize reads and clamps m_nChannels before it calls this.
        if (version >= 5)
            d.m_anStripBottom[i] = ar.GetInt32();
        else
            d.m_anStripBottom[i] = DisplaySettings::DefaultStripBottom(i, nChannels);
        if (version >= 10) {
            d.m_afFilterHigh[i] = ar.GetFloat();
            d.m_afFilterLow[i] = ar.GetFloat();
        }
    }
    // The number of stored columns depends on the version: all kColumns from 9 on, 19 in version 7
    // and 19 + 8 = 27 in version 8. Reading one too many or too few would misplace everything
    // after it.
    if (version >= 9) {
        for (int i = 0; i < DisplaySettings::kColumns; ++i)
            d.m_anColumn[i] = ar.GetInt32();
    } else if (version >= 7) {
        for (int i = 0; i <= 18; ++i)
            d.m_anColumn[i] = ar.GetInt32();
        for (int i = 19; i <= 49; ++i)
            d.m_anColumn[i] = 0;
        // Version 8 continues with columns 50 to 57, which follow column 18 directly in the file.
        // In version 7 the entries from 50 up keep the values they had.
        if (version == 8) {
            for (int i = 50; i <= 57; ++i)
                d.m_anColumn[i] = ar.GetInt32();
            for (int i = 58; i < DisplaySettings::kColumns; ++i)
                d.m_anColumn[i] = 0;
        }
    } else {
        // Older files hold no columns: the first ten are switched on and nothing is read.
        for (int i = 0; i <= 9; ++i)
            d.m_anColumn[i] = 1;
    }
    if (version >= 10) {
        d.m_nTriggerSource = ar.GetInt32();
        d.m_nTriggerBelow = ar.GetInt32();
        d.m_nTriggerAbove = ar.GetInt32();
        d.m_nPretriggerPoints = ar.GetInt32();
        d.m_nSweepMode = ar.GetInt32();
    }
}

// Counterpart of LoadStim for version 10 and later; the two lists must stay in step.
void StoreStim(CKxArchive& ar, const StimSettings& s)
{
    ar.PutFloat(s.m_fAmplitude);
    ar.PutFloat(s.m_fStartDelay);
    ar.PutFloat(s.m_fInterval);
    ar.PutInt32(s.m_nTrainCount);
    ar.PutInt32(s.m_nPulseCount);
    ar.PutInt32(s.m_nMode);
    ar.PutInt32(s.m_nTrainInterval);
    ar.PutFloat(s.m_fPulseWidth);
    ar.PutFloat(s.m_fStepWidth);
    ar.PutFloat(s.m_fInterStepWidth);
    ar.PutFloat(s.m_fEndAmplitude);
    ar.PutInt32(s.m_nStepCount);
    // The one field of variable length here, so the fields after it have no fixed offset and can
    // only be reached by reading in order.
    ar.PutString(s.m_strWaveformFile);
    ar.PutFloat(s.m_fFrequency);
    for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
        ar.PutFloat(s.m_afSegmentLevel[i]);
        ar.PutFloat(s.m_afSegmentDuration[i]);
    }
    ar.PutFloat(s.m_fHoldingPotential);
}

// Three layouts: below version 3 nothing is read, versions 3 to 9 hold the first eight values (32
// bytes), and version 10 on holds the whole record.
void LoadStim(CKxArchive& ar, StimSettings& s, int version)
{
    if (version < 3) {
        // Files from before the stimulator: the record's defaults.
        StimSettings d;
        // Copied field by field, so a member that is not part of the record would keep its value.
        s.m_fAmplitude = d.m_fAmplitude;
        s.m_fStartDelay = d.m_fStartDelay;
        s.m_fInterval = d.m_fInterval;
        s.m_nTrainCount = d.m_nTrainCount;
        s.m_nPulseCount = d.m_nPulseCount;
        s.m_nMode = d.m_nMode;
        s.m_nTrainInterval = d.m_nTrainInterval;
        s.m_fPulseWidth = d.m_fPulseWidth;
        s.m_fStepWidth = d.m_fStepWidth;
        s.m_fInterStepWidth = d.m_fInterStepWidth;
        s.m_fEndAmplitude = d.m_fEndAmplitude;
        s.m_nStepCount = d.m_nStepCount;
        s.m_strWaveformFile = d.m_strWaveformFile;
        s.m_fFrequency = d.m_fFrequency;
        for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
            s.m_afSegmentLevel[i] = 0.0f;
            s.m_afSegmentDuration[i] = 0.0f;
        }
        s.m_fHoldingPotential = d.m_fHoldingPotential;
        return;
    }
    s.m_fAmplitude = ar.GetFloat();
    s.m_fStartDelay = ar.GetFloat();
    s.m_fInterval = ar.GetFloat();
    s.m_nTrainCount = ar.GetInt32();
    s.m_nPulseCount = ar.GetInt32();
    s.m_nMode = ar.GetInt32();
    s.m_nTrainInterval = ar.GetInt32();
    s.m_fPulseWidth = ar.GetFloat();
    // Here the remaining fields keep what s held before the call; they are not reset to the
    // defaults as they are below version 3.
    if (version < 10)
        return;
    s.m_fStepWidth = ar.GetFloat();
    s.m_fInterStepWidth = ar.GetFloat();
    s.m_fEndAmplitude = ar.GetFloat();
    s.m_nStepCount = ar.GetInt32();
    s.m_strWaveformFile = ar.GetString();
    s.m_fFrequency = ar.GetFloat();
    for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
        s.m_afSegmentLevel[i] = ar.GetFloat();
        s.m_afSegmentDuration[i] = ar.GetFloat();
    }
    s.m_fHoldingPotential = ar.GetFloat();
}
} // namespace

// One routine for both directions. Storing writes the newest layout; loading follows the version
// number at the front. A load can throw halfway and leave the document partly filled, which
// ReadRecording reports as damaged.
void CKymaDoc::Serialize(CKxArchive& ar)
{
    if (ar.IsStoring()) {
        g_nFileVersion = kFileVersion;
        ar.PutInt32(kFileVersion);
        ar.PutInt32(m_nCurrentBlock);
        ar.PutInt32(m_nNiDevice);
        ar.PutInt32(m_nDataSource);
        ar.PutFloat(m_fTotalTime);
        ar.PutInt32(0); // reserved
        ar.PutFloat(m_fDisplayTime);
        ar.PutInt32(m_nCursorSample);
        ar.PutFloat(m_fStartTime);
        ar.PutInt32(m_nChannels);
        ar.PutFloat(m_fLeftTime);
        // The count covers m_blocks only. The template record follows uncounted, so a count of 3
        // means four block records.
        ar.PutInt32(static_cast<int32_t>(m_blocks.size()));
        for (CBlock& b : m_blocks)
            b.Serialize(ar, kFileVersion);
        m_templateBlock.Serialize(ar, kFileVersion);
        StoreDisplay(ar, m_display);
        ar.PutInt32(static_cast<int32_t>(m_comments.size()));
        for (CComment& c : m_comments)
            c.Serialize(ar);
        StoreStim(ar, m_stim);
        ar.PutInt32(g_bScopeMode.load() ? 1 : 0);
        ar.PutInt32(m_nStartMode);
        ar.PutInt32(m_nStopMode);
        return;
    }

    int version = ar.GetInt32();
    // Set before the version checks, because ReadRecording compares it with kFileVersion
    // afterwards to recognise a newer file.
    g_nFileVersion = version;
    if (version > kFileVersion) {
        // Written by a newer program: nothing of it is taken.
        g_bNewerVersionSeen = true;
        return;
    }
    if (version < 1)
        throw CKxArchiveException(KxFormat("its version number (%d) is not that of a recording", version));

    m_nCurrentBlock = ar.GetInt32();
    m_nNiDevice = ar.GetInt32();
    m_nDataSource = ar.GetInt32();
    m_fTotalTime = ar.GetFloat();
    ar.GetInt32(); // reserved
    m_fDisplayTime = ar.GetFloat();
    m_nCursorSample = ar.GetInt32();
    m_fStartTime = ar.GetFloat();
    // The views index their 16-entry channel tables with it.
    m_nChannels = std::clamp(ar.GetInt32(), 1, static_cast<int>(DisplaySettings::kChannels));
    m_fLeftTime = ar.GetFloat();
    int count = ar.GetInt32();
    g_dTimeBase = static_cast<double>(m_fStartTime);

    // The blocks and the template record after them.
    ar.RequireRecords(count, MinBlockRecord(version), "blocks");
    // The extra record is the template. Widening to 64 bits keeps the addition from overflowing at
    // the largest count. The check above is still needed: a count of -1 would become 0 here and
    // pass.
    ar.RequireRecords(static_cast<int64_t>(count) + 1, MinBlockRecord(version), "blocks");
    m_blocks.clear();
    // The checks above have already tied the count to the bytes left, so a corrupt number cannot
    // ask for an arbitrary amount of memory.
    m_blocks.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_blocks.emplace_back();
        m_blocks.back().Serialize(ar, version);
    }
    // Starts from a fresh block, so nothing of the previous template survives in fields this
    // version does not hold.
    m_templateBlock = CBlock();
    m_templateBlock.Serialize(ar, version);
    LoadDisplay(ar, m_display, version, m_nChannels);

    // Cleared outside the version test, so a version 1 file ends up with no marks.
    m_comments.clear();
    if (version >= 2) {
        int marks = ar.GetInt32();
        ar.RequireRecords(marks, kMinMarkRecord, "marks");
        m_comments.reserve(static_cast<size_t>(marks));
        for (int i = 0; i < marks; ++i) {
            m_comments.emplace_back();
            m_comments.back().Serialize(ar);
        }
    }

    LoadStim(ar, m_stim, version);

    // A global, so it is reset first; otherwise a file older than version 4 would inherit the mode
    // of the previous recording.
    g_bScopeMode = 0;
    if (version >= 4) {
        // Only the exact value 1 turns the mode on; a stored 2 reads as off.
        g_bScopeMode = ar.GetInt32() == 1 ? 1 : 0;
        // Needs both the blocks and the marks loaded. A mark whose block index lies outside
        // m_blocks is passed over.
        if (g_bScopeMode.load() == 1) {
            // A sweep is titled by its mark; the last mark of a sweep wins.
            for (const CComment& c : m_comments)
                if (c.m_nBlock >= 0 && c.m_nBlock < static_cast<int>(m_blocks.size()))
                    m_blocks[static_cast<size_t>(c.m_nBlock)].m_strTitle = c.m_strText;
        }
    }
    // Older files leave both modes as they were.
    if (version >= 8) {
        m_nStartMode = ar.GetInt32();
        m_nStopMode = ar.GetInt32();
    }
}

// Until the file is known to be a readable regular file, the current recording stays untouched and
// the result is CannotOpen. After that it is cleared, and a Damaged or Newer result does not bring
// it back.
CKymaDoc::ReadResult CKymaDoc::ReadRecording(const std::string& path, std::string& error)
{
    // Non-blocking, so naming a FIFO cannot hang the program.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return ReadResult::CannotOpen;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the answer and the size belong to the very file
    // that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "it is not a regular file";
        return ReadResult::CannotOpen;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // The framework's clearing: the old recording goes before the new one
    // comes in, so the two are never in memory together.
    std::vector<CBlock>().swap(m_blocks);
    // Swapping with an empty temporary frees the storage at once; clear() would keep the capacity.
    std::vector<CComment>().swap(m_comments);

    ReadResult result = ReadResult::Ok;
    m_nTrailingBytes = 0;
    try {
        CKxArchive ar = CKxArchive::LoadFromFile(fd, st.st_size);
        if (st.st_size == 0)
            throw CKxArchiveException("it is empty");
        Serialize(ar);
        // What follows the last field read. For a newer file Serialize stops after the 4-byte
        // version, so a 1000-byte file gives 996.
        m_nTrailingBytes = ar.Remaining();
        // Serialize returns normally for a newer file, so the case has to be detected here.
        if (g_nFileVersion > kFileVersion) {
            error
                = KxFormat("it was written by a newer version of Kymodex (file version %d)", g_nFileVersion);
            result = ReadResult::Newer;
        }
    } catch (const CKxArchiveException& e) {
        error = e.what();
        result = ReadResult::Damaged;
    } catch (const std::bad_alloc&) {
        // A count can fit the file and still need more memory than there is, since records in
        // memory may be larger than their minimum on disk.
        error = "there is not enough memory to hold it";
        result = ReadResult::Damaged;
    } catch (const std::length_error&) {
        // Thrown by the containers when a requested size exceeds their maximum.
        error = "there is not enough memory to hold it";
        result = ReadResult::Damaged;
    }
    ::close(fd);
    return result;
}

// Commit is reached only when each byte has been handed over without an error; a failure on the
// way returns before it with the reason in error.
bool CKymaDoc::WriteRecording(const std::string& path, std::string& error)
{
    CKxSafeFile file;
    if (!file.Open(path, error))
        return false;
    try {
        CKxArchive ar = CKxArchive::StoreToFile(file.Fd());
        Serialize(ar);
        // The archive's destructor writes nothing, so without this call the buffered tail of the
        // file would be lost. It must also run inside the try, as it can throw.
        ar.Flush();
    } catch (const CKxArchiveException& e) {
        error = e.what();
        return false;
    }
    return file.Commit(error);
}

// Replaces the last extension only, or adds one: "run.1.dat" gives "run.1.rtf" and "run" gives
// "run.rtf".
std::string CKymaDoc::JournalNameFor(const std::string& path)
{
    std::filesystem::path p(path);
    p.replace_extension(".rtf");
    return p.string();
}

std::string CKymaDoc::JournalPath() const
{
    // The folder applies only to a bare file name: "notes.rtf" with folder "/data" gives
    // "/data/notes.rtf". A name containing a slash is returned as it stands.
    if (m_strJournalFile.find('/') == std::string::npos && !m_strJournalFolder.empty())
        return m_strJournalFolder + "/" + m_strJournalFile;
    return m_strJournalFile;
}
