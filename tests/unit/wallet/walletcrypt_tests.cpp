#include "wallet/walletcrypt.h"

#include "crypto/keycrypter.h"
#include "script/stealth.h"
#include "testutil/loggedtext.h"
#include "util/options.h"
#include "walletfixture.h"

#include <atomic>
#include <climits>
#include <filesystem>
#include <gmock/gmock.h>
#include <set>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Every timed derivation takes half a second on this clock, so every calibration ends at the fewest rounds and
// the tests' derivations stay quick.
std::atomic<int64_t> nStepClock{0};
int64_t SteppingClock() { return nStepClock += 500; }

class WalletCrypt : public WalletTest {
protected:
    CSeededRandomSource random{30};
    CRandomSource* pPreviousRandom = nullptr;
    DeriveClockFn pfnPreviousClock = nullptr;
    // The plain secrets the wallet held before encryption, and its own stealth address.
    std::vector<std::string> vPlainSecrets;
    CStealthAddress sxOwn;

    void SetUp() override {
        WalletTest::SetUp();
        pPreviousRandom = SetRandomSource(&random);
        pfnPreviousClock = SetDeriveClock(SteppingClock);
        mapOptions["-keypool"] = "3";
        {
            LOCK(wallet->cs_wallet);
            wallet->GenerateNewKey();
            ASSERT_TRUE(wallet->TopUpKeyPool());
        }
        AddOwnStealthAddress();
        std::set<CKeyID> setIds;
        wallet->ListKeyIds(setIds);
        for (const CKeyID& id : setIds) {
            CKey key;
            ASSERT_TRUE(wallet->FetchKey(id, key));
            bool fCompressed = false;
            const CLockedBytes secret = key.GetSecret(fCompressed);
            vPlainSecrets.emplace_back(secret.begin(), secret.end());
        }
        vPlainSecrets.emplace_back(sxOwn.vchSpendSecret.begin(), sxOwn.vchSpendSecret.end());
    }
    void TearDown() override {
        SetWalletCryptFault(nullptr);
        SetDeriveClock(pfnPreviousClock);
        SetRandomSource(pPreviousRandom);
        mapOptions.erase("-keypool");
        WalletTest::TearDown();
    }

    void AddOwnStealthAddress() {
        CKey scan, spend;
        scan.MakeNewKey(true);
        spend.MakeNewKey(true);
        bool fCompressed = false;
        const CLockedBytes scanSecret = scan.GetSecret(fCompressed);
        const CLockedBytes spendSecret = spend.GetSecret(fCompressed);
        sxOwn.vchScanPubKey = scan.GetPubKey().Raw();
        sxOwn.vchSpendPubKey = spend.GetPubKey().Raw();
        sxOwn.strLabel = "own";
        sxOwn.vchScanSecret.assign(scanSecret.begin(), scanSecret.end());
        sxOwn.vchSpendSecret.assign(spendSecret.begin(), spendSecret.end());
        LOCK(wallet->cs_wallet);
        wallet->setStealthAddresses.insert(sxOwn);
        ASSERT_TRUE(CWalletDB("wallet.dat", "r+", env).WriteStealthAddress(sxOwn));
    }

    std::vector<unsigned char> SpendSecretInMemory() {
        LOCK(wallet->cs_wallet);
        return wallet->setStealthAddresses.find(sxOwn)->vchSpendSecret;
    }

    // A new wallet object read from the file after the environment was closed and opened again.
    void Reload() {
        wallet.reset();
        ReopenEnvironment();
        wallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_EQ(CWalletDB("wallet.dat", "r+", env).LoadWallet(wallet.get()), WALLET_LOAD_OK);
    }

