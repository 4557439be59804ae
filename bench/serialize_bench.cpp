#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// One value of each encoded length: 1, 3, 5 and 9 bytes.
constexpr uint64_t COMPACT_SIZES[] = {100, 1000, 100000, 0x100000000ULL};
// Values a reader accepts (at most MAX_SIZE): 1, 3 and 5 bytes.
constexpr uint64_t READABLE_COMPACT_SIZES[] = {100, 1000, 100000};

void BM_WriteCompactSize(benchmark::State& state) {
    const uint64_t n = COMPACT_SIZES[state.range(0)];
    CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    for (auto _ : state) {
        s.clear();
        WriteCompactSizeTo(s, n);
        benchmark::DoNotOptimize(s.size());
    }
}
BENCHMARK(BM_WriteCompactSize)->DenseRange(0, 3);

void BM_ReadCompactSize(benchmark::State& state) {
    const uint64_t n = READABLE_COMPACT_SIZES[state.range(0)];
    CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    for (auto _ : state) {
        // The write is part of the loop so that each read finds a value; the write alone is measured above.
        WriteCompactSizeTo(s, n);
        benchmark::DoNotOptimize(ReadCompactSize(s));
    }
}
BENCHMARK(BM_ReadCompactSize)->DenseRange(0, 2);

void BM_WriteUint256(benchmark::State& state) {
    const uint256 v = ~uint256() >> 7;
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    for (auto _ : state) {
        s.clear();
        s << v;
        benchmark::DoNotOptimize(s.size());
    }
}
BENCHMARK(BM_WriteUint256);

void BM_ReadUint256(benchmark::State& state) {
    const uint256 v = ~uint256() >> 7;
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    uint256 w;
    for (auto _ : state) {
        s << v;
        s >> w;
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_ReadUint256);

// Identity of a 32-byte object through the hashing writer (two SHA-256 blocks of work).
void BM_HashUint256(benchmark::State& state) {
    const uint256 v = ~uint256() >> 7;
    for (auto _ : state) {
        CSha256Writer h(STREAM_HASHING, NODE_PROTOCOL_VERSION);
        h << v;
        benchmark::DoNotOptimize(h.GetHash());
    }
}
BENCHMARK(BM_HashUint256);

} // namespace
