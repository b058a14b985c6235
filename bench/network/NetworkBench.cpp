// Live sharing's cost per datagram on each side: the transmitter writes the
// text, the player reads it back, for a Demo packet of 16 channels at 1000
// samples/s (125 scans) and for the largest datagram the receive buffer
// allows (16 000 samples). Beside each, the C library doing the same job
// (snprintf per number, strtol per number) as the reference. Sends and
// receives on a UDP socket pair over loopback give the kernel's share.

#include "network/KxDatagram.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {
std::vector<uint16_t> Samples(size_t n)
{
    std::vector<uint16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<uint16_t>((i * 7919) % 8191); // a serial unit's counts
    return s;
}

void Shape(benchmark::State& state, int& channels, int& scans)
{
    channels = 16;
    scans = static_cast<int>(state.range(0));
}

void BM_WriteDatagram(benchmark::State& state)
{
    int channels, scans;
    Shape(state, channels, scans);
    const auto samples = Samples(static_cast<size_t>(channels * scans));
    std::string text;
    for (auto _ : state) {
        text.clear();
        kx::AppendDatagram(text, channels, 1000, scans, samples.data());
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WriteDatagram_Reference_snprintf(benchmark::State& state)
{
    int channels, scans;
    Shape(state, channels, scans);
    const auto samples = Samples(static_cast<size_t>(channels * scans));
    std::string text;
    char number[16];
    for (auto _ : state) {
        text.clear();
        text += "16 1000 ";
        text += std::to_string(scans) + " ";
        for (uint16_t v : samples) {
            int n = std::snprintf(number, sizeof number, "%d ", static_cast<int16_t>(v));
            text.append(number, static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::string Wire(int channels, int scans)
{
    const auto samples = Samples(static_cast<size_t>(channels * scans));
    std::string text;
    kx::AppendDatagram(text, channels, 1000, scans, samples.data());
    text.push_back('\0');
    return text;
}

void BM_ReadDatagram(benchmark::State& state)
{
    int channels, scans;
    Shape(state, channels, scans);
    const std::string wire = Wire(channels, scans);
    kx::KxDatagram d;
    for (auto _ : state) {
        if (kx::ParseDatagram(wire.data(), wire.size(), d) != kx::DatagramError::None)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(d.m_anSamples.data());
    }
    state.counters["bytes"] = static_cast<double>(wire.size());
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadDatagram_Reference_strtol(benchmark::State& state)
{
    int channels, scans;
    Shape(state, channels, scans);
    const std::string wire = Wire(channels, scans);
    std::vector<uint16_t> out(static_cast<size_t>(channels * scans));
    for (auto _ : state) {
        const char* p = wire.c_str();
        char* end = nullptr;
        for (int i = 0; i < 3; ++i, p = end)
            std::strtol(p, &end, 10);
        for (uint16_t& v : out) {
            v = static_cast<uint16_t>(std::strtol(p, &end, 10));
            p = end;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One datagram out and in through the kernel on loopback (unicast: a
// benchmark does not touch the machine's multicast routes).
void BM_LoopbackSendReceive(benchmark::State& state)
{
    int channels, scans;
    Shape(state, channels, scans);
    const std::string wire = Wire(channels, scans);
    int rx = socket(AF_INET, SOCK_DGRAM, 0), tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(rx, reinterpret_cast<sockaddr*>(&addr), &len);
    timeval wait {1, 0}; // a datagram lost on the way must not hang the run
    setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (wire.size() > kx::kDatagramBufferBytes)
        state.SkipWithError("datagram larger than the receive buffer");
    std::vector<char> buffer(kx::kDatagramBufferBytes);
    int64_t lost = 0;
    for (auto _ : state) {
        sendto(tx, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        lost += recv(rx, buffer.data(), buffer.size(), 0) != static_cast<ssize_t>(wire.size());
    }
    close(rx);
    close(tx);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// 125 scans: the Demo's packet at 16 x 1000/s; 390 scans: about 31 000
// bytes of four-digit counts, the largest datagram the 32000-byte receive
// buffer takes.
BENCHMARK(BM_WriteDatagram)->Arg(125)->Arg(390);
BENCHMARK(BM_WriteDatagram_Reference_snprintf)->Arg(125)->Arg(390);
BENCHMARK(BM_ReadDatagram)->Arg(125)->Arg(390);
BENCHMARK(BM_ReadDatagram_Reference_strtol)->Arg(125)->Arg(390);
BENCHMARK(BM_LoopbackSendReceive)->Arg(125)->Arg(390);
} // namespace

BENCHMARK_MAIN();
