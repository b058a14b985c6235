// A USB session from the emulated unit at the top of the speed table (one
// channel at 100000 samples/s; four channels at 20000, the highest speed the
// Channels page offers four), 60 s of data (KX_BENCH_SECONDS for another
// length) served ten times faster than a real unit (KX_BENCH_PACE; 0 serves
// as fast as it is read). Measured: the CPU time of the session's threads
// (the transfer thread, which includes the emulator producing the stream,
// and the live decoder) per second of data, in percent of one core; the
// emulator alone producing the same stream, for reference; and the samples
// lost (scans the unit sent that the loaded block does not hold; must be 0).
// The goal: the session's threads without the emulator below 5 % of one
// core per 100 000 samples/s, no loss at ten times real time.

#include "CUsbEmulator.h"
#include "acquisition/CAcquisitionSession.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CUsbLink.h"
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

// No window: the session's calls to the view do nothing.
class CNoView : public ISessionView {
public:
    void SetStartButtonText(const std::string&) override { }
};

// The session's UI timers on the bench's own loop.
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
        // A timer's handler may start or kill timers: collect first.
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
    return s ? std::max(1, std::atoi(s)) : 60;
}

double BenchPace()
{
    const char* s = std::getenv("KX_BENCH_PACE");
    return s ? std::atof(s) : 10.0;
}

void BM_UsbSession(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int speed = static_cast<int>(state.range(1));
    const int seconds = BenchSeconds();
    char tmpl[] = "/tmp/kx-bench-usb-XXXXXX";
    g_strProgramDir = mkdtemp(tmpl);
    CQuietMessenger messenger;
    SetMessenger(&messenger);
    g_nSoftwareType = 1;
    double cpu = 0.0, lost = 0.0, wrong = 0.0, wall = 0.0;
    for (auto _ : state) {
        KxUsbEmulatorConfig config;
        config.m_dPace = BenchPace();
        CUsbEmulator unit(config);
        CUsbLink link(unit);
        CKymaDoc doc;
        doc.OnNewDocument();
        CSerialPort port;
        CHardwareDiscovery discovery(doc, port);
        link.Attach(discovery);
        discovery.FindHardware();
        doc.m_nChannels = channels;
        doc.m_templateBlock.m_nRate = speed;
        for (CChannel& c : doc.m_templateBlock.m_channels)
            c.m_bHasData = 1;
        CNoView view;
        CLoopTimers timers;
        CAcquisitionSession session(doc, view, timers);
        session.SetSource(4, &link.m_source);
        const double before = WorkerCpuSeconds();
        const auto start = Clock::now();
        session.OnStop();
        const int target = seconds * speed;
        while (session.GetState() == CAcquisitionSession::State::Running && session.m_pBlock
            && session.m_pBlock->m_nSamples.load() < target) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            timers.Fire(session);
        }
        cpu = WorkerCpuSeconds() - before;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        session.OnStop();
        while (session.GetState() != CAcquisitionSession::State::Idle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            timers.Fire(session);
        }
        const CBlock& block = doc.m_blocks.back();
        const int64_t stored = block.GetChannel(0).GetSampleCount();
        lost = static_cast<double>(unit.ScansStreamed() - stored);
        int64_t bad = 0;
        for (int c = 0; c < channels; ++c)
            for (int64_t j = 0; j < stored; ++j)
                bad += block.GetChannel(c).GetSample(static_cast<int>(j))
                    != CUsbEmulator::SignalValue(config.m_eSignal, c + 1, j);
        wrong = static_cast<double>(bad);
    }
    // The emulator alone producing the same stream, on this thread.
    KxUsbEmulatorConfig config;
    config.m_dPace = 0.0;
    CUsbEmulator unit(config);
    CUsbUnit reader(unit);
    reader.UsbOpenUnit();
    reader.PrepareStart(
        UsbMakePlan(3, speed, std::vector<int>(static_cast<size_t>(channels), 1), false), 1, 1);
    reader.UsbVendorCmdWrite(kUsbReqStart, kUsbStartValue, 1);
    const int chunk = UsbReadSize(channels, 1, speed);
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    const double e0 = ThreadCpuSeconds();
    for (int64_t bytes = 0; bytes < 2LL * channels * speed * seconds; bytes += chunk)
        reader.UsbDataRead(buffer.data(), chunk);
    const double emulator = ThreadCpuSeconds() - e0;

    const double perSecond = 100.0 / seconds; // percent of one core per second of data
    const double per100k = 100000.0 / (static_cast<double>(channels) * speed);
    state.counters["cpu_pct_per_data_s"] = cpu * perSecond;
    state.counters["emulator_pct_per_data_s"] = emulator * perSecond;
    state.counters["session_net_pct_per_100k"] = (cpu - emulator) * perSecond * per100k;
    state.counters["goal_pct_per_100k"] = 5.0;
    state.counters["samples_lost"] = lost;
    state.counters["samples_wrong"] = wrong;
    state.counters["x_real_time"] = wall > 0 ? seconds / wall : 0.0;
    SetMessenger(nullptr);
}
} // namespace

BENCHMARK(BM_UsbSession)->Args({1, 100000})->Args({4, 20000})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
