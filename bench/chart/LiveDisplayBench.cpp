// The live display fed like a recording of 16 channels at 1000 samples/s
// each (16 000 samples/s in all), for a few seconds of wall-clock time: the
// frames it draws per second and the CPU its thread uses, with the UI side
// (taking each frame and drawing it on a screen-sized image) alongside.
// Arguments: points in view (10 s and 100 s windows at 1000 /s).

#include "chart/KxStripBoundaries.h"
#include "chart/ui/CLiveDisplay.h"
#include "model/CBlock.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr int kChannels = 16;
constexpr int kRate = 1000;
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// Counts the calling thread alone, so the writer has to read its own clock from inside its lambda.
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

void BM_LiveDisplay16Channels(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const double seconds = 4.0;
    for (auto _ : state) {
        CBlock block;
        block.Init(kChannels, kRate);
        block.m_nShownChannels = kChannels;
        for (int k = 0; k < kChannels; ++k) {
            block.GetChannel(k).SetUnitsLine(1.0f, 0.0f, "V");
            block.GetChannel(k).SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
        }
        block.AllocLive();
        CLiveDisplay live;
        int b[16];
        KxEqualStrips(b, kChannels);
        live.SetLayout(
            kWidth, kHeight, KxComputeChartLayout(kWidth, kHeight, false, b, kChannels), kChannels);
        CLiveSetup setup;
        // A bare pointer: block is declared before live, so it is destroyed after it.
        setup.pBlock = &block;
        setup.nRate = kRate;
        setup.nPoints = points;
        setup.nChannels = kChannels;
        for (int k = 0; k < kChannels; ++k)
            setup.aColor[k] = 0x800000;

        std::atomic<bool> stop {false};
        double writerCpu = 0;
        // Both clocks are read before Start, so what the display spends on starting up is counted
        // too.
        const double cpu0 = ProcessCpu();
        const double mainCpu0 = ThreadCpu();
        auto t0 = std::chrono::steady_clock::now();
        live.Start(setup);
        // The worker hands over a millisecond of scans at a time.
        std::thread writer([&] {
            const double w0 = ThreadCpu();
            auto start = std::chrono::steady_clock::now();
            int scans = 0;
            while (!stop.load()) {
                // Due times count from the start, not from the last wake-up, so a late scan is
                // caught up instead of slowing the rate: scan 250 is due at 250 ms. The integer
                // division needs kRate to be at least 1000.
                auto due = start + std::chrono::milliseconds(scans / (kRate / 1000));
                std::this_thread::sleep_until(due);
                for (int k = 0; k < kChannels; ++k)
                    block.GetChannel(k).AppendLive(
                        static_cast<uint16_t>(4096 + 3000 * std::sin(scans * 0.01 * (k + 1))));
                // Published only once all channels have the scan; the release order lets a reader
                // that acquires the count see the samples stored before it.
                block.m_nStoredScans.store(++scans, std::memory_order_release);
            }
            writerCpu = ThreadCpu() - w0;
        });
        QImage screen(kWidth, kHeight, QImage::Format_RGB32);
        long long taken = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds)) {
            // Polling every 5 ms caps the frames shown at about 200 a second; a null frame is not
            // counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (const CLiveFrame* f = live.TakeFrame()) {
                QPainter p(&screen);
                p.drawImage(0, 0, f->image);
                ++taken;
            }
        }
        // The writer ends first, so nothing is appended while the display stops, and the join
        // makes writerCpu, a plain double, readable here.
        stop = true;
        writer.join();
        live.Stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double mainCpu = ThreadCpu() - mainCpu0;
        // What is left once the other two threads are taken off: 1.0 s in all, less 0.1 s for the
        // writer and 0.5 s for this thread, leaves 0.4 s, or 10 % of a 4 s wall time.
        const double displayCpu = ProcessCpu() - cpu0 - writerCpu - mainCpu;
        state.counters["frames_per_s"] = live.FramesDrawn() / wall;
        state.counters["frames_shown_per_s"] = taken / wall;
        state.counters["display_thread_cpu_pct"] = 100.0 * displayCpu / wall;
        state.counters["ui_side_cpu_pct"] = 100.0 * mainCpu / wall;
        state.counters["writer_cpu_pct"] = 100.0 * writerCpu / wall;
        state.counters["scans_skipped"] = static_cast<double>(live.ScansSkipped());
    }
}
// One iteration, since the body itself runs for 4 s; real time, since this thread sleeps between
// polls and its CPU time would not show the length of the run.
BENCHMARK(BM_LiveDisplay16Channels)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which picks the platform then; a value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
