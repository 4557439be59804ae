#ifndef TOVALINT_TESTS_GUI_HARNESS_WALLETCHAIN_H
#define TOVALINT_TESTS_GUI_HARNESS_WALLETCHAIN_H

// A wallet with coins on a chain built in the test, for the Qt tests of what runs over a real wallet model. It
// needs Google Test (the chain fixture reports through it): link GTest::gtest.

#include "chain/mempool.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/chainscan.h"
#include "wallet/coinselection.h"
#include "wallet/wallet.h"
#include "wallet/walletcrypt.h"
#include "wallet/walletdb.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>

// Every timed key derivation takes half a second on this clock, so the calibration ends at the fewest rounds and
// encrypting and unlocking stay quick.
inline std::atomic<int64_t> nStepClock{0};
inline int64_t SteppingClock() { return nStepClock += 500; }

// The chain fixture of the unit tests, driven by hand: a wallet owning key 1, which the funding coinbase pays
// twice 1,000 coins, mature from height 11, with a key pool for change and a seeded random source.
class WalletChain : public TestChain {
public:
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    CSeededRandomSource random{7};
    CRandomSource* pPreviousRandom = nullptr;
    DeriveClockFn pfnPreviousClock = nullptr;

    // Set before Start for a chain of the development network.
    using TestChain::fDevNetwork;
    using TestChain::FundingCoinbase;
    // A payment from the fixture's coins (the wallet's key pays and receives) and its acceptance into the pool.
    using TestChain::Accept;
    using TestChain::Spend;

    void TestBody() override {}
    void Start() {
        SetUp();
        pPreviousRandom = SetRandomSource(&random);
        pfnPreviousClock = SetDeriveClock(SteppingClock);
        mapOptions["-keypool"] = "3";
        nIgnoreInputsBelow = 0;
        fUnlockedForStakingOnly = false;
        { CWalletDB create("wallet.dat", "cr+", env); }
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        QVERIFY(pwallet->AddKey(FixtureKey(1)));
        QVERIFY(pwallet->TopUpKeyPool(5));
        AddWalletListener(pwallet.get());
        SetWalletTxRelay([](const CTransaction&) {});
        ExtendTo(11);
        // The clock of the tip's block: payments made now fit into the next block, which is a second younger.
        SetMockTime(CHAIN_TEST_TIME + 11);
    }
    void Stop() {
        SetWalletTxRelay(nullptr);
        RemoveWalletListener(pwallet.get());
        pwallet.reset();
        env.Flush(true);
        fUnlockedForStakingOnly = false;
        SetRandomSource(pPreviousRandom);
        SetDeriveClock(pfnPreviousClock);
        mapOptions.erase("-keypool");
        TearDown();
    }
    // Mines what the pool holds into a block on the tip.
    void MinePool() {
        std::vector<uint256> vHashes;
        txMemPool.listHashes(vHashes);
        std::vector<CTransaction> vtx(vHashes.size());
        for (size_t i = 0; i < vHashes.size(); ++i)
            QVERIFY(txMemPool.findTx(vHashes[i], vtx[i]));
        LOCK(cs_main);
        Extend(pindexChainTip, vtx);
    }
    void MineEmpty() {
        LOCK(cs_main);
        Extend(pindexChainTip);
    }
};

#endif
