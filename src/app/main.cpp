#include "app/CExitSignals.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "app/CQtMessenger.h"
#include "app/CQtProfile.h"
#include "app/KxCommandLine.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"
#include "resources/KxResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
// KX_STARTUP_TIME=1 prints the time from main() to the first paint of the main
// window; KX_STARTUP_TIME=<epoch milliseconds> (e.g. $(date +%s%3N) on the
// launching command line) measures from that moment, loading included.
class CFirstPaintClock : public QObject {
public:
    explicit CFirstPaintClock(long long launchMs)
        : m_nLaunchMs(launchMs)
    {
        m_timer.start();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_bDone) {
            m_bDone = true;
            const double sinceMain = m_timer.nsecsElapsed() / 1e6;
            if (m_nLaunchMs > 1000000000000LL) {
                const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                                          .count();
                std::fprintf(stderr, "kymodex: first paint %lld ms after launch (%.1f ms after main)\n",
                    now - m_nLaunchMs, sinceMain);
            } else {
                std::fprintf(stderr, "kymodex: first paint %.1f ms after main\n", sinceMain);
            }
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QElapsedTimer m_timer;
    long long m_nLaunchMs;
    bool m_bDone = false;
};
// Help and version need no display: they are answered before the GUI is
// built, so that `kymodex --help` works over ssh and in scripts.
bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

void NameTheApplication()
{
    QCoreApplication::setOrganizationName("Ostrand");
    QCoreApplication::setApplicationName("Kymodex");
    QCoreApplication::setApplicationVersion("1.5");
}

// Prints what the command line asks and returns the exit code, or -1 when
// the program is to run.
int AnswerCommandLine(const KxCommandLine& cmdLine)
{
    if (!cmdLine.m_strError.empty()) {
        std::fprintf(stderr, "kymodex: %s\n", cmdLine.m_strError.c_str());
        return 2;
    }
    if (cmdLine.m_bHelp) {
        std::fputs(cmdLine.m_strHelpText.c_str(), stdout);
        return 0;
    }
    if (cmdLine.m_bVersion) {
        std::puts("Kymodex 1.5");
        return 0;
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        NameTheApplication();
        const int answered = AnswerCommandLine(KxParseCommandLine(QCoreApplication::arguments()));
        if (answered >= 0)
            return answered;
    }

    const char* startupTime = std::getenv("KX_STARTUP_TIME");
    std::unique_ptr<CFirstPaintClock> clock;
    if (startupTime && *startupTime)
        clock = std::make_unique<CFirstPaintClock>(std::atoll(startupTime));

    QApplication app(argc, argv);
    // QApplication adopts the user's locale; numeric text stays "C".
    std::setlocale(LC_NUMERIC, "C");
    NameTheApplication();
    // The program ends when its frame closes, whatever other windows are up.
    QApplication::setQuitOnLastWindowClosed(false);

    const KxCommandLine cmdLine = KxParseCommandLine(QCoreApplication::arguments());
    if (const int answered = AnswerCommandLine(cmdLine); answered >= 0)
        return answered;

    CQtProfile profile;
    SetProfile(&profile);
    CQtMessenger messenger;
    // A print run has nobody to answer a message box: its messages go to
    // stderr and its questions get the cautious answer.
    if (cmdLine.m_strPrintFile.empty())
        SetMessenger(&messenger);

    int result = 1;
    {
        CKymaApp kymaApp(cmdLine);
        // A signal while a start-up question is open answers it the safe way
        // instead of waiting for it, then ends in order.
        CExitSignals exitSignals([&kymaApp, &messenger] {
            messenger.AnswerCautiously();
            kymaApp.RequestClose();
        });
        QObject::connect(&kymaApp, &CKymaApp::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        if (kymaApp.InitInstance()) {
            if (clock)
                kymaApp.GetMainFrame()->installEventFilter(clock.get());
            result = app.exec();
            if (result == 0)
                result = kymaApp.ExitCode();
        }
        kymaApp.ExitInstance();
    }
    SetMessenger(nullptr);
    SetProfile(nullptr);
    return result;
}
