// Block connection and the memory pool: connecting a block of 1,000 pay-to-public-key-hash spends inside a
// batch that is then discarded, and accepting 1,000 such spends into an emptied pool.
#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "crypto/key.h"
#include "crypto/keyid.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "testutil/grindnonce.h"
#include "util/options.h"

#include "benchfunding.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t SPEND_COUNT = 1000;

// A data directory holding one block file with a funding transaction of SPEND_COUNT outputs, indexed, and the
// SPEND_COUNT signed spends of those outputs.
class CConnectBench {
public:
    std::vector<CTransaction> vSpends;
    CBlock block;
    std::unique_ptr<CBlockIndexEntry> pindexPrev = std::make_unique<CBlockIndexEntry>();
    std::unique_ptr<CBlockIndexEntry> pindex = std::make_unique<CBlockIndexEntry>();
    uint256 hashBlock;

    CConnectBench() : savedOptions(mapOptions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        mapOptions["-datadir"] = path.string();
        ClearDataDirectoryCache();
        SelectChainParameters(true);
        nCurrentBlockFile = 1;

        CKey key;
        key.MakeNewKey(true);
        const CKeyID keyId = key.GetPubKey().ComputeKeyID();
        const CScript scriptPay = CScript()
                                  << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyId.begin(), keyId.end())
                                  << OP_EQUALVERIFY << OP_CHECKSIG;
        CTransaction coinbase;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript() << std::vector<unsigned char>(4, 1));
        coinbase.vout.emplace_back();
        CTransaction funding;
        funding.vin.emplace_back(uint256(7), 0, CScript() << std::vector<unsigned char>(4, 2));
        for (size_t i = 0; i < SPEND_COUNT; i++)
            funding.vout.emplace_back(COIN_UNITS, scriptPay);
        CBlock blockFunding;
        blockFunding.vtx = {coinbase, funding};
        StoreFundingBlock(blockFunding);

        for (uint32_t i = 0; i < SPEND_COUNT; i++) {
            CTransaction tx;
            tx.vin.emplace_back(funding.GetHash(), i);
            tx.vout.emplace_back(COIN_UNITS - MIN_TX_FEE_UNITS, scriptPay);
            std::vector<unsigned char> vchSig;
            if (!key.SignHash(SignatureHash(scriptPay, tx, 0, SIGHASH_ALL), vchSig))
                throw std::runtime_error("SignHash failed");
            vchSig.push_back(SIGHASH_ALL);
            tx.vin[0].scriptSig = CScript() << vchSig << key.GetPubKey();
            vSpends.push_back(tx);
        }
        block.hashPrevBlock = blockFunding.GetHash();
        block.vtx.push_back(coinbase);
        block.vtx[0].vin[0].scriptSig = CScript() << std::vector<unsigned char>(4, 3);
        block.vtx.insert(block.vtx.end(), vSpends.begin(), vSpends.end());
        // The block is stamped with its newest transaction's time, the coinbase with the block's, and it meets
        // the test network's work limit, as the block checks of connection demand.
        for (const CTransaction& tx : block.vtx)
            block.nTime = std::max(block.nTime, tx.nTime);
        block.vtx[0].nTime = block.nTime;
        block.nBits = bnWorkTargetLimit.ToCompact();
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        uint32_t nFile = 0;
        uint32_t nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("WriteToDisk failed");
        hashBlock = block.GetHash();
        pindex->phashKey = &hashBlock;
        pindex->pprev = pindexPrev.get();
        pindex->nFile = nFile;
        pindex->nBlockPos = nBlockPos;
        pindex->nBlockHeight = 1000;
        pindexPrev->nBlockHeight = 999;
    }
    ~CConnectBench() {
        txMemPool.clear();
        if (pSharedTxDb != nullptr) CTxDB("r").Close();
        mapOptions = savedOptions;
        ClearDataDirectoryCache();
        SelectChainParameters(false);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

private:
    OptionMap savedOptions;
    std::filesystem::path path;
};

void BM_ConnectBlock1000P2PKH(benchmark::State& state) {
    CConnectBench bench;
    for (auto _ : state) {
        CTxDB txdb("r+");
        txdb.TxnBegin();
        CWalletNotices notices;
        if (!ConnectBlock(bench.block, txdb, bench.pindex.get(), notices)) state.SkipWithError("ConnectBlock failed");
        txdb.TxnAbort();
    }
}
BENCHMARK(BM_ConnectBlock1000P2PKH)->Unit(benchmark::kMillisecond);

void BM_MemPoolAccept1000(benchmark::State& state) {
    CConnectBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        txMemPool.clear();
        state.ResumeTiming();
        CTxDB txdb("r");
        LOCK(cs_main);
        for (const CTransaction& tx : bench.vSpends)
            if (!txMemPool.accept(txdb, tx, nullptr)) state.SkipWithError("accept failed");
    }
}
BENCHMARK(BM_MemPoolAccept1000)->Unit(benchmark::kMillisecond);

} // namespace
