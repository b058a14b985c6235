// Review drawing of long windows: 16 strips of 100 000 samples, 1545 pixel
// columns each. "OnePass" is the floor: one vectorised read of every sample
// (its minimum and maximum). The graphs draw as the strips do it here: each
// strip an image of its own over its background layer, the background put
// back under the old curve and one min-max span per pixel column of the new
// one. "Redraw" draws the curves the graphs hold on another Y range at every
// frame (AutoScale, FullScale, a strip boundary moved): the columns' value
// ranges found in the samples are kept, only the rows are new. "NewWindow"
// hands the graphs another window of samples at every frame (scrolling) and
// draws it, the columns' ranges found in the new samples; the copy into the
// graphs is not timed there. "Polyline" hands every point to the painter. The last
// benchmark times them on the same data, alternately so that they meet the
// caches alike, the new window in its two steps (the copy into the graphs,
// then the drawing), and reports the drawings against OnePass and Polyline
// against the drawing of a new window.

#include "chart/CGraphModel.h"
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
#include <memory>
#include <vector>

namespace {
constexpr int kStrips = 16;
constexpr int kSamples = 100000;
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// Two windows apart by this many samples take turns in NewWindow.
constexpr int kShift = 1000;

struct Data {
    std::vector<std::vector<float>> rows;
    Data()
    {
        uint32_t seed = 1;
        rows.resize(kStrips);
        for (int s = 0; s < kStrips; ++s) {
            rows[s].resize(kSamples + kShift);
            for (int i = 0; i < kSamples + kShift; ++i) {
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
// background layer and a model holding its curve; the background is put
// back under the previous curve, then the new curve is drawn.
struct Strips {
    std::vector<QImage> images, backgrounds;
    std::vector<CGraphPainter> painters;
    std::vector<std::unique_ptr<CGraphModel>> models;
    int window = 0;
    bool yFlip = false;
    Strips()
        : images(kStrips)
        , backgrounds(kStrips)
        , painters(kStrips)
    {
        for (int s = 0; s < kStrips; ++s) {
            backgrounds[s] = QImage(kWidth, kHeight / kStrips, QImage::Format_RGB32);
            backgrounds[s].fill(Qt::white);
            models.push_back(std::make_unique<CGraphModel>());
            models[s]->XAxis().SetMinMax(0, kSamples - 1);
            models[s]->YAxis().SetMinMax(-5, 5);
            models[s]->Plots().Add().SetLineColor(0x800000);
        }
        HandOver();
    }
    // The graphs get the other window.
    void HandOver()
    {
        window = window ? 0 : kShift;
        for (int s = 0; s < kStrips; ++s)
            models[s]->PlotY(TheData().rows[s].data() + window, kSamples);
    }
    // The Y axes get the other range.
    void OtherYRange()
    {
        yFlip = !yFlip;
        for (int s = 0; s < kStrips; ++s)
            models[s]->YAxis().SetMinMax(yFlip ? -5.5 : -5, yFlip ? 4.5 : 5);
    }
};

KxPixelRect StripPlotArea()
{
    return {50, 11, kWidth - 5, kHeight / kStrips - 6};
}

void Draw(Strips& strips)
{
    for (int s = 0; s < kStrips; ++s)
        strips.painters[s].Paint(strips.images[s], strips.backgrounds[s], *strips.models[s], StripPlotArea());
}

void Redraw(Strips& strips)
{
    strips.OtherYRange();
    Draw(strips);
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

void BM_Redraw(benchmark::State& state)
{
    Strips strips;
    for (auto _ : state) {
        Redraw(strips);
        benchmark::DoNotOptimize(strips.images[0].constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

void BM_NewWindow(benchmark::State& state)
{
    Strips strips;
    for (auto _ : state) {
        // The copy into the graphs is the hand-over; the Ratios benchmark
        // times it apart.
        state.PauseTiming();
        strips.HandOver();
        state.ResumeTiming();
        Draw(strips);
        benchmark::DoNotOptimize(strips.images[0].constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_NewWindow)->Unit(benchmark::kMillisecond);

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
    double pass = 0, redraw = 0, handOver = 0, drawNew = 0, poly = 0;
    for (auto _ : state) {
        // Alternating, so all see the caches in the same state.
        pass = redraw = handOver = drawNew = 1e30;
        for (int round = 0; round < 30; ++round) {
            pass = std::min(pass, BestOf(1, [] { benchmark::DoNotOptimize(OnePass()); }));
            redraw = std::min(redraw, BestOf(1, [&] { Redraw(strips); }));
            // A new window in its two steps: the rows into the graphs, then
            // drawing them.
            handOver = std::min(handOver, BestOf(1, [&] { strips.HandOver(); }));
            drawNew = std::min(drawNew, BestOf(1, [&] { Draw(strips); }));
        }
        poly = BestOf(3, [&] { Polyline(image); });
    }
    state.counters["pass_ms"] = pass;
    state.counters["redraw_ms"] = redraw;
    state.counters["hand_over_ms"] = handOver;
    state.counters["draw_new_ms"] = drawNew;
    state.counters["polyline_ms"] = poly;
    state.counters["redraw_per_pass"] = redraw / pass;
    state.counters["draw_new_per_pass"] = drawNew / pass;
    state.counters["polyline_per_draw_new"] = poly / drawNew;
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
