// The rescan and clean-up commands on a test chain whose funding coinbase pays the main wallet (key 1), with two
// payments of the wallet mined into later blocks.
#include "rpc/rpcrescan.h"

#include "rpcrun.h"
#include "rpcwalletfixture.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "util/random.h"
#include "wallet/chainscan.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string AddressOf(int nKey) {
    return CBase58Address(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID())).Encode();
}

// What a rescan must bring back of a wallet transaction.
struct CTxState {
    // Each snapshot entry holds the block that contains the transaction and one spent flag per
    // output, in output order. The defaulted comparison lets two whole history maps be compared
    // with a single check.
    uint256 hashBlock;
    std::vector<bool> vSpent;
    bool operator==(const CTxState&) const = default;
};

using RawRecords = std::map<std::string, std::string>;

class RpcRescanTest : public RpcWalletTest {
protected:
    RpcRescanTest() : RpcWalletTest(208) {}
    std::vector<uint256> vDeletedSignals;

    void SetUp() override {
        RpcWalletTest::SetUp();
        // Deletions alone are noted. The payments made by a test also raise this signal with other
        // change types, and counting those would spoil the check that one deletion is signalled
        // per removed transaction.
        pwallet->TransactionChanged.connect([this](CWallet*, const uint256& hash, ChangeType status) {
            if (status == CT_DELETED) vDeletedSignals.push_back(hash);
        });
        // As late as the tip, so that the funding coins may be spent and the next blocks may hold the payments.
        SetMockTime(CHAIN_TEST_TIME + 11);
    }

    // Pays the amount to key 2 and mines the payment into the next block.
    void PayAndMine(double dAmount) {
        // A refused send comes back as an error object, while a sent one comes back as a plain
        // string holding the transaction id, so the kind of the result tells them apart. An ASSERT
        // here leaves this helper alone and not the calling test, which then fails on its own
        // count of transactions.
        const JsonValue txid = ParseJson(RunRpc("sendtoaddress", {AddressOf(2), dAmount}));
        ASSERT_EQ(txid.kind(), JsonKind::Str) << WriteJsonCompact(txid);
        CWalletTx wtx;
        ASSERT_TRUE(pwallet->CopyWalletTx(uint256(txid.getStr()), wtx));
        LOCK(cs_main);
        Extend(pindexChainTip, {CTransaction(wtx)});
    }

    // Takes the snapshot under the wallet lock and keys it by hash, so two histories compare equal
    // whatever order their transactions were added in.
    std::map<uint256, CTxState> History() {
        LOCK(pwallet->cs_wallet);
        std::map<uint256, CTxState> history;
        for (const auto& [hash, wtx] : pwallet->mapWallet) {
            CTxState& state = history[hash];
            state.hashBlock = wtx.hashBlock;
            for (uint32_t i = 0; i < wtx.vout.size(); i++)
                state.vSpent.push_back(wtx.IsSpent(i));
        }
        return history;
    }

    // Walks the whole database with a cursor and keeps keys and values as raw bytes, so two
    // readings can be compared without knowing the record types. Both streams are new on each
    // pass, which keeps the bytes of one record out of the next. The cursor has to be closed
    // before the database handle it came from goes away.
    RawRecords ReadAll() {
        RawRecords records;
        CWalletDB db("wallet.dat", "r", env);
        Dbc* pcursor = db.OpenCursor();
        for (;;) {
            CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER), ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
            if (db.CursorNext(pcursor, ssKey, ssValue) != 0) break;
            records[ssKey.UnreadBytes()] = ssValue.UnreadBytes();
        }
        pcursor->close();
        return records;
    }
    // Writes the type text through the same kind of stream as a key and compares that many leading
    // bytes, so whatever the stream puts before the characters takes part in the match.
    static bool IsTxKey(const std::string& strKey) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << std::string(WALLET_RECORD_TX);
        return strKey.compare(0, ss.size(), ss.UnreadBytes()) == 0;
    }
};

} // namespace

TEST_F(RpcRescanTest, TheRescanStartsAtTheGenesisBlockOrTheBlockOfTheHeight) {
    LOCK(cs_main);
    // Zero and negative heights fall back to the genesis block, and heights past the tip stop at
    // the tip: the chain ends at height 11, so 11 and 1000 give the same entry.
    const struct {
        JsonArray params;
        CBlockIndexEntry* pindexExpected;
    } cases[] = {
        {{}, pindexGenesisBlock},     {{0}, pindexGenesisBlock},    {{-3}, pindexGenesisBlock},
        {{1}, BlockIndexAtHeight(1)}, {{5}, BlockIndexAtHeight(5)}, {{11}, pindexChainTip},
        {{1000}, pindexChainTip},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RescanStartParam(c.params, 0), c.pindexExpected) << WriteJsonCompact(JsonValue(c.params));
    EXPECT_EQ(RunRpc("scanforalltxns", {"5"}), RpcErrorText(RpcMiscError, "value is type str, expected int"));
    EXPECT_EQ(RunRpc("scanforalltxns", {1, 2}), RpcUsage("scanforalltxns"));

    // The genesis pointer is shared by the whole program and has to be put back. The checks in
    // between are EXPECT, so a failing one still reaches the restoring line. A start height of 4
    // works while the pointer is null; a scan without a height does not.
    CBlockIndexEntry* pindexSaved = pindexGenesisBlock;
    CBlockIndexEntry* pindexFour = BlockIndexAtHeight(4);
    pindexGenesisBlock = nullptr;
    EXPECT_EQ(RunRpc("scanforalltxns"), RpcErrorText(RpcMiscError, "Genesis Block is not set."));
    EXPECT_EQ(RescanStartParam({4}, 0), pindexFour);
    pindexGenesisBlock = pindexSaved;
}

