/*
 * Checks a wallet object's own state and what it writes to wallet.dat: its versions, the upgrade
 * option, order positions, the default key, the best block and the key pool. The table-driven
 * tests build a fresh wallet object for each case on the one file, so a record or an option set by
 * one case stays for the next unless it is cleared. Expectations look at the object's fields under
 * cs_wallet and, where something is stored, at the raw records of the file. The last test calls
 * the wallet through its chain and miner interfaces instead of its own type.
 */
#include "wallet/wallet.h"

#include "chain/block.h"
#include "chain/locator.h"
#include "chain/transaction.h"
#include "testutil/loggedtext.h"
#include "testutil/scriptfixtures.h"
#include "walletfixture.h"

#include <gmock/gmock.h>
#include <optional>

namespace {

using ::testing::HasSubstr;

using WalletObject = WalletTest;

// Reads the version and its maximum under one lock, so that the pair belongs to a single moment
// and a test can compare both at once.
std::pair<int, int> Versions(CWallet& wallet) {
    LOCK(wallet.cs_wallet);
    return {wallet.nWalletFileVersion, wallet.nWalletFileMaxVersion};
}

TEST_F(WalletObject, ANewWalletStartsAtTheBaseVersionWithNothingInIt) {
    EXPECT_TRUE(wallet->fHasFile);
    EXPECT_EQ(wallet->strFileName, "wallet.dat");
    EXPECT_EQ(Versions(*wallet), std::make_pair(WALLET_VERSION_BASE, WALLET_VERSION_BASE));
    {
        LOCK(wallet->cs_wallet);
        EXPECT_EQ(wallet->pEncryptionDb, nullptr);
        EXPECT_TRUE(wallet->setKeyPool.empty());
        EXPECT_EQ(wallet->nStakeSplitThreshold, 1000u);
        EXPECT_EQ(wallet->nOrderPositionNext, 0);
        EXPECT_EQ(wallet->nEarliestKeyTime, 0);
        EXPECT_TRUE(wallet->vchDefaultPubKey.IsEmpty());
    }
    EXPECT_FALSE(wallet->IsEncrypted());
    EXPECT_FALSE(IsWalletLocked(*wallet));

    CWallet scratch;
    EXPECT_FALSE(scratch.fHasFile);
    EXPECT_TRUE(scratch.strFileName.empty());
    // A wallet without a file keeps its keys in memory alone.
    EXPECT_TRUE(scratch.AddKey(FixtureKey(1)));
    EXPECT_TRUE(scratch.HasKey(FixtureKey(1).GetPubKey().ComputeKeyID()));
}

TEST_F(WalletObject, RaisingTheMinimumVersion) {
    // One request to raise the version, starting from a wallet at the base version, 10500, whose
    // maximum was first set to nMaxBefore. An absent nMinVersionRecord means that the file must
    // hold no "minversion" record afterwards.
    struct Case {
        int nMaxBefore;
        int nVersion;
        bool fExplicit;
        bool fWithHandle;
        std::pair<int, int> after; // version, maximum
        std::optional<int> nMinVersionRecord;
    };
    const std::vector<Case> cases = {
        // An explicit request beyond the maximum takes the latest feature.
        {WALLET_VERSION_BASE, WALLET_VERSION_CRYPT, true, true, {60000, 60000}, 60000},
        // Within the maximum, as asked; 40000 itself writes no "minversion".
        {WALLET_VERSION_COMPRESSED, WALLET_VERSION_CRYPT, true, true, {40000, 60000}, std::nullopt},
        // Not explicit: the maximum follows the version.
        {WALLET_VERSION_BASE, WALLET_VERSION_COMPRESSED, false, false, {60000, 60000}, 60000},
        {WALLET_VERSION_BASE, 50000, false, false, {50000, 50000}, 50000},
        // Nothing below the current version changes.
        {WALLET_VERSION_BASE, 300, false, false, {10500, 10500}, std::nullopt},
    };
    for (const Case& c : cases) {
        {
            // The cases share wallet.dat, and a "minversion" left by the case before would make
            // the record checks below meaningless. Erase also has to succeed when there is nothing
            // to erase: the second case writes no record, and the third still erases first.
            CWalletDB db("wallet.dat", "r+", env);
            ASSERT_TRUE(db.Erase(std::string("minversion")));
        }
        // A new object brings the version back to the base; the old one would carry over what the
        // previous case raised.
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(wallet->RaiseMaxVersion(c.nMaxBefore));
        if (c.fWithHandle) {
            // Inside the handle's transaction: nothing is in the file until it commits.
            CWalletDB db("wallet.dat", "r+", env);
            ASSERT_TRUE(db.TxnBegin());
            EXPECT_TRUE(wallet->RaiseMinVersion(c.nVersion, &db, c.fExplicit));
            ASSERT_TRUE(db.TxnCommit());
        } else {
            // Without a handle the wallet has to reach the file by itself; the record check below
            // is the same for both ways.
            EXPECT_TRUE(wallet->RaiseMinVersion(c.nVersion, nullptr, c.fExplicit));
        }
        EXPECT_EQ(Versions(*wallet), c.after) << c.nVersion;
        const auto records = RecordsOfType(WALLET_RECORD_MINVERSION);
        // The value is compared as stored bytes, so a change of the record's integer format fails
        // here too.
        if (c.nMinVersionRecord) {
            ASSERT_EQ(records.size(), 1u) << c.nVersion;
            EXPECT_EQ(records[0].second, SerializedInt(*c.nMinVersionRecord));
        } else {
            EXPECT_TRUE(records.empty()) << c.nVersion;
        }
    }

    // The maximum may go down, but not below the version.
    EXPECT_FALSE(wallet->RaiseMaxVersion(WALLET_VERSION_BASE - 1));
    // The last case left the wallet at 10500 for both numbers: 10499 is refused, while 10500,
    // equal to the version, is accepted.
    EXPECT_TRUE(wallet->RaiseMaxVersion(WALLET_VERSION_BASE));
    EXPECT_EQ(Versions(*wallet), std::make_pair(WALLET_VERSION_BASE, WALLET_VERSION_BASE));
}

TEST_F(WalletObject, UpgradeWalletOption) {
    struct Case {
        std::optional<std::string> strOption; // -upgradewallet, absent when empty
        bool fFirstRun;
        int nVersionBefore;
        std::pair<int, int> after;
        bool fDowngradeError;
        const char* pszLog;
    };
    // An upgrade moves the version at once, whereas a number only lifts the maximum: "50000" on a
    // 10500 wallet gives 10500 with maximum 50000. A number below the current version, such as
    // "40000" on a 60000 wallet, reports the error and leaves both numbers alone. With the option
    // absent, a first run decides: it upgrades, a later run does not.
    const std::vector<Case> cases = {
        {"", false, 60000, {60000, 2010002}, false, "Performing wallet upgrade to 60000\n"},
        {"", false, 10500, {60000, 2010002}, false, "Performing wallet upgrade to 60000\n"},
        {std::nullopt, true, 10500, {60000, 2010002}, false, "Performing wallet upgrade to 60000\n"},
        {std::nullopt, false, 10500, {10500, 10500}, false, ""},
        {"0", true, 10500, {10500, 10500}, false, ""}, // turned off
        {"40000", false, 60000, {60000, 60000}, true, "Allowing wallet upgrade up to 40000\n"},
        {"50000", false, 10500, {10500, 50000}, false, "Allowing wallet upgrade up to 50000\n"},
    };
    for (const Case& c : cases) {
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        // Brings the wallet to the case's starting version. This stays outside the log capture
        // below, which must hold the option's own output alone.
        wallet->RaiseMinVersion(c.nVersionBefore);
        // mapOptions outlives the case, so an absent option has to be erased, or the previous
        // case's value would still apply.
        if (c.strOption)
            mapOptions["-upgradewallet"] = *c.strOption;
        else
            mapOptions.erase("-upgradewallet");
        std::string strErrors;
        const std::string strLog = LoggedText([&] { ApplyUpgradeWalletOption(*wallet, c.fFirstRun, strErrors); });
        const std::string strCase = c.strOption.value_or("(absent)") + (c.fFirstRun ? " first run" : "");
        EXPECT_EQ(Versions(*wallet), c.after) << strCase;
        EXPECT_EQ(strErrors, c.fDowngradeError ? "Cannot downgrade wallet\n" : "") << strCase;
        EXPECT_EQ(strLog, c.pszLog) << strCase;
    }
}

TEST_F(WalletObject, OrderPositionsDefaultKeyAndBestBlockAreWritten) {
    {
        LOCK(wallet->cs_wallet);
        EXPECT_EQ(wallet->NextOrderPosition(), 0);
        CWalletDB db("wallet.dat", "r+", env);
        EXPECT_EQ(wallet->NextOrderPosition(&db), 1);
    }
    // Positions 0 and 1 were handed out, so the single record holds the next one, 2.
    auto records = RecordsOfType(WALLET_RECORD_ORDERPOSNEXT);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second, Serialized("", 2).substr(1));

