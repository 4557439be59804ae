// The chain that the connection, pool and template benchmarks and the kernel search share, built once per process
// in a data directory of its own on the test network. The test network's last fixed checkpoint is its genesis
// block and the tip stands four blocks above it, so block connection checks every signature, as it does for any
// block past the last checkpoint.
//
//   height 0  the test network's genesis block
//   height 1  1,000 funding transactions of ordinary size (one input, two outputs of 100 coins each)
//   height 2  one funding transaction of 1,000 outputs of 100 coins (about 34 KB)
//   height 3  an index entry that generated a stake modifier a day after the funding blocks
//   height 4  the tip, an index entry ten minutes before the benchmark clock
//
// The funding blocks lie in the block files and their transactions in the transaction index. Two blocks of 1,000
// pay-to-public-key-hash spends sit on the tip, one spending output 0 of each ordinary funding transaction and one
// spending every output of the large one; connection and pool acceptance use their spends. Template pools are
// other spends of the same outputs (with fees of their own), so that the signatures the template benchmarks put
// in the verified-signature cache are never those the cold benchmarks check. The proof of work of the blocks
// meets an easy work limit that the benchmarks set while they run, so that building the chain costs a few scrypt
// hashes instead of tens of thousands.
//
// The staking benchmarks use a second chain of the same kind (CBenchChain::GetWithStakeBlocks) whose coins lie in
// blocks of their own, as a staking wallet's do: between the large funding block and the modifier entry it holds
// BENCH_STAKE_BLOCKS blocks a minute apart, each with one payment of 100 coins to the key, every fifth of them
// generating a stake modifier, as a chain does once per 300-second slot; the modifier entry and the tip follow
// at their times, and there are no spends.
//
// Each benchmark run enters the chain through a CBenchChain::CUse, which sets the data directory, the test
// network's parameters, the clock and the best chain, and puts everything back when it ends, so that the
// benchmarks with chains of their own can run in between.
#pragma once

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/genesis.h"
#include "chain/mempool.h"
#include "chain/txdb.h"
#include "crypto/key.h"
#include "crypto/keyid.h"
#include "script/keystore.h"
#include "script/opcodes.h"
#include "script/sighash.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/time.h"

#include "benchwork.h"
#include "testutil/besttip.h"
#include "testutil/grindnonce.h"
#include "testutil/scriptfixtures.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr size_t BENCH_SPEND_COUNT = 1000;
inline constexpr size_t BENCH_STAKE_BLOCKS = 1000;
inline constexpr uint32_t BENCH_TIME = 1600000000;
// The funding blocks' time: 40 days before the clock, so their outputs are old enough to stake at full weight.
inline constexpr uint32_t BENCH_FUNDING_TIME = BENCH_TIME - 40 * 86400;
inline constexpr int64_t BENCH_OUTPUT_VALUE = 100 * COIN_UNITS;

// Which funding the spends of a benchmark spend.
enum BenchFunding {
    FUNDING_MANY_TXS, // output 0 of each of the 1,000 ordinary funding transactions
    FUNDING_ONE_TX,   // the 1,000 outputs of the large funding transaction
};

inline double BenchSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Signed spends, each of one output, with the digest each signature signs and the signature without its hash-type
// byte: what one fast VerifyHash per spend checks.
struct CBenchSpends {
    std::vector<CTransaction> vtx;
    std::vector<uint256> vSigHash;
    std::vector<std::vector<unsigned char>> vSig;
};

// Seconds for one fast VerifyHash of each spend's signature with an already-read key; false in fAllValid when one
// does not verify.
inline double TimeVerifyHash(const CBenchSpends& set, const CKey& key, bool& fAllValid) {
    fAllValid = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < set.vSig.size(); i++)
        fAllValid &= key.VerifyHash(set.vSigHash[i], set.vSig[i]);
    return BenchSeconds(std::chrono::steady_clock::now() - t0);
}

// The columns of the benchmarks that set an operation over nItems inputs beside one VerifyHash per input, from
// their sums over all iterations: microseconds per input, per VerifyHash, and the ratio.
template <typename State>
void SetPerInputCounters(State& state, const char* pszPerItem, double operationSeconds, double verifySeconds,
                         size_t nItems) {
    const double nCalls = static_cast<double>(state.iterations()) * static_cast<double>(nItems);
    if (nCalls == 0) return;
    state.counters[pszPerItem] = operationSeconds / nCalls * 1e6;
    state.counters["VerifyHash us"] = verifySeconds / nCalls * 1e6;
    state.counters["x VerifyHash"] = verifySeconds > 0 ? operationSeconds / verifySeconds : 0;
}