    // Every plain secret found in any file under the data directory.
    std::vector<std::string> PlainSecretsOnDisk() {
        std::vector<std::string> vFound;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir.Path())) {
            if (!entry.is_regular_file()) continue;
            const std::string strBytes = ReadFileBytes(entry.path());
            for (const std::string& strSecret : vPlainSecrets)
                if (strBytes.find(strSecret) != std::string::npos) vFound.push_back(entry.path().string());
        }
        return vFound;
    }

    RawRecords Records() { return ReadAll("wallet.dat"); }
};

TEST_F(WalletCrypt, EncryptionLeavesOnlyEncryptedSecretsOnDiskAndTheWalletLocked) {
    const size_t nKeys = vPlainSecrets.size() - 1;
    ASSERT_FALSE(PlainSecretsOnDisk().empty());
    std::string strLog;
    bool fEncrypted = false;
    strLog = LoggedText([&] { fEncrypted = wallet->EncryptWithPassphrase("correct horse"); });
    ASSERT_TRUE(fEncrypted);
    EXPECT_THAT(strLog, HasSubstr("Encrypting Wallet with an nDeriveIterations of 25000\n"));
    EXPECT_TRUE(wallet->IsEncrypted());
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_GE(wallet->WalletVersion(), WALLET_VERSION_CRYPT);
    {
        LOCK(wallet->cs_wallet);
        EXPECT_EQ(wallet->pEncryptionDb, nullptr);
        ASSERT_EQ(wallet->mapMasterKeyById.size(), 1u);
        EXPECT_EQ(wallet->mapMasterKeyById.begin()->first, 1u);
        EXPECT_EQ(wallet->mapMasterKeyById.begin()->second.nDeriveIterations, WALLET_MIN_DERIVE_ROUNDS);
        // The new pool: -keypool fresh keys, drawn after encryption.
        EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{1, 2, 3}));
    }
    EXPECT_NE(SpendSecretInMemory(), sxOwn.vchSpendSecret);
    // Neither the file nor the logs hold a plain secret, even before the environment closes.
    EXPECT_THAT(PlainSecretsOnDisk(), ::testing::IsEmpty());

    Reload();
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_MKEY).size(), 1u);
    EXPECT_TRUE(RecordsOfType(WALLET_RECORD_KEY).empty());
    // The old keys and the three new pool keys, each encrypted with its metadata.
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_CKEY).size(), nKeys + 3);
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_KEYMETA).size(), nKeys + 3);
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_POOL).size(), 3u);
    EXPECT_EQ(RecordsOfType(WALLET_RECORD_MINVERSION).size(), 1u);
    EXPECT_THAT(PlainSecretsOnDisk(), ::testing::IsEmpty());

    // Once encrypted, never again: the file stays as it is.
    const RawRecords before = Records();
    EXPECT_FALSE(wallet->EncryptWithPassphrase("other"));
    EXPECT_EQ(Records(), before);
}

