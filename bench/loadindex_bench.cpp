// Start-up: loading an index of 10,000 blocks (one pass over the records, trust in height order, the tip
// restored) followed by the default verification of the newest 500 blocks at level 1.
#include "chain/accept.h"
#include "chain/blockfile.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "chain/warnings.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/time.h"

#include "benchdatadir.h"
#include "testutil/chainreset.h"
#include "testutil/grindnonce.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int INDEX_BLOCKS = 10000;
// Far from the genesis block, so the minimum proof since the genesis checkpoint is the (easy) limit.
constexpr uint32_t FIRST_BLOCK_TIME = 1600000000;

void ForgetChain() {
    ForgetChainState();
    if (pSharedTxDb != nullptr) CTxDB("r").Close();
}

// Grows a work chain with an easy target on the genesis block that the first load creates.
void GrowChain(int nHeight) {
    const CBigNum bnEasy = CBigNum().AssignUint256(~uint256(0) >> 1);
    bnWorkTargetLimitTestNet = bnEasy;
    bnWorkTargetLimit = bnEasy;
    LOCK(cs_main);
    while (nBestHeight < nHeight) {
        CBlock block;
        block.hashPrevBlock = hashBestChain;
        block.nTime = std::max<uint32_t>(pindexChainTip->nTime + static_cast<uint32_t>(nWorkSpacing), FIRST_BLOCK_TIME);
        block.nBits = NextTargetBits(pindexChainTip, false, block.nTime);
        CTransaction coinbase;
        coinbase.nTime = block.nTime;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(nBestHeight + 1) << std::vector<unsigned char>(4, 0));
        coinbase.vout.emplace_back(0, CScript());
        block.vtx.push_back(coinbase);
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        // The clock hours ahead of each new block, as for a node that downloads the chain: it counts as catching
        // up, so the block files are committed every 500th block rather than at every block.
        SetMockTime(block.nTime + CATCHING_UP_TIP_AGE_SECONDS + 3600);
        if (!ProcessBlock(nullptr, block)) throw std::runtime_error("block refused");
    }
}

// The grown chain's data directory, made on first use and removed at exit: growing it costs tens of thousands of
// scrypt hashes, far more than the loads that are timed, so every run of the benchmark shares it.
class CGrownChain {
public:
    static const CGrownChain& Get() {
        static const CGrownChain chain;
        return chain;
    }
    ~CGrownChain() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    CGrownChain(const CGrownChain&) = delete;
    CGrownChain& operator=(const CGrownChain&) = delete;

    std::filesystem::path path = CBenchDataDir::MakeTempDirectory();
    int64_t nTipTime = 0;

private:
    CGrownChain() {
        CBenchDataDir dataDir(path);
        const CBigNum bnSavedLimit = bnWorkTargetLimitTestNet;
        SelectChainParameters(true);
        if (!LoadBlockIndex(true)) throw std::runtime_error("first run failed");
        GrowChain(INDEX_BLOCKS);
        nTipTime = pindexChainTip->BlockTime();
        ForgetChain();
        bnWorkTargetLimitTestNet = bnSavedLimit;
        SelectChainParameters(false);
        SetMockTime(0);
    }
};

void BM_LoadBlockIndex10000(benchmark::State& state) {
    const CGrownChain& chain = CGrownChain::Get();
    CBenchDataDir dataDir(chain.path);
    // The state the chain was grown in: the easy work limit and the clock at its tip.
    const CBigNum bnSavedLimit = bnWorkTargetLimitTestNet;
    bnWorkTargetLimitTestNet = CBigNum().AssignUint256(~uint256(0) >> 1);
    SelectChainParameters(true);
    SetMockTime(chain.nTipTime);
    for (auto _ : state) {
        ForgetChain();
        if (!LoadBlockIndex(true) || nBestHeight != INDEX_BLOCKS) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * INDEX_BLOCKS);
    ForgetChain();
    bnWorkTargetLimitTestNet = bnSavedLimit;
    SelectChainParameters(false);
    SetMockTime(0);
}
BENCHMARK(BM_LoadBlockIndex10000)->Unit(benchmark::kMillisecond);

} // namespace
