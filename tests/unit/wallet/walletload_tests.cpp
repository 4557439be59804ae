#include "wallet/walletload.h"

#include "chain/chainparams.h"
#include "crypto/keycrypter.h"
#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "util/threads.h"
#include "wallet/accounts.h"
#include "walletfixture.h"

#include <functional>
#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A value written as its bytes alone, for records a test forges.
struct RawBytes {
    std::string str;
    template <typename Stream> void Serialize(Stream& s) const { s.write(str.data(), str.size()); }
};

// Stands in for the flush thread: it counts the starts and runs the thread body with -flushwallet=0, so that it
// returns at once.
int nFlushThreadStarts = 0;
bool CountingLauncher(void (*pfn)(void*), void* parg, std::string&) {
    nFlushThreadStarts++;
    const auto saved = mapOptions;
    mapOptions["-flushwallet"] = "0";
    pfn(parg);
    mapOptions = saved;
    return true;
}

CTransaction PaymentTx(uint32_t nSeed, const CScript& script) {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.emplace_back(uint256(nSeed), 0, CScript() << OP_0);
    tx.vout.emplace_back(COIN_UNITS, script);
    return tx;
}

std::string WrittenValue(CWalletTx wtx) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    wtx.SerializeTo(ss);
    return ss.UnreadBytes();
}

class WalletLoad : public WalletTest {
protected:
    ThreadLauncher previousLauncher = nullptr;
    bool fFirstRun = false;

    void SetUp() override {
        WalletTest::SetUp();
        previousLauncher = SetThreadLauncher(CountingLauncher);
        nFlushThreadStarts = 0;
        mapOptions.erase("-rescan");
    }
    void TearDown() override {
        SetThreadLauncher(previousLauncher);
        WalletTest::TearDown();
    }

    template <typename K, typename V> void Put(const K& key, const V& value) {
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.Write(key, value));
    }

    // A fresh wallet object loaded from the file, with what it logged.
    WalletLoadResult Load(std::string* pstrLog = nullptr) {
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        const size_t nLogStart = dataDir.ReadLog().size();
        const WalletLoadResult result = wallet->LoadFromFile(fFirstRun);
        if (pstrLog != nullptr) *pstrLog = dataDir.ReadLog(nLogStart);
        return result;
    }

    CScript OwnScript() const {
        CScript script;
        script.PayToDestination(CDestination(FixtureKey(1).GetPubKey().ComputeKeyID()));
        return script;
    }
    // The key behind OwnScript, in the file.
    void StoreOwnKey() {
        const CKey key = FixtureKey(1);
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.StorePlainKeyRecord(key.GetPubKey(), key.GetPrivKey(), CKeyMetaRecord(1500000000)));
    }
    // A script paying a key the wallet does not hold.
    static CScript StrangerScript() {
        CScript script;
        script.PayToDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()));
        return script;
    }

    void PutTx(const CWalletTx& wtx) {
        Put(std::make_pair(std::string("tx"), wtx.GetHash()), RawBytes{WrittenValue(wtx)});
    }
};

