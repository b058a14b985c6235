/*
 * Sends a firmware image over a serial port piece by piece, going on only after the unit has
 * acknowledged the last piece. Download drives the sequence: Reset learns the loader's revision,
 * and that number decides whether Erase runs and whether text lines or write packets follow.
 * Everything sent goes through SendBytes, which empties the receive queue first, so an answer has
 * to be read before the next send. The waits poll the port against a deadline, so a silent unit
 * ends in a result code, not a hang.
 */
#include "acquisition/CSerialLoader.h"

#include "acquisition/KxSerialProtocol.h"

#include <chrono>
#include <thread>

namespace {
// A loader answers within milliseconds; the waits are long so that a loaded
// machine does not miss an answer, and cost time only when none comes.
constexpr int kResetWaitMs = 1000;
// Bounds two waits: the one for an acknowledgement, and the one in WaitSent for the output queue
// to drain.
constexpr int kAckWaitMs = 2000;
constexpr int kAttempts = 3;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

std::string LoaderResultText(KxLoaderResult result, bool resetTimedOut)
{
    switch (result) {
    case KxLoaderResult::Ok:
        return " Downloaded OK!\n";
    case KxLoaderResult::NotReset:
        return "Error: Target was not reset\n";
    case KxLoaderResult::Incompatible:
        return "Error: This version of DOWNLOAD.EXE is not compatible with this target\n";
    case KxLoaderResult::Failed:
        return "Error: Failed to download\n";
    case KxLoaderResult::NoFile:
        return "Error: File not found\n";
    case KxLoaderResult::ResetFailed:
        return resetTimedOut ? "Failed to Reset : err_count <= 0 " : "Failed to Reset \n";
    case KxLoaderResult::EraseFailed:
        return "Error: Failed to erase the firmware\n Restart the Hardware and try again\n";
    case KxLoaderResult::Cancelled:
        return "Download cancelled\n The unit has no working firmware until it is downloaded again\n";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "";
}

void CSerialLoader::Progress(int position, const std::string& status)
{
    m_nPosition = position;
    if (m_fnProgress)
        m_fnProgress(position, status);
}

KxLoaderResult CSerialLoader::Download(const KxFirmwareImage* image, const std::atomic<bool>& cancel)
{
    // Cleared first, so that Revision and ResetTimedOut describe this run even when it ends at the
    // reset.
    m_nRevision = 0;
    m_nMinor = 0;
    m_bResetTimedOut = false;
    Progress(0, "Resetting");
    m_port.PurgeRx();
    m_port.PurgeTx();
    if (!Reset())
        return KxLoaderResult::ResetFailed;
    Progress(0, "Reset OK");
    // The last look at the flag before the erase command can go out.
    if (cancel)
        return KxLoaderResult::Cancelled;
    if (m_nRevision == 2 && !Erase())
        return KxLoaderResult::EraseFailed;
    if (m_nRevision != 1 && m_nRevision != 2)
        return m_nRevision == 0 ? KxLoaderResult::NotReset : KxLoaderResult::Incompatible;
    if (!image)
        return KxLoaderResult::NoFile;
    return m_nRevision == 1 ? DownloadRev1(*image, cancel) : DownloadRev2(*image, cancel);
}

bool CSerialLoader::WaitForBytes(int count, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_port.BytesInQueue() < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        SleepMs(1);
    }
    return true;
}

bool CSerialLoader::Reset()
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SendBytes({kSerialLoader, kSerialLoaderKey[0], kSerialLoaderKey[1], kSerialLoaderKey[2]});
        // The shortest complete answer is 12 bytes: the three compared below and nine more.
        if (!WaitForBytes(12, kResetWaitMs)) {
            m_bResetTimedOut = true;
            m_port.PurgeRx();
            continue;
        }
        // The flag tells how the last attempt ended, so an answer clears what an earlier silent
        // attempt set.
        m_bResetTimedOut = false;
        uint8_t head[3] = {};
        m_port.Read(head, 3);
        uint8_t rest[9] = {};
        if (head[0] == 'A' && head[1] == 'D' && head[2] == 'u') {
            m_port.Read(rest, 9);
            m_nRevision = 1;
            return true;
        }
        if (head[0] == 'A' && head[1] == 'D' && head[2] == 'I') {
            // This answer is 14 bytes long: 3 of head, 8 passed over and 3 version digits. The
            // first wait guaranteed only 12, so one digit is queued by now and the other two may
            // still be on the line.
            m_port.Read(rest, 8);
            if (WaitForBytes(3, kResetWaitMs)) {
                uint8_t v[3] = {};
                m_port.Read(v, 3);
                // The digits are ASCII: "205" gives revision 2 and minor version 5. Download turns
                // away revisions other than 1 and 2.
                m_nRevision = v[0] - '0';
                m_nMinor = (v[1] - '0') * 10 + (v[2] - '0');
                return true;
            }
            m_bResetTimedOut = true;
        }
        m_port.PurgeRx();
    }
    return false;
}

