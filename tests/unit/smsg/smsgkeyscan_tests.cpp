#include "smsg/smsgkeyscan.h"

#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "script/opcodes.h"
#include "smsg/smsgdb.h"
#include "smsgfixture.h"
#include "testutil/chainfixtures.h"
#include "testutil/loggedtext.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> IdBytes(const uint160& id) { return std::vector<unsigned char>(id.begin(), id.end()); }

CScript PayToKeyHash(const CKeyID& keyId) {
    return CScript() << OP_DUP << OP_HASH160 << IdBytes(keyId) << OP_EQUALVERIFY << OP_CHECKSIG;
}

CScript PayToScriptHash(const CScriptID& scriptId) { return CScript() << OP_HASH160 << IdBytes(scriptId) << OP_EQUAL; }

const std::vector<unsigned char> SIGNATURE(72, 0x30);

class SecMsgKeyScanTest : public SecMsgTest {
protected:
    CKey key1, key2;
    CTransaction funding;

    void SetUp() override {
        SecMsgTest::SetUp();
        nCurrentBlockFile = 1;
        CloseSharedIndex();
        key1 = MakeSeededKey(*random);
        key2 = MakeSeededKey(*random);
        // Output 0 pays key1, output 1 a script, output 2 key2.
        funding.vin.emplace_back(uint256(1), 0, CScript() << SIGNATURE);
        funding.vout.emplace_back(COIN_UNITS, PayToKeyHash(key1.GetPubKey().ComputeKeyID()));
        funding.vout.emplace_back(COIN_UNITS, PayToScriptHash(CScriptID(uint160(7))));
        funding.vout.emplace_back(COIN_UNITS, PayToKeyHash(key2.GetPubKey().ComputeKeyID()));
        CBlock block;
        block.vtx = {MakeCoinbaseTx(1), funding};
        block.hashMerkleRoot = block.MakeMerkleTree();
        uint32_t nFile = 0, nPos = 0;
        {
            LOCK(cs_main);
            ASSERT_TRUE(block.WriteToDisk(nFile, nPos));
        }
        uint32_t nTxPos = nPos + BLOCK_HEADER_SIZE + 1;
        CTxDB txdb("cr+");
        for (const CTransaction& tx : block.vtx) {
            ASSERT_TRUE(txdb.AddTxIndexEntry(tx, CDiskTxPos(nFile, nPos, nTxPos)));
            nTxPos += static_cast<uint32_t>(TxSerializedSize(tx));
        }
    }
    void TearDown() override {
        CloseSharedIndex();
        SecMsgTest::TearDown();
    }

    // A standard spend of the outpoint with the signature script given.
    static CBlock SpendBlock(const uint256& hashSpent, uint32_t nOut, const CScript& scriptSig) {
        CTransaction tx;
        tx.vin.emplace_back(hashSpent, nOut, scriptSig);
        tx.vout.emplace_back(COIN_UNITS, PayToKeyHash(CKeyID(uint160(3))));
        CBlock block;
        block.vtx.push_back(tx);
        return block;
    }
    // SecureMsgCollectTxKeys in a batch of its own; what it logged.
    static std::string CollectInOneBatch(const CBlock& block, SecMsgKeyScanTallies& tallies,
                                         const BlockSpentScripts* pvSpent = nullptr) {
        return LoggedText([&] {
            LOCK(cs_smsgDB);
            CTxDB txdb("r");
            SecMsgDB db;
            ASSERT_TRUE(db.open("cw"));
            ASSERT_TRUE(db.BeginBatch());
            EXPECT_TRUE(SecureMsgCollectTxKeys(block, txdb, db, tallies, pvSpent));
            ASSERT_TRUE(db.CommitBatch());
        });
    }
    static bool Stored(const CKey& key, CPublicKey* pPubKey = nullptr) {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        CPublicKey pubKey;
        if (!db.open("cr+") || !db.ReadPK(key.GetPubKey().ComputeKeyID(), pubKey)) return false;
        if (pPubKey != nullptr) *pPubKey = pubKey;
        return true;
    }
};

