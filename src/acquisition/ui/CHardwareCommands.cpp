/*
 * Runs exchanges with the unit on a helper thread while the UI thread waits in a nested event
 * loop. Menu commands go straight to RunStaged and RunBusy, whereas the view's steps queue in
 * m_posted until RunPosted finds no exchange under way. That nested loop still delivers timers, so
 * code here can be entered again during an exchange; m_bBusy, touched only on the UI thread, keeps
 * a second one from starting.
 */
#include "acquisition/ui/CHardwareCommands.h"

#include "model/CKymaDoc.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

CHardwareCommands::CHardwareCommands(CKymaDoc& doc, CHardwareDiscovery& discovery)
    : m_doc(doc)
    , m_pContext(std::make_unique<QObject>())
    , m_discovery(discovery)
{
}

CHardwareCommands::~CHardwareCommands() = default;

bool CHardwareCommands::OnCmdMsg(int id, CCmdUI* pUpdate)
{
    if (id != ID_FIND_HARDWARE && id != ID_CALIBRATE_OFFSETS)
        return false;
    // The port belongs to the session while recording.
    bool enabled = !m_doc.m_bRecording && !m_bBusy;
    if (pUpdate) {
        pUpdate->Enable(enabled);
        return true;
    }
    // A disabled command still counts as handled, so it is swallowed here and not passed on.
    if (!enabled)
        return true;
    if (id == ID_FIND_HARDWARE)
        OnFindHardware();
    else
        OnCalibrateOffsets();
    return true;
}

void CHardwareCommands::OnFindHardware()
{
    RunStaged("Looking for the data acquisition hardware...", [this] { m_discovery.OnFindHardware(); });
    if (m_fnTitleChanged)
        m_fnTitleChanged();
    m_doc.UpdateAllViews();
}

void CHardwareCommands::PostDiscovery()
{
    // A discovery waiting or under way answers a further request as well (the
    // view's first reset and its settings reset both ask at start-up, the
    // second while the first runs), so a unit's messages are not shown twice.
    if (m_bDiscoveryPending)
        return;
    m_bDiscoveryPending = true;
    Post([this] {
        // The session has the port while it records.
        if (!m_doc.m_bRecording) {
            RunStaged("Looking for the data acquisition hardware...", [this] { m_discovery.FindHardware(); });
            if (m_fnTitleChanged)
                m_fnTitleChanged();
            m_doc.UpdateAllViews();
        }
        // Cleared also when a recording made the step skip its search, or no later request would
        // ever be posted.
        m_bDiscoveryPending = false;
    });
}

void CHardwareCommands::PostApplySettings()
{
    Post([this] {
        if (!m_doc.m_bRecording)
            m_discovery.ApplySettingsToSerialUnit();
    });
}

void CHardwareCommands::Post(std::function<void()> step)
{
    m_posted.push_back(std::move(step));
    // Only the step that finds the queue empty starts a timer; those added behind it are run by
    // the same RunPosted.
    if (m_posted.size() == 1)
        QTimer::singleShot(0, m_pContext.get(), [this] { RunPosted(); });
}

void CHardwareCommands::RunPosted()
{
    // An exchange under way (its wait loop delivers this): try again after it.
    if (m_bBusy) {
        QTimer::singleShot(10, m_pContext.get(), [this] { RunPosted(); });
        return;
    }
    while (!m_posted.empty() && !m_bBusy) {
        // The step leaves the queue before it runs, because it may spin the nested loop, where
        // Post can add to m_posted and move its elements.
        std::function<void()> step = std::move(m_posted.front());
        m_posted.erase(m_posted.begin());
        step();
    }
    if (!m_posted.empty())
        QTimer::singleShot(10, m_pContext.get(), [this] { RunPosted(); });
}

void CHardwareCommands::OnCalibrateOffsets()
{
    RunStaged("Reading the offset calibration...", [this] { m_discovery.CalibrateInputOffsets(); });
}

void CHardwareCommands::RunStaged(const std::string& status, const std::function<void()>& work)
{
    // Tested here as well as in RunBusy, which would return without working and leave Commit to
    // follow a Stage whose work never ran.
    if (m_bBusy)
        return;
    m_discovery.Stage();
    RunBusy(status, work);
    // Stage and Commit both run on the UI thread, before the helper starts and after it has been
    // joined.
    m_discovery.Commit();
}

void CHardwareCommands::RunBusy(const std::string& status, const std::function<void()>& work)
{
    if (m_bBusy)
        return;
    m_bBusy = true;
    if (m_fnStatus)
        m_fnStatus(status);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::atomic<bool> done {false};
    // Capturing locals by reference holds because the thread is joined before this function
    // returns.
    std::thread helper([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    // The flag is polled rather than having the helper quit the loop: a quit arriving before exec
    // starts would be lost, while a set flag is found at the next tick.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    helper.join();
    QApplication::restoreOverrideCursor();
    if (m_fnStatus)
        m_fnStatus("");
    m_bBusy = false;
}
