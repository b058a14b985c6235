// The scope view on 100 sweeps of 16000 points (one channel at 10 kHz)
// overlaid and stacked with their mean, in a 1600 x 1000 window.
// "NewSweep" is what a sweep kept by a scope session costs: the block
// appended, the view shown the new sweep (its samples read, normalised and
// added to the running mean, the other curves only lifted) and both graphs
// drawn. "RedrawAll" is the reference: every sweep read from its samples
// again and both graphs drawn, which is what a view without the cached
// curves and running sums would do for each new sweep.

#include "base/KxGlobals.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"
#include "scope/ui/CScopeView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
constexpr int kPoints = 16000;
constexpr int kSweeps = 100;

class CNullHost : public IDocHost {
public:
    void UpdateAllViews() override { }
};

void AddSweep(CKymaDoc& doc, int index)
{
    CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
    b.Init(1, 10000);
    b.m_nShownChannels = 1;
    b.m_strTitle = "Sweep " + std::to_string(index + 1);
    CChannel& c = b.GetChannel(0);
    c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
    c.SetSize(kPoints);
    unsigned seed = static_cast<unsigned>(index) * 2654435761u;
    for (int i = 0; i < kPoints; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((seed >> 16) & 0xFF) / 255.0 - 0.5;
        const double v = 2.0 * std::exp(-i / 3000.0) * std::sin(i / 200.0) + 0.2 * noise;
        c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>((v + 5.0) * 819.2);
    }
    b.GetDuration();
}

struct CScene {
    CNullHost host;
    CKymaDoc doc;
    std::unique_ptr<CScopeView> view;

    CScene()
    {
        doc.SetHost(&host);
        doc.m_nChannels = 1;
        for (int s = 0; s < kSweeps; ++s)
            AddSweep(doc, s);
        g_nLastActiveView = 0;
        view = std::make_unique<CScopeView>(doc);
        view->resize(1600, 1000);
        view->OnInitialUpdate();
        view->OnActivateView(true);
        Draw();
    }
    ~CScene()
    {
        view.reset();
        doc.SetHost(nullptr);
    }
    void Draw()
    {
        benchmark::DoNotOptimize(view->Graph()->ControlImage());
        benchmark::DoNotOptimize(view->MeanGraph()->ControlImage());
    }
};

void BM_NewSweep(benchmark::State& state)
{
    CScene scene;
    int next = kSweeps;
    for (auto _ : state) {
        // The sweep's samples exist before the view hears of it.
        state.PauseTiming();
        AddSweep(scene.doc, next++);
        state.ResumeTiming();
        scene.view->ShowNewSweeps();
        scene.Draw();
    }
    state.counters["sweeps_at_end"] = scene.view->Sweeps().Count();
}
// A fixed number of sweeps, so the last is drawn among 100 + 40 others.
BENCHMARK(BM_NewSweep)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_RedrawAll(benchmark::State& state)
{
    CScene scene;
    for (auto _ : state) {
        scene.view->Redraw();
        scene.Draw();
    }
    state.counters["sweeps"] = scene.view->Sweeps().Count();
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    char folder[] = "/tmp/kx_bench_scope_XXXXXX";
    if (mkdtemp(folder))
        g_strProgramDir = folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(KxProgramFile("ostrand.log").c_str());
    rmdir(folder);
    return 0;
}