// Every record is read through buffers that start at 100 bytes: the transactions and a label keyed by a long
// text are all larger, so the buffers grow, and each read is repeated without skipping a record.
TEST_F(RpcRescanTest, ClearingRemovesEveryTransactionRecordAndTheRescanBringsTheHistoryBack) {
    PayAndMine(2.5);
    PayAndMine(4.0);
    ASSERT_TRUE(CWalletDB("wallet.dat", "r+", env).WriteLabel(std::string(300, 'L'), "a long key"));
    const std::map<uint256, CTxState> history = History();
    // The funding coinbase and the two payments.
    ASSERT_EQ(history.size(), 3u);
    const int64_t nBalance = pwallet->SpendableBalance();

    // A transaction in memory alone stays.
    const CWalletTx wtxMemory(pwallet.get(), Coinbase(99, 7, 1, TEST_OUTPUT_VALUE));
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.emplace(wtxMemory.GetHash(), wtxMemory);
    }
    // Keeps the records that are not transactions. The same map must be read back after the
    // clearing, which shows that keys, labels and settings are left as they were.
    RawRecords before = ReadAll();
    size_t nTxRecords = 0;
    // The loop head has no increment because erase already returns the next position. Advancing an
    // iterator to an erased element would be undefined.
    for (auto it = before.begin(); it != before.end();)
        if (IsTxKey(it->first)) {
            nTxRecords++;
            it = before.erase(it);
        } else {
            ++it;
        }
    ASSERT_EQ(nTxRecords, 3u);

    EXPECT_EQ(RunRpc("clearwallettransactions"),
              "{\"complete\":\"Removed 3 transactions.\",\"\":\"Reload with scanforstealthtxns or re-download "
              "blockchain.\"}");
    EXPECT_EQ(ReadAll(), before);
    EXPECT_EQ(vDeletedSignals.size(), 3u);
    for (const uint256& hash : vDeletedSignals)
        EXPECT_EQ(history.count(hash), 1u);
    {
        LOCK(pwallet->cs_wallet);
        // The transaction that was put into the map by hand has no database record, and it is
        // neither counted nor signalled as deleted. It is cleared here so that the history after
        // the rescan can equal the snapshot, which was taken before it was added.
        ASSERT_EQ(pwallet->mapWallet.size(), 1u);
        EXPECT_EQ(pwallet->mapWallet.count(wtxMemory.GetHash()), 1u);
        pwallet->mapWallet.clear();
    }
    EXPECT_EQ(RunRpc("clearwallettransactions", {1}), RpcUsage("clearwallettransactions"));

    EXPECT_EQ(RunRpc("scanforalltxns"), "{\"result\":\"Scan complete.\"}");
    // Equality covers the spent flags too: the scan must mark the outputs used by the two payments
    // as spent again, not just find the transactions.
    EXPECT_EQ(History(), history);
    EXPECT_EQ(pwallet->SpendableBalance(), nBalance);
    size_t nRestored = 0;
    // The rescan must also write the transactions back to the database. Finding them in memory
    // would not be enough, as they would be gone after a restart.
    for (const auto& [strKey, strValue] : ReadAll())
        if (IsTxKey(strKey)) nRestored++;
    EXPECT_EQ(nRestored, 3u);
}

TEST_F(RpcRescanTest, ClearingAWalletWithoutTransactionsRemovesNone) {
    // The first call removes the funding coinbase, the one transaction this wallet starts with.
    // The second then finds nothing and still reports success with a count of 0.
    EXPECT_EQ(RunRpc("clearwallettransactions"),
              "{\"complete\":\"Removed 1 transactions.\",\"\":\"Reload with scanforstealthtxns or re-download "
              "blockchain.\"}");
    EXPECT_EQ(RunRpc("clearwallettransactions"),
              "{\"complete\":\"Removed 0 transactions.\",\"\":\"Reload with scanforstealthtxns or re-download "
              "blockchain.\"}");
    pwalletMain = nullptr;
    EXPECT_EQ(RunRpc("clearwallettransactions"), RpcErrorText(RpcWalletError, "Error: No wallet is loaded."));
    EXPECT_EQ(RunRpc("scanforalltxns"), RpcErrorText(RpcWalletError, "Error: No wallet is loaded."));
}

// A rescan from a height leaves the blocks below it alone.
TEST_F(RpcRescanTest, ARescanFromAHeightAboveTheFundingBlockFindsNothingOlder) {
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapWallet.clear();
    }
    // The funding block is at height 1, so a scan from 2 just misses it. The scan from 1 finds it,
    // which shows that the start height itself is included.
    EXPECT_EQ(RunRpc("scanforalltxns", {2}), "{\"result\":\"Scan complete.\"}");
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(RunRpc("scanforalltxns", {1}), "{\"result\":\"Scan complete.\"}");
    EXPECT_EQ(History().size(), 1u);
}
