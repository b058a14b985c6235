#pragma once
// The "Download Firmware" wizard without its window: four steps, NEXT and
// BACK, and the serial download that entering step 1 starts.
//
//   0  "Plug the Firmware Upgrade Adaptor ..."  (BACK does nothing)
//   1  "Downloading Firmware ..."  the download runs; its result text
//      replaces the message when it ends
//   2  "Remove the Firmware Upgrade Adaptor ..."  NEXT reads "Done"
//   3  finished: the window closes with OK (NEXT does nothing more)
//
// The download takes up to a minute, so it runs on a worker thread; NEXT and
// BACK wait while it runs. Cancel stops it between two packets; the window
// polls (Poll) and reads the progress, the loader's status and the result.
//
// Threads: the UI thread calls everything; the worker runs only the loader
// and hands over through atomics. The destructor cancels and joins.

#include "acquisition/CSerialLoader.h"
#include "acquisition/ISerialPort.h"
#include "acquisition/KxFirmwareHex.h"

#include <atomic>
#include <string>
#include <thread>

class CFirmwareWizard {
public:
    enum { kLastStep = 3 };

    // The port must be open at the loader's baud rate; both outlive the wizard.
    CFirmwareWizard(ISerialPort& port, const KxFirmwareImage& image);
    ~CFirmwareWizard();
    CFirmwareWizard(const CFirmwareWizard&) = delete;
    CFirmwareWizard& operator=(const CFirmwareWizard&) = delete;

    static std::string StepText(int step);

    void Next();
    void Back();
    // Asks a running download to stop after the packet under way.
    void Cancel();
    // Picks up the worker's end; true when something shown changed since
    // the last call (progress, status or message).
    bool Poll();

    int Step() const { return m_nStep; }
    bool Finished() const { return m_nStep == kLastStep; }
    bool Downloading() const { return m_bRunning; }
    bool Cancelling() const { return m_bRunning && m_bCancel; }
    bool CanNext() const { return !m_bRunning && m_nStep < kLastStep; }
    bool CanBack() const { return !m_bRunning && m_nStep > 0 && m_nStep < kLastStep; }
    const std::string& Message() const { return m_strMessage; }
    std::string NextLabel() const { return m_nStep >= 2 ? "Done" : "NEXT"; }
    int Progress() const { return m_nProgress; } // 0-150
    std::string Status() const; // the loader's: "Resetting", "Download Rev2", ...
    bool HasResult() const { return m_bHasResult; }
    KxLoaderResult Result() const { return m_eResult; }
    int Downloads() const { return m_nDownloads; } // started so far

    // Milliseconds between bytes (the loader's pace; tests of scripted ports use 0).
    int m_nByteGapMs = 2;

private:
    void Enter(int step);
    void StartDownload();
    void Join();

    ISerialPort& m_port;
    const KxFirmwareImage& m_image;
    int m_nStep = 0;
    std::string m_strMessage;
    int m_nProgress = 0;
    int m_nStatus = 0;
    bool m_bRunning = false;
    bool m_bHasResult = false;
    KxLoaderResult m_eResult = KxLoaderResult::Ok;
    int m_nDownloads = 0;

    std::thread m_worker;
    std::atomic<bool> m_bCancel {false};
    std::atomic<bool> m_bDone {false};
    std::atomic<int> m_nWorkerProgress {0};
    std::atomic<int> m_nWorkerStatus {0};
    KxLoaderResult m_eWorkerResult = KxLoaderResult::Ok; // read after m_bDone
    bool m_bWorkerTimedOut = false;
};
