// An hour of 16 channels at 1000 samples/s (about 115 MB of samples):
//   ReadBytes / WriteBytes  the file's bytes read from a warm cache into fresh
//                           memory, and written and synced to a new file;
//   ReadBytesReused         the same read into memory already in use (the
//                           copy from the cache alone, the strictest baseline);
//   Open / Save             the document's Open and Save of the same recording.
// Targets: Open within 10x ReadBytes, Save within 2x WriteBytes, and memory
// while open (heap in use and resident growth) at most 1.25x the raw sample
// bytes (the "heap_ratio" and "rss_ratio" counters of Open).
// The files go to KX_BENCH_DIR (default: the current folder), which should be
// a real disk, not a RAM file system.

#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kChannels = 16;
constexpr int kRate = 1000;
constexpr int kSeconds = 3600;
constexpr size_t kSamples = static_cast<size_t>(kRate) * kSeconds;
constexpr double kSampleBytes = 2.0 * kChannels * kSamples;

std::string Folder()
{
    const char* dir = std::getenv("KX_BENCH_DIR");
    return dir && *dir ? dir : std::filesystem::current_path().string();
}

std::string RecordingPath()
{
    return Folder() + "/bench-hour.kxd";
}

size_t HeapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

// Writes the recording once per run.
void MakeRecording()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    g_strProgramDir = Folder();
    CKymaDoc doc;
    doc.OnNewDocument();
    doc.m_templateBlock.Init(kChannels, kRate);
    doc.AddBlock();
    CBlock& b = doc.m_blocks[0];
    for (int c = 0; c < kChannels; ++c) {
        CChannel& ch = b.GetChannel(c);
        ch.SetSize(static_cast<int>(kSamples));
        for (size_t i = 0; i < kSamples; ++i)
            ch.m_samples[i] = static_cast<uint16_t>((i * 7 + c * 1000) & 0xFFF);
    }
    std::string error;
    if (!doc.WriteRecording(RecordingPath(), error))
        std::fprintf(stderr, "cannot write %s: %s\n", RecordingPath().c_str(), error.c_str());
}

void ReadBytes(benchmark::State& state)
{
    MakeRecording();
    size_t size = std::filesystem::file_size(RecordingPath());
    for (auto _ : state) {
        std::vector<char> bytes(size);
        int fd = ::open(RecordingPath().c_str(), O_RDONLY);
        size_t done = 0;
        while (done < size) {
            ssize_t r = ::read(fd, bytes.data() + done, size - done);
            if (r <= 0)
                break;
            done += static_cast<size_t>(r);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void ReadBytesReused(benchmark::State& state)
{
    MakeRecording();
    size_t size = std::filesystem::file_size(RecordingPath());
    std::vector<char> bytes(size);
    for (auto _ : state) {
        int fd = ::open(RecordingPath().c_str(), O_RDONLY);
        size_t done = 0;
        while (done < size) {
            ssize_t r = ::read(fd, bytes.data() + done, size - done);
            if (r <= 0)
                break;
            done += static_cast<size_t>(r);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void Open(benchmark::State& state)
{
    MakeRecording();
    double heapRatio = 0, rssRatio = 0, peakRatio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKymaDoc>();
        size_t heapBefore = HeapInUse();
        long rssBefore = StatusKb("VmRSS:");
        // Resets the resident peak, so VmHWM shows the peak of this open.
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        bool ok = doc->OnOpenDocument(RecordingPath());
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("open failed");
        heapRatio = (HeapInUse() - heapBefore) / kSampleBytes;
        rssRatio = (StatusKb("VmRSS:") - rssBefore) * 1024.0 / kSampleBytes;
        peakRatio = (StatusKb("VmHWM:") - rssBefore) * 1024.0 / kSampleBytes;
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["heap_ratio"] = heapRatio;
    state.counters["rss_ratio"] = rssRatio;
    state.counters["peak_rss_ratio"] = peakRatio;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSampleBytes));
}

void WriteBytes(benchmark::State& state)
{
    MakeRecording();
    size_t size = std::filesystem::file_size(RecordingPath());
    std::vector<char> bytes(size, 1);
    std::string path = Folder() + "/bench-plain.bin";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t done = 0;
        while (done < size) {
            ssize_t w = ::write(fd, bytes.data() + done, size - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        ::fsync(fd);
        ::close(fd);
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void Save(benchmark::State& state)
{
    MakeRecording();
    CKymaDoc doc;
    doc.OnOpenDocument(RecordingPath());
    std::string path = Folder() + "/bench-saved.kxd";
    for (auto _ : state) {
        if (!doc.OnSaveDocument(path))
            state.SkipWithError("save failed");
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSampleBytes));
}
} // namespace

BENCHMARK(ReadBytes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ReadBytesReused)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(WriteBytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