class CBenchChain {
public:
    // Built on first use.
    static CBenchChain& Get() {
        static CBenchChain chain(0);
        return chain;
    }
    static CBenchChain& GetWithStakeBlocks() {
        static CBenchChain chain(BENCH_STAKE_BLOCKS);
        return chain;
    }

    CKey key;       // every output pays it
    CKey keyVerify; // its public key alone, read as a script check reads it
    CBasicKeyStore keystore;
    CScript scriptPay;
    std::vector<CTransaction> vFundingMany;
    CTransaction txFundingLarge;
    CBenchSpends spends[2];     // by BenchFunding: connection and pool acceptance
    CBenchSpends poolSpends[2]; // by BenchFunding: template pools
    CBlock blocks[2];           // by BenchFunding: the spends on the tip, after a coinbase
    CBlock fundingHeader;       // the header of the block of the ordinary funding transactions
    // The chain with stake blocks: each block's payment and the block's header, in chain order.
    std::vector<CTransaction> vStakePayments;
    std::vector<CBlock> vStakeHeaders;

    // The block to connect and its entry, on the tip but not indexed (connection leaves that to its caller).
    CBlockIndexEntry* BlockEntry(BenchFunding funding) { return &blockEntries[funding]; }

    // The shared chain as the node's state for one benchmark run.
    class CUse {
    public:
        explicit CUse(CBenchChain& chainIn) : chain(chainIn), savedOptions(mapOptions) {
            LOCK(cs_main);
            if (pSharedTxDb != nullptr) CTxDB("r").Close();
            mapOptions["-datadir"] = chain.path.string();
            ClearDataDirectoryCache();
            bnSavedLimit = bnWorkTargetLimitTestNet;
            bnWorkTargetLimitTestNet = BenchWorkLimit();
            SelectChainParameters(true);
            SetMockTime(BENCH_TIME);
            nEntries = chain.entries.size();
            for (size_t i = 0; i < nEntries; i++) {
                const auto [it, fInserted] = mapBlockIndex.emplace(chain.vHashes[i], &chain.entries[i]);
                if (!fInserted) throw std::runtime_error("bench chain: hash already indexed");
                chain.entries[i].phashKey = &it->first;
            }
            if (nEntries > 0) LinkBestChain(&chain.entries.back());
        }
        ~CUse() {
            LOCK(cs_main);
            txMemPool.clear();
            if (nEntries > 0) ForgetBestTip();
            for (size_t i = 0; i < nEntries; i++) {
                mapBlockIndex.erase(chain.vHashes[i]);
                chain.entries[i].phashKey = &chain.vHashes[i];
            }
            if (pSharedTxDb != nullptr) CTxDB("r").Close();
            mapOptions = savedOptions;
            ClearDataDirectoryCache();
            bnWorkTargetLimitTestNet = bnSavedLimit;
            SelectChainParameters(false);
            SetMockTime(0);
        }
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;

    private:
        CBenchChain& chain;
        OptionMap savedOptions;
        CBigNum bnSavedLimit;
        size_t nEntries = 0; // those it put in the index
    };

    ~CBenchChain() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    CBenchChain(const CBenchChain&) = delete;
    CBenchChain& operator=(const CBenchChain&) = delete;

private:
    std::filesystem::path path;
    // The best chain, oldest first, and the entries' hashes by position (the keys an entry points to between
    // uses); both keep their addresses.
    std::deque<CBlockIndexEntry> entries;
    std::deque<uint256> vHashes;
    CBlockIndexEntry blockEntries[2];
    uint256 hashBlocks[2];

    explicit CBenchChain(size_t nStakeBlocks) {
        LOCK(cs_main);
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-bench-chain-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        // The test network's real genesis block, built before the easy limit changes the network's nBits.
        SelectChainParameters(true);
        CBlock genesis = BuildGenesisBlock();
        SelectChainParameters(false);
        if (genesis.GetHash() != hashGenesisBlockTestNet) throw std::runtime_error("bench chain: genesis differs");

        key = FixtureKey(7001);
        if (!keyVerify.SetPubKey(key.GetPubKey())) throw std::runtime_error("bench chain: key not readable");
        if (!keystore.AddKey(key)) throw std::runtime_error("bench chain: key refused");
        const CKeyID keyId = key.GetPubKey().ComputeKeyID();
        scriptPay = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyId.begin(), keyId.end())
                              << OP_EQUALVERIFY << OP_CHECKSIG;

