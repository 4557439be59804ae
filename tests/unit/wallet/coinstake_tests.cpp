// The coin stake on a test chain whose blocks lie 1,000 s apart: a wallet owning key 1, which the funding coinbase
// pays twice 1,000 coins; at height 12 two payments give the wallet a 10-coin and a 20-coin coin of the same
// script. Stake modifiers are generated at heights 10 and 20, so every coin has one. The clock is pinned and the
// runtime's random source seeded.
#include "chain/kernel.h"
#include "chain/mempool.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "testutil/loggedtext.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "wallet/coinstake.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t BLOCK_GAP = 1000;
constexpr int CHAIN_HEIGHT = 20;
constexpr int64_t STAKE_TIME = CHAIN_TEST_TIME + BLOCK_GAP * (CHAIN_HEIGHT + 6);
constexpr int64_t SMALL_COIN = 10 * COIN_UNITS;
constexpr int64_t LARGER_COIN = 20 * COIN_UNITS;

CScript PayTo(int nKey) {
    CScript script;
    script.PayToDestination(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()));
    return script;
}

CDestination KeyDestination(int nKey) { return CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID()); }

// Half of all kernels of a one-coin-day weight meet this target, and more of heavier ones; none meets the second.
uint32_t EasyBits() { return CBigNum().AssignUint256(~uint256(0) >> 1).ToCompact(); }
constexpr uint32_t IMPOSSIBLE_BITS = 0x01010000; // a target of 1

class CoinStake : public TestChain {
protected:
    CDBEnv env;
    std::unique_ptr<CWallet> pwallet;
    std::unique_ptr<CWallet> pstake;
    CSeededRandomSource random{43};
    CRandomSource* pPreviousRandom = nullptr;
    CTransaction funding;
    CTransaction paySmall, payLarger;

    void SetUp() override {
        TestChain::SetUp();
        pPreviousRandom = SetRandomSource(&random);
        SetMockTime(CHAIN_TEST_TIME);
        nIgnoreInputsBelow = 0;
        nStakeReserve = 0;
        fNodeShutdown = false;
        { CWalletDB create("wallet.dat", "cr+", env); }
        pwallet = std::make_unique<CWallet>("wallet.dat", env);
        ASSERT_TRUE(pwallet->AddKey(FixtureKey(1)));
        AddWalletListener(pwallet.get());
        pstake = std::make_unique<CWallet>();
        pStakeWallet = pstake.get();

        for (int h = 1; h <= CHAIN_HEIGHT; h++) {
            std::vector<CTransaction> vtx;
            if (h == 12) {
                funding = FundingCoinbase();
                paySmall = PayOut(0, SMALL_COIN);
                payLarger = PayOut(1, LARGER_COIN);
                vtx = {paySmall, payLarger};
            }
            ExtendAt(CHAIN_TEST_TIME + BLOCK_GAP * h, vtx);
        }
        {
            LOCK(cs_main);
            for (int h : {10, 20}) {
                CBlockIndexEntry* pmod = BlockIndexAtHeight(h);
                pmod->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
                pmod->nModifier = 0x0123456789abcdefULL + static_cast<uint64_t>(h);
            }
        }
        SetMockTime(STAKE_TIME);
    }
    void TearDown() override {
        pStakeWallet = nullptr;
        RemoveWalletListener(pwallet.get());
        pwallet.reset();
        pstake.reset();
        env.Flush(true);
        nStakeReserve = 0;
        fNodeShutdown = false;
        SetRandomSource(pPreviousRandom);
        TestChain::TearDown();
    }

