// Review drawing of long windows: 16 strips of 100 000 samples, 1545 pixel
// columns each. "OnePass" is the floor: one vectorised read of every sample
// (its minimum and maximum). "Envelope" is what the graphs do: the
// background put back under the old curve and one min-max span per pixel
// column of the new one. "Polyline" hands every point to the painter. The
// last benchmark times all three on the same data, the first two
// alternately so that both meet the caches alike, and reports Envelope /
// OnePass and Polyline / Envelope.

#include "chart/ui/CGraphPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kStrips = 16;
constexpr int kSamples = 100000;
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

struct Data {
    std::vector<std::vector<float>> rows;
    Data()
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
        }
    }
};

const Data& TheData()
{
    static Data d;
    return d;
}

KxPixelRect StripArea(int s)
{
    int h = kHeight / kStrips;
    return {50, s * h + 11, kWidth - 5, (s + 1) * h - 6};
}

float OnePass()
{
    float acc = 0;
    for (const auto& row : TheData().rows) {
        float mn, mx;
        KxMinMax(row.data(), kSamples, mn, mx);
        acc += mx - mn;
    }
    return acc;
}

// As the strips' graphs do it: each strip is an image of its own with its
// background layer; the background is put back under the previous curve,
// then the new curve is drawn.
struct Strips {
    std::vector<QImage> images, backgrounds;
    std::vector<CGraphPainter> painters;
    Strips()
        : images(kStrips)
        , backgrounds(kStrips)
        , painters(kStrips)
    {
        for (int s = 0; s < kStrips; ++s) {
            backgrounds[s] = QImage(kWidth, kHeight / kStrips, QImage::Format_RGB32);
            backgrounds[s].fill(Qt::white);
        }
    }
};

KxPixelRect StripPlotArea()
{
    return {50, 11, kWidth - 5, kHeight / kStrips - 6};
}

void Envelope(Strips& strips)
{
    for (int s = 0; s < kStrips; ++s) {
        KxCurve curve;
        curve.y = TheData().rows[s].data();
        curve.n = kSamples;
        curve.color = 0x800000;
        strips.painters[s].Paint(
            strips.images[s], strips.backgrounds[s], {curve}, 0, kSamples - 1, -5, 5, StripPlotArea());
    }
}

void Polyline(QImage& image)
{
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 0, 128), 0));
    QPolygonF line(kSamples);
    for (int s = 0; s < kStrips; ++s) {
        KxPixelRect a = StripArea(s);
        double sx = (a.Width() - 1) / double(kSamples - 1);
        double sy = (a.Height() - 1) / 10.0;
        const auto& row = TheData().rows[s];
        for (int i = 0; i < kSamples; ++i)
            line[i] = QPointF(a.left + i * sx, a.bottom - 1 - (row[i] + 5) * sy);
        p.drawPolyline(line);
    }
}

void BM_OnePass(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OnePass());
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMillisecond);

void BM_Envelope(benchmark::State& state)
{
    Strips strips;
    for (auto _ : state) {
        Envelope(strips);
        benchmark::DoNotOptimize(strips.images[0].constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMillisecond);

void BM_Polyline(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        Polyline(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_Polyline)->Unit(benchmark::kMillisecond);

template<class F> double BestOf(int runs, F f)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
    }
    return best;
}

// All three on the same data in one run, so the ratios compare like with like.
void BM_Render16x100kRatios(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    Strips strips;
    double pass = 0, env = 0, poly = 0;
    for (auto _ : state) {
        // Alternating, so both see the caches in the same state.
        pass = env = 1e30;
        for (int round = 0; round < 30; ++round) {
            pass = std::min(pass, BestOf(1, [] { benchmark::DoNotOptimize(OnePass()); }));
            env = std::min(env, BestOf(1, [&] { Envelope(strips); }));
        }
        poly = BestOf(3, [&] { Polyline(image); });
    }
    state.counters["pass_ms"] = pass;
    state.counters["envelope_ms"] = env;
    state.counters["polyline_ms"] = poly;
    state.counters["envelope_per_pass"] = env / pass;
    state.counters["polyline_per_envelope"] = poly / env;
}
BENCHMARK(BM_Render16x100kRatios)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