TEST_F(WalletCrypt, UnlockLockAndPassphraseChangeKeepTheLockStateTheyPromise) {
    ASSERT_TRUE(wallet->EncryptWithPassphrase("first"));
    const std::vector<unsigned char> vchCryptedSpend = SpendSecretInMemory();

    EXPECT_FALSE(wallet->UnlockWithPassphrase("wrong"));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_TRUE(wallet->UnlockWithPassphrase("first"));
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_FALSE(wallet->UnlockWithPassphrase("first")); // already unlocked
    EXPECT_EQ(SpendSecretInMemory(), sxOwn.vchSpendSecret);
    CPublicKey pubKey;
    {
        LOCK(wallet->cs_wallet);
        pubKey = wallet->GenerateNewKey(); // encrypted on add while unlocked
    }
    CKey key;
    EXPECT_TRUE(wallet->FetchKey(pubKey.ComputeKeyID(), key));

    EXPECT_TRUE(wallet->LockWallet());
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_TRUE(wallet->LockWallet()); // already locked
    EXPECT_EQ(SpendSecretInMemory(), vchCryptedSpend);
    EXPECT_FALSE(wallet->FetchKey(pubKey.ComputeKeyID(), key));

    struct Case {
        const char* pszName;
        const char* pszUnlockWith; // null: the change starts on a locked wallet
        const char* pszOld;
        const char* pszNew;
        bool fResult;
        bool fLockedAfter;
        const char* pszOpens; // the passphrase that unlocks afterwards
    };
    const Case cases[] = {
        {"locked stays locked", nullptr, "first", "second", true, true, "second"},
        {"unlocked stays unlocked", "second", "second", "third", true, false, "third"},
        {"a wrong old passphrase locks", "third", "second", "fourth", false, true, "third"},
        {"a wrong old passphrase on a locked wallet", nullptr, "first", "fourth", false, true, "third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.pszUnlockWith != nullptr) {
            ASSERT_TRUE(wallet->UnlockWithPassphrase(c.pszUnlockWith));
        }
        EXPECT_EQ(wallet->ReencryptMasterKeys(c.pszOld, c.pszNew), c.fResult);
        EXPECT_EQ(wallet->IsLocked(), c.fLockedAfter);
        ASSERT_TRUE(wallet->LockWallet());
        EXPECT_TRUE(wallet->UnlockWithPassphrase(c.pszOpens));
        ASSERT_TRUE(wallet->LockWallet());
    }

    // The file holds the last change.
    Reload();
    EXPECT_FALSE(wallet->UnlockWithPassphrase("second"));
    EXPECT_TRUE(wallet->UnlockWithPassphrase("third"));
    EXPECT_TRUE(wallet->FetchKey(pubKey.ComputeKeyID(), key));
    EXPECT_EQ(SpendSecretInMemory(), sxOwn.vchSpendSecret);
}

TEST_F(WalletCrypt, AFailedMasterKeyWriteKeepsTheOldPassphraseInMemoryAndFile) {
    ASSERT_TRUE(wallet->EncryptWithPassphrase("old"));
    SetWalletCryptFault([](WalletCryptStep step) { return step == WalletCryptStep::REENCRYPT_MASTER_KEY; });
    for (const bool fUnlocked : {false, true}) {
        SCOPED_TRACE(fUnlocked);
        if (fUnlocked) {
            ASSERT_TRUE(wallet->UnlockWithPassphrase("old"));
        }
        EXPECT_FALSE(wallet->ReencryptMasterKeys("old", "new"));
        EXPECT_EQ(wallet->IsLocked(), !fUnlocked);
        ASSERT_TRUE(wallet->LockWallet());
        EXPECT_FALSE(wallet->UnlockWithPassphrase("new"));
        EXPECT_TRUE(wallet->UnlockWithPassphrase("old"));
        ASSERT_TRUE(wallet->LockWallet());
    }
    SetWalletCryptFault(nullptr);
    Reload();
    EXPECT_FALSE(wallet->UnlockWithPassphrase("new"));
    EXPECT_TRUE(wallet->UnlockWithPassphrase("old"));
}

TEST_F(WalletCrypt, AFileWithEncryptedKeysButNoMasterKeyNeverReportsAnUnlock) {
    ASSERT_TRUE(wallet->EncryptWithPassphrase("pass"));
    wallet.reset();
    {
        CWalletDB walletdb("wallet.dat", "r+", env);
        ASSERT_TRUE(walletdb.Erase(std::make_pair(std::string(WALLET_RECORD_MKEY), uint32_t{1})));
    }
    Reload();
    ASSERT_TRUE(wallet->IsEncrypted());
    EXPECT_FALSE(wallet->UnlockWithPassphrase("pass"));
    EXPECT_TRUE(wallet->IsLocked());
}

