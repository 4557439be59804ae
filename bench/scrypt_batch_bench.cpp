// Batch block hashing: 64 headers per call on each core, beside OpenSSL's EVP_PBE_scrypt in the same
// iterations. Every iteration hashes one batch (the time the benchmark reports) and then a few headers through
// OpenSSL, each timed on its own, so that the two rates in one row come from the same minutes of a machine whose
// speed drifts:
//   taskset -c 3 ./build/bench/tovalint_bench --benchmark_filter=ScryptBatch
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Columns: hashes/s of the batch, hashes/s of OpenSSL, and their ratio (the batch's speed-up over OpenSSL).
#include "crypto/scrypt.h"
#include "crypto/scrypt_internal.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t BATCH = 64;
// OpenSSL hashes per iteration: enough for a steady rate, few enough that the batch keeps most of the run.
constexpr size_t OPENSSL_PER_ITERATION = 16;

// Headers of consecutive nonces, as a miner or an import sees them; every iteration moves on to new ones.
void NextHeaders(std::vector<ScryptBlockHeader>& headers, uint32_t& nNonce) {
    for (auto& header : headers) {
        for (size_t i = 0; i < 76; i++)
            header[i] = static_cast<unsigned char>(i * 37 + 11);
        for (size_t i = 0; i < 4; i++)
            header[76 + i] = static_cast<unsigned char>(nNonce >> (8 * i));
        nNonce++;
    }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename HashBatch> void RunBatch(benchmark::State& state, HashBatch hashBatch) {
    std::vector<ScryptBlockHeader> headers(BATCH);
    std::vector<uint256> out(BATCH);
    uint32_t nNonce = 0;
    double batchSeconds = 0;
    double opensslSeconds = 0;
    unsigned char digest[32];
    for (auto _ : state) {
        NextHeaders(headers, nNonce);
        const auto start = std::chrono::steady_clock::now();
        hashBatch(headers, out);
        const auto batchEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.data());
        for (size_t i = 0; i < OPENSSL_PER_ITERATION; i++) {
            if (EVP_PBE_scrypt(reinterpret_cast<const char*>(headers[i].data()), headers[i].size(), headers[i].data(),
                               headers[i].size(), SCRYPT_TABLE_ENTRIES, 1, 1, 0, digest, sizeof(digest)) != 1)
                state.SkipWithError("EVP_PBE_scrypt failed");
            benchmark::DoNotOptimize(digest);
        }
        const auto opensslEnd = std::chrono::steady_clock::now();
        batchSeconds += Seconds(batchEnd - start);
        opensslSeconds += Seconds(opensslEnd - batchEnd);
        state.SetIterationTime(Seconds(batchEnd - start));
    }
    const double nIterations = static_cast<double>(state.iterations());
    const double batchRate = batchSeconds > 0 ? nIterations * BATCH / batchSeconds : 0;
    const double opensslRate = opensslSeconds > 0 ? nIterations * OPENSSL_PER_ITERATION / opensslSeconds : 0;
    state.counters["hashes/s"] = batchRate;
    state.counters["OpenSSL hashes/s"] = opensslRate;
    state.counters["x OpenSSL"] = opensslRate > 0 ? batchRate / opensslRate : 0;
}

void BM_ScryptBatch64(benchmark::State& state) {
    RunBatch(state, [](const std::vector<ScryptBlockHeader>& headers, std::vector<uint256>& out) {
        ScryptBlockHashBatch(headers, out);
    });
}
BENCHMARK(BM_ScryptBatch64)->UseManualTime()->Unit(benchmark::kMillisecond);

template <ScryptBatchCore CORE> void BM_ScryptBatch64On(benchmark::State& state) {
    if (!ScryptBatchCoreAvailable(CORE)) {
        state.SkipWithError("core not available on this processor");
        for (auto _ : state) {
        }
        return;
    }
    RunBatch(state, [](const std::vector<ScryptBlockHeader>& headers, std::vector<uint256>& out) {
        ScryptBlockHashBatchOn(CORE, headers, out);
    });
}
BENCHMARK(BM_ScryptBatch64On<ScryptBatchCore::PORTABLE>)
    ->Name("BM_ScryptBatch64Portable")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScryptBatch64On<ScryptBatchCore::INTERLEAVED>)
    ->Name("BM_ScryptBatch64Interleaved")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScryptBatch64On<ScryptBatchCore::AVX2>)
    ->Name("BM_ScryptBatch64Avx2")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