    // Output n of the funding coinbase: nValue to key 1, the rest less the fee to key 3.
    CTransaction PayOut(uint32_t n, int64_t nValue) {
        CTransaction tx;
        tx.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME + BLOCK_GAP * 11);
        tx.vin.emplace_back(funding.GetHash(), n);
        tx.vout.emplace_back(nValue, scriptPay);
        tx.vout.emplace_back(funding.vout[n].nValue - nValue - TEST_FEE, PayTo(3));
        EXPECT_TRUE(SignInputFromTx(keystore, funding, tx, 0, SIGHASH_ALL));
        return tx;
    }

    void ExtendAt(int64_t nTime, const std::vector<CTransaction>& vtx) {
        SetMockTime(nTime);
        LOCK(cs_main);
        CBlock block = MakeBlock(pindexChainTip, vtx);
        block.nTime = static_cast<uint32_t>(nTime);
        block.vtx[0].nTime = block.nTime;
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        ASSERT_TRUE(Offer(block, Index(block, pindexChainTip)));
    }

    bool Stake(CTransaction& tx, CKey& key, uint32_t nBits = EasyBits(), int64_t nInterval = 60, int64_t nFees = 0) {
        tx = CTransaction();
        return pwallet->CreateCoinStake(nBits, nInterval, nFees, tx, key);
    }

    // Whether some coin of the wallet has a kernel for nBits within the first nTries stamps back from nTime,
    // by the chain's kernel code alone.
    bool AnyKernel(uint32_t nBits, uint32_t nTime, int nTries) {
        LOCK2(cs_main, pwallet->cs_wallet);
        CTxDB txdb("r");
        for (const CTransaction* ptx : {&paySmall, &payLarger}) {
            CTxIndexEntry txindex;
            EXPECT_TRUE(txdb.ReadTxIndex(ptx->GetHash(), txindex));
            CBlock blockFrom;
            EXPECT_TRUE(blockFrom.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false));
            for (int n = 0; n < nTries; n++) {
                uint256 hashProof, target;
                if (CheckStakeKernelHash(nBits, blockFrom, blockFrom.GetHash(),
                                         txindex.pos.nTxPos - txindex.pos.nBlockPos, *ptx, COutPoint(ptx->GetHash(), 0),
                                         nTime - n, hashProof, target, false))
                    return true;
            }
        }
        return false;
    }

    void SetSideStake(int nKey, const std::string& strPercent) {
        LOCK(pstake->cs_wallet);
        pstake->mapSideStakePercent[KeyDestination(nKey)] = strPercent;
    }

    // Every input's signature verifies against the output it spends.
    void ExpectSigned(const CTransaction& tx) {
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const uint256& hash = tx.vin[i].prevout.hash;
            const CTransaction& from = hash == paySmall.GetHash() ? paySmall : payLarger;
            EXPECT_TRUE(VerifySignature(from, tx, i, 0)) << "input " << i;
        }
    }
};

} // namespace

TEST_F(CoinStake, StakeableCoinsAreOldMatureConfirmedUnspentAndOurs) {
    std::vector<CSpendableOutput> vCoins;
    pwallet->StakeableCoins(vCoins, static_cast<uint32_t>(STAKE_TIME));
    // The funding coinbase is spent; the key-3 outputs are not ours.
    ASSERT_EQ(vCoins.size(), 2u);
    int64_t nTotal = 0;
    for (const CSpendableOutput& coin : vCoins) {
        EXPECT_EQ(coin.nOut, 0);
        EXPECT_EQ(coin.nDepth, CHAIN_HEIGHT - 12 + 1);
        nTotal += coin.pWtx->vout[0].nValue;
    }
    EXPECT_EQ(nTotal, SMALL_COIN + LARGER_COIN);

    // Younger than the minimum age at the spend time: none.
    pwallet->StakeableCoins(vCoins, paySmall.nTime + nStakeAgeFloor - 1);
    EXPECT_TRUE(vCoins.empty());
    pwallet->StakeableCoins(vCoins, paySmall.nTime + nStakeAgeFloor);
    EXPECT_EQ(vCoins.size(), 2u);

    // Picking stops once the target is reached; a target of 0 picks nothing.
    CSelectedCoins setCoins;
    int64_t nValue = -1;
    EXPECT_TRUE(pwallet->PickStakeCoins(1, static_cast<uint32_t>(STAKE_TIME), setCoins, nValue));
    EXPECT_EQ(setCoins.size(), 1u);
    EXPECT_TRUE(pwallet->PickStakeCoins(0, static_cast<uint32_t>(STAKE_TIME), setCoins, nValue));
    EXPECT_TRUE(setCoins.empty());
    EXPECT_EQ(nValue, 0);
}