TEST_F(WalletLoad, ResultsOfCraftedFiles) {
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2);
    struct Case {
        const char* pszName;
        std::function<void()> craft;
        WalletLoadResult result;
        std::vector<std::string> vLogged;
    };
    const CWalletTx goodTx(nullptr, PaymentTx(1, OwnScript()));
    const std::vector<Case> cases = {
        {"clean",
         [] {},
         WALLET_LOAD_OK,
         {"nFileVersion = 2010002\n", "Keys: 0 plaintext, 0 encrypted, 0 w/ metadata, 0 total\n"}},
        {"too new, nothing else read",
         [&] {
             Put(std::string("minversion"), int32_t{2010003});
             Put(std::make_pair(std::string("key"), key2.GetPubKey()), key1.GetPrivKey());
         },
         WALLET_LOAD_TOO_NEW,
         {}},
        {"key of another public key",
         [&] { Put(std::make_pair(std::string("key"), key2.GetPubKey()), key1.GetPrivKey()); },
         WALLET_LOAD_CORRUPT,
         {"Error reading wallet database: CPrivKey pubkey inconsistency\n"}},
        {"truncated key record",
         [&] { Put(std::make_pair(std::string("key"), key1.GetPubKey()), uint8_t{0xfd}); },
         WALLET_LOAD_CORRUPT,
         {}},
        {"undecodable private key",
         [&] { Put(std::make_pair(std::string("key"), key1.GetPubKey()), std::vector<unsigned char>(10, 7)); },
         WALLET_LOAD_CORRUPT,
         {"Error reading wallet database: CPrivKey corrupt\n"}},
        {"truncated label",
         [&] { Put(std::make_pair(std::string("name"), std::string("x")), uint8_t{5}); },
         WALLET_LOAD_NONCRITICAL,
         {}},
        {"good transaction", [&] { PutTx(goodTx); }, WALLET_LOAD_OK, {}},
        {"old version number",
         [&] { Put(std::string("version"), int32_t{10300}); },
         WALLET_LOAD_OK,
         {"nFileVersion = 300\n"}},
        {"plain file of an encryption version",
         [&] { Put(std::string("version"), int32_t{40000}); },
         WALLET_LOAD_OK,
         {"nFileVersion = 40000\n"}},
    };
    for (const Case& c : cases) {
        {
            // Every case starts from a new file with only its "version".
            env.Flush(false);
            ASSERT_TRUE(env.RemoveFile("wallet.dat"));
            CWalletDB create("wallet.dat", "cr+", env);
        }
        c.craft();
        std::string strLog;
        EXPECT_EQ(Load(&strLog), c.result) << c.pszName;
        for (const std::string& strLine : c.vLogged)
            EXPECT_THAT(strLog, HasSubstr(strLine)) << c.pszName;
        if (c.result != WALLET_LOAD_OK) {
            EXPECT_THAT(strLog, Not(HasSubstr("nFileVersion"))) << c.pszName;
            continue;
        }
        // A clean load leaves the current version in the file and the flush thread started.
        const auto versions = RecordsOfType("version");
        ASSERT_EQ(versions.size(), 1u) << c.pszName;
        EXPECT_EQ(versions[0].second, SerializedInt(2010002)) << c.pszName;
        EXPECT_GE(nFlushThreadStarts, 1) << c.pszName;
    }
}

TEST_F(WalletLoad, ABadTransactionAsksForARescanUnlessTheUserSaidOtherwise) {
    CWalletTx wtx(nullptr, PaymentTx(1, OwnScript()));
    // Stored under another transaction's hash.
    Put(std::make_pair(std::string("tx"), uint256(42)), RawBytes{WrittenValue(wtx)});
    EXPECT_EQ(Load(), WALLET_LOAD_NONCRITICAL);
    {
        LOCK(wallet->cs_wallet);
        EXPECT_TRUE(wallet->mapWallet.empty());
    }
    EXPECT_EQ(mapOptions["-rescan"], "1");
    EXPECT_EQ(nFlushThreadStarts, 0);

    mapOptions["-rescan"] = "0";
    EXPECT_EQ(Load(), WALLET_LOAD_NONCRITICAL);
    EXPECT_EQ(mapOptions["-rescan"], "0");
}

TEST_F(WalletLoad, AnEarlyEncryptedFileIsRewrittenWithoutItsPool) {
    const CKey key = FixtureKey(1);
    Put(std::string("version"), int32_t{40000});
    Put(std::make_pair(std::string("ckey"), key.GetPubKey()), std::vector<unsigned char>(48, 1));
    Put(std::make_pair(std::string("pool"), int64_t{1}), CKeyPoolEntry(5, key.GetPubKey()));
    Put(std::make_pair(std::string("pool"), int64_t{2}), CKeyPoolEntry(5, key.GetPubKey()));
    EXPECT_EQ(Load(), WALLET_LOAD_NEEDS_REWRITE);
    EXPECT_TRUE(Pool().empty());
    EXPECT_TRUE(RecordsOfType("pool").empty());
    EXPECT_EQ(RecordsOfType("ckey").size(), 1u);
    EXPECT_EQ(nFlushThreadStarts, 0);
}

