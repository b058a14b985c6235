// Speed of the computed signals: GetData's calibrated reading against a plain
// count-to-float loop, the periodic functions and the integral, and the
// decimation filter over a long recording (compare bench/signals/sosfilt_bench.py).
#include "model/CBlock.h"
#include "model/signals/CButterworthFilter.h"
#include "model/DisplaySettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int kChannels = 16;
const int kSamples = 100000;
const double kPi = 3.14159265358979323846;

// 16 channels of a 1.2 Hz pulse-like wave with a little noise at 1000 samples/s.
CBlock& Recording()
{
    // Built on the first call and then shared by the benchmarks that read it. They call
    // Recording() before their timing loops, so filling the block is not measured.
    static CBlock block = [] {
        CBlock b;
        b.Init(kChannels, 1000);
        b.m_nShownChannels = kChannels;
        b.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
        for (int ch = 0; ch < kChannels; ++ch) {
            CChannel& c = b.GetChannel(ch);
            // The loop below writes m_samples by index and never grows it, so the size has to be
            // set first.
            c.SetSize(kSamples);
            for (int i = 0; i < kSamples; ++i) {
                const double v = 3000.0 * std::sin(2 * kPi * 1.2 * i / 1000.0 + ch) + (i * 7919 % 61);
                // The counts stay between 1096 (4096 - 3000) and 7156 (4096 + 3000 + 60), so the
                // cast to 16 bits cannot wrap. The noise product peaks at 99999 * 7919 =
                // 791892081, which still fits an int.
                c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(4096 + v);
            }
        }
        return b;
    }();
    return block;
}

void BM_ScaleBaseline(benchmark::State& state)
{
    CBlock& b = Recording();
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        for (int ch = 0; ch < kChannels; ++ch) {
            const CChannel& c = b.GetChannel(ch);
            const uint16_t* s = c.m_samples.data();
            // Local copies let the compiler keep both factors in registers; read through c, they
            // might have to be reloaded after each float written to out.
            const float scale = c.m_fScale, offset = c.m_fOffset;
            for (int i = 0; i < kSamples; ++i)
                out[static_cast<size_t>(i)] = static_cast<float>(s[i]) * scale + offset;
            // Together these two calls make the compiler treat the output as read. Without them it
            // could drop the loop, since nothing else uses out.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    // Counted the same way as in BM_GetDataRaw, so the two items-per-second figures compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}
BENCHMARK(BM_ScaleBaseline);

void BM_GetDataRaw(benchmark::State& state)
{
    CBlock& b = Recording();
    DisplaySettings d;
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        for (int ch = 0; ch < kChannels; ++ch) {
            benchmark::DoNotOptimize(b.GetData(ch, out.data(), kSamples, 0, d, kSamples));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}
BENCHMARK(BM_GetDataRaw);

// One channel's function over 100 000 samples; items are samples.
void BM_Function(benchmark::State& state)
{
    CBlock& b = Recording();
    const int code = static_cast<int>(state.range(0));
    DisplaySettings d;
    d.m_anFunction[1] = code;
    // Channel 1 is computed from channel 0, so the display limits below are set for index 0, the
    // source, and not for the computed channel.
    d.m_anSourceChannel[1] = 0;
    d.m_afDisplayMax[0] = 5.0f;
    d.m_afDisplayMin[0] = -5.0f;
    d.m_fIntegralReset = 30.0f;
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.GetData(1, out.data(), kSamples, 0, d, kSamples));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
// Each Arg is a separate run whose value reaches the function as state.range(0).
BENCHMARK(BM_Function)->ArgName("code")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(10);

// The decimation filter over 8 channels x 2.88 M values (one hour at 800
// scans/s), as a loader runs it: Reset, then every value of a row in turn.
const int kFilterChannels = 8;
const int kFilterValues = 2880000;

// The rows take about 184 MB (8 * 2880000 doubles) and live until the program ends. The in-place
// benchmarks overwrite them, so a benchmark that needs the unfiltered signal cannot count on
// finding it after those have run.
std::vector<std::vector<double>>& FilterRows()
{
    static std::vector<std::vector<double>> rows = [] {
        std::vector<std::vector<double>> r(kFilterChannels, std::vector<double>(kFilterValues));
        // The noise index is widened to 64 bits because 2879999 * 7919 is about 22.8 billion, far
        // beyond an int.
        for (int ch = 0; ch < kFilterChannels; ++ch)
            for (int i = 0; i < kFilterValues; ++i)
                r[ch][static_cast<size_t>(i)] = 2048.0 + 1000.0 * std::sin(2 * kPi * i / 1000.0 + ch)
                    + static_cast<double>(static_cast<int64_t>(i) * 7919 % 97);
        return r;
    }();
    return rows;
}

void BM_DecimationFilterPerValue(benchmark::State& state)
{
    auto& rows = FilterRows();
    // Results go to a separate buffer, so this benchmark leaves the shared rows as it found them.
    std::vector<double> work(kFilterValues);
    CButterworthFilter f;
    // Designed once outside the timing loop, so only the filtering is measured.
    f.Design(10);
    for (auto _ : state) {
        for (int ch = 0; ch < kFilterChannels; ++ch) {
            // One filter object serves the channels in turn; the reset keeps the end of one
            // channel from leaking into the start of the next.
            f.Reset();
            const std::vector<double>& x = rows[static_cast<size_t>(ch)];
            for (int i = 0; i < kFilterValues; ++i)
                work[static_cast<size_t>(i)] = f.Filter(x[static_cast<size_t>(i)]);
            benchmark::DoNotOptimize(work.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFilterChannels * static_cast<int64_t>(kFilterValues));
}
BENCHMARK(BM_DecimationFilterPerValue)->Unit(benchmark::kMillisecond);

void BM_DecimationFilterInPlace(benchmark::State& state)
{
    auto& rows = FilterRows();
    CButterworthFilter f;
    f.Design(10);
    for (auto _ : state) {
        // The rows are filtered again each time; a low-pass keeps them bounded.
        for (int ch = 0; ch < kFilterChannels; ++ch) {
            f.Reset();
            f.FilterInPlace(rows[static_cast<size_t>(ch)].data(), kFilterValues);
            benchmark::DoNotOptimize(rows[static_cast<size_t>(ch)].data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFilterChannels * static_cast<int64_t>(kFilterValues));
}
BENCHMARK(BM_DecimationFilterInPlace)->Unit(benchmark::kMillisecond);

void BM_DecimationFilterRows(benchmark::State& state)
{
    auto& rows = FilterRows();
    // The pointers stay valid because the rows are filtered in place and never resized.
    std::vector<double*> p;
    for (auto& r : rows)
        p.push_back(r.data());
    CButterworthFilter f;
    f.Design(10);
    for (auto _ : state) {
        f.FilterRowsInPlace(p.data(), kFilterChannels, kFilterValues);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    // One iteration covers 8 * 2880000 = 23.04 million values, as in the other two filter
    // benchmarks, so the three rates can be set side by side.
    state.SetItemsProcessed(state.iterations() * kFilterChannels * static_cast<int64_t>(kFilterValues));
}
BENCHMARK(BM_DecimationFilterRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
