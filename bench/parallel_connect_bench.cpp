// Connecting a block of 1,000 pay-to-public-key-hash spends with its signatures checked (the best chain is past
// the last fixed checkpoint, and the signature cache is off), on 1 and on 4 workers, in two shapes: spends of
// 1,000 different funding transactions of ordinary size, and spends of the outputs of one 34 KB funding
// transaction. Each iteration connects the block inside a batch that is then discarded and afterwards times
// fast VerifyHash calls of its own, so that one row gives both costs from the same minutes of the machine:
//   taskset -c 8-11 ./build/bench/tovalint_bench --benchmark_filter=ParallelConnect
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (taskset -c 8 for a row of one worker alone). Columns: microseconds per input and per VerifyHash, and their
// ratio. The fixture (funding blocks, signed spends) is built once per process.
#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/txdb.h"
#include "crypto/key.h"
#include "crypto/keyid.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "testutil/besttip.h"
#include "testutil/grindnonce.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/workerpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t SPEND_COUNT = 1000;
// VerifyHash calls timed after each connection: enough for a steady figure, few against the block's 1,000.
constexpr int VERIFY_PER_ITERATION = 100;
constexpr int32_t SPEND_HEIGHT = 1000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One data directory for the whole process, entered by each benchmark and left again, so that the other
// benchmarks' directories do not meet it.
class CConnectFixture {
public:
    CKey key;
    CScript scriptPay;
    // The digests the spends signed and their signatures (without the hash type): the VerifyHash figure
    // verifies these, each a different signature as in the block.
    std::vector<uint256> vSigHashes;
    std::vector<std::vector<unsigned char>> vSigs;
    CBlock blockDistinct; // spends of 1,000 funding transactions
    CBlock blockShared;   // spends of the 1,000 outputs of one funding transaction
    CBlockIndexEntry entryTip;
    CBlockIndexEntry entryDistinct;
    CBlockIndexEntry entryShared;

    CConnectFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        Enter();
        key.MakeNewKey(true);
        const CKeyID keyId = key.GetPubKey().ComputeKeyID();
        scriptPay = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyId.begin(), keyId.end())
                              << OP_EQUALVERIFY << OP_CHECKSIG;

        std::vector<CTransaction> vFunding;
        for (size_t i = 0; i < SPEND_COUNT; i++) {
            CTransaction tx;
            tx.vin.emplace_back(uint256(i + 1), 0, CScript() << std::vector<unsigned char>(72, 0x30));
            tx.vout.emplace_back(COIN_UNITS, scriptPay);
            tx.vout.emplace_back(COIN_UNITS, scriptPay);
            vFunding.push_back(tx);
        }
        CTransaction big;
        big.vin.emplace_back(uint256(SPEND_COUNT + 1), 0, CScript() << std::vector<unsigned char>(72, 0x30));
        big.vout.assign(SPEND_COUNT, CTxOut(COIN_UNITS, scriptPay));
        StoreIndexed(vFunding);
        StoreIndexed({big});

        hashTip = uint256(0x7117);
        entryTip.phashKey = &hashTip;
        entryTip.nBlockHeight = SPEND_HEIGHT - 1;
        std::vector<std::pair<const CTransaction*, uint32_t>> vFrom;
        for (const CTransaction& tx : vFunding)
            vFrom.emplace_back(&tx, 0);
        blockDistinct = SpendBlock(vFrom, entryDistinct, hashDistinct);
        vFrom.clear();
        for (uint32_t n = 0; n < SPEND_COUNT; n++)
            vFrom.emplace_back(&big, n);
        blockShared = SpendBlock(vFrom, entryShared, hashShared);
        Leave();
    }
    ~CConnectFixture() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // Makes the fixture's directory, its index and its easy work limit current, and its tip the best chain:
    // its height is past the last fixed checkpoint, so connection checks signatures.
    void Enter() {
        savedOptions = mapOptions;
        savedLimit = bnWorkTargetLimit;
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        mapOptions["-datadir"] = path.string();
        mapOptions["-maxsigcachesize"] = "0";
        ClearDataDirectoryCache();
        SelectChainParameters(true);
        bnWorkTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
        nCurrentBlockFile = 1;
        { CTxDB txdb("cr+"); }
        LOCK(cs_main);
        if (entryTip.phashKey != nullptr) LinkBestChain(&entryTip);
    }
    void Leave() {
        {
            LOCK(cs_main);
            ForgetBestTip();
        }
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        bnWorkTargetLimit = savedLimit;
        SelectChainParameters(false);
        mapOptions = savedOptions;
        ClearDataDirectoryCache();
        SetValidationWorkers(0);
    }

