/*
 * Times one round trip of a 256-bit value through its hexadecimal text and back.
 */
#include "util/uint256.h"

#include <benchmark/benchmark.h>

static void BM_Uint256HexRoundTrip(benchmark::State& state) {
    uint256 v = ~uint256() >> 20;
    for (auto _ : state) {
        uint256 w(v.ToHex());
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_Uint256HexRoundTrip);
