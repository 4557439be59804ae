// Importing a block file of 10,000 work blocks into a node that holds only the genesis block, on 1 and on 4
// workers: the headers of each window of records are hashed together on the workers before acceptance, the rest
// of acceptance runs in order. Each iteration starts from a fresh data directory (not timed):
//   taskset -c 8-11 ./build/bench/tovalint_bench --benchmark_filter=ParallelImport
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The file is made once per process (benchimportfile.h).
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "mining/blockimport.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/time.h"
#include "util/workerpool.h"

#include "benchdatadir.h"
#include "benchimportfile.h"
#include "benchwork.h"
#include "testutil/chainreset.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Fresh nodes for the shared import file.
class CImportFixture {
public:
    const CBenchImportFile& file = CBenchImportFile::Get();

    CImportFixture() : path(CBenchDataDir::MakeTempDirectory()), bnSavedTestNet(bnWorkTargetLimitTestNet) {}
    ~CImportFixture() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // A data directory holding only the genesis block, on the test network, then with the file's limit.
    void FreshNode() {
        ForgetNode();
        std::filesystem::remove_all(path / "node");
        std::filesystem::create_directory(path / "node");
        mapOptions["-datadir"] = (path / "node").string();
        ClearDataDirectoryCache();
        nCurrentBlockFile = 1;
        bnWorkTargetLimitTestNet = bnSavedTestNet;
        SelectChainParameters(true);
        // The clock hours past the file's last block, as for a node that imports a bootstrap file: it counts as
        // catching up, so the block files are committed every 500th block rather than at every block.
        SetMockTime(file.nLastTime + CATCHING_UP_TIP_AGE_SECONDS + 3600);
        if (!LoadBlockIndex(true)) throw std::runtime_error("LoadBlockIndex failed");
        bnWorkTargetLimitTestNet = BenchWorkLimit();
        bnWorkTargetLimit = BenchWorkLimit();
    }
    void RestoreLimit() const { bnWorkTargetLimitTestNet = bnSavedTestNet; }
    static void ForgetNode() {
        ForgetChainState();
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
    }

private:
    std::filesystem::path path;
    CBigNum bnSavedTestNet;
};

CImportFixture& Fixture() {
    static CImportFixture fixture;
    return fixture;
}

void BM_ParallelImport10000Blocks(benchmark::State& state) {
    CImportFixture& fixture = Fixture();
    const OptionMap savedOptions = mapOptions;
    SetValidationWorkers(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        fixture.FreshNode();
        FILE* file = fixture.file.Open();
        const auto start = std::chrono::steady_clock::now();
        const bool fLoaded = LoadExternalBlockFile(file);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
        if (!fLoaded || nBestHeight != CBenchImportFile::BLOCKS) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * CBenchImportFile::BLOCKS);
    CImportFixture::ForgetNode();
    SetValidationWorkers(0);
    fixture.RestoreLimit();
    SelectChainParameters(false);
    mapOptions = savedOptions;
    ClearDataDirectoryCache();
    SetMockTime(0);
}
BENCHMARK(BM_ParallelImport10000Blocks)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