TEST_F(WalletLoad, RecordsReachTheirPlaces) {
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2), key3 = FixtureKey(3);
    const CDestination dest1(key1.GetPubKey().ComputeKeyID());
    // Labels: one valid address and two texts that decode to nothing, which share one entry (the later in key
    // order wins).
    Put(std::make_pair(std::string("name"), CBase58Address(dest1).Encode()), std::string("mine"));
    Put(std::make_pair(std::string("name"), std::string("nonsense-a")), std::string("first"));
    Put(std::make_pair(std::string("name"), std::string("nonsense-b")), std::string("second"));
    // Key 1 with metadata; key 2 only in the pool (its time becomes the creation time); key 3 in the pool with
    // later metadata, which wins. The file holds no key record of key 3: its pool entry is dropped, its
    // metadata kept.
    {
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.StorePlainKeyRecord(key1.GetPubKey(), key1.GetPrivKey(), CKeyMetaRecord(1500000000)));
    }
    Put(std::make_pair(std::string("key"), key2.GetPubKey()), key2.GetPrivKey());
    Put(std::make_pair(std::string("pool"), int64_t{7}), CKeyPoolEntry(1400000000, key2.GetPubKey()));
    Put(std::make_pair(std::string("pool"), int64_t{8}), CKeyPoolEntry(1400000000, key3.GetPubKey()));
    Put(std::make_pair(std::string("keymeta"), key3.GetPubKey()), CKeyMetaRecord(1600000000));
    Put(std::string("defaultkey"), key1.GetPubKey());
    Put(std::string("orderposnext"), int64_t{12});
    Put(std::string("stakeSplitThreshold"), uint64_t{77});
    nLedgerEntryNumber = 0;
    CAccountLedgerEntry entry;
    entry.nOrderPosition = 3;
    {
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.WriteLedgerEntryNumbered(9, entry));
    }

    std::string strLog;
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_FALSE(fFirstRun);
    EXPECT_THAT(strLog, HasSubstr("Keys: 2 plaintext, 0 encrypted, 2 w/ metadata, 2 total\n"));
    EXPECT_TRUE(wallet->HasKey(key1.GetPubKey().ComputeKeyID()));
    EXPECT_TRUE(wallet->HasKey(key2.GetPubKey().ComputeKeyID()));
    EXPECT_EQ(nLedgerEntryNumber, 9u);
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapAddressBook,
              (std::map<CDestination, std::string>{{CDestination(), "second"}, {dest1, "mine"}}));
    EXPECT_EQ(wallet->mapKeyMeta[key2.GetPubKey().ComputeKeyID()].nCreatedTime, 1400000000);
    EXPECT_EQ(wallet->mapKeyMeta[key3.GetPubKey().ComputeKeyID()].nCreatedTime, 1600000000);
    EXPECT_EQ(wallet->nEarliestKeyTime, 1500000000);
    EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{7}));
    EXPECT_THAT(strLog, HasSubstr("LoadWallet() : dropped 1 key pool entries whose keys are not in the wallet\n"));
    EXPECT_EQ(wallet->vchDefaultPubKey, key1.GetPubKey());
    EXPECT_EQ(wallet->nOrderPositionNext, 12);
    EXPECT_EQ(wallet->nStakeSplitThreshold, 77u);
}

