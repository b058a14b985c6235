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

namespace {
// The backup holds the document as it was at the last stop, and a save
// deletes it: one that exists now is unsaved work, most often the blocks the
// interrupted run recorded before this one. The recovered document starts
// without them, so its backup would overwrite them: they are moved aside.
void KeepEarlierBackup()
{
    const std::string backup = KxProgramFile("\\backup.kxd");
    const std::string kept = KxProgramFile("\\backup_old.kxd");
    if (std::rename(backup.c_str(), kept.c_str()) != 0) {
        if (errno != ENOENT)
            KxMessage(KxFormat(" The earlier backup recording %s could not be kept", backup.c_str()),
                KxButtons::Ok, KxIcon::Warning);
        return;
    }
    // The journal goes with it, or no stale one stays beside it.
    std::remove(KxProgramFile("\\backup_old.rtf").c_str());
    std::rename(KxProgramFile("\\backup.rtf").c_str(), KxProgramFile("\\backup_old.rtf").c_str());
    WriteLogLine("Earlier backup kept as backup_old.kxd\n");
    KxMessage(KxFormat(" The earlier backup recording was kept as %s", kept.c_str()), KxButtons::Ok,
        KxIcon::Information);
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

bool CKymaDoc::OfferLiveBufferRecovery()
{
    CLiveBufferReader reader;
    if (!reader.Open())
        return false;
    const long long length = reader.GetLength();
    reader.Close();
    if (length <= 1000)
        return false;
    if (KxMessage("Buffer File detected on Disk \n Would you like to recover data", KxButtons::YesNo,
            KxIcon::Question)
        == KxAnswer::Yes)
        return RecoverLiveBuffer((length - 22) / 2 - 800);
    KxDeleteLiveBuffer();
    return false;
}
