// Looking back an hour into a Demo session of 16 channels at 1000 samples/s,
// on the real main chart view offscreen at 1920 x 1080. The hour is recorded
// in a moment by moving the session's clock on (set KX_BENCH_MINUTES for a
// shorter one). Measured:
// - first paint: from "Review" to the painted review of a 10-minute window
//   at the recording's end (that window decoded from the live buffer on the
//   loading thread, plotted and painted), beside the time until the whole
//   hour is read behind it and painted again, the loading thread's times
//   for both, and a second look a minute later (the earlier snapshot reused,
//   only the new minute decoded);
// - the recorder's CPU: the UI thread's CPU time for the Demo ticks of ten
//   seconds of recording with nothing else running, and the same while a
//   snapshot of the hour is decoded on its thread.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/ui/CQtSessionTimers.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {
class CQuietMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string&, KxButtons, KxIcon) override { return KxAnswer::No; }
};

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Records seconds of data in ticks of half a second (nothing counts as lost).
void Record(CKymaView& view, int seconds)
{
    for (int i = 0; i < 2 * seconds; ++i) {
        view.SessionTimers().MoveClockOn(500);
        view.Session().OnTimer(CAcquisitionSession::kDemoTimer);
    }
}

// UI-thread CPU of the Demo ticks that record seconds of data.
double RecorderCpuMs(CKymaView& view, int seconds)
{
    const double t0 = ThreadCpuMs();
    Record(view, seconds);
    return ThreadCpuMs() - t0;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_ReviewAnHourIn(benchmark::State& state)
{
    int minutes = 60;
    if (const char* s = std::getenv("KX_BENCH_MINUTES"))
        minutes = std::max(11, std::atoi(s));
    QTemporaryDir dir;
    g_strProgramDir = dir.path().toStdString();
    CQuietMessenger messenger;
    SetMessenger(&messenger);

    for (auto _ : state) {
        CKymaDoc doc;
        doc.OnNewDocument();
        doc.m_nDataSource = CAcquisitionSession::kDemoSource;
        doc.m_nChannels = 16;
        doc.m_display.SetDefaultStripBottoms(16);
        doc.m_templateBlock.m_nRate = 1000;
        doc.m_fDisplayTime = 10.0f;
        for (CChannel& c : doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        CKymaView view(doc);
        view.resize(1920, 1080);
        view.show();
        QCoreApplication::processEvents();

        view.OnStop();
        Record(view, minutes * 60 - 60);
        const double alone = RecorderCpuMs(view, 10);
        Record(view, 50);
        // The window is ten minutes long from here (beyond what halving and
        // doubling reach at this rate, set for the measurement).
        doc.m_fDisplayTime = 600.0f;

        QElapsedTimer t;
        t.start();
        view.OnReview();
        if (!WaitFor([&] { return view.ReviewShown(); }, 60000)) {
            state.SkipWithError("no review");
            break;
        }
        view.repaint();
        const double firstPaint = t.nsecsElapsed() / 1e6;
        const bool windowFirst = !view.ReviewComplete();
        if (!WaitFor([&] { return view.ReviewComplete(); }, 60000)) {
            state.SkipWithError("no whole review");
            break;
        }
        view.repaint();
        const double wholePaint = t.nsecsElapsed() / 1e6;
        const double windowDecode = view.LiveReview().LastWindowMs();
        const double decode = view.LiveReview().LastDecodeMs();
        const int shownSamples = view.ReviewBlock()->GetChannel(0).GetSampleCount();

        // A minute later, back and looking again: the snapshot reused.
        view.OnBackToLive();
        Record(view, 60);
        doc.m_fDisplayTime = 600.0f;
        t.restart();
        view.OnReview();
        WaitFor([&] { return view.ReviewComplete(); }, 60000);
        view.repaint();
        const double secondPaint = t.nsecsElapsed() / 1e6;
        const double secondDecode = view.LiveReview().LastDecodeMs();
        view.OnBackToLive();

        // The recorder while a snapshot of the hour is decoded beside it.
        CLiveReview other;
        std::unique_ptr<CBlock> none;
        other.Request(doc.m_blocks.back(), false, doc.m_blocks.back().m_nSamples.load(), std::move(none));
        const double during = RecorderCpuMs(view, 10);
        const bool overlapped = other.Loading();
        other.Finish();
        // The same hour read whole, with no window first (its decoding, beside the recorder).
        const double wholeAlone = other.LastDecodeMs();

        state.SetIterationTime(firstPaint / 1e3);
        state.counters["first_paint_ms"] = firstPaint;
        state.counters["first_paint_goal_ms"] = 200;
        state.counters["window_shown_first"] = windowFirst ? 1 : 0;
        state.counters["window_decode_ms"] = windowDecode;
        state.counters["whole_paint_ms"] = wholePaint;
        state.counters["snapshot_decode_ms"] = decode;
        state.counters["snapshot_samples"] = shownSamples;
        state.counters["again_paint_ms"] = secondPaint;
        state.counters["again_decode_ms"] = secondDecode;
        state.counters["recorder_cpu_ms_alone"] = alone;
        state.counters["recorder_cpu_ms_reviewing"] = during;
        state.counters["decode_still_running_after"] = overlapped ? 1 : 0;
        state.counters["whole_decode_no_window_ms"] = wholeAlone;
        view.OnStop();
        WaitFor([&] { return view.Session().GetState() == CAcquisitionSession::State::Idle; }, 60000);
    }
    SetMessenger(nullptr);
}
BENCHMARK(BM_ReviewAnHourIn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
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