private:
    std::filesystem::path path;
    OptionMap savedOptions;
    CBigNum savedLimit;
    uint256 hashTip;
    uint256 hashDistinct;
    uint256 hashShared;

    // A block of the transactions behind a coinbase, written to the block files with every transaction indexed
    // at its place.
    static void StoreIndexed(const std::vector<CTransaction>& vtx) {
        CBlock block;
        CTransaction coinbase;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << std::vector<unsigned char>(4, 2));
        coinbase.vout.emplace_back();
        block.vtx.push_back(coinbase);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.MakeMerkleTree();
        uint32_t nFile = 0;
        uint32_t nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("WriteToDisk failed");
        uint32_t nTxPos = nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + CompactSizeLength(block.vtx.size());
        CTxDB txdb("r+");
        if (!txdb.TxnBegin()) throw std::runtime_error("TxnBegin failed");
        for (const CTransaction& tx : block.vtx) {
            if (!txdb.AddTxIndexEntry(tx, CDiskTxPos(nFile, nBlockPos, nTxPos)))
                throw std::runtime_error("AddTxIndexEntry failed");
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
        if (!txdb.TxnCommit()) throw std::runtime_error("TxnCommit failed");
    }

    // A work block on the tip of signed spends of the outputs, each paying the flat fee, written to the block
    // files; entry becomes its index entry.
    CBlock SpendBlock(const std::vector<std::pair<const CTransaction*, uint32_t>>& vFrom, CBlockIndexEntry& entry,
                      uint256& hash) {
        CBlock block;
        block.hashPrevBlock = entryTip.BlockHash();
        CTransaction coinbase;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << std::vector<unsigned char>(4, 3));
        coinbase.vout.emplace_back();
        block.vtx.push_back(coinbase);
        for (const auto& [ptxFrom, n] : vFrom) {
            CTransaction tx;
            tx.vin.emplace_back(ptxFrom->GetHash(), n);
            tx.vout.emplace_back(ptxFrom->vout[n].nValue - MIN_TX_FEE_UNITS, scriptPay);
            std::vector<unsigned char> vchSpendSig;
            const uint256 hashSig = SignatureHash(scriptPay, tx, 0, SIGHASH_ALL);
            if (!key.SignHash(hashSig, vchSpendSig)) throw std::runtime_error("SignHash failed");
            vSigHashes.push_back(hashSig);
            vSigs.push_back(vchSpendSig);
            vchSpendSig.push_back(SIGHASH_ALL);
            tx.vin[0].scriptSig = CScript() << vchSpendSig << key.GetPubKey().Raw();
            block.vtx.push_back(tx);
        }
        for (const CTransaction& tx : block.vtx)
            block.nTime = std::max(block.nTime, tx.nTime);
        block.vtx[0].nTime = block.nTime;
        block.nBits = bnWorkTargetLimit.ToCompact();
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        uint32_t nFile = 0;
        uint32_t nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("WriteToDisk failed");
        hash = block.GetHash();
        entry.phashKey = &hash;
        entry.pprev = const_cast<CBlockIndexEntry*>(&entryTip);
        entry.nFile = nFile;
        entry.nBlockPos = nBlockPos;
        entry.nBlockHeight = SPEND_HEIGHT;
        // The header fields, as acceptance gives them: the entry's record is written under the header's hash.
        entry.nVersion = block.nVersion;
        entry.hashMerkleRoot = block.hashMerkleRoot;
        entry.nTime = block.nTime;
        entry.nBits = block.nBits;
        entry.nNonce = block.nNonce;
        return block;
    }
};

CConnectFixture& Fixture() {
    static CConnectFixture fixture;
    return fixture;
}

