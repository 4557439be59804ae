// The stake kernel check: the staking loop runs CheckStakeKernelHash for every coin and every second of its search
// window, so its rate bounds how many coins a wallet can stake. The staked block's hash is passed in, computed once
// as a search does, so a check costs about its kernel record's hash. BM_CheckStakeKernelHash times 1,000 checks per
// iteration and one scrypt hash of the staked block's header beside them, so that the columns give the check
// against the scrypt hash within one run; BM_KernelRecordHash is the record's hash alone.
//   taskset -c 5 ./build/bench/tovalint_bench --benchmark_filter='CheckStakeKernelHash|KernelRecordHash'
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "script/opcodes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>

namespace {

constexpr uint32_t BLOCK_TIME = 1596499200;
constexpr uint32_t HARD_BITS = 0x1c00ffff; // few kernels meet it, as in a real search

// The staked output's block and a later entry that generated the modifier, linked as the best chain.
class CKernelFixture {
public:
    CKernelFixture() {
        txPrev.nTime = BLOCK_TIME;
        txPrev.vin.emplace_back(uint256(1), 0);
        txPrev.vout.emplace_back(1000 * COIN_UNITS, CScript() << OP_1);
        blockFrom.nTime = BLOCK_TIME;
        blockFrom.nBits = 0x1d00ffff;
        blockFrom.vtx.push_back(txPrev);
        blockFrom.hashMerkleRoot = blockFrom.MakeMerkleTree();
        hashFrom = blockFrom.GetHash();
        hashModifier = uint256(0xBEEF);

        from.nVersion = blockFrom.nVersion;
        from.hashMerkleRoot = blockFrom.hashMerkleRoot;
        from.nTime = BLOCK_TIME;
        from.nBits = blockFrom.nBits;
        from.nNonce = blockFrom.nNonce;
        modifier.nTime = BLOCK_TIME + 8000;
        modifier.nBlockHeight = 1;
        modifier.nEntryFlags = ENTRY_MODIFIER_GENERATED;
        modifier.nModifier = 0x0123456789abcdefULL;
        modifier.pprev = &from;
        from.pnextBest = &modifier;
        from.phashKey = &mapBlockIndex.emplace(hashFrom, &from).first->first;
        modifier.phashKey = &mapBlockIndex.emplace(hashModifier, &modifier).first->first;
    }
    ~CKernelFixture() {
        mapBlockIndex.erase(hashFrom);
        mapBlockIndex.erase(hashModifier);
    }

    CTransaction txPrev;
    CBlock blockFrom;
    uint256 hashFrom;

private:
    uint256 hashModifier;
    CBlockIndexEntry from, modifier;
};

void BM_CheckStakeKernelHash(benchmark::State& state) {
    LOCK(cs_main);
    constexpr int CHECKS_PER_ITERATION = 1000;
    CKernelFixture fixture;
    const COutPoint prevout(fixture.txPrev.GetHash(), 0);
    uint32_t nTimeTx = BLOCK_TIME + 20 * 86400;
    uint256 hash, target;
    // The check must reach the record's hash, or it times an early refusal; whether the kernel meets the hard
    // target does not matter.
    (void)CheckStakeKernelHash(HARD_BITS, fixture.blockFrom, fixture.hashFrom, 81, fixture.txPrev, prevout, nTimeTx,
                               hash, target, false);
    const auto record = KernelRecordBytes(0x0123456789abcdefULL, BLOCK_TIME, 81, BLOCK_TIME, 0, nTimeTx);
    if (hash != DoubleSha256(std::span<const unsigned char>(record))) state.SkipWithError("no kernel hash reached");
    double checkSeconds = 0, scryptSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // One second further per attempt, as the search does.
        for (int i = 0; i < CHECKS_PER_ITERATION; i++) {
            benchmark::DoNotOptimize(CheckStakeKernelHash(HARD_BITS, fixture.blockFrom, fixture.hashFrom, 81,
                                                          fixture.txPrev, prevout, nTimeTx++, hash, target, false));
            benchmark::DoNotOptimize(hash);
        }
        const auto t1 = std::chrono::steady_clock::now();
        // A whole scrypt hash: GetHash would find the header's hash remembered.
        const BlockHeaderBytes header = fixture.blockFrom.HeaderBytes();
        benchmark::DoNotOptimize(ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(header)));
        const auto t2 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        checkSeconds += seconds;
        scryptSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * CHECKS_PER_ITERATION);
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    const double check = checkSeconds / (n * CHECKS_PER_ITERATION);
    state.counters["check ns"] = check * 1e9;
    state.counters["scrypt hash us"] = scryptSeconds / n * 1e6;
    state.counters["scrypt hash / check"] = scryptSeconds / n / check;
}
BENCHMARK(BM_CheckStakeKernelHash)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KernelRecordHash(benchmark::State& state) {
    uint32_t nTimeTx = BLOCK_TIME + 20 * 86400;
    for (auto _ : state) {
        const auto record = KernelRecordBytes(0x0123456789abcdefULL, BLOCK_TIME, 81, BLOCK_TIME, 0, nTimeTx++);
        benchmark::DoNotOptimize(DoubleSha256(std::span<const unsigned char>(record)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelRecordHash);

} // namespace
