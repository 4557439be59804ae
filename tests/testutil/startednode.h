// A node's chain as start-up leaves it: LoadBlockIndex on the test network in a throw-away data directory, then
// work blocks on an easy target through ProcessBlock, as a peer would send them. A restart forgets everything in
// memory and loads again, as a process exit and a new start would. Database writes can be made to fail from a
// chosen one on: a full disk, or a process killed just before that write.
#pragma once

#include "chain/accept.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/difficulty.h"
#include "chain/loadindex.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "script/sign.h"
#include "script/standard.h"
#include "testutil/chainfixtures.h"
#include "testutil/chainreset.h"
#include "testutil/grindnonce.h"
#include "testutil/loggedtext.h"
#include "testutil/scriptfixtures.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class StartedNodeTest : public ChainTest {
protected:
    CBasicKeyStore keystore;
    CScript scriptPay;
    // The outputs of the coinbase at height 1, which funds the spends of a test; all pay scriptPay.
    std::vector<int64_t> vFundingValues{1000 * COIN_UNITS};
    CTransaction txFunding;
    std::string strLastLog;
    // Database writes seen since the last FailWritesFrom or CountWrites.
    int nWrites = 0;

    void SetUp() override {
        ChainTest::SetUp();
        bnSavedTestNetLimit = bnWorkTargetLimitTestNet;
        SelectChainParameters(true);
        ForgetChain();
        const CKey key = FixtureKey(1);
        ASSERT_TRUE(keystore.AddKey(key));
        scriptPay.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
    }
    void TearDown() override {
        SetTxDbWriteFault(nullptr);
        ForgetChain();
        bnWorkTargetLimitTestNet = bnSavedTestNetLimit;
        mapOptions.erase("-checklevel");
        mapOptions.erase("-checkblocks");
        ChainTest::TearDown();
    }

    // What a process exit forgets: everything in memory; the index database closes.
    static void ForgetChain() {
        ForgetChainState();
        CloseSharedIndex();
    }

    // Start-up's load of the index; fAllowNew lets an empty index get its genesis block.
    bool Start(bool fAllowNew = true) {
        bool fOk = false;
        strLastLog = LoggedText([&] { fOk = LoadBlockIndex(fAllowNew); });
        return fOk;
    }
    bool Restart() {
        ForgetChain();
        return Start();
    }

    // After the first start: blocks with an easy target (half of all hashes), on both limits that loading uses.
    void MakeTargetsEasy() {
        bnWorkTargetLimitTestNet = CBigNum().AssignUint256(~uint256(0) >> 1);
        bnWorkTargetLimit = bnWorkTargetLimitTestNet;
    }

    // From the nth database write on (counting from 1), every write fails: the node died before that write.
    void FailWritesFrom(int n) {
        nWrites = 0;
        SetTxDbWriteFault([this, n] { return ++nWrites >= n; });
    }
    void CountWrites() {
        nWrites = 0;
        SetTxDbWriteFault([this] {
            ++nWrites;
            return false;
        });
    }
    static void HealWrites() { SetTxDbWriteFault(nullptr); }

    // A work block on the tip with the transactions after its coinbase, meeting the target the chain asks.
    CBlock NextBlock(const std::vector<CTransaction>& vtx = {}) const {
        LOCK(cs_main);
        CBlock block;
        const int nHeight = nBestHeight + 1;
        block.hashPrevBlock = hashBestChain;
        block.nTime = std::max<uint32_t>(pindexChainTip->nTime + static_cast<uint32_t>(nWorkSpacing),
                                         static_cast<uint32_t>(GetNetworkAdjustedTime()));
        block.nBits = NextTargetBits(pindexChainTip, false, block.nTime);
        CTransaction coinbase;
        coinbase.nTime = block.nTime;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(nHeight) << std::vector<unsigned char>(4, 0));
        if (nHeight == 1) {
            for (int64_t nValue : vFundingValues)
                coinbase.vout.emplace_back(nValue, scriptPay);
        } else {
            coinbase.vout.emplace_back(0, CScript());
        }
        block.vtx.push_back(coinbase);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        return block;
    }

    // ProcessBlock as a block from no peer, with the clock at the block's time; the log is kept in strLastLog.
    bool Process(const CBlock& block) {
        if (GetNetworkAdjustedTime() < block.nTime) SetMockTime(block.nTime);
        bool fOk = false;
        strLastLog = LoggedText([&] {
            LOCK(cs_main);
            fOk = ProcessBlock(nullptr, block);
        });
        if (fOk && block.hashPrevBlock == NetworkGenesisHash()) txFunding = block.vtx[0];
        return fOk;
    }

    // Empty blocks up to nHeight; the funding coinbase is mature from height 11 on.
    void GrowTo(int nHeight) {
        for (;;) {
            {
                LOCK(cs_main);
                if (nBestHeight >= nHeight) return;
            }
            ASSERT_TRUE(Process(NextBlock())) << strLastLog;
        }
    }

    // A signed transaction spending output n of txFrom into nOutputs equal outputs (the last takes the rest),
    // paying nFee.
    CTransaction Spend(const CTransaction& txFrom, uint32_t n, int64_t nFee = MIN_TX_FEE_UNITS,
                       size_t nOutputs = 1) const {
        CTransaction tx;
        tx.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
        tx.vin.emplace_back(txFrom.GetHash(), n);
        const int64_t nValue = txFrom.vout[n].nValue - nFee;
        const int64_t nEach = nValue / static_cast<int64_t>(nOutputs);
        for (size_t i = 0; i < nOutputs; i++)
            tx.vout.emplace_back(i + 1 < nOutputs ? nEach : nValue - nEach * static_cast<int64_t>(i), scriptPay);
        EXPECT_TRUE(SignInputFromTx(keystore, txFrom, tx, 0, SIGHASH_ALL));
        return tx;
    }

    static bool HasIndexRecord(const uint256& hashBlock) {
        CTxDB txdb("r");
        return txdb.HasRecord(PairKey(DB_KEY_BLOCK_INDEX, hashBlock));
    }
    static uint256 StoredBestChain() {
        CTxDB txdb("r");
        uint256 hash;
        EXPECT_TRUE(txdb.ReadBestChainHash(hash));
        return hash;
    }
    static CBlockIndexEntry* Entry(const uint256& hash) {
        LOCK(cs_main);
        const auto it = mapBlockIndex.find(hash);
        return it == mapBlockIndex.end() ? nullptr : it->second;
    }

private:
    CBigNum bnSavedTestNetLimit;
};
