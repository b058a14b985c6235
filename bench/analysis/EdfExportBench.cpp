/*
 * Times KxExportEdf on an hour of synthetic 16-channel data against a plain fwrite of the same
 * number of sample bytes. Both benchmarks draw on one document, which Hour() builds at its first
 * call; they call it before their timed loop, so filling it is not measured. Each writes to one
 * temporary path at every pass and removes the file after the last.
 */
#include "analysis/KxRecordingExport.h"
#include "model/CKymaDoc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
const int kRate = 1000, kChannels = 16, kSeconds = 3600;

CKymaDoc& Hour()
{
    static CKymaDoc* doc = [] {
        auto* d = new CKymaDoc;
        CBlock b;
        b.Init(kChannels, kRate);
        for (int c = 0; c < kChannels; ++c) {
            auto& s = b.GetChannel(c).m_samples;
            s.resize(static_cast<size_t>(kRate) * kSeconds);
            // The cast keeps the low 16 bits, so the ramp wraps: in channel 0, i = 1772 gives
            // 65564, stored as 28.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<uint16_t>(i * 37 + static_cast<size_t>(c) * 1000);
        }
        d->m_blocks.push_back(std::move(b));
        // One mark every 30 s: k = 2 gives sample 60000 and 60.0 s.
        for (int k = 0; k < 100; ++k)
            d->m_comments.emplace_back("mark", 0, k * 30000, k * 30.0);
        return d;
    }();
    return *doc;
}

std::string Target(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/kx-bench-" + std::to_string(getpid()) + name;
}

void BM_EdfExport(benchmark::State& state)
{
    CKymaDoc& doc = Hour();
    std::string path = Target(".edf");
    for (auto _ : state) {
        KxExportResult r = KxExportEdf(doc, path);
        if (!r.bOk)
            state.SkipWithError(r.strError.c_str());
    }
    std::remove(path.c_str());
    // Two bytes a sample, 115 200 000 a pass; whatever else the export writes is left out of the
    // rate.
    state.SetBytesProcessed(state.iterations() * int64_t(kRate) * kSeconds * kChannels * 2);
}

// The same bytes in the same record layout (a second of each channel in
// turn), written with fwrite: the floor any writer has.
void BM_FwriteSameBytes(benchmark::State& state)
{
    CKymaDoc& doc = Hour();
    std::string path = Target(".raw");
    std::vector<short> record(static_cast<size_t>(kRate) * kChannels);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int r = 0; r < kSeconds; ++r) {
            for (int c = 0; c < kChannels; ++c) {
                const uint16_t* src = doc.m_blocks[0].GetChannel(c).m_samples.data() + size_t(r) * kRate;
                // Shifts 0..65535 to -32768..32767 to fit a short; channel 2, sample 5 of the
                // second lands at index 2005.
                for (int i = 0; i < kRate; ++i)
                    record[size_t(c) * kRate + size_t(i)] = static_cast<short>(int(src[i]) - 32768);
            }
            std::fwrite(record.data(), sizeof(short), record.size(), f);
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t(kRate) * kSeconds * kChannels * 2);
}
} // namespace

BENCHMARK(BM_EdfExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
