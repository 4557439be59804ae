// Importing a block file of 10,000 work blocks into a node that holds only the genesis block, on 1 and on 4
// workers: the headers of each window of records are hashed together on the workers before acceptance, the rest
// of acceptance runs in order. Each iteration starts from a fresh data directory (not timed):
//   taskset -c 8-11 ./build/bench/tovalint_bench --benchmark_filter=ParallelImport
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The file is made once per process; its blocks meet a target that nearly every hash meets, so that making it
// costs about one hash a block.
#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/genesis.h"
#include "chain/loadindex.h"
#include "chain/txdb.h"
#include "mining/blockimport.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/streams.h"
#include "util/time.h"
#include "util/version.h"
#include "util/workerpool.h"

#include "testutil/chainreset.h"
#include "testutil/grindnonce.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int IMPORT_BLOCKS = 10000;
// Far from the genesis block, as a chain grown later would be.
constexpr uint32_t FIRST_BLOCK_TIME = 1600000000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

class CImportFixture {
public:
    std::filesystem::path pathFile;
    uint32_t nLastTime = 0;

    CImportFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        pathFile = path / "bootstrap.dat";
        SelectChainParameters(true);
        bnSavedTestNet = bnWorkTargetLimitTestNet;
        uint256 hashPrev = BuildGenesisBlock().GetHash(); // on the network's own limit, which its header holds
        bnWorkTargetLimit = EasyLimit();
        // The target every block asks: the easiest, which spacing at the target spacing keeps.
        const uint32_t nBits = bnWorkTargetLimit.ToCompact();
        FILE* file = std::fopen(pathFile.string().c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot write the import file");
        for (int nHeight = 1; nHeight <= IMPORT_BLOCKS; nHeight++) {
            CBlock block;
            block.hashPrevBlock = hashPrev;
            block.nTime = FIRST_BLOCK_TIME + static_cast<uint32_t>(nHeight * nWorkSpacing);
            block.nBits = nBits;
            CTransaction coinbase;
            coinbase.nTime = block.nTime;
            coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                      CScript().PushNumber(nHeight) << std::vector<unsigned char>(4, 0));
            coinbase.vout.emplace_back(0, CScript());
            block.vtx.push_back(coinbase);
            block.hashMerkleRoot = block.MakeMerkleTree();
            GrindNonce(block);
            hashPrev = block.GetHash();
            nLastTime = block.nTime;
            CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
            ss << block;
            const uint32_t nSize = static_cast<uint32_t>(ss.size());
            std::fwrite(pchNetMagic, 1, NET_MAGIC_SIZE, file);
            std::fwrite(&nSize, 1, sizeof(nSize), file); // little-endian, as the machine is
            std::fwrite(&*ss.begin(), 1, ss.size(), file);
        }
        std::fclose(file);
        SelectChainParameters(false);
    }
    ~CImportFixture() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // Nearly every hash meets it: one hash a block makes the file.
    static CBigNum EasyLimit() { return CBigNum().AssignUint256(~uint256(0)); }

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
        SetMockTime(nLastTime + CATCHING_UP_TIP_AGE_SECONDS + 3600);
        if (!LoadBlockIndex(true)) throw std::runtime_error("LoadBlockIndex failed");
        bnWorkTargetLimitTestNet = EasyLimit();
        bnWorkTargetLimit = EasyLimit();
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
        FILE* file = std::fopen(fixture.pathFile.string().c_str(), "rb");
        const auto start = std::chrono::steady_clock::now();
        const bool fLoaded = LoadExternalBlockFile(file);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
        if (!fLoaded || nBestHeight != IMPORT_BLOCKS) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * IMPORT_BLOCKS);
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
