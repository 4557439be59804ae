// One selection policy over hand-made candidates (no chain: the candidates carry their depths), and the random
// subset search, with the runtime's random source seeded so that every run makes the same choices.
#include "chain/chainparams.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/coinselection.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t SPEND_TIME = 1700000000;

// Counts the bytes drawn, so that a test sees how many tries the search made.
class CCountingRandomSource : public CSeededRandomSource {
public:
    using CSeededRandomSource::CSeededRandomSource;
    void GetBytes(unsigned char* buf, size_t len) override {
        nBytesDrawn += len;
        CSeededRandomSource::GetBytes(buf, len);
    }
    size_t nBytesDrawn = 0;
};

class CoinSelection : public ::testing::Test {
protected:
    CCountingRandomSource random{30};
    CRandomSource* pPrevious = nullptr;
    CWallet wallet;
    std::deque<CWalletTx> vTxs; // stable addresses for the candidates
    std::vector<CSpendableOutput> vCoins;

    void SetUp() override { pPrevious = SetRandomSource(&random); }
    void TearDown() override { SetRandomSource(pPrevious); }

    // A candidate of nValue base units at nDepth; fOwn: the wallet paid into its transaction (debit above 0).
    const CWalletTx* Add(int64_t nValue, int nDepth = 6, bool fOwn = false, uint32_t nTime = SPEND_TIME) {
        CTransaction tx;
        tx.nTime = nTime;
        tx.vin.emplace_back(uint256(static_cast<uint64_t>(vTxs.size() + 1)), 0);
        tx.vout.emplace_back(nValue, CScript());
        vTxs.emplace_back(&wallet, tx);
        CWalletTx& wtx = vTxs.back();
        wtx.fDebitCacheValid = true;
        wtx.nDebitCache = fOwn ? COIN_UNITS : 0;
        vCoins.emplace_back(&wtx, 0, nDepth);
        return &wtx;
    }

    // The chosen values, smallest first; empty when the policy failed.
    std::vector<int64_t> Select(int64_t nTarget, int nConfMine = 1, int nConfTheirs = 1) {
        CSelectedCoins setCoins;
        int64_t nTotal = 0;
        if (!wallet.SelectCoins(nTarget, SPEND_TIME, nConfMine, nConfTheirs, vCoins, setCoins, nTotal)) return {};
        std::vector<int64_t> vValues;
        int64_t nSum = 0;
        for (const auto& [pwtx, n] : setCoins) {
            vValues.push_back(pwtx->vout[n].nValue);
            nSum += pwtx->vout[n].nValue;
        }
        EXPECT_EQ(nSum, nTotal);
        std::sort(vValues.begin(), vValues.end());
        return vValues;
    }
};

} // namespace

TEST_F(CoinSelection, ExactCoinAllLowerLowestLargerAndNothing) {
    struct Case {
        const char* pszName;
        std::vector<int64_t> vValues;
        int64_t nTarget;
        std::vector<int64_t> vExpected;
    };
    const std::vector<Case> cases = {
        {"an exact coin alone, though 3 + 2 would do", {3 * COIN, 2 * COIN, 5 * COIN}, 5 * COIN, {5 * COIN}},
        {"all the lower coins when they add up to the target",
         {3 * COIN, 2 * COIN, 10 * COIN},
         5 * COIN,
         {2 * COIN, 3 * COIN}},
        {"no subset below 8.005 and no larger coin: both",
         {4 * COIN, 4 * COIN + CENT / 2},
         5 * COIN,
         {4 * COIN, 4 * COIN + CENT / 2}},
        {"lower coins short: the lowest larger coin", {1 * COIN, 1 * COIN, 7 * COIN, 6 * COIN}, 5 * COIN, {6 * COIN}},
        {"a larger coin no bigger than the best subset wins",
         {4 * COIN, 2 * COIN, 5 * COIN + COIN / 2},
         5 * COIN,
         {5 * COIN + COIN / 2}},
        {"an exact subset beats a larger coin",
         {7 * COIN, 6 * COIN, 4 * COIN, 3 * COIN, 12 * COIN},
         10 * COIN,
         {4 * COIN, 6 * COIN}},
        {"lower coins short and no larger coin: failure", {1 * COIN, 2 * COIN}, 5 * COIN, {}},
    };
    for (const Case& c : cases) {
        vCoins.clear();
        for (int64_t nValue : c.vValues)
            Add(nValue);
        std::vector<int64_t> vChosen = Select(c.nTarget);
        // 7 + 3 reaches the target as exactly as 6 + 4.
        if (c.vExpected == std::vector<int64_t>{4 * COIN, 6 * COIN} &&
            vChosen == std::vector<int64_t>{3 * COIN, 7 * COIN})
            vChosen = c.vExpected;
        EXPECT_EQ(vChosen, c.vExpected) << c.pszName;
    }
}