// The file as a kill leaves it between a payment's record and the record of the coin it spends: the coin is
// still unspent on file. The load marks it spent and writes it back; a coin of someone else's that the payment
// also spends, an output index beyond the coin's, and a coin that only a coin stake spends (a stake taken off the
// best chain gives its coins back) are left alone.
TEST_F(WalletLoad, ACoinThatAPaymentOfTheWalletSpendsIsSpentAfterTheLoad) {
    ASSERT_NO_FATAL_FAILURE(StoreOwnKey());
    const CScript scriptStranger = StrangerScript();
    CTransaction funding = PaymentTx(1, OwnScript());
    funding.vout.emplace_back(COIN_UNITS, OwnScript());
    const CTransaction theirs = PaymentTx(2, scriptStranger);
    CTransaction payment;
    payment.nTime = FIXTURE_TX_TIME;
    payment.vin.emplace_back(funding.GetHash(), 1, CScript() << OP_0);
    payment.vin.emplace_back(theirs.GetHash(), 0, CScript() << OP_0);
    payment.vin.emplace_back(funding.GetHash(), 7, CScript() << OP_0);
    payment.vout.emplace_back(COIN_UNITS, scriptStranger);
    CTransaction stake;
    stake.nTime = FIXTURE_TX_TIME;
    stake.vin.emplace_back(funding.GetHash(), 0, CScript() << OP_0);
    stake.vout.emplace_back();
    stake.vout.emplace_back(2 * COIN_UNITS, OwnScript());
    ASSERT_TRUE(stake.IsCoinstakeTx());
    PutTx(CWalletTx(nullptr, funding));
    PutTx(CWalletTx(nullptr, theirs));
    PutTx(CWalletTx(nullptr, payment));
    PutTx(CWalletTx(nullptr, stake));

    std::string strLog;
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_THAT(strLog, HasSubstr("LoadWallet() : " + funding.GetHash().ToString() + "[1] is spent by " +
                                  payment.GetHash().ToString() + "\n"));
    {
        LOCK(wallet->cs_wallet);
        ASSERT_EQ(wallet->mapWallet.count(stake.GetHash()), 1u);
        EXPECT_FALSE(wallet->mapWallet.at(funding.GetHash()).IsSpent(0));
        EXPECT_TRUE(wallet->mapWallet.at(funding.GetHash()).IsSpent(1));
        EXPECT_FALSE(wallet->mapWallet.at(theirs.GetHash()).IsSpent(0));
    }
    // Written back: the next load finds nothing to mark.
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_THAT(strLog, Not(HasSubstr("is spent by")));
    LOCK(wallet->cs_wallet);
    EXPECT_TRUE(wallet->mapWallet.at(funding.GetHash()).IsSpent(1));
}

// A load that read every key but passed over some other record (a warning, and the node runs on with the
// wallet) still leaves the payment's coin unspent on file after a kill between the two writes: the coin must be
// marked spent as after a clean load, or it is counted in the balance and spent a second time.
TEST_F(WalletLoad, ACoinThatAPaymentSpendsIsSpentAfterALoadWithAWarning) {
    ASSERT_NO_FATAL_FAILURE(StoreOwnKey());
    const CScript scriptStranger = StrangerScript();
    const CTransaction funding = PaymentTx(1, OwnScript());
    CTransaction payment;
    payment.nTime = FIXTURE_TX_TIME;
    payment.vin.emplace_back(funding.GetHash(), 0, CScript() << OP_0);
    payment.vout.emplace_back(COIN_UNITS, scriptStranger);
    PutTx(CWalletTx(nullptr, funding));
    PutTx(CWalletTx(nullptr, payment));
    // An unrelated transaction record that does not read back: stored under another hash.
    const CWalletTx unreadable(nullptr, PaymentTx(3, OwnScript()));
    Put(std::make_pair(std::string("tx"), uint256(42)), RawBytes{WrittenValue(unreadable)});

    ASSERT_EQ(Load(), WALLET_LOAD_NONCRITICAL);
    LOCK(wallet->cs_wallet);
    ASSERT_EQ(wallet->mapWallet.count(payment.GetHash()), 1u);
    EXPECT_TRUE(wallet->mapWallet.at(funding.GetHash()).IsSpent(0));
}

