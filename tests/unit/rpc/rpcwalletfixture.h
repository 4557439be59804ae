// The main wallet the wallet commands' tests run against: one fixture key and a small key pool on an 11-block
// test chain, payments relayed nowhere, the random source seeded and the clock pinned 100 s past the chain's
// start. Tear-down gives back the main wallet, the random source, the staking-only flag, the stake reserve and
// the accounting options.
#pragma once

#include "chain/notifications.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/chainscan.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

class RpcWalletTest : public TestChain {
protected:
    explicit RpcWalletTest(uint64_t nSeed) : random(nSeed) {}

    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    CWallet* pSavedWallet = pwalletMain;
    CSeededRandomSource random;
    CRandomSource* pPreviousRandom = nullptr;

    void SetUp() override {
        TestChain::SetUp();
        SetMockTime(CHAIN_TEST_TIME);
        pPreviousRandom = SetRandomSource(&random);
        { CWalletDB create("wallet.dat", "cr+", env); }
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        ASSERT_TRUE(pwallet->TopUpKeyPool(3));
        AddWalletListener(pwallet.get());
        SetWalletTxRelay([](const CTransaction&) {});
        pwalletMain = pwallet.get();
        ExtendTo(11);
        SetMockTime(CHAIN_TEST_TIME + 100);
    }
    void TearDown() override {
        pwalletMain = pSavedWallet;
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(pwallet.get());
        pwallet.reset();
        env.Flush(true);
        fUnlockedForStakingOnly = false;
        nStakeReserve = 0;
        mapOptions.erase("-enableaccounts");
        mapOptions.erase("-staking");
        SetRandomSource(pPreviousRandom);
        TestChain::TearDown();
    }
};