TEST_F(WalletCrypt, FailuresBeforeAnyKeyIsTouchedLeaveThePlainWalletAsItWas) {
    const RawRecords before = Records();
    for (const WalletCryptStep failing : {WalletCryptStep::ENCRYPT_TXN_BEGIN, WalletCryptStep::ENCRYPT_MASTER_KEY}) {
        SCOPED_TRACE(static_cast<int>(failing));
        SetWalletCryptFault([failing](WalletCryptStep step) { return step == failing; });
        EXPECT_FALSE(wallet->EncryptWithPassphrase("pass"));
        EXPECT_FALSE(wallet->IsEncrypted());
        {
            LOCK(wallet->cs_wallet);
            EXPECT_TRUE(wallet->mapMasterKeyById.empty());
            EXPECT_EQ(wallet->nMaxMasterKeyId, 0u);
            EXPECT_EQ(wallet->pEncryptionDb, nullptr);
        }
        EXPECT_EQ(UseCount("wallet.dat"), 0); // the handle is closed
        EXPECT_EQ(Records(), before);
    }
    // A later encryption works, and still makes master key 1 only.
    SetWalletCryptFault(nullptr);
    ASSERT_TRUE(wallet->EncryptWithPassphrase("pass"));
    const auto mkeys = RecordsOfType(WALLET_RECORD_MKEY);
    ASSERT_EQ(mkeys.size(), 1u);
    EXPECT_EQ(mkeys[0].first, SerializedInt(1));
    EXPECT_TRUE(wallet->UnlockWithPassphrase("pass"));
}

TEST_F(WalletCrypt, LockingAPlainWalletWithKeysFails) {
    EXPECT_FALSE(wallet->LockWallet());
    EXPECT_FALSE(wallet->IsEncrypted());
    EXPECT_EQ(SpendSecretInMemory(), sxOwn.vchSpendSecret);
}

// A clock on which the first timed derivation takes no time at all and the second one second.
std::atomic<int> nScriptedCalls{0};
int64_t ZeroThenSlowClock() {
    const int nCall = nScriptedCalls++;
    return nCall < 2 ? 0 : (nCall - 2) * 1000;
}

TEST_F(WalletCrypt, ADerivationTimedAtZeroMillisecondsStillGivesUsableRounds) {
    nScriptedCalls = 0;
    SetDeriveClock(ZeroThenSlowClock);
    ASSERT_TRUE(wallet->EncryptWithPassphrase("pass"));
    {
        LOCK(wallet->cs_wallet);
        // 0 ms counts as 1 ms: 2,500,000 rounds, timed at 1 s, refined to (2,500,000 + 250,000) / 2.
        EXPECT_EQ(wallet->mapMasterKeyById.at(1).nDeriveIterations, 1375000u);
        // The encryption's own unlock under these rounds worked: it drew the new pool.
        EXPECT_EQ(wallet->setKeyPool.size(), 3u);
    }
}

TEST(DeriveRounds, CalibrationStaysWithinBoundsForEveryMeasuredTime) {
    struct Case {
        uint32_t nRounds;
        int64_t nMillis;
        uint32_t nEstimate;
        uint32_t nRefined; // RefineDeriveRounds(nRounds, nMillis)
    };
    const Case cases[] = {
        // 25000 rounds in 10 ms: 250,000 first; refining 25000 itself moves halfway to that.
        {25000, 10, 250000, 137500},
        // A measurement of 0 ms counts as 1 ms instead of dividing by zero.
        {25000, 0, 2500000, 1262500},
        {25000, -5, 2500000, 1262500},
        // Slow machines never go below the floor.
        {25000, 1000000, 25000, 25000},
        // The largest counts stay within 32 bits; the refinement's product wraps as the format always did.
        {UINT32_MAX, 1, UINT32_MAX, static_cast<uint32_t>((uint64_t{UINT32_MAX} + (UINT32_MAX * 100u)) / 2)},
        {50000000, 1, UINT32_MAX, 377516352},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRounds << " rounds in " << c.nMillis << " ms");
        EXPECT_EQ(EstimateDeriveRounds(c.nRounds, c.nMillis), c.nEstimate);
        EXPECT_EQ(RefineDeriveRounds(c.nRounds, c.nMillis), c.nRefined);
    }
}

} // namespace
