// Block production on the shared bench chain (benchchain.h): a template over a pool of 1,000 pay-to-public-key-hash
// spends, accepted into the pool first, so that their signatures are in the verified-signature cache as they are
// on a node; the spends spend output 0 of 1,000 ordinary transactions (many_prev_txs) or the 1,000 outputs of one
// 34 KB transaction (one_prev_tx). Every iteration also times one fast VerifyHash per pooled transaction, so the
// columns set the template's cost per transaction beside one VerifyHash (and through it beside pool acceptance,
// connect_bench.cpp) within one run.
//
// Beside it, the staking search of the test wallet over 100 coins and a 60-second window under a target no
// kernel meets, so that every coin and second is tried: for each coin it reads the coin's transaction and block
// header and hashes the header once, then checks 60 kernels. Every iteration also times ten scrypt hashes of the
// header and 6,000 kernel record hashes, from which the columns give the search in scrypt hashes and beside its
// expected cost, 100 scrypt hashes plus 6,000 kernel hashes.
//   taskset -c 5 ./build/bench/tovalint_bench --benchmark_filter='CreateNewBlock|KernelSearch'
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "mining/miner.h"
#include "util/options.h"
#include "util/sync.h"

#include "benchchain.h"
#include "mining/nullminerwallet.h"
#include "testutil/minerwallet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t KERNEL_COINS = 100;
constexpr int64_t KERNEL_WINDOW = 60;
constexpr size_t REFERENCE_SCRYPT_HASHES = 10;
constexpr uint32_t NO_KERNEL_BITS = 0x03000001; // no kernel meets it
constexpr int64_t VERIFY_EVERY_TEMPLATES = 8;

void BM_CreateNewBlock1000Pooled(benchmark::State& state, BenchFunding funding) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    mapOptions["-blockmaxsize"] = "999000";
    const CBenchSpends& pool = chain.poolSpends[funding];
    {
        LOCK(cs_main);
        CTxDB txdb("r");
        for (const CTransaction& tx : pool.vtx)
            if (!txMemPool.accept(txdb, tx, nullptr)) state.SkipWithError("pool acceptance failed");
    }
    CNullMinerWallet wallet;
    double templateSeconds = 0, verifySeconds = 0;
    int64_t nIteration = 0, nVerifyRounds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto pblock = CreateNewBlock(wallet, true);
        const double seconds = BenchSeconds(Clock::now() - t0);
        // The 1,000 VerifyHash calls it is judged against cost seven times the template: timed after every
        // eighth template, they still come from this run without making the suite slow.
        bool fValid = true;
        if (nIteration++ % VERIFY_EVERY_TEMPLATES == 0) {
            verifySeconds += TimeVerifyHash(pool, chain.keyVerify, fValid);
            nVerifyRounds++;
        }
        if (pblock == nullptr || pblock->vtx.size() != BENCH_SPEND_COUNT + 1 || !fValid)
            state.SkipWithError("template incomplete or VerifyHash failed");
        benchmark::DoNotOptimize(pblock);
        templateSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    if (nVerifyRounds > 0) verifySeconds *= static_cast<double>(nIteration) / static_cast<double>(nVerifyRounds);
    SetPerInputCounters(state, "tx us", templateSeconds, verifySeconds, BENCH_SPEND_COUNT);
}
BENCHMARK_CAPTURE(BM_CreateNewBlock1000Pooled, many_prev_txs, FUNDING_MANY_TXS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateNewBlock1000Pooled, one_prev_tx, FUNDING_ONE_TX)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_KernelSearch100Coins60Seconds(benchmark::State& state) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    CTestMinerWallet wallet(chain.keystore, chain.key);
    for (size_t i = 0; i < KERNEL_COINS; i++)
        wallet.vStakeable.emplace_back(chain.vFundingMany[i].GetHash(), 1);
    CKey keyStake;
    {
        // Under the stake limit the first second of the first coin is a kernel: the search reaches the kernel
        // hash, so the benchmark times real checks rather than early refusals.
        CTransaction txNew;
        txNew.nTime = BENCH_TIME;
        if (!wallet.CreateCoinStake(bnStakeTargetLimit.ToCompact(), KERNEL_WINDOW, 0, txNew, keyStake))
            state.SkipWithError("no kernel under the stake limit");
    }
    const CBlock& header = chain.fundingHeader;
    double searchSeconds = 0, scryptSeconds = 0, recordSeconds = 0;
    for (auto _ : state) {
        CTransaction txNew;
        txNew.nTime = BENCH_TIME;
        const auto t0 = Clock::now();
        const bool fFound = wallet.CreateCoinStake(NO_KERNEL_BITS, KERNEL_WINDOW, 0, txNew, keyStake);
        const auto t1 = Clock::now();
        // Whole scrypt hashes: GetHash would find the header's hash remembered.
        const BlockHeaderBytes headerBytes = header.HeaderBytes();
        for (size_t i = 0; i < REFERENCE_SCRYPT_HASHES; i++)
            benchmark::DoNotOptimize(
                ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(headerBytes)));
        const auto t2 = Clock::now();
        for (uint32_t n = 0; n < KERNEL_COINS; n++)
            for (int64_t t = 0; t < KERNEL_WINDOW; t++) {
                const auto record = KernelRecordBytes(0x0123456789abcdefULL, header.nTime, 81, header.nTime, n,
                                                      static_cast<uint32_t>(BENCH_TIME - t));
                benchmark::DoNotOptimize(DoubleSha256(std::span<const unsigned char>(record)));
            }
        const auto t3 = Clock::now();
        if (fFound) state.SkipWithError("a kernel met the impossible target");
        searchSeconds += BenchSeconds(t1 - t0);
        scryptSeconds += BenchSeconds(t2 - t1);
        recordSeconds += BenchSeconds(t3 - t2);
        state.SetIterationTime(BenchSeconds(t1 - t0));
    }
    state.SetItemsProcessed(state.iterations() * KERNEL_COINS * KERNEL_WINDOW);
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    const double scryptHash = scryptSeconds / (n * REFERENCE_SCRYPT_HASHES);
    const double reference = KERNEL_COINS * scryptHash + recordSeconds / n;
    state.counters["scrypt hash us"] = scryptHash * 1e6;
    state.counters["search in scrypt hashes"] = searchSeconds / n / scryptHash;
    state.counters["x (100 scrypt + 6000 kernel hashes)"] = searchSeconds / n / reference;
}
BENCHMARK(BM_KernelSearch100Coins60Seconds)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
