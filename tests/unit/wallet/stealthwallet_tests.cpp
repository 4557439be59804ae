// Stealth addresses and payments between two wallets on a test chain: the payer owns key 1, which the chain's
// funding coinbase pays twice 1,000 coins; the receiver holds stealth addresses and hears the chain's
// notifications, so that it sees the payer's transactions as they enter the pool.
#include "wallet/stealthwallet.h"

#include "chain/mempool.h"
#include "chain/notifications.h"
#include "testutil/testchain.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/chainscan.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletcrypt.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

// Every timed key derivation takes half a second on this clock: the encryption calibrates to its fewest rounds.
std::atomic<int64_t> nStepClock{0};
int64_t SteppingClock() { return nStepClock += 500; }

class StealthWallet : public TestChain {
protected:
    CDBEnv env;
    std::unique_ptr<CWallet> payer;
    std::unique_ptr<CWallet> receiver;
    CSeededRandomSource random{77};
    CRandomSource* pPreviousRandom = nullptr;
    DeriveClockFn pfnPreviousClock = nullptr;

    void SetUp() override {
        TestChain::SetUp();
        SetMockTime(CHAIN_TEST_TIME);
        pPreviousRandom = SetRandomSource(&random);
        pfnPreviousClock = SetDeriveClock(SteppingClock);
        nIgnoreInputsBelow = 0;
        { CWalletDB create("payer.dat", "cr+", env); }
        { CWalletDB create("receiver.dat", "cr+", env); }
        payer = std::make_unique<CWallet>("payer.dat", env);
        receiver = std::make_unique<CWallet>("receiver.dat", env);
        ASSERT_TRUE(payer->AddKey(FixtureKey(1)));
        ASSERT_TRUE(payer->TopUpKeyPool(3));
        AddWalletListener(payer.get());
        AddWalletListener(receiver.get());
        SetWalletTxRelay([](const CTransaction&) {});
        ExtendTo(11);
        SetMockTime(CHAIN_TEST_TIME + 100);
    }
    void TearDown() override {
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(receiver.get());
        RemoveWalletListener(payer.get());
        receiver.reset();
        payer.reset();
        env.Flush(true);
        nIgnoreInputsBelow = 0;
        SetDeriveClock(pfnPreviousClock);
        SetRandomSource(pPreviousRandom);
        TestChain::TearDown();
    }

    CStealthAddress NewAddress(CWallet& wallet, const std::string& strLabel) {
        std::string strError;
        CStealthAddress sxAddr;
        EXPECT_TRUE(wallet.NewStealthAddress(strError, strLabel, sxAddr)) << strError;
        EXPECT_TRUE(wallet.AddStealthAddress(sxAddr));
        return sxAddr;
    }

    // The payer's stealth payment; the transaction id, or nothing with the error text in strError.
    std::optional<CWalletTx> Pay(const CStealthAddress& sxAddr, int64_t nValue, const std::string& strNote,
                                 std::string& strError) {
        CStealthAddress sxPublic;
        EXPECT_TRUE(sxPublic.SetEncoded(sxAddr.ToBase58()));
        CWalletTx wtx;
        if (!payer->PayStealthAddress(sxPublic, nValue, strNote, wtx, strError, false)) return std::nullopt;
        return wtx;
    }

    // The index of the output paying nValue to a key id.
    static size_t PaymentIndex(const CTransaction& tx, int64_t nValue, CKeyID& keyIdOut) {
        for (size_t j = 0; j < tx.vout.size(); j++) {
            CDestination dest;
            if (tx.vout[j].nValue == nValue && ExtractDestination(tx.vout[j].scriptPubKey, dest) &&
                std::holds_alternative<CKeyID>(dest)) {
                keyIdOut = std::get<CKeyID>(dest);
                return j;
            }
        }
        ADD_FAILURE() << "no payment of " << nValue;
        return 0;
    }

    bool ReadKeyMeta(const CKeyID& keyId, CStealthKeyInfo& info) {
        CWalletDB walletdb("receiver.dat", "r", env);
        return walletdb.ReadRecord(
            std::make_pair(std::string(WALLET_RECORD_SXKEYMETA), static_cast<const uint160&>(keyId)), info);
    }

    std::optional<CStealthAddress> StoredAddress(const CStealthAddress& sxAddr, const std::string& strFile) {
        CWalletDB walletdb(strFile, "r", env);
        CStealthAddress sxRead;
        sxRead.vchScanPubKey = sxAddr.vchScanPubKey;
        if (!walletdb.LoadStealthAddress(sxRead)) return std::nullopt;
        return sxRead;
    }
};

} // namespace

