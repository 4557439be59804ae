// Block connection and pool acceptance with every signature checked, on the shared bench chain (benchchain.h),
// whose tip lies past the last fixed checkpoint: connecting a block of 1,000 pay-to-public-key-hash spends inside
// a batch that is then discarded, on one worker, and accepting the same 1,000 spends into an emptied pool,
// both with the verified-signature cache off. The spends spend output 0 of 1,000 ordinary transactions
// (many_prev_txs) or the 1,000 outputs of one 34 KB transaction (one_prev_tx).
//
// The reported time is the operation's. Every iteration also times one fast VerifyHash of each of the same
// signatures on one thread, so that the columns set the cost per input beside one VerifyHash within one run:
//   taskset -c 5-8 ./build/bench/tovalint_bench --benchmark_filter='ConnectBlock|MemPoolAccept|VerifyHash1000'
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The speed-up rows connect the block on 1 and on 4 workers in each iteration, so that both figures come from the
// same minutes of a shared machine; the VerifyHash1000 rows show how the machine itself scales for this work.
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/workerpool.h"

#include "benchchain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

bool Connect(const CBlock& block, CBlockIndexEntry* pindex) {
    CTxDB txdb("r+");
    if (!txdb.TxnBegin()) return false;
    CWalletNotices notices;
    const bool fOk = ConnectBlock(block, txdb, pindex, notices);
    txdb.TxnAbort();
    return fOk;
}

// The same block with the first spend's signature spoiled: connection must refuse it, or it checks no signature.
CBlock WithBadFirstSignature(const CBlock& block) {
    CBlock bad = block;
    CScript& scriptSig = bad.vtx[1].vin[0].scriptSig;
    scriptSig[10] ^= 0x01; // inside the signature's R value
    bad.hashMerkleRoot = bad.MakeMerkleTree();
    GrindNonce(bad);
    return bad;
}

// The shared workers for one benchmark run: nWorkers of them, made before anything is timed.
class CUseWorkers {
public:
    explicit CUseWorkers(size_t nWorkers) {
        SetValidationWorkers(nWorkers);
        ValidationWorkers();
    }
    ~CUseWorkers() { SetValidationWorkers(0); }
    CUseWorkers(const CUseWorkers&) = delete;
    CUseWorkers& operator=(const CUseWorkers&) = delete;
};

double TimeConnect(const CBlock& block, CBlockIndexEntry* pindex, bool& fOk) {
    const auto t0 = Clock::now();
    fOk = Connect(block, pindex);
    return BenchSeconds(Clock::now() - t0);
}

