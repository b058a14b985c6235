/*
 * Carries an exit request out of signal context into the Qt event loop. The pipe is opened before
 * the handlers are installed, and the default handlers return before it is closed, so the handler
 * has a valid descriptor while it is installed.
 */
#include "app/CExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_anPipe[2] = {-1, -1};

extern "C" void KxOnExitSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending request.
    [[maybe_unused]] ssize_t n = write(g_anPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

CExitSignals::CExitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    // A second instance, or a failed pipe2, leaves IsInstalled false and the signal handlers
    // untouched.
    if (g_anPipe[0] >= 0 || pipe2(g_anPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_pNotifier = new QSocketNotifier(g_anPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CExitSignals::OnReadable);
    struct sigaction sa = {};
    sa.sa_handler = KxOnExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    m_bInstalled = true;
}

CExitSignals::~CExitSignals()
{
    if (!m_bInstalled)
        return;
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    delete m_pNotifier;
    close(g_anPipe[0]);
    close(g_anPipe[1]);
    g_anPipe[0] = g_anPipe[1] = -1;
}

void CExitSignals::OnReadable()
{
    char buffer[16];
    // Reads until the non-blocking pipe is empty, so several waiting signals give one callback.
    while (read(g_anPipe[0], buffer, sizeof buffer) > 0) { }
    if (m_onSignal)
        m_onSignal();
}