TEST_F(CoinStake, AKernelIsFoundOnlyWhereTheKernelCodeFindsOneInTheLastSixtySeconds) {
    CTransaction tx;
    CKey key;
    const uint32_t nNow = static_cast<uint32_t>(STAKE_TIME);
    // A moderate target: whether a stamp passes depends on the hash. The wallet's answer must be the kernel
    // code's for exactly the 60 stamps the window allows, whatever interval is asked for.
    int nFound = 0;
    for (uint32_t nBits : {0x1f00ffffu, 0x1f7fffffu, 0x200fffffu, 0x207fffffu}) {
        for (int64_t nInterval : {1, 60, 300}) {
            const bool fExpected = AnyKernel(nBits, nNow, static_cast<int>(std::min<int64_t>(nInterval, 60)));
            EXPECT_EQ(Stake(tx, key, nBits, nInterval), fExpected) << std::hex << nBits << " " << nInterval;
            if (!fExpected) continue;
            nFound++;
            EXPECT_LE(tx.nTime, nNow);
            EXPECT_GT(tx.nTime + 60, nNow);
            LOCK(cs_main);
            uint256 hashProof, target;
            EXPECT_TRUE(CheckProofOfStake(tx, nBits, hashProof, target));
        }
    }
    EXPECT_GT(nFound, 0);
    // Nothing meets a target of 1, and a zero or negative interval tests nothing.
    EXPECT_FALSE(Stake(tx, key, IMPOSSIBLE_BITS));
    EXPECT_FALSE(Stake(tx, key, EasyBits(), 0));
    EXPECT_FALSE(Stake(tx, key, EasyBits(), -5));
}

TEST_F(CoinStake, TheStakeIsBuiltSignedAndCombinedOrSplitByTheThreshold) {
    CTransaction tx;
    CKey key;
    // Threshold 1,000 coins: no split; the other coin of the same script is combined.
    ASSERT_TRUE(Stake(tx, key, EasyBits(), 60, 3 * COIN_UNITS));
    EXPECT_LE(tx.nTime, static_cast<uint32_t>(STAKE_TIME));
    EXPECT_GT(tx.nTime, static_cast<uint32_t>(STAKE_TIME - 60));
    EXPECT_TRUE(tx.IsCoinstakeTx());
    ASSERT_EQ(tx.vin.size(), 2u);
    ASSERT_EQ(tx.vout.size(), 2u);
    EXPECT_TRUE(tx.vout[0].IsEmpty());
    // A pay-to-key-hash kernel stakes to the key itself, the key the block is signed with.
    EXPECT_EQ(tx.vout[1].scriptPubKey, CScript() << FixtureKey(1).GetPubKey() << OP_CHECKSIG);
    EXPECT_EQ(key.GetPubKey(), FixtureKey(1).GetPubKey());
    // Both coins and the fees.
    EXPECT_EQ(tx.vout[1].nValue, SMALL_COIN + LARGER_COIN + 3 * COIN_UNITS);
    for (const CTxIn& txin : tx.vin)
        EXPECT_EQ(txin.nSequence, 0xFFFFFFFFu);
    ExpectSigned(tx);

    // Threshold 1 coin: (kernel + reward) / 2 is above it, so the stake is split and nothing combined; the
    // first half is whole cents.
    {
        LOCK(pwallet->cs_wallet);
        pwallet->nStakeSplitThreshold = 1;
    }
    ASSERT_TRUE(Stake(tx, key, EasyBits(), 60, 3000001));
    ASSERT_EQ(tx.vin.size(), 1u);
    ASSERT_EQ(tx.vout.size(), 3u);
    EXPECT_EQ(tx.vout[1].scriptPubKey, tx.vout[2].scriptPubKey);
    const int64_t nKernel = tx.vin[0].prevout.hash == paySmall.GetHash() ? SMALL_COIN : LARGER_COIN;
    EXPECT_EQ(tx.vout[1].nValue + tx.vout[2].nValue, nKernel + 3000001);
    EXPECT_EQ(tx.vout[1].nValue % CENT_UNITS, 0);
    EXPECT_EQ(tx.vout[1].nValue, SplitStakeRemainder(nKernel + 3000001).first);
    ExpectSigned(tx);
}