TEST_F(WalletLoad, KeysWithoutMetadataMakeTheBirthdayUnreliable) {
    const CKey key = FixtureKey(1);
    Put(std::make_pair(std::string("key"), key.GetPubKey()), key.GetPrivKey());
    std::string strLog;
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_THAT(strLog, HasSubstr("Keys: 1 plaintext, 0 encrypted, 0 w/ metadata, 1 total\n"));
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->nEarliestKeyTime, 1);
}

TEST_F(WalletLoad, FirstRunAndAWalletWithoutFile) {
    ASSERT_EQ(Load(), WALLET_LOAD_OK);
    EXPECT_TRUE(fFirstRun);
    EXPECT_EQ(nFlushThreadStarts, 1);

    CWallet scratch;
    bool fFlag = true;
    EXPECT_EQ(scratch.LoadFromFile(fFlag), WALLET_LOAD_OK);
    EXPECT_TRUE(fFlag);
    fFlag = false;
    EXPECT_EQ(scratch.LoadFromFile(fFlag), WALLET_LOAD_OK);
    EXPECT_FALSE(fFlag);
    EXPECT_EQ(nFlushThreadStarts, 1);
}

TEST_F(WalletLoad, OrderPositionsAreSlottedInByTime) {
    // In time order: an entry of the default account at position 0, a transaction without position, a
    // transaction at position 3; an entry of another account without position takes no part.
    CAccountLedgerEntry entry;
    entry.nTime = 1000;
    entry.nOrderPosition = 0;
    CAccountLedgerEntry other;
    other.strAccountName = "other";
    other.nTime = 1001;
    CWalletTx unordered(nullptr, PaymentTx(1, OwnScript()));
    unordered.nReceivedTime = 1002;
    CWalletTx ordered(nullptr, PaymentTx(2, OwnScript()));
    ordered.nReceivedTime = 1003;
    ordered.nOrderPosition = 3;
    {
        CWalletDB db("wallet.dat", "r+", env);
        ASSERT_TRUE(db.WriteLedgerEntryNumbered(1, entry));
        ASSERT_TRUE(db.WriteLedgerEntryNumbered(2, other));
    }
    PutTx(unordered);
    PutTx(ordered);
    const auto entryRecordBefore = RecordsOfType("acentry");

    ASSERT_EQ(Load(), WALLET_LOAD_OK);
    {
        LOCK(wallet->cs_wallet);
        EXPECT_EQ(wallet->mapWallet.at(unordered.GetHash()).nOrderPosition, 1);
        EXPECT_EQ(wallet->mapWallet.at(ordered.GetHash()).nOrderPosition, 4);
        EXPECT_EQ(wallet->nOrderPositionNext, 5);
    }
    EXPECT_EQ(RecordsOfType("orderposnext").at(0).second, Serialized("", 5).substr(1));
    // The entries stay as they were; the transactions were written back with their positions.
    EXPECT_EQ(RecordsOfType("acentry"), entryRecordBefore);
    ASSERT_EQ(Load(), WALLET_LOAD_OK);
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapWallet.at(unordered.GetHash()).nOrderPosition, 1);
    EXPECT_EQ(wallet->mapWallet.at(ordered.GetHash()).nOrderPosition, 4);
}

