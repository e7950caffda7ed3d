// Checksum throughput over a 64 KiB buffer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "comms.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The fixed seed yields the same bytes on each call, so the three checksums are measured over
// identical input.
std::vector<unsigned char> PatternBuffer() {
    std::vector<unsigned char> data(kBufferSize);
    std::uint32_t x = 0x12345678u;
    for (auto& byte : data) {
        // The product wraps modulo 2^32, which unsigned arithmetic guarantees.
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator cycle quickly: its lowest
        // byte repeats after at most 256 steps.
        byte = static_cast<unsigned char>(x >> 24);
    }
    return data;
}

template <typename Checksum>
void RunChecksum(benchmark::State& state, Checksum checksum) {
    CComms comms;
    const std::vector<unsigned char> data = PatternBuffer();
    for (auto _ : state) {
        // Without DoNotOptimize the unused result could let the compiler drop the call.
        benchmark::DoNotOptimize(checksum(comms, data.data(), data.size()));
    }
    // Each iteration covers the whole buffer, so 1000 iterations count as 65,536,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

void BM_Crc32(benchmark::State& state) {
    RunChecksum(state,
                [](CComms& c, const unsigned char* d, unsigned long n) { return c.Crc32(d, n); });
}

void BM_Crc16(benchmark::State& state) {
    RunChecksum(state,
                [](CComms& c, const unsigned char* d, unsigned long n) { return c.Crc16(d, n); });
}

void BM_Bcc(benchmark::State& state) {
    RunChecksum(state,
                [](CComms& c, const unsigned char* d, unsigned long n) { return c.Bcc(d, n); });
}

BENCHMARK(BM_Crc32);
BENCHMARK(BM_Crc16);
BENCHMARK(BM_Bcc);

}  // namespace
