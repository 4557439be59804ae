// A throw-away data directory with secure messaging enabled, the clock pinned, randomness seeded and a main
// wallet without a file holding keys made in the test. The shared message database is closed afterwards.
#pragma once

#include "smsg/smsgdb.h"
#include "smsg/smsgstate.h"
#include "testutil/seededkeys.h"
#include "testutil/tempdatadir.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

inline constexpr int64_t SMSG_TEST_TIME = 1700000000;

class SecMsgTest : public ::testing::Test {
protected:
    std::unique_ptr<CTempDataDir> dataDir;
    std::unique_ptr<CSeededRandomSource> random;
    CRandomSource* pSavedRandom = nullptr;
    std::unique_ptr<CWallet> wallet;
    CWallet* pSavedWallet = nullptr;
    bool fSavedEnabled = false;

    void SetUp() override {
        dataDir = std::make_unique<CTempDataDir>();
        random = std::make_unique<CSeededRandomSource>(20240101);
        pSavedRandom = SetRandomSource(random.get());
        SetMockTime(SMSG_TEST_TIME);
        wallet = std::make_unique<CWallet>();
        pSavedWallet = pwalletMain;
        pwalletMain = wallet.get();
        fSavedEnabled = secMsgEnabled.exchange(true);
        LOCK(cs_smsg);
        secMsgLocalKeys.clear();
        newAddressRecv = true;
        newAddressAnon = true;
    }
    void TearDown() override {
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
        wallet.reset();
        SetMockTime(0);
        SetRandomSource(pSavedRandom);
        dataDir.reset();
    }

    // A fresh key in the main wallet; its address.
    std::string NewWalletAddress(CKey* pKeyOut = nullptr, bool fCompressed = true) {
        const CKey key = MakeSeededKey(*random, fCompressed);
        EXPECT_TRUE(wallet->AddKey(key));
        if (pKeyOut != nullptr) *pKeyOut = key;
        return AddressOf(key);
    }
};
