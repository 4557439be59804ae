#ifndef TOVALINT_TESTS_GUI_HARNESS_MESSAGESTORE_H
#define TOVALINT_TESTS_GUI_HARNESS_MESSAGESTORE_H

// A real secure-messaging store for the interface's message tests: a temporary data directory with secure
// messaging switched on, the clock pinned, randomness seeded and a main wallet without a file (its keys made in
// the test), with the wallet model over it. Messages arrive through the core's own scan and leave through its own
// send, so the model meets the records, keys and signals the node gives it. Undone in reverse when destroyed.
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgscan.h"
#include "smsg/smsgsend.h"
#include "smsg/smsgstate.h"
#include "testutil/seededkeys.h"
#include "testutil/tempdatadir.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <boost/filesystem.hpp>

#include <QString>

#include <memory>
#include <string>

class MessageStore {
public:
    static constexpr int64_t START_TIME = 1700000000;

    MessageStore() : random(20261229) {
        pSavedRandom = SetRandomSource(&random);
        SetMockTime(START_TIME);
        pSavedWallet = pwalletMain;
        pwalletMain = &wallet;
        fSavedEnabled = secMsgEnabled.exchange(true);
        {
            LOCK(cs_smsg);
            secMsgLocalKeys.clear();
            newAddressRecv = true;
            newAddressAnon = true;
        }
        boost::filesystem::create_directories(SecMsgStoreDirectory());
        walletModel = std::make_unique<WalletModel>(&wallet, nullptr);
    }
    ~MessageStore() {
        walletModel.reset();
        {
            LOCK(cs_smsgDB);
            SecMsgDB::CloseShared();
        }
        {
            LOCK(cs_smsg);
            secMsgLocalKeys.clear();
        }
        secMsgEnabled = fSavedEnabled;
        pwalletMain = pSavedWallet;
        SetMockTime(0);
        SetRandomSource(pSavedRandom);
    }
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // A key from the seeded source.
    CKey NewKey() { return MakeSeededKey(random); }
    static std::string AddressOf(const CKey& key) { return ::AddressOf(key); }
    static QString PublicKeyText(const CKey& key) {
        return QString::fromStdString(EncodeBase58(key.GetPubKey().Raw()));
    }

    // An own address that receives messages, with a label in the address book when one is given.
    std::string OwnAddress(const std::string& strLabel = std::string(), bool fInBook = true) {
        const CKey key = NewKey();
        (void)wallet.AddKey(key);
        const std::string strAddress = AddressOf(key);
        if (fInBook) wallet.SetAddressLabel(CBase58Address(strAddress).ToDestination(), strLabel);
        LOCK(cs_smsg);
        bool fListed = false;
        for (const SecMsgLocalKey& local : secMsgLocalKeys)
            fListed = fListed || local.address == strAddress;
        if (!fListed) secMsgLocalKeys.push_back({strAddress, true, true});
        return strAddress;
    }

    // A message from strFrom (an own address, or "anon") to the own address strTo, received at nTime through the
    // core's scan, which stores it and announces it to the interface. The scan's result (SMSG_SCAN_LOCKED while
    // the wallet is locked: the message waits for the unlock), or -1 when it could not be sealed.
    int Receive(const std::string& strFrom, const std::string& strTo, const std::string& strText, int64_t nTime) {
        SecMsgHeader msg;
        if (!Seal(strFrom, strTo, strText, nTime, msg)) return -1;
        return Arrive(msg);
    }
    // The two halves: sealing needs the wallet's keys, so a message meant to arrive while the wallet is locked is
    // sealed before it is locked.
    static bool Seal(const std::string& strFrom, const std::string& strTo, const std::string& strText, int64_t nTime,
                     SecMsgHeader& msg) {
        SetMockTime(nTime);
        return SecureMsgEncrypt(msg, strFrom, strTo, strText) == SMSG_CRYPT_OK;
    }
    static int Arrive(const SecMsgHeader& msg) {
        return SecureMsgScanMessage(msg, msg.vchPayload.data(), msg.nPayload, true);
    }

    // The core's own send, which keeps an outbox copy and announces it.
    int Send(const std::string& strFrom, const std::string& strTo, const std::string& strText, int64_t nTime) {
        SetMockTime(nTime);
        std::string strError;
        return SecureMsgSend(strFrom, strTo, strText, strError);
    }

    // The records under one prefix of the store.
    static size_t CountRecords(const char* pszPrefix) {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cr+")) return 0;
        const std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
        std::string strKey;
        SecMsgStored stored;
        size_t n = 0;
        while (db.NextSmesg(it.get(), pszPrefix, strKey, stored))
            ++n;
        return n;
    }

    // Encrypts the wallet's keys under a master key of the test; the wallet is then locked.
    bool Encrypt() { return wallet.EncryptAllKeys(vMasterKey); }
    bool Unlock() { return wallet.UnlockWithMasterKey(vMasterKey); }
    bool Lock() { return wallet.LockKeys(); }
    // What the node does after an unlock: the messages kept while locked are scanned, then the locked-scan signal.
    int ScanAfterUnlock() {
        LOCK(wallet.cs_wallet);
        return SecureMsgScanLockedMessages();
    }

    CTempDataDir dataDir;
    CSeededRandomSource random;
    CWallet wallet;
    std::unique_ptr<WalletModel> walletModel;

private:
    CRandomSource* pSavedRandom = nullptr;
    CWallet* pSavedWallet = nullptr;
    bool fSavedEnabled = false;
    CLockedBytes vMasterKey = CLockedBytes(32, 0x5a);
};

#endif