        CUse use(*this); // no entries yet: the data directory, the parameters and the clock only
        nCurrentBlockFile = 1;
        const uint32_t nEasyBits = BenchWorkLimit().ToCompact();
        CTxDB txdb("cr+");
        CBlockIndexEntry* pgenesis = IndexBlock(genesis, nullptr, txdb);

        // An ordinary spend's input script: a 72-byte signature and a 33-byte key (never checked here).
        const CScript scriptSigOrdinary = CScript() << std::vector<unsigned char>(72, 0x30)
                                                    << std::vector<unsigned char>(33, 0x02);
        CBlock blockMany = FundingBlock(pgenesis, nEasyBits, 1);
        for (uint32_t i = 0; i < BENCH_SPEND_COUNT; i++) {
            CTransaction tx;
            tx.nTime = BENCH_FUNDING_TIME;
            tx.vin.emplace_back(uint256(1000000 + i), 0, scriptSigOrdinary);
            tx.vout.emplace_back(BENCH_OUTPUT_VALUE, scriptPay);
            tx.vout.emplace_back(BENCH_OUTPUT_VALUE, scriptPay);
            blockMany.vtx.push_back(tx);
            vFundingMany.push_back(tx);
        }
        CBlockIndexEntry* pmany = IndexBlock(Finish(blockMany), pgenesis, txdb);
        fundingHeader = blockMany;
        fundingHeader.vtx.clear();

        CBlock blockLarge = FundingBlock(pmany, nEasyBits, 2);
        txFundingLarge.nTime = BENCH_FUNDING_TIME;
        txFundingLarge.vin.emplace_back(uint256(7), 0, scriptSigOrdinary);
        for (size_t i = 0; i < BENCH_SPEND_COUNT; i++)
            txFundingLarge.vout.emplace_back(BENCH_OUTPUT_VALUE, scriptPay);
        blockLarge.vtx.push_back(txFundingLarge);
        CBlockIndexEntry* plarge = IndexBlock(Finish(blockLarge), pmany, txdb);

        CBlockIndexEntry* pstake = plarge;
        // Written as a node that catches up writes blocks, the best height following them, so that the block file
        // is committed every 500 blocks instead of once per block; no best chain is linked until a use.
        const int nSavedBestHeight = nBestHeight;
        for (uint32_t i = 1; i <= nStakeBlocks; i++) {
            nBestHeight = pstake->nBlockHeight;
            CBlock block = FundingBlock(pstake, nEasyBits, pstake->nBlockHeight + 1);
            block.nTime = block.vtx[0].nTime = BENCH_FUNDING_TIME + 60 * i;
            CTransaction tx;
            tx.nTime = block.nTime;
            tx.vin.emplace_back(uint256(2000000 + i), 0, scriptSigOrdinary);
            tx.vout.emplace_back(BENCH_OUTPUT_VALUE, scriptPay);
            block.vtx.push_back(tx);
            pstake = IndexBlock(Finish(block), pstake, txdb);
            if (i % 5 == 0) {
                pstake->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
                pstake->nModifier = 0x0123456789abcdefULL + i;
            }
            vStakePayments.push_back(tx);
            block.vtx.clear();
            vStakeHeaders.push_back(block);
        }
        nBestHeight = nSavedBestHeight;

        CBlockIndexEntry* pmodifier = AddEntry(pstake, uint256(0xB00), BENCH_FUNDING_TIME + 86400, nEasyBits);
        pmodifier->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pmodifier->nModifier = 0x0123456789abcdefULL;
        CBlockIndexEntry* ptip = AddEntry(pmodifier, uint256(0xB01), BENCH_TIME - 600, nEasyBits);

