// Recovery of a live buffer left by a run that ended while recording.

#include "model/CKymaDoc.h"

#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {
// The backup holds the document as it was at the last stop, and a save
// deletes it: one that exists now is unsaved work, most often the blocks the
// interrupted run recorded before this one. The recovered document starts
// without them, so its backup would overwrite them: they are moved aside.
void KeepEarlierBackup()
{
    const std::string backup = KxProgramFile("\\backup.kxd");
    if (::access(backup.c_str(), F_OK) != 0)
        return;
    // A name no earlier recovery took: a second crash keeps the first one's
    // backup too.
    const std::string kept = KxFreeProgramFile("backup_old", ".kxd");
    if (kept.empty() || std::rename(backup.c_str(), kept.c_str()) != 0) {
        KxMessage(KxFormat(" The earlier backup recording %s could not be kept", backup.c_str()),
            KxButtons::Ok, KxIcon::Warning);
        return;
    }
    // The journal goes with it under the same name.
    const std::string journal = kept.substr(0, kept.size() - 4) + ".rtf";
    std::remove(journal.c_str());
    std::rename(KxProgramFile("\\backup.rtf").c_str(), journal.c_str());
    WriteLogF("Earlier backup kept as %s\n", kept.c_str());
    KxMessage(KxFormat(" The earlier backup recording was kept as %s\n"
                       " It holds the unsaved blocks recorded before the interrupted recording,\n"
                       " which is recovered now and backed up as %s",
                  kept.c_str(), backup.c_str()),
        KxButtons::Ok, KxIcon::Information);
}
} // namespace

bool CKymaDoc::RecoverLiveBuffer(long long wordCount)
{
    CLiveBufferReader reader;
    if (!reader.Open()) {
        UpdateAllViews();
        return true;
    }
    // Format, channels, speed, averaging and the first channel words; a file
    // too short for them reads as zeros and the loader refuses it.
    LiveBufferHeader header;
    reader.ReadHeader(header, 44);
    reader.Close();
    KeepEarlierBackup();

    // The recovered block starts a new time base now.
    m_startClock = KxNow();
    g_dTimeBase = m_startClock.Seconds();
    m_fStartTime = static_cast<float>(g_dTimeBase);
    AddBlock();
    CBlock& block = GetCurrentBlock();

    long long samples = 0;
    const long long perSample = static_cast<long long>(header.m_nChannels) * header.m_nAveraging;
    if (header.m_nFormat == LiveBufferHeader::kFormatUsb) {
        // The USB channel word carries the marker flag and counts switched-off
        // channels, so dividing by it would drop most of the recording: the
        // loader measures the file instead.
        samples = 0;
    } else if (perSample > 0 && wordCount > 0) {
        samples = std::min<long long>(wordCount / perSample, INT_MAX);
    }
    block.m_nSamples.store(static_cast<int>(samples));
    // The settings in force now need not be those of the interrupted
    // recording: every channel the buffer holds is stored (the USB loader
    // takes the channels from the header's range codes).
    for (CChannel& c : block.m_channels)
        c.m_bHasData = 1;

    bool loaded = false;
    switch (header.m_nFormat) {
    case LiveBufferHeader::kFormatCard:
        loaded = block.LoadLiveBuffer(0);
        break;
    case LiveBufferHeader::kFormatSimulation:
        loaded = block.LoadLiveBuffer(1);
        break;
    case LiveBufferHeader::kFormatUsb:
        loaded = block.LoadUsbBuffer();
        break;
    default:
        loaded = block.LoadSerialBuffer();
        break;
    }
    // The recovered recording shows the channels it holds, not as many as
    // the settings of this start name (16 recorded, 4 in the default).
    if (loaded) {
        const int held = std::clamp(block.m_nDisplayChannels, 1, static_cast<int>(CBlock::kMaxFileChannels));
        block.m_nShownChannels = held;
        m_nChannels = held;
    }

    m_bApplySettings = 1;
    m_bLayoutChanged = 1;
    m_bViewChanged = 1;
    m_bRecoveryLoaded = 1;
    // The buffer stays on disk until the main view has saved the backup
    // (SaveBackup deletes it then); closing must ask to save the block.
    m_bHoldsLiveBuffer = true;
    SetModifiedFlag(true);
    UpdateAllViews();
    return true;
}

namespace {
// Bytes of one whole scan as the header describes it; 0 for a header no
// recorder writes.
long long KxLiveBufferScanBytes(const LiveBufferHeader& header)
{
    if (header.m_nFormat == LiveBufferHeader::kFormatUsb) {
        const bool marker = header.m_nChannels > 16;
        const int channels = marker ? (header.m_nChannels & 0x0F) : header.m_nChannels;
        int words = marker ? 1 : 0;
        for (int c = 0; c < channels && c < 8; ++c)
            words += header.m_anChannelWords[c] != 0 ? 1 : 0;
        return channels >= 0 && channels <= 16 ? 2LL * words : 0;
    }
    if (header.m_nChannels < 1 || header.m_nChannels > 16)
        return 0;
    return 2LL * header.m_nChannels * std::max(1, header.m_nAveraging);
}
} // namespace

CKymaDoc::BufferState CKymaDoc::InspectLiveBuffer(long long& length)
{
    CLiveBufferReader reader;
    length = 0;
    if (!reader.Open())
        return BufferState::kNone;
    length = reader.GetLength();
    LiveBufferHeader header;
    const bool headed = reader.ReadHeader(header);
    reader.Close();
    const long long scan = headed ? KxLiveBufferScanBytes(header) : 0;
    if (scan <= 0 || length < LiveBufferHeader::kSize + scan)
        return BufferState::kTooShort;
    return BufferState::kHoldsScans;
}

bool CKymaDoc::OfferLiveBufferRecovery()
{
    long long length = 0;
    switch (InspectLiveBuffer(length)) {
    case BufferState::kNone:
        return false;
    case BufferState::kTooShort:
        // Not one whole scan (or a header no recorder writes): nothing to
        // recover, but the bytes are kept aside for inspection.
        if (length > LiveBufferHeader::kSize)
            KxKeepRecoverCopy();
        WriteLogF("Live buffer of %lld bytes holds no whole scan; removed\n", length);
        KxDeleteLiveBuffer();
        return false;
    case BufferState::kHoldsScans:
        break;
    }
    if (KxMessage("Buffer File detected on Disk \n Would you like to recover data", KxButtons::YesNo,
            KxIcon::Question)
        == KxAnswer::Yes)
        // Every whole scan the file holds; the loaders check what they read.
        return RecoverLiveBuffer((length - LiveBufferHeader::kSize) / 2);
    KxDeleteLiveBuffer();
    return false;
}
