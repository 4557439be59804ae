// Block connection and pool acceptance with every signature checked, on the shared bench chain (benchchain.h),
// whose tip lies past the last fixed checkpoint: connecting a block of 1,000 pay-to-public-key-hash spends inside
// a batch that is then discarded, and accepting the same 1,000 spends into an emptied pool, both with the
// verified-signature cache off. The spends spend output 0 of 1,000 ordinary transactions (many_prev_txs) or the
// 1,000 outputs of one 34 KB transaction (one_prev_tx).
//
// The reported time is the operation's. Every iteration also times one fast VerifyHash of each of the same
// signatures, so that the columns set the cost per input beside one VerifyHash within one run:
//   taskset -c 5 ./build/bench/tovalint_bench --benchmark_filter='ConnectBlock|MemPoolAccept'
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "util/options.h"
#include "util/sync.h"

#include "benchchain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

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

void BM_ConnectBlock1000P2PKH(benchmark::State& state, BenchFunding funding) {
    CBenchChain& chain = CBenchChain::Get();
    CBenchChain::CUse use(chain);
    mapOptions["-maxsigcachesize"] = "0";
    LOCK(cs_main);
    const CBlock& block = chain.blocks[funding];
    CBlockIndexEntry* pindex = chain.BlockEntry(funding);
    if (Connect(WithBadFirstSignature(block), pindex)) state.SkipWithError("a bad signature was not checked");
    double connectSeconds = 0, verifySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool fOk = Connect(block, pindex);
        const double seconds = BenchSeconds(Clock::now() - t0);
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
