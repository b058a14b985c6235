// The reference for the program's start-up: a bare Qt window of the same
// size, shown and painted, with the same KX_STARTUP_TIME read-out as the
// program, so startup_side_by_side.sh can time both the same way.
// With --text the window also has a menu bar and a status-bar label: the
// first text any window draws loads the font database, a cost the bare
// window never pays and every window with words does.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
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
            const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            std::fprintf(stderr, "bare: first paint %lld ms after launch (%.1f ms after main)\n",
                now - m_nLaunchMs, sinceMain);
        }
        return false;
    }

private:
    QElapsedTimer m_timer;
    long long m_nLaunchMs;
    bool m_bDone = false;
};
} // namespace

int main(int argc, char** argv)
{
    const char* startupTime = std::getenv("KX_STARTUP_TIME");
    CFirstPaintClock clock(startupTime ? std::atoll(startupTime) : 0);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        for (const char* title : {"&File", "&Edit", "&View", "&Help"})
            window.menuBar()->addMenu(title)->addAction("Item");
        window.statusBar()->addWidget(new QLabel("Ready"), 1);
    }
    window.installEventFilter(&clock);
    window.show();
    return app.exec();
}