TEST_F(StealthWallet, APaymentIsFoundByTheReceiverWithItsKeyAndNote) {
    NewAddress(*receiver, "other");
    const CStealthAddress sxAddr = NewAddress(*receiver, "savings");
    std::string strError;
    const std::optional<CWalletTx> wtx = Pay(sxAddr, 5 * COIN, "rent april", strError);
    ASSERT_TRUE(wtx) << strError;
    EXPECT_TRUE(txMemPool.exists(wtx->GetHash()));

    CKeyID keyId;
    const size_t nPay = PaymentIndex(*wtx, 5 * COIN, keyId);
    // The ephemeral output: value 0, the 33-byte key and the encrypted note.
    size_t nEphemeral = wtx->vout.size();
    for (size_t k = 0; k < wtx->vout.size(); k++)
        if (wtx->vout[k].nValue == 0) nEphemeral = k;
    ASSERT_LT(nEphemeral, wtx->vout.size());
    EXPECT_EQ(wtx->vout[nEphemeral].scriptPubKey[1], EC_COMPRESSED_SIZE);

    // The receiver holds the one-time key, labelled with the stealth address, and the note under the payment's
    // index; the payer kept its own note but no key.
    CKey key;
    ASSERT_TRUE(receiver->FetchKey(keyId, key));
    EXPECT_EQ(key.GetPubKey().ComputeKeyID(), keyId);
    EXPECT_FALSE(payer->HasKey(keyId));
    CWalletTx wtxReceived;
    ASSERT_TRUE(receiver->CopyWalletTx(wtx->GetHash(), wtxReceived));
    EXPECT_EQ(wtxReceived.mapExtra.at(NoteKey(nPay)), "rent april");
    CWalletTx wtxSent;
    ASSERT_TRUE(payer->CopyWalletTx(wtx->GetHash(), wtxSent));
    EXPECT_EQ(wtxSent.mapExtra.at(NoteKey(nPay)), "rent april");
    {
        LOCK(receiver->cs_wallet);
        EXPECT_EQ(receiver->mapAddressBook.at(CDestination(keyId)), sxAddr.ToBase58());
        EXPECT_EQ(receiver->nStealthTxNewOwned, 1u);
    }
    EXPECT_EQ(receiver->PendingBalance() + receiver->SpendableBalance(), 5 * COIN);

    // A second scan finds the key already held: nothing new and no note.
    std::map<std::string, std::string> mapNotes{{"stale", "entry"}};
    receiver->FindStealthTransactions(*wtx, mapNotes);
    EXPECT_TRUE(mapNotes.empty());
    LOCK(receiver->cs_wallet);
    EXPECT_EQ(receiver->nStealthTxNewOwned, 1u);
}

TEST_F(StealthWallet, PaymentRefusalsAndTheLongestNote) {
    const CStealthAddress sxAddr = NewAddress(*receiver, "");
    const struct {
        int64_t nValue;
        std::string strNote;
        const char* pszError; // null: paid
    } cases[] = {
        {0, "", "Invalid amount"},
        {-1, "", "Invalid amount"},
        {2000 * COIN, "", "Insufficient funds"},
        {COIN, std::string(48, 'x'), "Encrypted note is too long."},
        {COIN, std::string(47, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        std::string strError;
        const std::optional<CWalletTx> wtx = Pay(sxAddr, c.nValue, c.strNote, strError);
        if (c.pszError == nullptr) {
            ASSERT_TRUE(wtx) << strError;
            CWalletTx wtxReceived;
            ASSERT_TRUE(receiver->CopyWalletTx(wtx->GetHash(), wtxReceived));
            CKeyID keyId;
            EXPECT_EQ(wtxReceived.mapExtra.at(NoteKey(PaymentIndex(*wtx, c.nValue, keyId))), c.strNote);
        } else {
            EXPECT_FALSE(wtx);
            EXPECT_EQ(strError, c.pszError) << c.nValue;
        }
    }
}

TEST_F(StealthWallet, PlainNotesBelongToTheOutputBeforeThem) {
    CScript scriptPay;
    scriptPay.PayToDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()));
    const struct {
        std::vector<CScript> vScripts;
        std::map<std::string, std::string> mapExpected;
    } cases[] = {
        {{scriptPay, NoteOutputScript("hello"), scriptPay}, {{"n_0", "hello"}}},
        {{scriptPay, scriptPay, NoteOutputScript("b")}, {{"n_1", "b"}}},
        // A note in front belongs to no payment; a marker without its text is no note.
        {{NoteOutputScript("lost"), scriptPay}, {}},
        {{scriptPay, CScript() << OP_RETURN << std::vector<unsigned char>{'n', 'p'}}, {}},
    };
    for (const auto& c : cases) {
        CTransaction tx;
        for (const CScript& script : c.vScripts)
            tx.vout.emplace_back(0, script);
        std::map<std::string, std::string> mapNotes;
        receiver->FindStealthTransactions(tx, mapNotes);
        EXPECT_EQ(mapNotes, c.mapExpected);
    }
}

