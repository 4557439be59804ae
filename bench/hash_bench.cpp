// Hashes and big numbers on the paths every block and transaction takes. The scrypt block hash is measured
// beside OpenSSL's EVP_PBE_scrypt with the same parameters and input, the figure it has to beat:
//   taskset -c 2 ./build/bench/tovalint_bench --benchmark_filter=Scrypt
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "crypto/scrypt_internal.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> SampleHeader() {
    std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header;
    for (size_t i = 0; i < header.size(); i++) header[i] = static_cast<unsigned char>(i * 37 + 11);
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
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScryptOpenSslReference);

// The core alone in the plain variant, to show what the vector code buys.
void BM_ScryptCorePortable(benchmark::State& state) {
    std::vector<unsigned char> scratch(SCRYPT_SCRATCHPAD_SIZE);
    auto* table = reinterpret_cast<uint32_t*>(
        scratch.data() + (SCRYPT_TABLE_ALIGNMENT - reinterpret_cast<uintptr_t>(scratch.data()) % SCRYPT_TABLE_ALIGNMENT));
    uint32_t x[32] = {1, 2, 3};
    for (auto _ : state) {
        ScryptCorePortable(x, table);
        benchmark::DoNotOptimize(x);
    }
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScryptCorePortable);

void BM_DoubleSha256Header(benchmark::State& state) {
    auto header = SampleHeader();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DoubleSha256(header));
        BumpNonce(header);
    }
}
BENCHMARK(BM_DoubleSha256Header);

} // namespace
