// Review drawing of long windows: 16 strips of 100 000 samples, 1545 pixel
// columns each. "OnePass" is the floor: one vectorised read of every sample
// (its minimum and maximum). The graphs draw as the strips do it here: each
// strip an image of its own over its background layer, the background put
// back under the old curve and one min-max span per pixel column of the new
// one. "Redraw" draws the curves the graphs hold on another Y range at every
// frame (AutoScale, FullScale, a strip boundary moved): the columns' value
// ranges found in the samples are kept, only the rows are new ("RedrawFar"
// moves them by a third of the strip). "NewWindow"
// hands the graphs another window of samples at every frame (scrolling) and
// draws it, the columns' ranges found in the new samples; the copy into the
// graphs is not timed there. "Polyline" hands every point to the painter. The last
// benchmark times them on the same data, alternately so that they meet the
// caches alike, the new window in its two steps (the copy into the graphs,
// then the drawing), and reports the drawings against OnePass and Polyline
// against the drawing of a new window.
//
// The chart view's own hand-over is timed from the recorded counts, at
// 100 000 and 1 000 000 samples a strip: "OnePass16" is the floor there (the
// minimum and maximum of every stored 16-bit count), "NewWindowFrom/Counts" a
// new window as the view builds it now (each strip's counts copied into its
// graph, the columns found in the same read, drawn), "NewWindowFrom/Values"
// as it built it before (the calibrated values read into rows, copied into
// the graphs, the columns found on the values, drawn). BM_NewWindowRatios times the three
// alternately in one run and reports both windows against OnePass16.

#include "chart/CGraphModel.h"
#include "chart/ui/CGraphPainter.h"
#include "model/CBlock.h"
#include "model/DisplaySettings.h"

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