// Only a compressed key that hashes to the address of the spent output is stored; every other input is logged and
// passed over without stopping the scan.
TEST_F(SecMsgKeyScanTest, CollectsOnlyKeysThatHashToTheSpentOutput) {
    const std::vector<unsigned char> pub1 = key1.GetPubKey().Raw();
    const std::vector<unsigned char> pub2 = key2.GetPubKey().Raw();
    ASSERT_EQ(pub1.size(), 33u);
    const uint256 hashFunding = funding.GetHash();
    struct Case {
        const char* pszName;
        CBlock block;
        SecMsgKeyScanTallies expected; // transactions, inputs, new keys, duplicates
        const char* pszLogged;
        bool fKey1Stored;
    };
    const Case cases[] = {
        {"a key of another owner ends the input",
         SpendBlock(hashFunding, 2, CScript() << pub1 << pub2),
         {1, 1, 0, 0},
         nullptr,
         false},
        {"a script address",
         SpendBlock(hashFunding, 1, CScript() << SIGNATURE << pub1),
         {1, 1, 0, 0},
         "coinAddress.GetKeyID failed: ",
         false},
        {"an unknown spent transaction",
         SpendBlock(uint256(999), 0, CScript() << pub1 << pub1),
         {1, 1, 0, 0},
         "Could not get transaction for hash: ",
         false},
        {"an output past the end",
         SpendBlock(hashFunding, 7, CScript() << pub1),
         {1, 1, 0, 0},
         "Output 7, not in transaction: ",
         false},
        {"not standard: not push-only",
         SpendBlock(hashFunding, 0, CScript() << OP_DUP << pub1),
         {0, 0, 0, 0},
         nullptr,
         false},
        {"the key of the spent output",
         SpendBlock(hashFunding, 0, CScript() << SIGNATURE << pub1),
         {1, 1, 1, 0},
         nullptr,
         true},
        {"the same key again", SpendBlock(hashFunding, 0, CScript() << SIGNATURE << pub1), {1, 1, 0, 1}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SecMsgKeyScanTallies tallies;
        const std::string strLog = CollectInOneBatch(c.block, tallies);
        EXPECT_EQ(tallies.nTransactions, c.expected.nTransactions);
        EXPECT_EQ(tallies.nInputs, c.expected.nInputs);
        EXPECT_EQ(tallies.nNewKeys, c.expected.nNewKeys);
        EXPECT_EQ(tallies.nDuplicates, c.expected.nDuplicates);
        if (c.pszLogged != nullptr) {
            EXPECT_NE(strLog.find(c.pszLogged), std::string::npos) << strLog;
        }
        EXPECT_EQ(Stored(key1), c.fKey1Stored);
        EXPECT_FALSE(Stored(key2));
    }
    CPublicKey stored;
    ASSERT_TRUE(Stored(key1, &stored));
    EXPECT_EQ(stored.Raw(), pub1);

    // A received block is scanned in a batch of its own.
    EXPECT_TRUE(SecureMsgScanBlock(SpendBlock(hashFunding, 2, CScript() << SIGNATURE << pub2)));
    EXPECT_TRUE(Stored(key2));
}

// The scripts that the block's connection fetched take the place of the index: a spent transaction the index
// does not have serves all the same, and a list that does not match the inputs is not used.
TEST_F(SecMsgKeyScanTest, SpentScriptsFromTheConnectionServeWithoutTheIndex) {
    const std::vector<unsigned char> pub1 = key1.GetPubKey().Raw();
    std::vector<unsigned char> notAPoint(33, 0xff);
    notAPoint[0] = 0x02; // an x coordinate above the field prime
    const CScript scriptKey1 = PayToKeyHash(key1.GetPubKey().ComputeKeyID());
    const CScript scriptKey2 = PayToKeyHash(key2.GetPubKey().ComputeKeyID());
    struct Case {
        const char* pszName;
        CScript scriptSig;
        BlockSpentScripts vSpent;
        const char* pszLogged;
        uint32_t nNewKeys;
    };
    const Case cases[] = {
        {"another owner's output", CScript() << SIGNATURE << pub1, {{scriptKey2}}, nullptr, 0},
        {"a list of another length: the index, which lacks the transaction", CScript() << SIGNATURE << pub1,
         {{scriptKey1, scriptKey1}}, "Could not get transaction for hash: ", 0},
        {"bytes that name no point", CScript() << SIGNATURE << notAPoint, {{scriptKey1}}, "Bad Public Key.\n", 0},
        {"the key of the spent output", CScript() << SIGNATURE << pub1, {{scriptKey1}}, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SecMsgKeyScanTallies tallies;
        const std::string strLog = CollectInOneBatch(SpendBlock(uint256(999), 0, c.scriptSig), tallies, &c.vSpent);
        EXPECT_EQ(tallies.nInputs, 1u);
        EXPECT_EQ(tallies.nNewKeys, c.nNewKeys);
        if (c.pszLogged != nullptr) {
            EXPECT_NE(strLog.find(c.pszLogged), std::string::npos) << strLog;
        }
    }
    CPublicKey stored;
    ASSERT_TRUE(Stored(key1, &stored));
    EXPECT_EQ(stored.Raw(), pub1);
    EXPECT_FALSE(Stored(key2));
}

TEST_F(SecMsgKeyScanTest, TheChainScanNeedsTheGenesisBlockAndMain) {
    std::string strLog;
    {
        LOCK(cs_main);
        ASSERT_EQ(pindexGenesisBlock, nullptr);
        strLog = LoggedText([] { EXPECT_FALSE(ScanChainForPublicKeys()); });
    }
    EXPECT_NE(strLog.find("Error: pindexGenesisBlock not set.\n"), std::string::npos);

    // Another thread holds cs_main: the scan does not wait for it.
    std::mutex csHeld;
    std::condition_variable cvHeld;
    bool fHeld = false, fRelease = false;
    std::thread holder([&] {
        LOCK(cs_main);
        std::unique_lock<std::mutex> lock(csHeld);
        fHeld = true;
        cvHeld.notify_all();
        cvHeld.wait(lock, [&] { return fRelease; });
    });
    {
        std::unique_lock<std::mutex> lock(csHeld);
        cvHeld.wait(lock, [&] { return fHeld; });
    }
    strLog = LoggedText([] { EXPECT_FALSE(ScanChainForPublicKeys()); });
    {
        std::lock_guard<std::mutex> lock(csHeld);
        fRelease = true;
    }
    cvHeld.notify_all();
    holder.join();
    EXPECT_NE(strLog.find("ScanChainForPublicKeys() Could not lock main.\n"), std::string::npos);
}

} // namespace