        if (nStakeBlocks > 0) return;
        for (int funding : {FUNDING_MANY_TXS, FUNDING_ONE_TX}) {
            for (uint32_t i = 0; i < BENCH_SPEND_COUNT; i++) {
                const bool fMany = funding == FUNDING_MANY_TXS;
                const CTransaction& txFrom = fMany ? vFundingMany[i] : txFundingLarge;
                const COutPoint prevout(txFrom.GetHash(), fMany ? 0 : i);
                // The template pools pay fees from one to seven times the minimum, so their order is worked out.
                AddSpend(spends[funding], prevout, MIN_TX_FEE_UNITS);
                AddSpend(poolSpends[funding], prevout, MIN_TX_FEE_UNITS * (1 + i % 7));
            }
            CBlock& block = blocks[funding];
            block.hashPrevBlock = ptip->BlockHash();
            block.nBits = nEasyBits;
            block.nTime = BENCH_TIME - 100;
            CTransaction coinbase;
            coinbase.nTime = block.nTime;
            coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript().PushNumber(5).PushNumber(funding));
            coinbase.vout.emplace_back();
            block.vtx.push_back(coinbase);
            block.vtx.insert(block.vtx.end(), spends[funding].vtx.begin(), spends[funding].vtx.end());
            Finish(block);
            uint32_t nFile = 0, nBlockPos = 0;
            if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("bench chain: WriteToDisk failed");
            hashBlocks[funding] = block.GetHash();
            CBlockIndexEntry& entry = blockEntries[funding];
            entry.phashKey = &hashBlocks[funding];
            entry.pprev = ptip;
            entry.nFile = nFile;
            entry.nBlockPos = nBlockPos;
            entry.nBlockHeight = ptip->nBlockHeight + 1;
            entry.nTime = block.nTime;
            entry.nBits = block.nBits;
        }
    }

    CBlock FundingBlock(const CBlockIndexEntry* pprev, uint32_t nBits, int nHeight) const {
        CBlock block;
        block.hashPrevBlock = pprev->BlockHash();
        block.nTime = BENCH_FUNDING_TIME;
        block.nBits = nBits;
        CTransaction coinbase;
        coinbase.nTime = BENCH_FUNDING_TIME;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(nHeight) << std::vector<unsigned char>(4, 0));
        coinbase.vout.emplace_back();
        block.vtx.push_back(coinbase);
        return block;
    }

    static CBlock& Finish(CBlock& block) {
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        return block;
    }

    void AddSpend(CBenchSpends& set, const COutPoint& prevout, int64_t nFee) const {
        CTransaction tx;
        tx.nTime = BENCH_TIME - 100;
        tx.vin.emplace_back(prevout.hash, prevout.n);
        tx.vout.emplace_back(BENCH_OUTPUT_VALUE - nFee, scriptPay);
        const uint256 hashSig = SignatureHash(scriptPay, tx, 0, SIGHASH_ALL);
        std::vector<unsigned char> vchSig;
        if (!key.SignHash(hashSig, vchSig)) throw std::runtime_error("bench chain: SignHash failed");
        set.vSigHash.push_back(hashSig);
        set.vSig.push_back(vchSig);
        vchSig.push_back(SIGHASH_ALL);
        tx.vin[0].scriptSig = CScript() << vchSig << key.GetPubKey();
        set.vtx.push_back(tx);
    }

    // An entry on pprev under the hash, with no block behind it.
    CBlockIndexEntry* AddEntry(CBlockIndexEntry* pprev, const uint256& hash, uint32_t nTime, uint32_t nBits) {
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.pprev = pprev;
        entry.nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        entry.nTime = nTime;
        entry.nBits = nBits;
        entry.hashProof = hash;
        entry.nTrustSum = (pprev != nullptr ? pprev->nTrustSum : uint256()) + entry.BlockTrust();
        vHashes.push_back(hash);
        entry.phashKey = &vHashes.back(); // until a use puts it in the index
        return &entry;
    }

    // Writes the block, enters every transaction after the coinbase in the transaction index at its position, and
    // gives it an entry that holds its header, as block acceptance fills one.
    CBlockIndexEntry* IndexBlock(const CBlock& block, CBlockIndexEntry* pprev, CTxDB& txdb) {
        uint32_t nFile = 0, nBlockPos = 0;
        if (!block.WriteToDisk(nFile, nBlockPos)) throw std::runtime_error("bench chain: WriteToDisk failed");
        // Block layout: header, compact size of the count, then the transactions in order.
        uint32_t nTxPos = nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + CompactSizeLength(block.vtx.size());
        for (size_t i = 0; i < block.vtx.size(); i++) {
            if (i > 0 && !txdb.AddTxIndexEntry(block.vtx[i], CDiskTxPos(nFile, nBlockPos, nTxPos)))
                throw std::runtime_error("bench chain: AddTxIndexEntry failed");
            nTxPos += static_cast<uint32_t>(TxSerializedSize(block.vtx[i]));
        }
        CBlockIndexEntry* pindex = AddEntry(pprev, block.GetHash(), block.nTime, block.nBits);
        pindex->nFile = nFile;
        pindex->nBlockPos = nBlockPos;
        pindex->nVersion = block.nVersion;
        pindex->hashMerkleRoot = block.hashMerkleRoot;
        pindex->nNonce = block.nNonce;
        return pindex;
    }
};
