// Fixtures for the chain tests: a pinned clock, a throw-away data directory, the shared index database closed
// after each test, and small transactions and blocks.
#pragma once

#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "testutil/tempdatadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// 2020-09-13 12:26:40 UTC, long after the genesis block.
inline constexpr int64_t CHAIN_TEST_TIME = 1600000000;

// Closes the shared index database, if one is open.
inline void CloseSharedIndex() {
    if (pSharedTxDb == nullptr) return;
    CTxDB db("r");
    db.Close();
}

// Each test gets its own data directory, a pinned clock, the main network and block file 1 as current file.
class ChainTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;

    void SetUp() override {
        SetMockTime(CHAIN_TEST_TIME);
        SelectChainParameters(false);
        nCurrentBlockFile = 1;
        CloseSharedIndex();
    }
    void TearDown() override {
        CloseSharedIndex();
        // A write fault that a test injected stops the node: the next test starts on a running one.
        fNodeShutdown = false;
        fShutdownForFailure = false;
        SetStatusWarning("");
        SelectChainParameters(false);
        nCurrentBlockFile = 1;
        SetMockTime(0);
    }
};

// A transaction spending output 0 of the transaction with id nSeed into nOutputs outputs; distinct seeds give
// distinct ids.
inline CTransaction MakeSpendTx(uint64_t nSeed, size_t nOutputs = 1) {
    CTransaction tx;
    tx.vin.emplace_back(uint256(nSeed), 0, CScript() << std::vector<unsigned char>(72, 0x30));
    for (size_t i = 0; i < nOutputs; i++)
        tx.vout.emplace_back(static_cast<int64_t>(i + 1) * COIN_UNITS, CScript() << std::vector<unsigned char>(33, 2));
    return tx;
}

inline CTransaction MakeCoinbaseTx(int64_t nHeight) {
    CTransaction tx;
    tx.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX, CScript().PushNumber(nHeight));
    tx.vout.emplace_back(0, CScript());
    return tx;
}

// Spends the staked outpoint; the first output is empty, as in every coinstake.
inline CTransaction MakeCoinstakeTx(const COutPoint& outpointStaked, uint32_t nTime) {
    CTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(outpointStaked.hash, outpointStaked.n);
    tx.vout.emplace_back();
    tx.vout.emplace_back(100 * COIN_UNITS, CScript() << std::vector<unsigned char>(33, 3));
    return tx;
}

// A proof-of-stake block with nSpends further transactions; its merkle root is built.
inline CBlock MakeStakeBlock(size_t nSpends, uint32_t nSeed = 1) {
    CBlock block;
    block.hashPrevBlock = uint256(nSeed);
    block.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME);
    block.nBits = 0x1f3fffff;
    block.vtx.push_back(MakeCoinbaseTx(nSeed));
    block.vtx.push_back(MakeCoinstakeTx(COutPoint(uint256(nSeed + 1000), 1), block.nTime));
    for (size_t i = 0; i < nSpends; i++)
        block.vtx.push_back(MakeSpendTx(nSeed * 100000 + i, 2));
    block.vchBlockSig.assign(71, 0x30);
    block.hashMerkleRoot = block.MakeMerkleTree();
    return block;
}
