// A chain built inside a test: the test network's genesis block and work blocks with an easy target, written to
// the block files and indexed as the block acceptance would index them, with one key that all outputs pay, a
// recording wallet and an empty memory pool.
#pragma once

#include "chain/bestchain.h"
#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/genesis.h"
#include "chain/mempool.h"
#include "chain/notifications.h"
#include "chain/txdb.h"
#include "chain/warnings.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "testutil/chainfixtures.h"
#include "testutil/chainreset.h"
#include "testutil/grindnonce.h"
#include "testutil/recordingwallet.h"
#include "testutil/scriptfixtures.h"
#include "util/bignum.h"
#include "util/sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every output of the test chain pays this much unless a test says otherwise.
inline constexpr int64_t TEST_OUTPUT_VALUE = 1000 * COIN_UNITS;
// The fee the test chain's spends pay: the flat minimum.
inline constexpr int64_t TEST_FEE = 10000;

class TestChain : public ChainTest {
protected:
    CBasicKeyStore keystore;
    CScript scriptPay;
    std::vector<std::string> walletCalls;
    std::unique_ptr<CRecordingWallet> wallet;
    uint32_t nBitsEasy = 0;
    CBlockIndexEntry* pindexGenesis = nullptr;
    // The development network instead of the test network (its own genesis block; the same rules).
    bool fDevNetwork = false;

    void SetUp() override {
        ChainTest::SetUp();
        SelectChainParameters(true, fDevNetwork);
        ResetChainState();
        const CKey key = FixtureKey(1);
        ASSERT_TRUE(keystore.AddKey(key));
        scriptPay.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
        const CBlock genesis = BuildGenesisBlock();
        // Half of all hashes meet this target, so a block is found in about two tries.
        bnWorkTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
        nBitsEasy = bnWorkTargetLimit.ToCompact();
        { CTxDB txdb("cr+"); }
        pindexGenesis = Index(genesis, nullptr);
        Offer(genesis, pindexGenesis);
        wallet = std::make_unique<CRecordingWallet>("w", walletCalls);
        AddWalletListener(wallet.get());
    }
    void TearDown() override {
        RemoveWalletListener(wallet.get());
        ResetChainState();
        ChainTest::TearDown();
    }

    static void ResetChainState() { ForgetChainState(); }