void RunConnect(benchmark::State& state, const CBlock& block, CBlockIndexEntry& entry) {
    CConnectFixture& fixture = Fixture();
    fixture.Enter();
    SetValidationWorkers(static_cast<size_t>(state.range(0)));
    CKey verifier; // read from its bytes, as a script check reads it
    if (!verifier.SetPubKey(fixture.key.GetPubKey())) state.SkipWithError("SetPubKey failed");
    double connectSeconds = 0;
    double verifySeconds = 0;
    size_t nNextSig = 0;
    for (auto _ : state) {
        LOCK(cs_main);
        CTxDB txdb("r+");
        if (!txdb.TxnBegin()) state.SkipWithError("TxnBegin failed");
        CWalletNotices notices;
        const auto t0 = std::chrono::steady_clock::now();
        const bool fOk = ConnectBlock(block, txdb, &entry, notices);
        const auto t1 = std::chrono::steady_clock::now();
        txdb.TxnAbort();
        if (!fOk) state.SkipWithError("ConnectBlock failed");
        const auto t2 = std::chrono::steady_clock::now();
        for (int i = 0; i < VERIFY_PER_ITERATION; i++, nNextSig = (nNextSig + 1) % SPEND_COUNT)
            benchmark::DoNotOptimize(verifier.VerifyHash(fixture.vSigHashes[nNextSig], fixture.vSigs[nNextSig]));
        const auto t3 = std::chrono::steady_clock::now();
        connectSeconds += Seconds(t1 - t0);
        verifySeconds += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());
    const double inputMicros = connectSeconds / n / SPEND_COUNT * 1e6;
    const double verifyMicros = verifySeconds / n / VERIFY_PER_ITERATION * 1e6;
    state.counters["input us"] = inputMicros;
    state.counters["VerifyHash us"] = verifyMicros;
    state.counters["input/VerifyHash"] = verifyMicros > 0 ? inputMicros / verifyMicros : 0;
    fixture.Leave();
}

// The speed-up of 4 workers over 1 from the same minutes: each iteration connects the block once on 1 worker
// and once on 4 (the pools are made outside the timed parts); the reported time is the 4 workers'.
void RunSpeedup(benchmark::State& state, const CBlock& block, CBlockIndexEntry& entry) {
    CConnectFixture& fixture = Fixture();
    fixture.Enter();
    double oneSeconds = 0;
    double fourSeconds = 0;
    const auto connect = [&](size_t nWorkers) {
        SetValidationWorkers(nWorkers);
        ValidationWorkers();
        LOCK(cs_main);
        CTxDB txdb("r+");
        if (!txdb.TxnBegin()) state.SkipWithError("TxnBegin failed");
        CWalletNotices notices;
        const auto t0 = std::chrono::steady_clock::now();
        const bool fOk = ConnectBlock(block, txdb, &entry, notices);
        const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
        txdb.TxnAbort();
        if (!fOk) state.SkipWithError("ConnectBlock failed");
        return seconds;
    };
    for (auto _ : state) {
        oneSeconds += connect(1);
        const double seconds = connect(4);
        fourSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["1 worker ms"] = oneSeconds / n * 1e3;
    state.counters["4 workers ms"] = fourSeconds / n * 1e3;
    state.counters["speed-up"] = fourSeconds > 0 ? oneSeconds / fourSeconds : 0;
    fixture.Leave();
}

void BM_ParallelConnectSpeedupDistinctFunding(benchmark::State& state) {
    RunSpeedup(state, Fixture().blockDistinct, Fixture().entryDistinct);
}
void BM_ParallelConnectSpeedupSharedFunding(benchmark::State& state) {
    RunSpeedup(state, Fixture().blockShared, Fixture().entryShared);
}
BENCHMARK(BM_ParallelConnectSpeedupDistinctFunding)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelConnectSpeedupSharedFunding)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParallelConnect1000DistinctFunding(benchmark::State& state) {
    RunConnect(state, Fixture().blockDistinct, Fixture().entryDistinct);
}
void BM_ParallelConnect1000SharedFunding(benchmark::State& state) {
    RunConnect(state, Fixture().blockShared, Fixture().entryShared);
}
BENCHMARK(BM_ParallelConnect1000DistinctFunding)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelConnect1000SharedFunding)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The machine's own scaling for this work: the block's 1,000 signatures verified on the shared workers alone.
void BM_ParallelVerifyHash1000(benchmark::State& state) {
    CConnectFixture& fixture = Fixture();
    SetValidationWorkers(static_cast<size_t>(state.range(0)));
    const std::shared_ptr<CWorkerPool> pool = ValidationWorkers();
    CKey verifier;
    if (!verifier.SetPubKey(fixture.key.GetPubKey())) state.SkipWithError("SetPubKey failed");
    for (auto _ : state)
        pool->RunAll(SPEND_COUNT, [&](size_t i) {
            benchmark::DoNotOptimize(verifier.VerifyHash(fixture.vSigHashes[i], fixture.vSigs[i]));
        });
    SetValidationWorkers(0);
}
BENCHMARK(BM_ParallelVerifyHash1000)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
