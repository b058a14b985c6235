// Start-up to the first painted frame of the main window, in process on the
// offscreen platform: the profile, the log, New, the main view, the menus,
// toolbar and status bar, and the first paint. The goal is at most 300 ms
// (the program itself prints its figure with KX_STARTUP_TIME=1). Beside it,
// the first switch to the analysis window, which builds the other three views
// the start no longer builds, and a switch back and forth once they are built.

#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "base/KxProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <clocale>

namespace {
class CPaintSeen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_bPainted = true;
        return false;
    }
    bool m_bPainted = false;
};

class CQuietMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string&, KxButtons, KxIcon) override { return KxAnswer::No; }
};

// A fresh program folder, a profile in memory and a messenger that answers
// No, for the time a benchmark runs.
struct CBenchProgramDir {
    QTemporaryDir dir;
    CMemoryProfile profile;
    CQuietMessenger messenger;
    KxCommandLine line;
    CBenchProgramDir()
    {
        SetProfile(&profile);
        SetMessenger(&messenger);
        line = KxParseCommandLine({"kymodex", "--no-splash", "--program-dir", dir.path()});
    }
    ~CBenchProgramDir()
    {
        SetMessenger(nullptr);
        SetProfile(nullptr);
    }
};

// Closes a started program as the benchmarks' loops do, untimed.
void EndApp(CKymaApp& app)
{
    app.ExitInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_StartToFirstPaint(benchmark::State& state)
{
    CBenchProgramDir program;
    for (auto _ : state) {
        CKymaApp app(program.line);
        CPaintSeen paint;
        if (!app.InitInstance()) {
            state.SkipWithError("start-up failed");
            break;
        }
        app.GetMainFrame()->installEventFilter(&paint);
        QElapsedTimer guard;
        guard.start();
        while (!paint.m_bPainted && guard.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        EndApp(app);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

// state.range(0): 1 times the first switch (the views built), 0 a later one.
void BM_SwitchToAnalysis(benchmark::State& state)
{
    CBenchProgramDir program;
    for (auto _ : state) {
        state.PauseTiming();
        CKymaApp app(program.line);
        if (!app.InitInstance()) {
            state.SkipWithError("start-up failed");
            break;
        }
        app.GetMainFrame()->repaint();
        QCoreApplication::processEvents();
        if (state.range(0) == 0) {
            app.SwitchView(1);
            app.SwitchView(0);
        }
        state.ResumeTiming();
        app.SwitchView(1);
        app.GetMainFrame()->repaint();
        state.PauseTiming();
        EndApp(app);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchToAnalysis)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
