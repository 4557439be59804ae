// Start-up: loading an index of 10,000 blocks (one pass over the records, trust in height order, the tip
// restored) followed by the default verification of the newest 500 blocks at level 1.
#include "chain/blockfile.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "chain/warnings.h"
#include "mining/blockimport.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/time.h"

#include "benchdatadir.h"
#include "benchimportfile.h"
#include "benchwork.h"
#include "testutil/chainreset.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int INDEX_BLOCKS = CBenchImportFile::BLOCKS;

void ForgetChain() {
    ForgetChainState();
    if (pSharedTxDb != nullptr) CTxDB("r").Close();
}

// The grown chain's data directory, made on first use by importing the shared block file and removed at exit:
// growing it costs far more than the loads that are timed, so every run of the benchmark shares it.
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
        const CBenchImportFile& file = CBenchImportFile::Get();
        SelectChainParameters(true);
        // The clock hours past the file's last block, as for a node that imports it: it counts as catching up,
        // so the block files are committed every 500th block rather than at every block.
        SetMockTime(file.nLastTime + CATCHING_UP_TIP_AGE_SECONDS + 3600);
        if (!LoadBlockIndex(true)) throw std::runtime_error("first run failed");
        bnWorkTargetLimitTestNet = BenchWorkLimit();
        bnWorkTargetLimit = BenchWorkLimit();
        if (!LoadExternalBlockFile(file.Open()) || nBestHeight != INDEX_BLOCKS)
            throw std::runtime_error("the chain was not grown");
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
    bnWorkTargetLimitTestNet = BenchWorkLimit();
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