void BM_ConnectBlock1000P2PKH(benchmark::State& state, BenchFunding funding) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    const CUseWorkers workers(1);
    mapOptions["-maxsigcachesize"] = "0";
    LOCK(cs_main);
    const CBlock& block = chain.blocks[funding];
    CBlockIndexEntry* pindex = chain.BlockEntry(funding);
    if (Connect(WithBadFirstSignature(block), pindex)) state.SkipWithError("a bad signature was not checked");
    double connectSeconds = 0, verifySeconds = 0;
    for (auto _ : state) {
        bool fOk = false;
        const double seconds = TimeConnect(block, pindex, fOk);
        bool fValid = false;
        verifySeconds += TimeVerifyHash(chain.spends[funding], chain.keyVerify, fValid);
        if (!fOk || !fValid) state.SkipWithError("ConnectBlock or VerifyHash failed");
        connectSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    SetPerInputCounters(state, "input us", connectSeconds, verifySeconds, BENCH_SPEND_COUNT);
}
BENCHMARK_CAPTURE(BM_ConnectBlock1000P2PKH, many_prev_txs, FUNDING_MANY_TXS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConnectBlock1000P2PKH, one_prev_tx, FUNDING_ONE_TX)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The speed-up of 4 workers over 1; the reported time is the 4 workers'. Both pools are made once and kept, as a
// node keeps its pool, and the iterations switch between them.
void BM_ConnectBlockSpeedup4Workers(benchmark::State& state, BenchFunding funding) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    mapOptions["-maxsigcachesize"] = "0";
    const CBlock& block = chain.blocks[funding];
    CBlockIndexEntry* pindex = chain.BlockEntry(funding);
    const std::shared_ptr<CWorkerPool> poolOne = MakeValidationWorkerPool(1);
    const std::shared_ptr<CWorkerPool> poolFour = MakeValidationWorkerPool(4);
    double oneSeconds = 0, fourSeconds = 0;
    LOCK(cs_main);
    for (auto _ : state) {
        bool fOne = false, fFour = false;
        UseValidationWorkerPool(poolOne);
        oneSeconds += TimeConnect(block, pindex, fOne);
        UseValidationWorkerPool(poolFour);
        const double seconds = TimeConnect(block, pindex, fFour);
        if (!fOne || !fFour) state.SkipWithError("ConnectBlock failed");
        fourSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    SetValidationWorkers(0);
    const double n = static_cast<double>(state.iterations());
    state.counters["1 worker ms"] = oneSeconds / n * 1e3;
    state.counters["4 workers ms"] = fourSeconds / n * 1e3;
    state.counters["speed-up"] = fourSeconds > 0 ? oneSeconds / fourSeconds : 0;
}
// A set count: the library would size it by the 4 workers' time alone, while each iteration also runs the
// 1-worker connection, which takes three times as long.
constexpr int SPEEDUP_ITERATIONS = 12;
BENCHMARK_CAPTURE(BM_ConnectBlockSpeedup4Workers, many_prev_txs, FUNDING_MANY_TXS)
    ->UseManualTime()
    ->Iterations(SPEEDUP_ITERATIONS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConnectBlockSpeedup4Workers, one_prev_tx, FUNDING_ONE_TX)
    ->UseManualTime()
    ->Iterations(SPEEDUP_ITERATIONS)
    ->Unit(benchmark::kMillisecond);

// The machine's own scaling for this work: the block's 1,000 signatures verified on the shared workers alone.
void BM_VerifyHash1000OnWorkers(benchmark::State& state) {
    const CBenchChain& chain = CBenchChain::Get();
    const CBenchSpends& spends = chain.spends[FUNDING_MANY_TXS];
    const CUseWorkers workers(static_cast<size_t>(state.range(0)));
    const std::shared_ptr<CWorkerPool> pool = ValidationWorkers();
    for (auto _ : state)
        pool->RunAll(spends.vSig.size(), [&](size_t i) {
            benchmark::DoNotOptimize(chain.keyVerify.VerifyHash(spends.vSigHash[i], spends.vSig[i]));
        });
}
BENCHMARK(BM_VerifyHash1000OnWorkers)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_MemPoolAccept1000Cold(benchmark::State& state, BenchFunding funding) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    mapOptions["-maxsigcachesize"] = "0";
    LOCK(cs_main);
    double acceptSeconds = 0, verifySeconds = 0;
    for (auto _ : state) {
        txMemPool.clear();
        const auto t0 = Clock::now();
        bool fOk = true;
        {
            CTxDB txdb("r");
            for (const CTransaction& tx : chain.spends[funding].vtx)
                fOk &= txMemPool.accept(txdb, tx, nullptr);
        }
        const double seconds = BenchSeconds(Clock::now() - t0);
        bool fValid = false;
        verifySeconds += TimeVerifyHash(chain.spends[funding], chain.keyVerify, fValid);
        if (!fOk || !fValid) state.SkipWithError("accept or VerifyHash failed");
        acceptSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    SetPerInputCounters(state, "tx us", acceptSeconds, verifySeconds, BENCH_SPEND_COUNT);
}
BENCHMARK_CAPTURE(BM_MemPoolAccept1000Cold, many_prev_txs, FUNDING_MANY_TXS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemPoolAccept1000Cold, one_prev_tx, FUNDING_ONE_TX)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