TEST_F(CoinStake, TheSplitRuleAndTheSplitRounding) {
    struct Case {
        int64_t nKernel, nReward;
        uint64_t nThreshold;
        bool fSplit;
    };
    const Case cases[] = {
        {1500 * COIN_UNITS, 100 * COIN_UNITS, 700, true},   // 800 coins above 700
        {1500 * COIN_UNITS, 100 * COIN_UNITS, 1000, false}, // 800 coins below 1,000
        {1500 * COIN_UNITS, 100 * COIN_UNITS, 800, false},  // equal is not above
        {1600 * COIN_UNITS + 2, 0, 800, true},              // one base unit above after halving
        {0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StakeSplitWanted(c.nKernel, c.nReward, c.nThreshold), c.fSplit) << c.nKernel << " " << c.nThreshold;

    const std::pair<int64_t, int64_t> splits[][2] = {
        {{3000001, 0}, {1000000, 2000001}},
        {{4000000, 0}, {2000000, 2000000}},
        {{1999999, 0}, {0, 1999999}},
        {{0, 0}, {0, 0}},
    };
    for (const auto& [in, out] : splits)
        EXPECT_EQ(SplitStakeRemainder(in.first), out) << in.first;
}

TEST_F(CoinStake, SideStakesArePaidByPercentageUpToAHundredInMapOrder) {
    // Keys 4, 5 and 6 in map order, whatever their ids: A 60, B 50, C 30.
    std::vector<CDestination> vDest = {KeyDestination(4), KeyDestination(5), KeyDestination(6)};
    std::sort(vDest.begin(), vDest.end());
    {
        LOCK(pstake->cs_wallet);
        pstake->mapSideStakePercent[vDest[0]] = "60";
        pstake->mapSideStakePercent[vDest[1]] = "50";
        pstake->mapSideStakePercent[vDest[2]] = "30";
    }
    EXPECT_EQ(pwallet->CountSideStakes(), 2u);
    CTransaction tx;
    int64_t nPaid = 0;
    const std::string log = LoggedText([&] { nPaid = pwallet->AddSideStakeOutputs(tx, 100 * COIN_UNITS); });
    EXPECT_EQ(nPaid, 90 * COIN_UNITS);
    ASSERT_EQ(tx.vout.size(), 2u);
    CScript scriptA, scriptC;
    scriptA.PayToDestination(vDest[0]);
    scriptC.PayToDestination(vDest[2]);
    EXPECT_EQ(tx.vout[0], CTxOut(60 * COIN_UNITS, scriptA));
    EXPECT_EQ(tx.vout[1], CTxOut(30 * COIN_UNITS, scriptC));
    EXPECT_EQ(log, "\nStakeout Coins: 6000000000 to Address: " + CBase58Address(vDest[0]).Encode() +
                       "\nAttempt to stakeout over 100%" +
                       "\nStakeout Coins: 3000000000 to Address: " + CBase58Address(vDest[2]).Encode());

    // In the coin stake: the side stakes follow the stake output, which keeps credit + reward - paid.
    CKey key;
    ASSERT_TRUE(Stake(tx, key, EasyBits(), 60, 100 * COIN_UNITS));
    ASSERT_EQ(tx.vout.size(), 4u);
    EXPECT_EQ(tx.vout[1].nValue, SMALL_COIN + LARGER_COIN + 10 * COIN_UNITS);
    EXPECT_EQ(tx.vout[2].nValue, 60 * COIN_UNITS);
    EXPECT_EQ(tx.vout[3].nValue, 30 * COIN_UNITS);
    ExpectSigned(tx);
}

TEST_F(CoinStake, SideStakeRoundingAndTheEntriesSkippedSilently) {
    struct Case {
        const char* pszPercent;
        int64_t nReward;
        int nOutputs;
        int64_t nPaid;
    };
    const Case cases[] = {
        {"33.3", 1, 1, 0}, // truncated to nothing, yet the output is there
        {"33.3", 100 * COIN_UNITS, 1, 3330000000},
        {"12.5", 8, 1, 1},
        {" +12.5", 8, 1, 1},
        {"100", 7, 1, 7},
        {"abc", 100, 0, 0},
        {"0", 100, 0, 0},
        {"-5", 100, 0, 0},
        {"150", 100, 0, 0},
        {"100.0001", 100, 0, 0},
        {"nan", 100, 0, 0},
        {"", 100, 0, 0},
    };
    for (const Case& c : cases) {
        {
            LOCK(pstake->cs_wallet);
            pstake->mapSideStakePercent.clear();
        }
        SetSideStake(4, c.pszPercent);
        CTransaction tx;
        int64_t nPaid = -1;
        const std::string log = LoggedText([&] { nPaid = pwallet->AddSideStakeOutputs(tx, c.nReward); });
        EXPECT_EQ(static_cast<int>(tx.vout.size()), c.nOutputs) << c.pszPercent;
        EXPECT_EQ(static_cast<int>(pwallet->CountSideStakes()), c.nOutputs) << c.pszPercent;
        EXPECT_EQ(nPaid, c.nPaid) << c.pszPercent;
        if (c.nOutputs == 0) {
            EXPECT_EQ(log, "") << c.pszPercent;
        }
    }

    // Destinations that are no address of this network: a stealth address, and none.
    {
        LOCK(pstake->cs_wallet);
        pstake->mapSideStakePercent.clear();
        pstake->mapSideStakePercent[CDestination(CNoDestination())] = "10";
        pstake->mapSideStakePercent[CDestination(CStealthAddress())] = "10";
    }
    EXPECT_EQ(pwallet->CountSideStakes(), 0u);
    // Without a side-stake wallet nothing is paid.
    pStakeWallet = nullptr;
    CTransaction tx;
    EXPECT_EQ(pwallet->AddSideStakeOutputs(tx, 100), 0);
    EXPECT_EQ(pwallet->CountSideStakes(), 0u);
}

TEST_F(CoinStake, PercentagesReadTheSameUnderAnyProcessLocale) {
    const char* pszLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    const std::string strSaved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* pszLocale : pszLocales) {
        if (std::setlocale(LC_NUMERIC, pszLocale) == nullptr) continue;
        EXPECT_DOUBLE_EQ(ParseSideStakePercent("12.5"), 12.5) << pszLocale;
        EXPECT_DOUBLE_EQ(ParseSideStakePercent("12,5"), 12.0) << pszLocale;
    }
    std::setlocale(LC_NUMERIC, strSaved.c_str());
    EXPECT_DOUBLE_EQ(ParseSideStakePercent("7.25xyz"), 7.25);
    EXPECT_DOUBLE_EQ(ParseSideStakePercent("\t 1e1"), 10.0);
    EXPECT_DOUBLE_EQ(ParseSideStakePercent("--1"), 0.0);
    EXPECT_DOUBLE_EQ(ParseSideStakePercent("."), 0.0);
}

