// A card session on the simulated card: sixteen channels at 1000 samples/s
// and the highest aggregate rates asked of a card (one channel at 100000
// samples/s, the top of the speed list; sixteen channels at 12500, the
// 200 000 scans a second of a PCI-6024E), KX_BENCH_SECONDS of data (10 by
// default) at the card's own pace, or as fast as it is read with
// KX_BENCH_UNPACED=1. Measured: the CPU time of the session's threads (the
// reader, which includes the simulated card making its codes) per second of
// data, in percent of one core; the card alone making the same codes, for
// reference; the stop's load of the live buffer (the decoder: card
// averaging) per second of data; and the samples lost (scans the card gave
// that the loaded block does not hold; must be 0) and wrong.

#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CCardSource.h"
#include "acquisition/CSimulatedCard.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"
#include "model/CKymaDoc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

class CQuietMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string& text, KxButtons, KxIcon) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return KxAnswer::No;
    }
};

class CNoView : public ISessionView {
public:
    void SetStartButtonText(const std::string&) override { }
};

class CLoopTimers : public ISessionTimers {
public:
    void StartTimer(int id, int ms) override { m_timers[id] = {ms, NowMs() + ms}; }
    void KillTimer(int id) override { m_timers.erase(id); }
    int64_t NowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
    void Fire(CAcquisitionSession& s)
    {
        std::vector<int> due;
        for (auto& t : m_timers)
            if (t.second.second <= NowMs()) {
                t.second.second = NowMs() + t.second.first;
                due.push_back(t.first);
            }
        for (int id : due)
            if (m_timers.count(id))
                s.OnTimer(id);
    }

private:
    std::map<int, std::pair<int, int64_t>> m_timers;
};

// CPU seconds of every thread but the main one (the session's threads).
double WorkerCpuSeconds()
{
    double total = 0.0;
    const long tick = sysconf(_SC_CLK_TCK);
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return 0.0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == getpid())
            continue;
        std::string path = std::string("/proc/self/task/") + e->d_name + "/stat";
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            continue;
        char buf[1024] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char* p = std::strrchr(buf, ')');
        unsigned long utime = 0, stime = 0;
        if (p
            && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            total += static_cast<double>(utime + stime) / tick;
    }
    closedir(d);
    return total;
}

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int BenchSeconds()
{
    const char* s = std::getenv("KX_BENCH_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 10;
}

void BM_CardSession(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int speed = static_cast<int>(state.range(1));
    const int seconds = BenchSeconds();
    const char* unpaced = std::getenv("KX_BENCH_UNPACED");
    char tmpl[] = "/tmp/kx-bench-card-XXXXXX";
    g_strProgramDir = mkdtemp(tmpl);
    CQuietMessenger messenger;
    SetMessenger(&messenger);
    g_nSoftwareType = 0;
    double cpu = 0.0, lost = 0.0, wrong = 0.0, wall = 0.0, load = 0.0;
    for (auto _ : state) {
        KxSimulatedCardConfig config;
        config.m_bPaced = !(unpaced && *unpaced == '1');
        CSimulatedCard card(config);
        CCardSource source(card);
        CKymaDoc doc;
        doc.OnNewDocument();
        KxFindNIHardware(doc, card);
        doc.m_nChannels = channels;
        doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        CNoView view;
        CLoopTimers timers;
        CAcquisitionSession session(doc, view, timers);
        session.SetSource(0, &source);
        const double before = WorkerCpuSeconds();
        const auto start = Clock::now();
        session.OnStop();
        const int target = seconds * speed;
        const auto deadline = start + std::chrono::seconds(10 * seconds + 30);
        while (session.GetState() == CAcquisitionSession::State::Running && session.m_pBlock
            && session.m_pBlock->m_nSamples.load() < target && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            timers.Fire(session);
        }
        cpu = WorkerCpuSeconds() - before;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double t0 = ThreadCpuSeconds();
        session.OnStop();
        while (session.GetState() != CAcquisitionSession::State::Idle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            timers.Fire(session);
        }
        load = ThreadCpuSeconds() - t0;
        const CBlock& block = doc.m_blocks.back();
        const int64_t stored = block.GetChannel(0).GetSampleCount();
        const int m = CCardSource::AveragingFor(speed);
        lost = static_cast<double>(card.ScansRead() / m - stored);
        int64_t bad = 0;
        for (int c = 0; c < channels; ++c)
            for (int64_t j = 0; j < stored; ++j) {
                int sum = 0;
                for (int k = 0; k < m; ++k)
                    sum += CSimulatedCard::SimulatedCode(c, j * m + k);
                bad += block.GetChannel(c).GetSample(static_cast<int>(j)) != sum / m;
            }
        wrong = static_cast<double>(bad);
    }
    // The card alone making the same codes, on this thread.
    KxSimulatedCardConfig config;
    config.m_bPaced = false;
    CSimulatedCard card(config);
    card.Open(1);
    card.Configure(channels, speed * CCardSource::AveragingFor(speed));
    card.Start();
    std::vector<uint16_t> codes;
    const int64_t scans = static_cast<int64_t>(speed) * CCardSource::AveragingFor(speed) * seconds;
    const int64_t chunk = std::max<int64_t>(1, speed / 100);
    const double e0 = ThreadCpuSeconds();
    for (int64_t done = 0; done < scans; done += chunk)
        card.Read(chunk, codes);
    const double alone = ThreadCpuSeconds() - e0;

    const double perSecond = 100.0 / seconds;
    state.counters["cpu_pct_per_data_s"] = cpu * perSecond;
    state.counters["card_alone_pct_per_data_s"] = alone * perSecond;
    state.counters["reader_net_pct_per_data_s"] = (cpu - alone) * perSecond;
    state.counters["load_ms_per_data_s"] = load * 1000.0 / seconds;
    state.counters["samples_lost"] = lost;
    state.counters["samples_wrong"] = wrong;
    state.counters["x_real_time"] = wall > 0 ? seconds / wall : 0.0;
    SetMessenger(nullptr);
}
} // namespace

BENCHMARK(BM_CardSession)
    ->Args({16, 1000})
    ->Args({1, 100000})
    ->Args({16, 12500})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
