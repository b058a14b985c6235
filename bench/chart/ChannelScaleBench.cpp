// AutoScale of 16 strips holding a window of 100 000 samples each, as the
// chart view does it for each strip's button: the graph's Y axis scaled once
// to the plotted data, the minimum span and margin applied, the limits set.
// "OnePass" is the reference: one vectorised minimum-and-maximum read of the
// same samples. The ratio benchmark times both alternately in one run.

#include "chart/CGraphModel.h"
#include "chart/KxChannelScaling.h"
#include "chart/KxTraceRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr int kStrips = 16;
constexpr int kSamples = 100000;

struct Strips {
    std::vector<std::vector<float>> rows;
    std::vector<std::unique_ptr<CGraphModel>> graphs;
    Strips()
    {
        uint32_t seed = 1;
        rows.resize(kStrips);
        for (int s = 0; s < kStrips; ++s) {
            rows[s].resize(kSamples);
            for (int i = 0; i < kSamples; ++i) {
                seed = seed * 1664525u + 1013904223u;
                rows[s][i] = static_cast<float>(
                    3 * std::sin(i * 0.002 * (s + 1)) + ((seed >> 9) % 1000) / 500.0 - 1);
            }
            auto g = std::make_unique<CGraphModel>();
            g->PlotY(rows[s].data(), kSamples);
            graphs.push_back(std::move(g));
        }
    }
};

Strips& TheStrips()
{
    static Strips s;
    return s;
}

float OnePass()
{
    float acc = 0;
    for (const auto& row : TheStrips().rows) {
        float mn, mx;
        KxMinMax(row.data(), kSamples, mn, mx);
        acc += mx - mn;
    }
    return acc;
}

float AutoScaleAll()
{
    float acc = 0;
    for (auto& g : TheStrips().graphs) {
        CGraphAxis& y = g->Axes(2);
        y.SetAutoScale(true);
        y.SetAutoScale(false);
        float max = 0, min = 0;
        KxAutoScaleLimits(static_cast<float>(y.GetMaximum()), static_cast<float>(y.GetMinimum()),
            KxAutoScaleSpan(1.0f, 0), max, min);
        y.SetMinMax(min, max);
        acc += max - min;
    }
    return acc;
}

void BM_OnePass(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OnePass());
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMillisecond);

void BM_AutoScale16(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AutoScaleAll());
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_AutoScale16)->Unit(benchmark::kMillisecond);

template<class F> double Ms(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Both on the same data in one run, alternately, best of 30 each.
void BM_AutoScale16Ratio(benchmark::State& state)
{
    double pass = 0, autoscale = 0;
    for (auto _ : state) {
        pass = autoscale = 1e30;
        for (int round = 0; round < 30; ++round) {
            pass = std::min(pass, Ms([] { benchmark::DoNotOptimize(OnePass()); }));
            autoscale = std::min(autoscale, Ms([] { benchmark::DoNotOptimize(AutoScaleAll()); }));
        }
    }
    state.counters["pass_ms"] = pass;
    state.counters["autoscale_ms"] = autoscale;
    state.counters["autoscale_per_pass"] = autoscale / pass;
}
BENCHMARK(BM_AutoScale16Ratio)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