    // A coinbase for a block at nHeight; nBranch tells apart coinbases of rival blocks at one height.
    CTransaction Coinbase(int nHeight, int nBranch, size_t nOutputs, int64_t nValue) const {
        CTransaction tx;
        tx.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                            CScript().PushNumber(nHeight).PushNumber(nBranch) << std::vector<unsigned char>(4, 0));
        for (size_t i = 0; i < nOutputs; i++)
            tx.vout.emplace_back(nValue, nValue > 0 ? scriptPay : CScript());
        return tx;
    }

    // A signed transaction spending the outputs into one output that pays their value minus nFee.
    CTransaction Spend(const std::vector<std::pair<CTransaction, uint32_t>>& vFrom, int64_t nFee = TEST_FEE,
                       size_t nOutputs = 1) const {
        CTransaction tx;
        int64_t nValue = 0;
        for (const auto& [txFrom, n] : vFrom) {
            tx.vin.emplace_back(txFrom.GetHash(), n);
            nValue += txFrom.vout[n].nValue;
        }
        const int64_t nEach = (nValue - nFee) / static_cast<int64_t>(nOutputs);
        for (size_t i = 0; i < nOutputs; i++)
            tx.vout.emplace_back(i + 1 < nOutputs ? nEach : nValue - nFee - nEach * static_cast<int64_t>(i), scriptPay);
        for (unsigned int i = 0; i < tx.vin.size(); i++)
            EXPECT_TRUE(SignInputFromTx(keystore, vFrom[i].first, tx, i, SIGHASH_ALL));
        return tx;
    }
    CTransaction Spend(const CTransaction& txFrom, uint32_t n, int64_t nFee = TEST_FEE, size_t nOutputs = 1) const {
        return Spend({{txFrom, n}}, nFee, nOutputs);
    }

    // A work block on pprev with the transactions after a coinbase; the coinbase of height 1 has two funding
    // outputs, every later one a single empty output.
    CBlock MakeBlock(const CBlockIndexEntry* pprev, const std::vector<CTransaction>& vtx, int nBranch = 0) const {
        CBlock block;
        const int nHeight = pprev->nBlockHeight + 1;
        block.hashPrevBlock = pprev->BlockHash();
        block.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME) + static_cast<uint32_t>(nHeight);
        block.nBits = nBitsEasy;
        block.vtx.push_back(nHeight == 1 ? Coinbase(nHeight, nBranch, 2, TEST_OUTPUT_VALUE)
                                         : Coinbase(nHeight, nBranch, 1, 0));
        // A block may not be older than its transactions (the clock may have been moved past the block time).
        if (block.vtx[0].nTime > block.nTime) block.vtx[0].nTime = block.nTime;
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        return block;
    }

    // Writes the block to the block files and gives it an index entry, as block acceptance does.
    CBlockIndexEntry* Index(const CBlock& block, CBlockIndexEntry* pprev) {
        LOCK(cs_main);
        uint32_t nFile = 0;
        uint32_t nBlockPos = 0;
        EXPECT_TRUE(block.WriteToDisk(nFile, nBlockPos));
        auto* pindex = new CBlockIndexEntry;
        const auto it = mapBlockIndex.emplace(block.GetHash(), pindex).first;
        pindex->phashKey = &it->first;
        pindex->pprev = pprev;
        pindex->nFile = nFile;
        pindex->nBlockPos = nBlockPos;
        pindex->nVersion = block.nVersion;
        pindex->hashMerkleRoot = block.hashMerkleRoot;
        pindex->nTime = block.nTime;
        pindex->nBits = block.nBits;
        pindex->nNonce = block.nNonce;
        pindex->hashProof = block.GetHash();
        pindex->nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        pindex->nTrustSum = (pprev != nullptr ? pprev->nTrustSum : uint256()) + pindex->BlockTrust();
        return pindex;
    }

    // The best-chain switch as block acceptance starts it: only for a chain with more trust than the tip.
    bool Offer(const CBlock& block, CBlockIndexEntry* pindex) {
        LOCK(cs_main);
        if (pindexChainTip != nullptr && !(pindex->nTrustSum > nTipChainTrust)) return true;
        CTxDB txdb("r+");
        return SetBestChain(block, txdb, pindex);
    }

    // Indexes a block on pprev and offers it; returns its entry.
    CBlockIndexEntry* Extend(CBlockIndexEntry* pprev, const std::vector<CTransaction>& vtx = {}, int nBranch = 0,
                             bool fExpectSwitch = true) {
        const CBlock block = MakeBlock(pprev, vtx, nBranch);
        CBlockIndexEntry* pindex = Index(block, pprev);
        EXPECT_EQ(Offer(block, pindex), fExpectSwitch);
        return pindex;
    }

    // Blocks up to nHeight on the tip; the funding coinbase of height 1 is then mature on the test network
    // from height 11 on.
    void ExtendTo(int nHeight) {
        LOCK(cs_main);
        while (nBestHeight < nHeight)
            Extend(pindexChainTip);
    }

    // The funding coinbase (height 1) read back from the chain.
    CTransaction FundingCoinbase() const {
        LOCK(cs_main);
        CBlock block;
        EXPECT_TRUE(block.ReadFromDisk(BlockIndexAtHeight(1)));
        return block.vtx.at(0);
    }

    bool Indexed(const CTransaction& tx) {
        CTxDB txdb("r");
        return txdb.HasTxIndex(tx.GetHash());
    }
    bool Accept(const CTransaction& tx, bool* pfMissing = nullptr) {
        LOCK(cs_main);
        CTxDB txdb("r");
        return txMemPool.accept(txdb, tx, pfMissing);
    }
};
