// Hashes and big numbers on the paths every block and transaction takes. The scrypt block hash is measured
// beside OpenSSL's EVP_PBE_scrypt with the same parameters and input, the figure it has to beat:
//   taskset -c 2 ./build/bench/tovalint_bench --benchmark_filter=Scrypt
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "crypto/scrypt_internal.h"
#include "util/bignum.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> SampleHeader() {
    std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header;
    for (size_t i = 0; i < header.size(); i++)
        header[i] = static_cast<unsigned char>(i * 37 + 11);
    return header;
}

// Every iteration hashes another nonce, as the node does.
void BumpNonce(std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE>& header) {
    for (size_t i = SCRYPT_BLOCK_HEADER_SIZE - 4; i < SCRYPT_BLOCK_HEADER_SIZE && ++header[i] == 0; i++) {
    }
}

void BM_ScryptBlockHash(benchmark::State& state) {
    auto header = SampleHeader();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScryptBlockHash(header));
        BumpNonce(header);
    }
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScryptBlockHash);

void BM_ScryptOpenSslReference(benchmark::State& state) {
    auto header = SampleHeader();
    unsigned char out[32];
    for (auto _ : state) {
        if (EVP_PBE_scrypt(reinterpret_cast<const char*>(header.data()), header.size(), header.data(), header.size(),
                           SCRYPT_TABLE_ENTRIES, 1, 1, 0, out, sizeof(out)) != 1)
            state.SkipWithError("EVP_PBE_scrypt failed");
        benchmark::DoNotOptimize(out);
        BumpNonce(header);
    }
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScryptOpenSslReference);

// The cores alone, the one the build uses and the other, to show which suits the machine.
uint32_t* AlignedTable(std::vector<unsigned char>& scratch) {
    scratch.resize(SCRYPT_SCRATCHPAD_SIZE);
    const uintptr_t nMisalign = reinterpret_cast<uintptr_t>(scratch.data()) % SCRYPT_TABLE_ALIGNMENT;
    return reinterpret_cast<uint32_t*>(scratch.data() + (SCRYPT_TABLE_ALIGNMENT - nMisalign) % SCRYPT_TABLE_ALIGNMENT);
}

template <void (*Core)(uint32_t*, uint32_t*)> void BM_ScryptCore(benchmark::State& state) {
    std::vector<unsigned char> scratch;
    uint32_t* table = AlignedTable(scratch);
    uint32_t x[32] = {1, 2, 3};
    for (auto _ : state) {
        Core(x, table);
        benchmark::DoNotOptimize(x);
    }
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScryptCore<ScryptCorePortable>)->Name("BM_ScryptCorePortable");
#if defined(TOVALINT_SCRYPT_SSE2)
BENCHMARK(BM_ScryptCore<ScryptCoreSse2>)->Name("BM_ScryptCoreSse2");
#endif

void BM_DoubleSha256Header(benchmark::State& state) {
    auto header = SampleHeader();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DoubleSha256(header));
        BumpNonce(header);
    }
}
BENCHMARK(BM_DoubleSha256Header);

// Decoding nBits into a target and encoding it again, as retargeting and the work checks do.
void BM_BigNumCompactRoundTrip(benchmark::State& state) {
    uint32_t nBits = 0x1e0fffff;
    for (auto _ : state) {
        CBigNum target;
        target.AssignCompact(nBits);
        nBits = target.ToCompact();
        benchmark::DoNotOptimize(nBits);
    }
}
BENCHMARK(BM_BigNumCompactRoundTrip);

} // namespace