TEST_F(StealthWallet, RecordsAndRelabelling) {
    const CStealthAddress sxOwned = NewAddress(*receiver, "mine");
    std::optional<CStealthAddress> sxStored = StoredAddress(sxOwned, "receiver.dat");
    ASSERT_TRUE(sxStored);
    EXPECT_EQ(sxStored->vchSpendSecret, sxOwned.vchSpendSecret);
    EXPECT_EQ(sxStored->strLabel, "mine");

    // An owned address takes the new label in memory only.
    EXPECT_FALSE(receiver->UpdateStealthAddress(sxOwned.ToBase58(), "renamed", false));
    EXPECT_EQ(StoredAddress(sxOwned, "receiver.dat")->strLabel, "mine");
    {
        LOCK(receiver->cs_wallet);
        EXPECT_EQ(receiver->setStealthAddresses.find(sxOwned)->strLabel, "renamed");
    }

    // Another's address: refused unless it may be added, then relabelled in the file too.
    CStealthAddress sxOther;
    sxOther.vchScanPubKey = FixtureKey(5).GetPubKey().Raw();
    sxOther.vchSpendPubKey = FixtureKey(6).GetPubKey().Raw();
    const std::string strOther = sxOther.ToBase58();
    EXPECT_FALSE(receiver->UpdateStealthAddress(strOther, "friend", false));
    EXPECT_FALSE(StoredAddress(sxOther, "receiver.dat"));
    EXPECT_TRUE(receiver->UpdateStealthAddress(strOther, "friend", true));
    EXPECT_TRUE(receiver->UpdateStealthAddress(strOther, "friend", false));
    EXPECT_TRUE(receiver->UpdateStealthAddress(strOther, "old friend", false));
    EXPECT_EQ(StoredAddress(sxOther, "receiver.dat")->strLabel, "old friend");
    EXPECT_FALSE(receiver->UpdateStealthAddress("not an address", "x", true));
    LOCK(receiver->cs_wallet);
    EXPECT_EQ(receiver->setStealthAddresses.size(), 2u);
}

TEST_F(StealthWallet, APaymentFoundWhileLockedGetsItsSecretAtUnlock) {
    const CStealthAddress sxAddr = NewAddress(*receiver, "cold");
    ASSERT_TRUE(receiver->EncryptWithPassphrase("pass phrase"));
    ASSERT_TRUE(receiver->IsLocked());
    // A new owned address cannot be saved while locked, and the set stays as it was.
    CStealthAddress sxNew;
    std::string strError;
    ASSERT_TRUE(receiver->NewStealthAddress(strError, "", sxNew));
    EXPECT_FALSE(receiver->AddStealthAddress(sxNew));
    {
        LOCK(receiver->cs_wallet);
        EXPECT_EQ(receiver->setStealthAddresses.size(), 1u);
    }

    const std::optional<CWalletTx> wtx = Pay(sxAddr, 3 * COIN, "", strError);
    ASSERT_TRUE(wtx) << strError;
    CKeyID keyId;
    PaymentIndex(*wtx, 3 * COIN, keyId);
    CPublicKey pubKey;
    EXPECT_TRUE(receiver->FetchPubKey(keyId, pubKey));
    {
        LOCK(receiver->cs_wallet);
        EXPECT_EQ(receiver->mapSxKeyMeta.count(keyId), 1u);
        EXPECT_EQ(receiver->mapAddressBook.at(CDestination(keyId)), sxAddr.ToBase58());
    }
    CStealthKeyInfo info;
    ASSERT_TRUE(ReadKeyMeta(keyId, info));
    EXPECT_EQ(info.pkScan, sxAddr.vchScanPubKey);

    // The unlock derives the key's secret and drops its record; the wallet still locks and unlocks.
    ASSERT_TRUE(receiver->UnlockWithPassphrase("pass phrase"));
    CKey key;
    ASSERT_TRUE(receiver->FetchKey(keyId, key));
    EXPECT_EQ(key.GetPubKey(), pubKey);
    {
        LOCK(receiver->cs_wallet);
        EXPECT_TRUE(receiver->mapSxKeyMeta.empty());
        EXPECT_EQ(receiver->setStealthAddresses.begin()->vchSpendSecret, sxAddr.vchSpendSecret);
    }
    EXPECT_FALSE(ReadKeyMeta(keyId, info));
    ASSERT_TRUE(receiver->LockWallet());
    ASSERT_TRUE(receiver->UnlockWithPassphrase("pass phrase"));
    ASSERT_TRUE(receiver->FetchKey(keyId, key));

    // Unlocked, a new owned address is saved with its spend secret encrypted, and listed with the plain one.
    ASSERT_TRUE(receiver->AddStealthAddress(sxNew));
    const std::optional<CStealthAddress> sxStored = StoredAddress(sxNew, "receiver.dat");
    ASSERT_TRUE(sxStored);
    EXPECT_NE(sxStored->vchSpendSecret, sxNew.vchSpendSecret);
    EXPECT_EQ(sxStored->vchScanSecret, sxNew.vchScanSecret);
    ASSERT_TRUE(receiver->LockWallet());
    ASSERT_TRUE(receiver->UnlockWithPassphrase("pass phrase"));
    LOCK(receiver->cs_wallet);
    EXPECT_EQ(receiver->setStealthAddresses.find(sxNew)->vchSpendSecret, sxNew.vchSpendSecret);
}