    const CPublicKey pub = FixtureKey(1).GetPubKey();
    {
        LOCK(wallet->cs_wallet);
        EXPECT_TRUE(wallet->StoreDefaultKey(pub));
        EXPECT_EQ(wallet->vchDefaultPubKey, pub);
    }
    // The stored value is decoded again rather than compared as bytes: it has to read back as the
    // same public key.
    records = RecordsOfType(WALLET_RECORD_DEFAULTKEY);
    ASSERT_EQ(records.size(), 1u);
    CDataStream ss(records[0].second, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CPublicKey stored;
    ss >> stored;
    EXPECT_EQ(stored, pub);

    CChainLocator locator;
    locator.vBlockHashes = {uint256(3)};
    wallet->StoreBestBlockLocator(locator);
    CWalletDB db("wallet.dat", "r", env);
    CChainLocator back;
    ASSERT_TRUE(db.LoadBestBlock(back));
    EXPECT_EQ(back.vBlockHashes, locator.vBlockHashes);
}

TEST_F(WalletObject, AsTheChainAndTheStakingLoopSeeAWalletWithoutTransactions) {
    // The references to the base classes make the calls below go through the interfaces that the
    // chain and the staking loop use.
    CWalletInterface& chainSide = *wallet;
    CTransaction tx;
    EXPECT_FALSE(chainSide.AddTxIfRelevant(tx, nullptr, true));
    EXPECT_EQ(chainSide.GetDebit(tx), 0);
    CBlock block;
    EXPECT_EQ(LoggedText([&] { chainSide.LogWalletForBlock(block); }), "\n");

    CMinerWallet& minerSide = *wallet;
    EXPECT_FALSE(minerSide.IsLocked());
    CKey key;
    EXPECT_FALSE(minerSide.CreateCoinStake(0x1d00ffff, 60, 0, tx, key));

    // Has to be set before the first reservation, which fills the empty pool to one key more than
    // the option: 1 gives indexes 1 and 2.
    mapOptions["-keypool"] = "1";
    CPublicKey pub;
    {
        // The reservation takes the lowest index, 1, out of the pool for as long as it lives. The
        // inner block ends that life before the next check.
        std::unique_ptr<CKeyReservation> reservation = minerSide.ReserveKey();
        ASSERT_TRUE(reservation->GetReservedKey(pub));
        EXPECT_EQ(Pool(), (std::set<int64_t>{2}));
    }
    EXPECT_EQ(Pool(), (std::set<int64_t>{1, 2})); // put back when it went
    {
        std::unique_ptr<CKeyReservation> reservation = minerSide.ReserveKey();
        ASSERT_TRUE(reservation->GetReservedKey(pub));
        // Consuming makes the reservation final: index 1 does not return when the object goes, and
        // only the record of index 2 is left in the file.
        reservation->Consume();
    }
    EXPECT_EQ(Pool(), (std::set<int64_t>{2}));
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_POOL).size(), 1u);

    // A wallet locks once it is encrypted; a store without keys becomes encrypted when locked.
    CWallet empty("wallet.dat", env);
    // This second object on the same file was never loaded, so its key store is empty even though
    // the file holds a pool record.
    ASSERT_TRUE(empty.LockKeys());
    EXPECT_TRUE(static_cast<CMinerWallet&>(empty).IsLocked());
    EXPECT_TRUE(IsWalletLocked(empty));
}

} // namespace
