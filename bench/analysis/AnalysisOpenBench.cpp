// Opening the analysis window on a 16-channel, 1-hour, 1 kHz block and zooming
// fully out, up to its first paint. "OnePass" is the floor: every channel's
// displayed values read once (in chunks, as any picture of them must be) and
// their minimum and maximum found. "OpenFull" opens on the whole block;
// "OpenThirdAndZoomOut" opens on its middle third and zooms out (the
// question answered OK) until the whole block is shown: three stretches
// read, so about three passes. The last benchmark times them alternately
// (best of three) against OnePass and reports the heap each open window
// holds once painted (its grabbed picture included), beside what a window on
// ten samples holds (its pixels).

#include "analysis/ui/CAnalysis.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "chart/KxTraceRender.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kChannels = 16;
constexpr int kRate = 1000;
constexpr int kSamples = 3600 * kRate;

class CNullHost : public IDocHost {
public:
    void UpdateAllViews() override { }
};

class COkMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string&, KxButtons buttons, KxIcon) override
    {
        return buttons == KxButtons::OkCancel ? KxAnswer::Ok : KxAnswer::Yes;
    }
};

struct CFixture {
    CNullHost host;
    COkMessenger messenger;
    CKymaDoc doc;
    CFixture()
    {
        SetMessenger(&messenger);
        doc.SetHost(&host);
        doc.m_nChannels = kChannels;
        CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
        b.Init(kChannels, kRate);
        b.m_nShownChannels = kChannels;
        b.m_fStartTime = 0.0f;
        uint32_t seed = 1;
        for (int k = 0; k < kChannels; ++k) {
            CChannel& c = b.GetChannel(k);
            c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
            c.SetUnitsLine(1.0f, 0.0f, "V");
            c.SetSize(kSamples);
            for (int i = 0; i < kSamples; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double v = 3 * std::sin(i * 0.002 * (k + 1)) + ((seed >> 9) % 1000) / 1000.0;
                c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>((v + 5.0) * 819.2);
            }
        }
        b.GetDuration();
        doc.m_nCurrentBlock = 0;
    }
};

CFixture& Fixture()
{
    static CFixture f;
    return f;
}

float OnePass()
{
    CFixture& f = Fixture();
    CBlock& b = f.doc.m_blocks[0];
    std::vector<float> chunk(65536);
    float acc = 0;
    for (int k = 0; k < kChannels; ++k) {
        float lo = HUGE_VALF, hi = -HUGE_VALF;
        for (int offset = 0; offset < kSamples; offset += 65536) {
            const int n = std::min(65536, kSamples - offset);
            b.GetData(k, chunk.data(), n, offset, f.doc.m_display, n);
            float a, z;
            KxMinMax(chunk.data(), n, a, z);
            lo = std::min(lo, a);
            hi = std::max(hi, z);
        }
        acc += hi - lo;
    }
    return acc;
}

// Heap bytes in use (arenas and mapped blocks).
double HeapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Opens a window on [t1, t2] seconds, zooms out until the whole block shows,
// and paints it once; heldMb (when given) := the heap the open window holds.
void OpenAndZoomOut(double t1, double t2, double* heldMb = nullptr)
{
    const double before = HeapMb();
    CFixture& f = Fixture();
    f.doc.m_fCursor1Time = static_cast<float>(t1);
    f.doc.m_fCursor2Time = static_cast<float>(t2);
    CAnalysis view(f.doc);
    view.resize(1600, 1000);
    view.OnInitialUpdate();
    view.show();
    view.OnActivateView(true);
    while (view.Stretch().Count() < kSamples)
        view.OnCmdMsg(ID_ZOOM_OUT, nullptr);
    const QPixmap picture = view.grab();
    if (heldMb)
        *heldMb = HeapMb() - before;
}

double Ms(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_OnePass(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(OnePass());
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMillisecond);

void BM_OpenFull(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        OpenAndZoomOut(0.0, 3600.0);
}
BENCHMARK(BM_OpenFull)->Unit(benchmark::kMillisecond);

void BM_OpenThirdAndZoomOut(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
        OpenAndZoomOut(1200.0, 2400.0);
}
BENCHMARK(BM_OpenThirdAndZoomOut)->Unit(benchmark::kMillisecond);

void BM_OpenRatiosAndMemory(benchmark::State& state)
{
    Fixture();
    // The first window of the process also loads fonts and styles.
    OpenAndZoomOut(0.0, 0.1);
    double pass = 1e9, full = 1e9, zoom = 1e9;
    double fullMb = 0, zoomMb = 0, pixelsMb = 0;
    for (auto _ : state) {
        // Alternately, so that they meet the caches and the machine's load alike.
        for (int round = 0; round < 3; ++round) {
            pass = std::min(pass, Ms([] { OnePass(); }));
            full = std::min(full, Ms([] { OpenAndZoomOut(0.0, 3600.0); }));
            zoom = std::min(zoom, Ms([] { OpenAndZoomOut(1200.0, 2400.0); }));
        }
        // The window on ten samples: what its pixels (graph layers, the
        // grabbed picture) cost whatever the stretch.
        OpenAndZoomOut(0.0, 0.01, &pixelsMb);
        OpenAndZoomOut(0.0, 3600.0, &fullMb);
        OpenAndZoomOut(1200.0, 2400.0, &zoomMb);
    }
    state.counters["pass_ms"] = pass;
    state.counters["open_full_ms"] = full;
    state.counters["open_zoom_ms"] = zoom;
    state.counters["open_full_per_pass"] = full / pass;
    state.counters["open_zoom_per_pass"] = zoom / pass;
    state.counters["ten_samples_held_MB"] = pixelsMb;
    state.counters["open_full_held_MB"] = fullMb;
    state.counters["open_zoom_held_MB"] = zoomMb;
}
BENCHMARK(BM_OpenRatiosAndMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The window writes its log lines into the program folder: a folder of
    // its own, not wherever the benchmark runs.
    char folder[] = "/tmp/kx_bench_analysis_XXXXXX";
    if (mkdtemp(folder))
        g_strProgramDir = folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(KxProgramFile("ostrand.log").c_str());
    rmdir(folder);
    return 0;
}