// Each strip's white background and a graph of one plot over n samples.
void AddStripGraphs(
    std::vector<QImage>& backgrounds, std::vector<std::unique_ptr<CGraphModel>>& models, int n)
{
    for (int s = 0; s < kStrips; ++s) {
        backgrounds[s] = QImage(kWidth, kHeight / kStrips, QImage::Format_RGB32);
        backgrounds[s].fill(Qt::white);
        models.push_back(std::make_unique<CGraphModel>());
        models[s]->XAxis().SetMinMax(0, n - 1);
        models[s]->YAxis().SetMinMax(-5, 5);
        models[s]->Plots().Add().SetLineColor(0x800000);
    }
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
        AddStripGraphs(backgrounds, models, kSamples);
        HandOver();
    }
    // The graphs get the other window.
    void HandOver()
    {
        window = window ? 0 : kShift;
        for (int s = 0; s < kStrips; ++s)
            models[s]->PlotY(TheData().rows[s].data() + window, kSamples);
    }
    // The Y axes get the other range, this far from the first.
    void OtherYRange(double shift = 0.5)
    {
        yFlip = !yFlip;
        for (int s = 0; s < kStrips; ++s)
            models[s]->YAxis().SetMinMax(yFlip ? -5 - shift : -5, yFlip ? 5 - shift : 5);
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

// The same with the curves moved by a third of the strip at every frame
// (AutoScale after a jump): most of what they cover changes.
void BM_RedrawFar(benchmark::State& state)
{
    Strips strips;
    for (auto _ : state) {
        strips.OtherYRange(3.0);
        Draw(strips);
        benchmark::DoNotOptimize(strips.images[0].constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * kSamples);
}
BENCHMARK(BM_RedrawFar)->Unit(benchmark::kMillisecond);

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

// --- From the recorded counts -------------------------------------------------

// A block of 16 channels of counts at the serial units' calibration, the
// same signals as above, samples + kShift long.
struct Recording {
    CBlock block;
    DisplaySettings display;
    int samples = 0;
    explicit Recording(int n)
        : samples(n)
    {
        block.Init(kStrips, 1000);
        block.m_nShownChannels = kStrips;
        uint32_t seed = 1;
        for (int s = 0; s < kStrips; ++s) {
            CChannel& c = block.GetChannel(s);
            c.SetUnitsLine(1.0f, 0.0f, "V");
            c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
            c.SetSize(n + kShift);
            for (int i = 0; i < n + kShift; ++i) {
                seed = seed * 1664525u + 1013904223u;
                double v
                    = 3 * std::sin(i * 0.002 * (s + 1) * 100000.0 / n) + ((seed >> 9) % 1000) / 500.0 - 1;
                c.m_samples[static_cast<size_t>(i)] = static_cast<uint16_t>(std::lround((v + 5) * 819.2));
            }
        }
    }
};

Recording& TheRecording(int n)
{
    static Recording small(100000);
    static Recording large(1000000);
    return n == small.samples ? small : large;
}

float OnePass16(const Recording& r)
{
    float acc = 0;
    for (int s = 0; s < kStrips; ++s) {
        uint16_t mn, mx;
        KxMinMaxCounts(r.block.GetChannel(s).m_samples.data(), r.samples, mn, mx);
        acc += static_cast<float>(mx - mn);
    }
    return acc;
}

// The strips' graphs and a window that moves by kShift at every hand-over.
struct ViewStrips {
    std::vector<QImage> images, backgrounds;
    std::vector<CGraphPainter> painters;
    std::vector<std::unique_ptr<CGraphModel>> models;
    std::vector<std::vector<float>> rows;
    int window = 0;
    explicit ViewStrips(int n)
        : images(kStrips)
        , backgrounds(kStrips)
        , painters(kStrips)
        , rows(kStrips)
    {
        AddStripGraphs(backgrounds, models, n);
    }
    void Draw()
    {
        for (int s = 0; s < kStrips; ++s)
            painters[s].Paint(images[s], backgrounds[s], *models[s], StripPlotArea());
    }
    // As the view does it now: the counts of each strip's stored channel.
    void NewWindowCounts(Recording& r)
    {
        window = window ? 0 : kShift;
        for (int s = 0; s < kStrips; ++s) {
            const CChannel* c = r.block.StoredSignalChannel(s, r.samples, window, r.display, r.samples);
            painters[s].PlotCounts(*models[s], c->m_samples.data() + window, r.samples, c->m_fScale,
                c->m_fOffset, StripPlotArea());
        }
        Draw();
    }
    // As the view did it before: the values read into rows, then copied.
    void NewWindowValues(Recording& r)
    {
        window = window ? 0 : kShift;
        for (int s = 0; s < kStrips; ++s) {
            rows[s].assign(static_cast<size_t>(r.samples), 0.0f);
            r.block.GetData(s, rows[s].data(), r.samples, window, r.display, r.samples);
            models[s]->PlotY(rows[s].data(), r.samples);
        }
        Draw();
    }
};

void BM_OnePass16(benchmark::State& state)
{
    Recording& r = TheRecording(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OnePass16(r));
    state.SetItemsProcessed(state.iterations() * kStrips * r.samples);
}
BENCHMARK(BM_OnePass16)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A new window at every frame, from the counts or (as before) the values.
void BM_NewWindowFrom(benchmark::State& state, bool fromCounts)
{
    Recording& r = TheRecording(static_cast<int>(state.range(0)));
    ViewStrips strips(r.samples);
    for (auto _ : state) {
        if (fromCounts)
            strips.NewWindowCounts(r);
        else
            strips.NewWindowValues(r);
        benchmark::DoNotOptimize(strips.images[0].constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrips * r.samples);
}
BENCHMARK_CAPTURE(BM_NewWindowFrom, Counts, true)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewWindowFrom, Values, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The three alternately, best of 30 rounds each, so that they meet the
// caches alike.
void BM_NewWindowRatios(benchmark::State& state)
{
    Recording& r = TheRecording(static_cast<int>(state.range(0)));
    ViewStrips counts(r.samples), values(r.samples);
    double pass = 0, fromCounts = 0, fromValues = 0;
    for (auto _ : state) {
        pass = fromCounts = fromValues = 1e30;
        for (int round = 0; round < 30; ++round) {
            pass = std::min(pass, BestOf(1, [&] { benchmark::DoNotOptimize(OnePass16(r)); }));
            fromCounts = std::min(fromCounts, BestOf(1, [&] { counts.NewWindowCounts(r); }));
            fromValues = std::min(fromValues, BestOf(1, [&] { values.NewWindowValues(r); }));
        }
    }
    state.counters["pass16_ms"] = pass;
    state.counters["counts_ms"] = fromCounts;
    state.counters["values_ms"] = fromValues;
    state.counters["counts_per_pass16"] = fromCounts / pass;
    state.counters["values_per_pass16"] = fromValues / pass;
}
BENCHMARK(BM_NewWindowRatios)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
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