TEST_F(CoinStake, RefusalsTheReserveALockedWalletYoungCoinsAndAScriptHashKernel) {
    CTransaction tx;
    CKey key;
    const int64_t nBalance = SMALL_COIN + LARGER_COIN;
    // The reserve: at or above the balance nothing stakes; below it, only what lies above it may be staked.
    nStakeReserve = nBalance;
    EXPECT_FALSE(Stake(tx, key));
    uint64_t nMin = 7, nMax = 7, nWeight = 7;
    EXPECT_FALSE(pwallet->ComputeStakeWeight(nMin, nMax, nWeight));
    EXPECT_EQ(nWeight, 7u);
    nStakeReserve = nBalance - SMALL_COIN;
    if (Stake(tx, key)) {
        // The picked coins cover 10 coins; a kernel of 20 coins would exceed what may be staked.
        EXPECT_LE(tx.vout[1].nValue, nBalance - nStakeReserve);
    }
    nStakeReserve = 0;

    // Too young: the clock back to where the coins are younger than the minimum age.
    SetMockTime(paySmall.nTime + nStakeAgeFloor - 1);
    EXPECT_FALSE(Stake(tx, key));
    EXPECT_FALSE(pwallet->ComputeStakeWeight(nMin, nMax, nWeight));
    // Old enough to be listed, but their block is not 60 s past the minimum age: never tested.
    SetMockTime(CHAIN_TEST_TIME + BLOCK_GAP * 12 + nStakeAgeFloor + 59);
    EXPECT_FALSE(Stake(tx, key));
    SetMockTime(STAKE_TIME);

    // Shutdown ends the search.
    fNodeShutdown = true;
    EXPECT_FALSE(Stake(tx, key));
    fNodeShutdown = false;

    // Locked: the kernel is found, but the key to stake it cannot be had.
    ASSERT_TRUE(Stake(tx, key));
    CLockedBytes vMaster(32, 0x5a);
    ASSERT_TRUE(pwallet->EncryptAllKeys(vMaster));
    ASSERT_TRUE(pwallet->IsLocked());
    EXPECT_FALSE(Stake(tx, key));
}