TEST_F(WalletLoad, OldTransactionLayoutsAreUpgraded) {
    CWalletTx withAccount(nullptr, PaymentTx(1, OwnScript()));
    withAccount.fReceivedAtTxTime = 31500;
    withAccount.nOrderPosition = 0;
    CDataStream ssTail(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssTail << uint8_t{1} << uint8_t{0} << std::string("oldacct");
    Put(std::make_pair(std::string("tx"), withAccount.GetHash()),
        RawBytes{WrittenValue(withAccount) + ssTail.UnreadBytes()});
    CWalletTx bare(nullptr, PaymentTx(2, OwnScript()));
    bare.fReceivedAtTxTime = 31404;
    bare.nOrderPosition = 1;
    PutTx(bare);
    CWalletTx outside(nullptr, PaymentTx(3, OwnScript()));
    outside.fReceivedAtTxTime = 31704;
    outside.nOrderPosition = 2;
    PutTx(outside);

    std::string strLog;
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_THAT(strLog, HasSubstr("LoadWallet() upgrading tx ver=31500 1 'oldacct' " +
                                  withAccount.GetHash().ToString() + "\n"));
    EXPECT_THAT(strLog, HasSubstr("LoadWallet() repairing tx ver=31404 " + bare.GetHash().ToString() + "\n"));
    // Written back: a second load reads the current layout.
    ASSERT_EQ(Load(&strLog), WALLET_LOAD_OK);
    EXPECT_THAT(strLog, Not(HasSubstr("LoadWallet() ")));
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapWallet.at(withAccount.GetHash()).fReceivedAtTxTime, 1u);
    EXPECT_EQ(wallet->mapWallet.at(withAccount.GetHash()).strSourceAccount, "oldacct");
    EXPECT_EQ(wallet->mapWallet.at(bare.GetHash()).fReceivedAtTxTime, 0u);
    EXPECT_EQ(wallet->mapWallet.at(outside.GetHash()).fReceivedAtTxTime, 31704u);
    EXPECT_EQ(wallet->mapWallet.at(bare.GetHash()).pwallet, wallet.get());
}

TEST_F(WalletLoad, AnOldLayoutThatEndsInsideItsAccountLeavesNothingBehind) {
    CWalletTx truncated(nullptr, PaymentTx(4, OwnScript()));
    truncated.fReceivedAtTxTime = 31600;
    truncated.nOrderPosition = 0;
    // Flag, unused byte, and an account text that claims ten bytes but holds two.
    Put(std::make_pair(std::string("tx"), truncated.GetHash()),
        RawBytes{WrittenValue(truncated) + std::string("\x01\x00\x0a"
                                                       "ab",
                                                       5)});
    EXPECT_EQ(Load(), WALLET_LOAD_NONCRITICAL);
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapWallet.count(truncated.GetHash()), 0u);
}

TEST_F(WalletLoad, DecoderHandsBackTheTypeAndCountsKeys) {
    CWallet scratch;
    WalletLoadTally tally;
    struct Case {
        std::string strKey;   // serialized key
        std::string strValue; // serialized value
        bool fOk;
        std::string strType;
    };
    const CKey key = FixtureKey(1);
    CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER), ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
    auto Key = [](auto... parts) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        (ss << ... << parts);
        return ss.UnreadBytes();
    };
    const std::vector<Case> cases = {
        {Key(std::string("key"), key.GetPubKey()), Key(key.GetPrivKey()), true, "key"},
        {Key(std::string("key"), key.GetPubKey()), "", false, "key"},
        {Key(std::string("ckey"), FixtureKey(2).GetPubKey()), "\x01", false, "ckey"},
        {Key(std::string("unknown")), "", true, "unknown"},
        {Key(std::string("acc"), std::string("a")), "", true, "acc"},
        {"\x05"
         "ab",
         "", false, ""},
        {Key(std::string("mkey"), uint32_t{1}), "", false, "mkey"},
    };
    for (const Case& c : cases) {
        CDataStream k(c.strKey, STREAM_DISK, CLIENT_VERSION_NUMBER), v(c.strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
        std::string strType, strError;
        EXPECT_EQ(ReadKeyValue(&scratch, k, v, tally, strType, strError), c.fOk) << c.strType;
        EXPECT_EQ(strType, c.strType);
    }
    EXPECT_EQ(tally.nPlainKeys, 2u);
    EXPECT_EQ(tally.nEncryptedKeys, 1u);
    EXPECT_FALSE(tally.fEncrypted);
    for (const char* psz : {"key", "wkey", "mkey", "ckey"})
        EXPECT_TRUE(IsKeyRecordType(psz));
    for (const char* psz : {"keymeta", "pool", "tx", "", "Key"})
        EXPECT_FALSE(IsKeyRecordType(psz));
}

} // namespace
