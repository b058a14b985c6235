// The Demo source at 1000 samples/s on 16 channels for a minute (set
// KX_BENCH_SECONDS for a shorter run), recorded through the real main chart
// view on the offscreen platform at 1920 x 1080: the session on its UI
// timers, the live display thread drawing off-screen frames, the UI thread
// taking them. Measured: how far the display trails the recording
// (m_nStoredScans - m_nDrawnScans, sampled every 5 ms; at most about one
// packet of m_nScansPerRead scans, the delay that lets a packet scroll in at
// its pace), how smoothly it scrolls (frames per second, and the largest
// step of the drawn count between two samples: a frame's worth, not a
// packet) and the program's CPU use (user and system time of the process
// over the wall-clock time, percent of one core).

#include "acquisition/CAcquisitionSession.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {
class CQuietMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string&, KxButtons, KxIcon) override { return KxAnswer::No; }
};

double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

void BM_DemoLiveDisplay(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int speed = static_cast<int>(state.range(1));
    int seconds = 60;
    if (const char* s = std::getenv("KX_BENCH_SECONDS"))
        seconds = std::max(1, std::atoi(s));
    QTemporaryDir dir;
    g_strProgramDir = dir.path().toStdString();
    CQuietMessenger messenger;
    SetMessenger(&messenger);

    for (auto _ : state) {
        CKymaDoc doc;
        doc.OnNewDocument();
        doc.m_nDataSource = CAcquisitionSession::kDemoSource;
        doc.m_nChannels = channels;
        doc.m_display.SetDefaultStripBottoms(channels);
        doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        CKymaView view(doc);
        view.resize(1920, 1080);
        view.show();
        QCoreApplication::processEvents();

        long long samples = 0, lagSum = 0, over = 0;
        int lagMax = 0, lastDrawn = -1, stepMax = 0;
        std::vector<int> lags;
        lags.reserve(static_cast<size_t>(seconds) * 200 + 1000);
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (view.Session().GetState() != CAcquisitionSession::State::Running || doc.m_blocks.empty())
                return;
            const CBlock& b = doc.m_blocks.back();
            const int drawnNow = b.m_nDrawnScans.load();
            // Smoothness: how far the picture moves at once, and how often.
            if (drawnNow != lastDrawn) {
                if (lastDrawn >= 0)
                    stepMax = std::max(stepMax, drawnNow - lastDrawn);
                lastDrawn = drawnNow;
            }
            int lag = b.m_nStoredScans.load() - drawnNow;
            lagMax = std::max(lagMax, lag);
            lagSum += lag;
            lags.push_back(lag);
            over += lag >= view.Session().m_nScansPerRead;
            ++samples;
        });

        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        view.OnStop();
        sampler.start(5);
        QTimer::singleShot(seconds * 1000, [&] { view.OnStop(); });
        // The event loop runs as in the program: idle until the next event.
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            bool stopped = wall.elapsed() > seconds * 1000
                && view.Session().GetState() == CAcquisitionSession::State::Idle;
            if (stopped || wall.elapsed() > seconds * 1000 + 10000)
                loop.quit();
        });
        watch.start(50);
        loop.exec();
        sampler.stop();
        const double elapsed = wall.elapsed() / 1000.0;
        const double cpu = CpuSeconds() - cpu0;

        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = 100.0 * cpu / elapsed;
        state.counters["packet_scans"] = view.Session().m_nScansPerRead;
        state.counters["lag_max_scans"] = lagMax;
        state.counters["lag_mean_scans"] = samples ? static_cast<double>(lagSum) / samples : 0.0;
        state.counters["lag_samples"] = static_cast<double>(samples);
        state.counters["lag_samples_over_packet"] = static_cast<double>(over);
        if (!lags.empty()) {
            std::sort(lags.begin(), lags.end());
            state.counters["lag_p99_scans"] = lags[lags.size() * 99 / 100];
        }
        state.counters["frames"] = static_cast<double>(view.LiveDisplay().FramesDrawn());
        state.counters["frames_per_s"] = view.LiveDisplay().FramesDrawn() / elapsed;
        state.counters["step_max_scans"] = stepMax;
        state.counters["recorded_scans"]
            = doc.m_blocks.empty() ? 0 : doc.m_blocks.back().GetChannel(0).GetSampleCount();
        if (view.Session().GetState() != CAcquisitionSession::State::Idle)
            state.SkipWithError("the stop did not finish");
    }
    SetMessenger(nullptr);
}
BENCHMARK(BM_DemoLiveDisplay)->Args({16, 1000})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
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
