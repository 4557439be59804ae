// The stake kernel check: the staking loop runs CheckStakeKernelHash for every coin and every second of its search
// window, so its rate bounds how many coins a wallet can stake. Beside it, the kernel record's hash alone, to
// show how much of the check is the block-header hash of the staked output's block.
#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "crypto/hash.h"
#include "script/opcodes.h"

#include <benchmark/benchmark.h>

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
    CKernelFixture fixture;
    const COutPoint prevout(fixture.txPrev.GetHash(), 0);
    uint32_t nTimeTx = BLOCK_TIME + 20 * 86400;
    uint256 hash, target;
    for (auto _ : state) {
        // One second further per attempt, as the search does.
        benchmark::DoNotOptimize(CheckStakeKernelHash(HARD_BITS, fixture.blockFrom, fixture.hashFrom, 81,
                                                      fixture.txPrev, prevout, nTimeTx++, hash, target, false));
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckStakeKernelHash);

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
