/*
 * Steps through the firmware upgrade and runs the serial loader on a worker thread whenever step 1
 * is entered. The worker reports through atomics and leaves its outcome in plain members, which
 * Poll copies into the fields the accessors show. Poll has to be called repeatedly: until it has
 * seen m_bDone, m_bRunning stays true and both Next and Back are refused.
 */
#include "acquisition/CFirmwareWizard.h"

namespace {
// The loader's status texts, handed over from the worker by index.
const char* const kStatus[] = {"", "Resetting", "Reset OK", "Download Rev1", "Download Rev2"};

int StatusIndex(const std::string& status)
{
    // Starts at 1 because entry 0 is the empty text, the result for a status that is not in the
    // table, so Status can index kStatus without a check.
    for (int i = 1; i < static_cast<int>(sizeof kStatus / sizeof kStatus[0]); ++i)
        if (status == kStatus[i])
            return i;
    return 0;
}
} // namespace

CFirmwareWizard::CFirmwareWizard(ISerialPort& port, const KxFirmwareImage& image)
    : m_port(port)
    , m_image(image)
{
    m_strMessage = StepText(0);
}

CFirmwareWizard::~CFirmwareWizard()
{
    // Set before Join, so the wait ends when the loader notices the flag and not after the whole
    // download.
    m_bCancel = true;
    Join();
}

std::string CFirmwareWizard::StepText(int step)
{
    switch (step) {
    case 0:
        return "Plug the Firmware Upgrade Adaptor into the GP port \n Restart the Hardware";
    case 1:
        return "Downloading Firmware this can take upto a minute";
    case 2:
        return "Remove the Firmware Upgrade Adaptor from the GP port \n Restart the Hardware before Clicking "
               "OK";
    default:
        return "";
    }
}

void CFirmwareWizard::Next()
{
    if (CanNext())
        Enter(m_nStep + 1);
}

void CFirmwareWizard::Back()
{
    if (CanBack())
        Enter(m_nStep - 1);
}

void CFirmwareWizard::Enter(int step)
{
    m_nStep = step;
    m_strMessage = StepText(step);
    if (step == 1)
        StartDownload();
}

void CFirmwareWizard::StartDownload()
{
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // worker is joined first.
    Join();
    m_bCancel = false;
    m_bDone = false;
    m_bRunning = true;
    m_bHasResult = false;
    m_nProgress = 0;
    m_nWorkerProgress = 0;
    m_nWorkerStatus = 0;
    ++m_nDownloads;
    m_worker = std::thread([this] {
        CSerialLoader loader(m_port);
        loader.m_nByteGapMs = m_nByteGapMs;
        loader.m_fnProgress = [this](int position, const std::string& status) {
            m_nWorkerProgress = position;
            m_nWorkerStatus = StatusIndex(status);
        };
        m_eWorkerResult = loader.Download(&m_image, m_bCancel);
        m_bWorkerTimedOut = loader.ResetTimedOut();
        // Stored last: once Poll reads true here, the two plain results above are complete and
        // visible to it.
        m_bDone = true;
    });
}

void CFirmwareWizard::Cancel()
{
    if (m_bRunning)
        m_bCancel = true;
}

void CFirmwareWizard::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool CFirmwareWizard::Poll()
{
    if (!m_bRunning)
        return false;
    bool changed = false;
    const int progress = m_nWorkerProgress;
    const int status = m_nWorkerStatus;
    if (progress != m_nProgress || status != m_nStatus) {
        m_nProgress = progress;
        m_nStatus = status;
        changed = true;
    }
    if (m_bDone) {
        Join();
        m_bRunning = false;
        m_bHasResult = true;
        m_eResult = m_eWorkerResult;
        // Read again after the join, since the worker may have advanced between the first read and
        // its end.
        m_nProgress = m_nWorkerProgress;
        m_strMessage = LoaderResultText(m_eResult, m_bWorkerTimedOut);
        changed = true;
    }
    return changed;
}

std::string CFirmwareWizard::Status() const
{
    return kStatus[m_nStatus];
}