bool CSerialLoader::Erase()
{
    // A missing or wrong acknowledgement repeats the whole packet, so a silent unit holds this
    // loop for at least three times kAckWaitMs.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        m_port.PurgeRx();
        SendBytes(LoaderErasePacket());
        if (WaitAck())
            return true;
    }
    return false;
}

KxLoaderResult CSerialLoader::DownloadRev1(const KxFirmwareImage& image, const std::atomic<bool>& cancel)
{
    Progress(0, "Download Rev1");
    const size_t total = image.m_lines.size();
    for (size_t i = 0; i < total; ++i) {
        if (cancel)
            return KxLoaderResult::Cancelled;
        SendBytes(std::vector<uint8_t>(image.m_lines[i].begin(), image.m_lines[i].end()));
        // Unlike the erase, a line is not sent again: one bad or missing acknowledgement ends the
        // download.
        if (!WaitAck())
            return KxLoaderResult::Failed;
        // Multiplied before dividing, to keep the fraction: with 300 lines, the 100th gives 100 *
        // 150 / 300 = 50. An empty image skips the loop, so total is never zero here.
        Progress(static_cast<int>((i + 1) * kProgressEnd / total), "Download Rev1");
    }
    Progress(kProgressEnd, "Download Rev1");
    return KxLoaderResult::Ok;
}

KxLoaderResult CSerialLoader::DownloadRev2(const KxFirmwareImage& image, const std::atomic<bool>& cancel)
{
    Progress(0, "Download Rev2");
    const size_t total = image.m_records.size();
    for (size_t i = 0; i < total; ++i) {
        if (cancel)
            return KxLoaderResult::Cancelled;
        SendBytes(LoaderWritePacket(image.m_records[i]));
        if (!WaitAck())
            return KxLoaderResult::Failed;
        Progress(static_cast<int>((i + 1) * kProgressEnd / total), "Download Rev2");
    }
    Progress(kProgressEnd, "Download Rev2");
    return KxLoaderResult::Ok;
}

void CSerialLoader::WaitSent()
{
    // A port that never drains is not waited for forever; the missing
    // acknowledgement then ends the download.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAckWaitMs);
    while (m_port.BytesOutQueue() > 0 && std::chrono::steady_clock::now() < end)
        SleepMs(1);
}

void CSerialLoader::SendBytes(const std::vector<uint8_t>& bytes)
{
    WaitSent();
    // A stale byte would be taken for the answer to these.
    for (int i = 0; i < 100 && m_port.BytesInQueue() > 0; ++i) {
        m_port.PurgeRx();
        SleepMs(1);
    }
    // The pause falls between bytes, not before the first: at a gap of 2 ms, 20 bytes take at
    // least 38 ms.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && m_nByteGapMs > 0)
            SleepMs(m_nByteGapMs);
        m_port.WriteByte(bytes[i]);
    }
    // WaitAck's time limit should start once the bytes have left, not while they are still queued.
    WaitSent();
}

// Takes exactly one byte from the queue; any value other than kLoaderAck counts as a refusal, just
// as silence does.
bool CSerialLoader::WaitAck()
{
    if (!WaitForBytes(1, kAckWaitMs))
        return false;
    uint8_t byte = 0;
    return m_port.Read(&byte, 1) == 1 && byte == kLoaderAck;
}
