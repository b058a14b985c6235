// What an idle graph's released layers cost when it is next painted: 16
// strips of 100 000 samples drawn again from the model (background, grid,
// labels and curves) against the same paint with the layers kept, which
// only copies the finished picture and adds the cursors.

#include "chart/ui/CGraph.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr int kStrips = 16;
constexpr int kSamples = 100000;

struct Strips {
    std::vector<float> y;
    std::vector<std::unique_ptr<CGraph>> graphs;
    Strips()
        : y(kSamples)
    {
        for (int i = 0; i < kSamples; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.01) + 0.1 * std::sin(i * 0.37));
        for (int k = 0; k < kStrips; ++k) {
            auto g = std::make_unique<CGraph>();
            g->resize(1200, 90);
            g->Axes(1).SetMinMax(0, kSamples - 1);
            g->Axes(2).SetMinMax(-1.5, 1.5);
            g->Axes(2).SetMajorGrid(true);
            g->PlotY(y.data(), kSamples);
            g->ControlImage();
            graphs.push_back(std::move(g));
        }
    }
};

// state.range(0): 1 the layers were released before each paint, 0 kept.
void BM_PaintSixteenStrips(benchmark::State& state)
{
    Strips strips;
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            for (auto& g : strips.graphs)
                g->ReleaseLayers();
            state.ResumeTiming();
        }
        for (auto& g : strips.graphs)
            benchmark::DoNotOptimize(g->ControlImage().constBits());
    }
}
BENCHMARK(BM_PaintSixteenStrips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
