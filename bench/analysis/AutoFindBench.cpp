// Auto Find of every peak over an hour at 1000 samples per second (a 1 Hz
// sine, so 3 600 peaks), cursor 1 on the next peak and cursor 2 a tenth of
// a second after it, on a 3 s stretch. "Rules" is the search as the window
// runs it, reading the block through the plot's ReadValues; "Window" is the
// analysis window's Auto Find command itself, replotting and adding a
// journal line at every step. "ReadEveryStretch" is the floor: each of the
// 3 600 stretches read once.

#include "analysis/CAnalysisPlot.h"
#include "analysis/CAnalysisStretch.h"
#include "analysis/CFindRules.h"
#include "analysis/ui/CAnalysis.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kRate = 1000;
constexpr int kSamples = 3600 * kRate;
constexpr int kStretch = 3 * kRate;

class CNullHost : public IDocHost {
public:
    void UpdateAllViews() override { }
};

struct CFixture {
    CNullHost host;
    CKymaDoc doc;
    CFixture()
    {
        doc.SetHost(&host);
        doc.m_nChannels = 1;
        CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
        b.Init(1, kRate);
        b.m_nShownChannels = 1;
        b.m_fStartTime = 0.0f;
        CChannel& c = b.GetChannel(0);
        c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
        c.SetUnitsLine(1.0f, 0.0f, "V");
        c.SetSize(kSamples);
        for (int i = 0; i < kSamples; ++i)
            c.m_samples[static_cast<size_t>(i)]
                = static_cast<uint16_t>((3.0 * std::sin(2.0 * M_PI * i / kRate) + 5.0) * 819.2);
        b.GetDuration();
        doc.m_nCurrentBlock = 0;
    }
};

CFixture& Fixture()
{
    static CFixture f;
    return f;
}

CFindRules EveryPeak()
{
    CFindRules rules;
    rules.m_nFindKind1 = kFindNextMax;
    rules.m_nFindKind2 = kFindCur1;
    rules.m_fFindOffset2 = 0.1f;
    rules.m_nRepeatUntil = kRepeatBlockEnd;
    return rules;
}

void BM_AutoFindRules(benchmark::State& state)
{
    CFixture& f = Fixture();
    CBlock& b = f.doc.m_blocks[0];
    int steps = 0;
    for (auto _ : state) {
        CAnalysisStretch stretch;
        stretch.SetBlock(kSamples, kRate, 0.0);
        stretch.SetCount(kStretch);
        stretch.SetFirst(0);
        stretch.SetCursor(1, 0);
        stretch.SetCursor(2, 100);
        CAnalysisPlot plot;
        CAnalysisPlot::CRequest r;
        r.channels = 1;
        r.count = kStretch;
        r.plotted = {true};
        plot.Load(b, f.doc.m_display, r);
        KxFindContext ctx;
        ctx.nSamples = kSamples;
        ctx.nRate = kRate;
        // The window reads through its plot, which holds the first stretch
        // and reads the block for the rest.
        ctx.read = [&](int channel, int first, int count, std::vector<float>& out) {
            out.assign(static_cast<size_t>(count), 0.0f);
            plot.ReadValues(channel, first, count, out.data());
        };
        steps = EveryPeak().AutoFind(stretch, ctx, [] {});
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_AutoFindRules)->Unit(benchmark::kMillisecond);

void BM_AutoFindWindow(benchmark::State& state)
{
    CFixture& f = Fixture();
    int steps = 0;
    size_t journal = 0;
    for (auto _ : state) {
        f.doc.m_fCursor1Time = 0.0f;
        f.doc.m_fCursor2Time = 3.0f;
        f.doc.m_strPendingJournal.clear();
        CAnalysis view(f.doc);
        view.resize(1600, 1000);
        view.OnInitialUpdate();
        view.show();
        view.OnActivateView(true);
        view.FindRules() = EveryPeak();
        steps = view.OnAutoFind();
        journal = f.doc.m_strPendingJournal.size();
    }
    state.counters["steps"] = steps;
    state.counters["journal_bytes"] = static_cast<double>(journal);
}
BENCHMARK(BM_AutoFindWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadEveryStretch(benchmark::State& state)
{
    CFixture& f = Fixture();
    CBlock& b = f.doc.m_blocks[0];
    std::vector<float> out(kStretch);
    for (auto _ : state) {
        float acc = 0;
        for (int first = 0; first + kStretch <= kSamples; first += kRate) {
            b.GetData(0, out.data(), kStretch, first, f.doc.m_display, kStretch);
            acc += out[static_cast<size_t>(kStretch / 2)];
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_ReadEveryStretch)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The window writes its log lines into the program folder: a folder of
    // its own, not wherever the benchmark runs.
    char folder[] = "/tmp/kx_bench_autofind_XXXXXX";
    if (mkdtemp(folder))
        g_strProgramDir = folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(KxProgramFile("ostrand.log").c_str());
    rmdir(folder);
    return 0;
}
