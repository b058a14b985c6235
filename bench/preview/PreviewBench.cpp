// The Preview dialog on the emulated USB unit streaming a sine at the real
// unit's 10000 samples/s, for a few seconds of wall-clock time: CPU of the
// UI thread (the 50 ms timer taking the values, the strip of 10000 points
// plotted and painted) and of the whole process (with the reader thread and
// the emulator), as percentages of one core. "Idle" is the same dialog with
// the unit unplugged, so nothing flows: the floor the dialog costs by itself.
// Goal: under 10 % of a core while streaming.

#include "CUsbEmulator.h"
#include "acquisition/CUsbUnit.h"
#include "analysis/CPreviewUsb.h"
#include "analysis/ui/CPreviewDlg.h"
#include "base/KxMessenger.h"
#include "chart/ui/CGraph.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace {
constexpr double kSeconds = 3.0;

// Counts the strip's paints, so a run that never painted shows as such.
class CPaintCounter : public QObject {
public:
    int m_nPaints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_nPaints;
        return false;
    }
};

class CQuietMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string&, KxButtons, KxIcon) override { return KxAnswer::Ok; }
};

double ThreadCpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double ProcessCpu()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

void RunPreview(benchmark::State& state, bool streaming)
{
    CQuietMessenger quiet;
    SetMessenger(&quiet);
    for (auto _ : state) {
        KxUsbEmulatorConfig config;
        config.m_eSignal = KxUsbEmulatorConfig::Signal::Sine;
        CUsbEmulator emulator(config);
        if (!streaming)
            emulator.Unplug();
        CUsbUnit unit(emulator);
        CPreviewUsb device(unit);
        std::vector<std::string> titles(16, "Input");
        CPreviewDlg dlg(device, 4, titles);
        dlg.resize(900, 500);
        CPaintCounter paints;
        dlg.Graph()->installEventFilter(&paints);
        dlg.show();
        QApplication::processEvents();

        const double ui0 = ThreadCpu();
        const double all0 = ProcessCpu();
        const auto wall0 = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(kSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double ui = ThreadCpu() - ui0;
        const double all = ProcessCpu() - all0;
        const int64_t scans = emulator.ScansStreamed();
        const int painted = paints.m_nPaints;
        dlg.reject();

        state.counters["ui_cpu_pct"] = 100.0 * ui / wall;
        state.counters["process_cpu_pct"] = 100.0 * all / wall;
        state.counters["samples_per_s"] = static_cast<double>(scans) / wall;
        state.counters["paints_per_s"] = painted / wall;
        state.counters["dropped"] = static_cast<double>(dlg.Monitor().DroppedValues());
    }
    SetMessenger(nullptr);
}

void BM_PreviewUsb10kHz(benchmark::State& state)
{
    RunPreview(state, true);
}
void BM_PreviewIdle(benchmark::State& state)
{
    RunPreview(state, false);
}
} // namespace

BENCHMARK(BM_PreviewIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewUsb10kHz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
