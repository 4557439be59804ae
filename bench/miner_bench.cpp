// Block production: a template over a pool of 1,000 pay-to-public-key-hash spends, and a full kernel search over
// 100 coins and a 60-second window under a target no kernel meets (so every coin and second is tried).
#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "crypto/key.h"
#include "crypto/keyid.h"
#include "mining/miner.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "testutil/besttip.h"
#include "testutil/nullminerwallet.h"
#include "util/options.h"
#include "util/time.h"

#include "benchfunding.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t POOL_COUNT = 1000;
constexpr size_t KERNEL_COINS = 100;
constexpr int64_t KERNEL_WINDOW = 60;
constexpr int64_t BENCH_TIME = 1600000000;

// A data directory with one indexed funding block as the best chain, its outputs spent by POOL_COUNT pooled
// transactions; the index entries for the kernel search beside it.
class CMinerBench {
public:
    CNullMinerWallet wallet;
    CBlock blockFunding;
    CTransaction funding;
    std::deque<CBlockIndexEntry> entries;
    std::deque<uint256> hashes;

    CMinerBench() : savedOptions(mapOptions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        mapOptions["-datadir"] = path.string();
        mapOptions["-blockmaxsize"] = "999000";
        ClearDataDirectoryCache();
        SelectChainParameters(true);
        nCurrentBlockFile = 1;
        SetMockTime(BENCH_TIME);

        CKey key;
        key.MakeNewKey(true);
        const CKeyID keyId = key.GetPubKey().ComputeKeyID();
        const CScript scriptPay = CScript()
                                  << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyId.begin(), keyId.end())
                                  << OP_EQUALVERIFY << OP_CHECKSIG;
        CTransaction coinbase;
        coinbase.nTime = BENCH_TIME - 40 * 86400;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << std::vector<unsigned char>(4, 1));
        coinbase.vout.emplace_back();
        funding.nTime = coinbase.nTime;
        funding.vin.emplace_back(uint256(7), 0, CScript() << std::vector<unsigned char>(4, 2));
        for (size_t i = 0; i < POOL_COUNT; i++)
            funding.vout.emplace_back(100 * COIN_UNITS, scriptPay);
        blockFunding.nTime = coinbase.nTime;
        blockFunding.nBits = bnWorkTargetLimit.ToCompact();
        blockFunding.vtx = {coinbase, funding};
        const CDiskTxPos posFunding = StoreFundingBlock(blockFunding);

        // The funding block, a modifier generated a day later, and the tip.
        CBlockIndexEntry* pfrom =
            Add(nullptr, blockFunding.GetHash(), blockFunding.nTime, posFunding.nFile, posFunding.nBlockPos);
        pfrom->nVersion = blockFunding.nVersion;
        pfrom->hashMerkleRoot = blockFunding.hashMerkleRoot;
        pfrom->nNonce = blockFunding.nNonce;
        CBlockIndexEntry* pmod = Add(pfrom, uint256(0xB00), blockFunding.nTime + 86400, 0, 0);
        pmod->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pmod->nModifier = 0x0123456789abcdefULL;
        CBlockIndexEntry* ptip = Add(pmod, uint256(0xB01), BENCH_TIME - 60, 0, 0);
        LinkBestChain(ptip);

        LOCK(cs_main);
        for (uint32_t i = 0; i < POOL_COUNT; i++) {
            CTransaction tx;
            tx.nTime = BENCH_TIME - 100;
            tx.vin.emplace_back(funding.GetHash(), i);
            tx.vout.emplace_back(100 * COIN_UNITS - MIN_TX_FEE_UNITS * (1 + i % 7), scriptPay);
            std::vector<unsigned char> vchSig;
            if (!key.SignHash(SignatureHash(scriptPay, tx, 0, SIGHASH_ALL), vchSig))
                throw std::runtime_error("SignHash failed");
            vchSig.push_back(SIGHASH_ALL);
            tx.vin[0].scriptSig = CScript() << vchSig << key.GetPubKey();
            LOCK(txMemPool.cs);
            txMemPool.insertValidated(tx.GetHash(), tx);
        }
    }
    ~CMinerBench() {
        txMemPool.clear();
        for (const uint256& hash : hashes)
            mapBlockIndex.erase(hash);
        ForgetBestTip();
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        mapOptions = savedOptions;
        ClearDataDirectoryCache();
        SelectChainParameters(false);
        SetMockTime(0);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

private:
    OptionMap savedOptions;
    std::filesystem::path path;

    CBlockIndexEntry* Add(CBlockIndexEntry* pprev, const uint256& hash, uint32_t nTime, uint32_t nFile,
                          uint32_t nBlockPos) {
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.pprev = pprev;
        entry.nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        entry.nTime = nTime;
        entry.nBits = bnWorkTargetLimit.ToCompact();
        entry.nFile = nFile;
        entry.nBlockPos = nBlockPos;
        hashes.push_back(hash);
        entry.phashKey = &mapBlockIndex.emplace(hash, &entry).first->first;
        return &entry;
    }
};

void BM_CreateNewBlock1000Pooled(benchmark::State& state) {
    CMinerBench bench;
    for (auto _ : state) {
        auto pblock = CreateNewBlock(bench.wallet, true);
        if (pblock == nullptr || pblock->vtx.size() != POOL_COUNT + 1) state.SkipWithError("template incomplete");
        benchmark::DoNotOptimize(pblock);
    }
}
BENCHMARK(BM_CreateNewBlock1000Pooled)->Unit(benchmark::kMillisecond);

void BM_KernelSearch100Coins60Seconds(benchmark::State& state) {
    CMinerBench bench;
    const uint32_t nBits = 0x03000001; // no kernel meets it
    const CBlock header = [&] {
        CBlock b = bench.blockFunding;
        b.vtx.clear();
        return b;
    }();
    // The funding transaction lies right after the header, the transaction count and the coinbase.
    const uint32_t nOffset = static_cast<uint32_t>(BLOCK_HEADER_SIZE) + CompactSizeLength(2) +
                             static_cast<uint32_t>(TxSerializedSize(bench.blockFunding.vtx[0]));
    const uint256 hashHeader = header.GetHash();
    LOCK(cs_main);
    for (auto _ : state) {
        size_t nFound = 0;
        for (uint32_t n = 0; n < KERNEL_COINS; n++) {
            const COutPoint prevout(bench.funding.GetHash(), n);
            for (int64_t t = 0; t < KERNEL_WINDOW; t++) {
                uint256 hashProof, target;
                nFound += CheckStakeKernelHash(nBits, header, hashHeader, nOffset, bench.funding, prevout,
                                               static_cast<uint32_t>(BENCH_TIME - t), hashProof, target, false);
            }
        }
        if (nFound != 0) state.SkipWithError("a kernel met the impossible target");
    }
    state.SetItemsProcessed(state.iterations() * KERNEL_COINS * KERNEL_WINDOW);
}
BENCHMARK(BM_KernelSearch100Coins60Seconds)->Unit(benchmark::kMillisecond);

} // namespace
