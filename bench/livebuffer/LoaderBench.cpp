// LoadSerialBuffer on a one-hour serial buffer: 8 channels at 200 samples/s
// with averaging 4 (23.04 M words, 46 MB). Reports words per second and the
// loader's peak heap use beyond what was allocated before it ran; compare
// with sosfilt_reference.py (scipy.signal.sosfilt on as many values) and with
// the budget of 8 bytes per channel and scan plus the read buffer.

#include "model/CBlock.h"
#include "model/livebuffer/CLiveBufferFile.h"
#include "base/KxGlobals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// --- Heap accounting: every operator new/delete of the program -------------
namespace {
std::atomic<int64_t> g_nHeapNow {0};
std::atomic<int64_t> g_nHeapPeak {0};

void* Allocate(std::size_t n)
{
    // A header in front of each block remembers its size.
    void* p = std::malloc(n + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    int64_t now = g_nHeapNow.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
    int64_t peak = g_nHeapPeak.load();
    while (now > peak && !g_nHeapPeak.compare_exchange_weak(peak, now)) { }
    return static_cast<char*>(p) + 16;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    g_nHeapNow.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(base)));
    std::free(base);
}
} // namespace

void* operator new(std::size_t n)
{
    return Allocate(n);
}
void* operator new[](std::size_t n)
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace {

const int kChannels = 8;
const int kSpeed = 200;
const int kAveraging = 4;
const int kSeconds = 3600;
const int kSamples = kSpeed * kSeconds;
const int64_t kScans = static_cast<int64_t>(kSamples) * kAveraging;
const int64_t kWords = kScans * kChannels;

// The buffer is written once; each iteration links it under the live buffer
// name, so the loader's delete removes only the link.
class BufferOnDisk {
public:
    BufferOnDisk()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kymodex-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_strDir = pattern;
        g_strProgramDir = m_strDir;
        m_strMaster = m_strDir + "/master.buf";
        LiveBufferHeader h;
        h.m_nFormat = LiveBufferHeader::kFormatSerial;
        h.m_nChannels = kChannels;
        h.m_nSpeed = kSpeed;
        h.m_nAveraging = kAveraging;
        for (int c = 0; c < 8; ++c)
            h.m_anChannelWords[c] = 3 + c;
        CLiveBufferFile file;
        if (!file.Create(h, m_strMaster))
            std::abort();
        std::vector<uint16_t> scan(kChannels * 1000);
        uint32_t noise = 1;
        for (int64_t s = 0; s < kScans; s += 1000) {
            for (int i = 0; i < 1000; ++i)
                for (int c = 0; c < kChannels; ++c) {
                    noise = noise * 1664525u + 1013904223u;
                    int v = 2048 + static_cast<int>((s + i) % 400) - 200 + static_cast<int>(noise >> 26);
                    scan[static_cast<size_t>(i * kChannels + c)]
                        = static_cast<uint16_t>(c << 12 | (v & 0x0FFF));
                }
            file.AppendWords(scan.data(), scan.size());
        }
    }
    ~BufferOnDisk()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    void Place() const
    {
        ::unlink(KxLiveBufferPath().c_str());
        if (::link(m_strMaster.c_str(), KxLiveBufferPath().c_str()) != 0)
            std::abort();
    }

private:
    std::string m_strDir;
    std::string m_strMaster;
};

void BM_LoadSerialBufferOneHour(benchmark::State& state)
{
    static BufferOnDisk buffer;
    int64_t peakExtra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.Place();
        CBlock block;
        block.Init(16, kSpeed);
        block.m_nSamples.store(kSamples);
        const int64_t before = g_nHeapNow.load();
        g_nHeapPeak.store(before);
        state.ResumeTiming();

        bool ok = block.LoadSerialBuffer();

        state.PauseTiming();
        if (!ok || block.GetChannel(7).GetSampleCount() != kSamples)
            state.SkipWithError("load failed");
        peakExtra = std::max(peakExtra, g_nHeapPeak.load() - before);
        benchmark::DoNotOptimize(block.GetChannel(0).GetSample(kSamples - 1));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWords);
    const double readBuffer = 2.0 * kWords;
    const double budget = 8.0 * kWords + readBuffer;
    state.counters["peak_MB"] = static_cast<double>(peakExtra) / 1e6;
    state.counters["budget_MB"] = budget / 1e6;
    state.counters["read_buffer_MB"] = readBuffer / 1e6;
}

} // namespace

// Best of five single loads, as the sosfilt script reports its best of five.
BENCHMARK(BM_LoadSerialBufferOneHour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->DisplayAggregatesOnly();

BENCHMARK_MAIN();
