#pragma once
// The serial units' firmware download through the microcontroller's own
// loader (reached at 9600 baud with the firmware upgrade adaptor on the GP
// port): reset into the loader, erase (revision 2), then the image as text
// lines (revision 1) or as write packets (revision 2), each acknowledged
// with 0x06. The image is read and checked before Download is called, so a
// bad file never reaches the unit.
//
// A download takes up to a minute: it runs on a worker thread, reports its
// progress through a callback and stops between two lines or packets once
// the cancel flag is set. A unit left that way has no firmware until the
// next download, which the result text says.
//
// Threads: the worker thread calls Download and owns the port meanwhile;
// any thread may set the cancel flag. The callback runs on the worker.

#include "acquisition/ISerialPort.h"
#include "acquisition/KxFirmwareHex.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

enum class KxLoaderResult {
    Ok = 0,
    NotReset = 1,
    Incompatible = 2,
    Failed = 3,
    NoFile = 4,
    ResetFailed, // no loader answered
    EraseFailed, // the revision-2 loader did not acknowledge its erase
    Cancelled,
};

// The message the wizard shows for a result.
std::string LoaderResultText(KxLoaderResult result, bool resetTimedOut = false);

class CSerialLoader {
public:
    enum { kLoaderBaud = 9600, kProgressEnd = 150 };

    explicit CSerialLoader(ISerialPort& port)
        : m_port(port)
    {
    }

    // Progress position (0-150) and status text ("Resetting", "Download Rev2").
    std::function<void(int position, const std::string& status)> m_fnProgress;
    // Milliseconds between bytes; the loader takes one byte at a time.
    int m_nByteGapMs = 2;

    // The port must be open at 9600 baud; a null image gives NoFile.
    KxLoaderResult Download(const KxFirmwareImage* image, const std::atomic<bool>& cancel);

    int Revision() const { return m_nRevision; } // 0 until a loader answered
    int MinorVersion() const { return m_nMinor; }
    bool ResetTimedOut() const { return m_bResetTimedOut; }

private:
    bool Reset();
    bool Erase();
    KxLoaderResult DownloadRev1(const KxFirmwareImage& image, const std::atomic<bool>& cancel);
    KxLoaderResult DownloadRev2(const KxFirmwareImage& image, const std::atomic<bool>& cancel);
    void WaitSent();
    void SendBytes(const std::vector<uint8_t>& bytes);
    bool WaitAck();
    bool WaitForBytes(int count, int ms);
    void Progress(int position, const std::string& status);

    ISerialPort& m_port;
    int m_nRevision = 0;
    int m_nMinor = 0;
    int m_nPosition = 0;
    bool m_bResetTimedOut = false;
};