TEST_F(CoinSelection, DepthsPerPolicyAndTheSpendTime) {
    Add(5 * COIN, 0, false);                 // from others, in the pool only
    Add(5 * COIN, 0, true);                  // own change, in the pool only
    Add(5 * COIN, 6, false, SPEND_TIME + 1); // stamped after the spend time
    Add(5 * COIN, 5, false);                 // from others, five blocks deep
    // The three policies in turn: others' coins need ten blocks, then one; own change needs one, then none.
    EXPECT_EQ(Select(5 * COIN, 1, 10), std::vector<int64_t>{});
    EXPECT_EQ(Select(5 * COIN, 1, 1), std::vector<int64_t>{5 * COIN});
    EXPECT_EQ(vCoins.size(), 4u);
    vCoins.pop_back();
    EXPECT_EQ(Select(5 * COIN, 1, 1), std::vector<int64_t>{});
    EXPECT_EQ(Select(5 * COIN, 0, 1), std::vector<int64_t>{5 * COIN});
    // Only the own change qualified under (0, 1).
    CSelectedCoins setCoins;
    int64_t nTotal = 0;
    ASSERT_TRUE(wallet.SelectCoins(5 * COIN, SPEND_TIME, 0, 1, vCoins, setCoins, nTotal));
    EXPECT_EQ(setCoins.begin()->first, &vTxs[1]);
}

TEST_F(CoinSelection, TheSeededSourceMakesTheSameChoicesAgain) {
    for (int i = 1; i <= 12; i++)
        Add(i * COIN + i * 1000);
    CSelectedCoins first, second;
    int64_t nFirst = 0, nSecond = 0;
    CCountingRandomSource again(30);
    ASSERT_TRUE(wallet.SelectCoins(20 * COIN, SPEND_TIME, 1, 1, vCoins, first, nFirst));
    SetRandomSource(&again);
    ASSERT_TRUE(wallet.SelectCoins(20 * COIN, SPEND_TIME, 1, 1, vCoins, second, nSecond));
    SetRandomSource(&random);
    EXPECT_EQ(first, second);
    EXPECT_EQ(nFirst, nSecond);
    EXPECT_GE(nFirst, 20 * COIN);
}

TEST_F(CoinSelection, SubsetSearchStopsAtAnExactHitOrAfterItsTries) {
    // Eight even values never add up to an odd target: every one of the 1,000 tries runs, drawing one bit per
    // entry in its first pass, 8,000 bits in all.
    std::vector<CValuedCoin> vValue;
    int64_t nTotalLower = 0;
    for (int i = 8; i >= 1; i--) {
        vValue.emplace_back(2 * i, CSelectedCoin(nullptr, 0));
        nTotalLower += 2 * i;
    }
    std::vector<char> vfBest;
    int64_t nBest = 0;
    random.nBytesDrawn = 0;
    RandomSubsetSearch(vValue, nTotalLower, 31, vfBest, nBest);
    EXPECT_EQ(nBest, 32);
    EXPECT_GE(random.nBytesDrawn * 8, static_cast<size_t>(SUBSET_SEARCH_TRIES) * vValue.size());
    EXPECT_LT(random.nBytesDrawn * 8, static_cast<size_t>(SUBSET_SEARCH_TRIES) * vValue.size() + 64 * 8);
    int64_t nFlagged = 0;
    for (size_t i = 0; i < vValue.size(); i++)
        if (vfBest[i] != 0) nFlagged += vValue[i].first;
    EXPECT_EQ(nFlagged, nBest);

    // An even target is hit long before the last try.
    random.nBytesDrawn = 0;
    RandomSubsetSearch(vValue, nTotalLower, 30, vfBest, nBest);
    EXPECT_EQ(nBest, 30);
    EXPECT_LT(random.nBytesDrawn * 8, static_cast<size_t>(SUBSET_SEARCH_TRIES) * vValue.size() / 2);

    // Nothing reaches a target above the whole list: the whole list stays the answer.
    RandomSubsetSearch(vValue, nTotalLower, nTotalLower + 1, vfBest, nBest);
    EXPECT_EQ(nBest, nTotalLower);
    EXPECT_EQ(std::count(vfBest.begin(), vfBest.end(), 1), 8);
}