TEST_F(CoinStake, APayToScriptHashKernelNeverStakes) {
    // Both coins moved to a script hash of a redeem script the wallet holds.
    CScript redeem = CScript() << FixtureKey(1).GetPubKey() << OP_CHECKSIG;
    ASSERT_TRUE(pwallet->AddCScript(redeem));
    CScript scriptHash;
    scriptHash.PayToDestination(CDestination(CScriptID(KeyHash160(redeem.begin(), redeem.end()))));
    CTransaction move;
    move.nTime = static_cast<uint32_t>(CHAIN_TEST_TIME + BLOCK_GAP * 21);
    move.vin.emplace_back(paySmall.GetHash(), 0);
    move.vin.emplace_back(payLarger.GetHash(), 0);
    move.vout.emplace_back(SMALL_COIN + LARGER_COIN - TEST_FEE, scriptHash);
    ASSERT_TRUE(SignInputFromTx(keystore, paySmall, move, 0, SIGHASH_ALL));
    ASSERT_TRUE(SignInputFromTx(keystore, payLarger, move, 1, SIGHASH_ALL));
    for (int h = CHAIN_HEIGHT + 1; h <= CHAIN_HEIGHT + 12; h++)
        ExtendAt(CHAIN_TEST_TIME + BLOCK_GAP * h,
                 h == CHAIN_HEIGHT + 1 ? std::vector<CTransaction>{move} : std::vector<CTransaction>{});
    {
        LOCK(cs_main);
        CBlockIndexEntry* pmod = BlockIndexAtHeight(CHAIN_HEIGHT + 10);
        pmod->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pmod->nModifier = 0x42;
    }
    SetMockTime(CHAIN_TEST_TIME + BLOCK_GAP * (CHAIN_HEIGHT + 20));
    std::vector<CSpendableOutput> vCoins;
    pwallet->StakeableCoins(vCoins, static_cast<uint32_t>(GetUnixTime()));
    ASSERT_EQ(vCoins.size(), 1u);
    CTransaction tx;
    CKey key;
    const bool fSavedVerbose = fVerboseLog;
    fVerboseLog = true;
    mapOptions["-printcoinstake"] = "1";
    bool fStaked = true;
    const std::string log = LoggedText([&] { fStaked = Stake(tx, key); });
    mapOptions.erase("-printcoinstake");
    fVerboseLog = fSavedVerbose;
    EXPECT_FALSE(fStaked);
    EXPECT_NE(log.find("CreateCoinStake : kernel found\nCreateCoinStake : parsed kernel type=3\n"
                       "CreateCoinStake : no support for kernel type=3\n"),
              std::string::npos)
        << log;
}

TEST_F(CoinStake, TheStakeWeightOfTheCoinsThatCouldStakeNow) {
    uint64_t nMin = 0, nMax = 0, nWeight = 0;
    ASSERT_TRUE(pwallet->ComputeStakeWeight(nMin, nMax, nWeight));
    // Coin-days of whole coins: value × (age − minimum age) / one day.
    const int64_t nAge = CoinAgeWeight(paySmall.nTime, STAKE_TIME);
    const uint64_t nExpected = static_cast<uint64_t>(10 * nAge / 86400 + 20 * nAge / 86400);
    EXPECT_EQ(nWeight, nExpected);
    EXPECT_EQ(nMin, nExpected);
    EXPECT_EQ(nMax, 0u);

    // Past the age cap every coin counts in the maximum.
    SetMockTime(paySmall.nTime + nStakeAgeFloor + nStakeAgeCap + 10);
    ASSERT_TRUE(pwallet->ComputeStakeWeight(nMin, nMax, nWeight));
    const uint64_t nCapped = static_cast<uint64_t>((10 + 20) * static_cast<int64_t>(nStakeAgeCap) / 86400);
    EXPECT_EQ(nWeight, nCapped);
    EXPECT_EQ(nMax, nCapped);
    EXPECT_EQ(nMin, 0u);
}
