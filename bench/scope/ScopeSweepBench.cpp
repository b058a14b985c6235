// Decoding a 16000-point scope sweep, the time per new sweep on the thread
// that records it and on the UI thread that keeps it:
// - the serial unit's sweep bytes (16000 points of one channel, 4000 of
//   four) through the sweep decoder into the hand-over buffer, published;
// - the USB unit's stream words (16000 points of two channels with the
//   marker word, and averaged 10 to 1) into the sweep;
// - the kept sweep loaded, named and marked as the block at STOP.
// Reference, in the same run: copying the sweep's bytes (memcpy).
// The goal (with the view's drawing of 100 overlaid sweeps and their mean,
// benchmarked with the view): under 20 ms per new sweep.

#include "acquisition/CSerialDecoder.h"
#include "acquisition/CSweepMailbox.h"
#include "acquisition/KxScopeBlock.h"
#include "model/CKymaDoc.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
enum { kPoints = 16000 };

std::vector<uint8_t> SerialSweepBytes(int channels, int points)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(2 * channels * points));
    for (int j = 0; j < points; ++j)
        for (int c = 0; c < channels; ++c) {
            const uint16_t word = static_cast<uint16_t>((c << 12) | ((j * 7 + c * 300) & 0x0FFF));
            bytes.push_back(static_cast<uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        }
    return bytes;
}

void BM_CopyReference(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SerialSweepBytes(1, kPoints);
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyReference)->Unit(benchmark::kMicrosecond);

void BM_SerialSweepDecode(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int points = kPoints / channels;
    const std::vector<uint8_t> bytes = SerialSweepBytes(channels, points);
    const int zero[8] = {7, 0, -3, 2, 0, 0, 0, 0};
    CSerialDecoder decoder;
    CSweepMailbox box;
    box.Prepare(static_cast<size_t>(points) * channels);
    std::vector<uint16_t> decoded;
    decoded.reserve(static_cast<size_t>(points + 2) * channels);
    for (auto _ : state) {
        decoder.Reset(channels, 1, zero);
        decoded.clear();
        const int scans = decoder.Decode(bytes.data(), static_cast<int>(bytes.size()), decoded);
        KxScopeSweep& sweep = box.Back();
        std::copy(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(scans) * channels,
            sweep.m_words.begin());
        sweep.m_nScans = scans;
        box.Publish();
        box.Take();
        benchmark::DoNotOptimize(box.Front().m_words.data());
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_SerialSweepDecode)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_UsbSweepWords(benchmark::State& state)
{
    const int average = static_cast<int>(state.range(0));
    const int w = 3; // two channels and the marker
    std::vector<uint16_t> stream(static_cast<size_t>(kPoints) * average * w);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint16_t>(i * 13);
    const std::vector<int> enabled = {0, 1};
    KxScopeSweep sweep;
    sweep.m_nChannels = 2;
    sweep.m_words.assign(static_cast<size_t>(kPoints) * w, 0);
    for (auto _ : state) {
        sweep.m_nScans = 0;
        KxUsbSweepWords(
            stream.data(), static_cast<int64_t>(kPoints) * average, w, average, enabled, true, sweep);
        benchmark::DoNotOptimize(sweep.m_words.data());
    }
}
BENCHMARK(BM_UsbSweepWords)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_KeepSweepBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int points = kPoints / channels;
    KxScopeSweep sweep;
    sweep.m_nChannels = channels;
    sweep.m_nScans = points;
    sweep.m_nRate = 16000 / channels;
    sweep.m_words.assign(static_cast<size_t>(points) * channels, 1234);
    CKymaDoc doc;
    doc.m_templateBlock.Init(channels, sweep.m_nRate);
    for (auto _ : state) {
        state.PauseTiming();
        doc.m_blocks.clear();
        doc.m_comments.clear();
        doc.m_fStartTime = -1.0f;
        const int index = doc.AddBlock();
        state.ResumeTiming();
        KxFinishSweepBlock(doc, index, &sweep);
        benchmark::DoNotOptimize(doc.m_blocks[0].GetChannel(0).GetSample(points - 1));
    }
}
BENCHMARK(BM_KeepSweepBlock)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
