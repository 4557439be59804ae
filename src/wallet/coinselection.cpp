/*
 * Chooses which unspent outputs of the wallet pay for an amount. SelectCoinsWithControl gathers
 * the candidates once, then either takes the user's pick whole or offers them to SelectCoins under
 * one depth policy after another until one succeeds. SelectCoins prefers an exact match, then all
 * the small coins together, and otherwise weighs a random subset of them against the smallest
 * larger coin. Candidates and results point into mapWallet, so they are usable only while those
 * entries stay in place.
 */
#include "wallet/coinselection.h"

#include "chain/transaction.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <limits>

std::atomic<bool> fConfirmedChangeOnly{false};
std::atomic<int64_t> nStakeReserve{0};

namespace {

// The confirmation policies tried in turn: (depth required of coins from the wallet's own transactions, depth
// required of other coins). Coins from others always need a block; own change is trusted sooner.
constexpr std::pair<int, int> SELECTION_POLICIES[] = {{1, 10}, {1, 1}, {0, 1}};

// Single random bits, drawn from the random source a buffer at a time: the subset search asks for up to two
// thousand bits per list entry.
class CRandomBits {
public:
    // Bits are used from the end of the buffer backwards: after a refill of 512 bits the first one
    // returned is bit 7 of byte 63. The count starts at zero, so the first call fills the buffer
    // before reading it.
    bool Next() {
        if (nBitsLeft == 0) {
            GetRandomBytes(buffer, sizeof(buffer));
            nBitsLeft = sizeof(buffer) * 8;
        }
        --nBitsLeft;
        return ((buffer[nBitsLeft / 8] >> (nBitsLeft % 8)) & 1) != 0;
    }

private:
    unsigned char buffer[64];
    size_t nBitsLeft = 0;
};

} // namespace

// Expects nTotalLower to be the sum of vValue and no less than the target, because the whole list
// is the starting answer and stands if no try beats it. With 6, 4 and 3 and a target of 7, a first
// pass that takes only 6 leads the second to record 6+4=10, withdraw the 4, and record 6+3=9. A
// later try that takes 4 and 3 hits 7 and ends the search.
void RandomSubsetSearch(const std::vector<CValuedCoin>& vValue, int64_t nTotalLower, int64_t nTargetValue,
                        std::vector<char>& vfBest, int64_t& nBest) {
    vfBest.assign(vValue.size(), 1);
    nBest = nTotalLower;
    CRandomBits randomBits;
    std::vector<char> vfIncluded;
    for (int nTry = 0; nTry < SUBSET_SEARCH_TRIES && nBest != nTargetValue; nTry++) {
        vfIncluded.assign(vValue.size(), 0);
        int64_t nTotal = 0;
        bool fReachedTarget = false;
        for (int nPass = 0; nPass < 2 && !fReachedTarget; nPass++) {
            for (size_t i = 0; i < vValue.size(); i++) {
                // The first pass takes a random half; the second adds what is left until the target is reached.
                if (vfIncluded[i] != 0 || !(nPass == 0 ? randomBits.Next() : true)) continue;
                nTotal += vValue[i].first;
                vfIncluded[i] = 1;
                if (nTotal >= nTargetValue) {
                    // This cancels the second pass only; the current pass goes on through the
                    // remaining entries, looking for a tighter total.
                    fReachedTarget = true;
                    if (nTotal < nBest) {
                        nBest = nTotal;
                        vfBest = vfIncluded;
                    }
                    // Without this entry the subset may still reach the target with a smaller total.
                    nTotal -= vValue[i].first;
                    vfIncluded[i] = 0;
                }
            }
        }
    }
}

void CWallet::SpendableOutputs(std::vector<CSpendableOutput>& vCoins, bool fOnlyConfirmed,
                               const CCoinControlSelection* coinControl) const {
    vCoins.clear();
    LOCK2(cs_main, cs_wallet);
    // A control object with nothing selected restricts nothing, the same as a null one.
    const bool fRestricted = coinControl != nullptr && coinControl->HasSelected();
    for (const auto& [hash, wtx] : mapWallet) {
        if (!IsLockFinal(wtx)) continue;
        if (fOnlyConfirmed && !wtx.IsTrustedConfirmed()) continue;
        if (wtx.IsImmatureGenerated()) continue;
        const int nDepth = wtx.ConfirmationDepth();
        // Depth zero passes here; whether an unconfirmed coin may be used is left to the depth
        // policies in SelectCoins.
        if (nDepth < 0 || wtx.vout.empty()) continue;
        for (uint32_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (wtx.IsSpent(i) || !StoreOwnsScript(*this, txout.scriptPubKey) || txout.nValue < nIgnoreInputsBelow)
                continue;
            if (fRestricted && !coinControl->IsSelected(hash, i)) continue;
            vCoins.emplace_back(&wtx, static_cast<int32_t>(i), nDepth);
        }
    }
}

// Takes vCoins by value because it shuffles them. A false return leaves the result set empty and
// the value zero, so the next policy can be tried.
bool CWallet::SelectCoins(int64_t nTargetValue, uint32_t nSpendTime, int nConfMine, int nConfTheirs,
                          std::vector<CSpendableOutput> vCoins, CSelectedCoins& setCoinsRet, int64_t& nValueRet) const {
    setCoinsRet.clear();
    nValueRet = 0;

    // The random order decides which of several equal coins is used: the first exact match returns
    // at once, and the first of equal larger coins is kept.
    for (size_t i = 1; i < vCoins.size(); i++)
        std::swap(vCoins[i], vCoins[static_cast<size_t>(GetRandomIntBelow(static_cast<int>(i + 1)))]);

    std::vector<CValuedCoin> vValue;
    int64_t nTotalLower = 0;
    int64_t nLowestLargerValue = std::numeric_limits<int64_t>::max();
    CSelectedCoin coinLowestLarger(nullptr, 0);
    for (const CSpendableOutput& output : vCoins) {
        const CWalletTx* pcoin = output.pWtx;
        const int nRequiredDepth = pcoin->GetDebitCached() > 0 ? nConfMine : nConfTheirs;
        if (output.nDepth < nRequiredDepth || pcoin->nTime > nSpendTime) continue;

        const uint32_t n = static_cast<uint32_t>(output.nOut);
        const int64_t nValue = pcoin->vout[n].nValue;
        const CSelectedCoin coin(pcoin, n);
        if (nValue == nTargetValue) {
            setCoinsRet.insert(coin);
            nValueRet = nValue;
            return true;
        }
        // Coins of at least the target plus CENT compete only for the single smallest place. For a
        // target of 5 CENT, a coin of 5.5 joins the list, while of 6 and 9 just the 6 is
        // remembered.
        if (nValue < nTargetValue + CENT) {
            vValue.emplace_back(nValue, coin);
            nTotalLower += nValue;
        } else if (nValue < nLowestLargerValue) {
            nLowestLargerValue = nValue;
            coinLowestLarger = coin;
        }
    }

    if (nTotalLower == nTargetValue) {
        for (const CValuedCoin& entry : vValue) {
            setCoinsRet.insert(entry.second);
            nValueRet += entry.first;
        }
        return true;
    }

    const bool fHasLarger = coinLowestLarger.first != nullptr;
    if (nTotalLower < nTargetValue) {
        if (!fHasLarger) return false;
        setCoinsRet.insert(coinLowestLarger);
        nValueRet = nLowestLargerValue;
        return true;
    }

    // Largest first, so the search's second pass tries big coins before the small ones that can
    // close the remaining gap.
    std::sort(vValue.begin(), vValue.end(),
              [](const CValuedCoin& a, const CValuedCoin& b) { return a.first > b.first; });
    std::vector<char> vfBest;
    int64_t nBest = 0;
    RandomSubsetSearch(vValue, nTotalLower, nTargetValue, vfBest, nBest);
    // With no exact total, a second search aims for a surplus of at least one CENT and replaces
    // the first result. It is skipped when the small coins together cannot reach that sum.
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + CENT)
        RandomSubsetSearch(vValue, nTotalLower, nTargetValue + CENT, vfBest, nBest);

    // The larger coin wins if the subset leaves a surplus under one CENT, or if it costs no more
    // than the subset. For a target of 5 CENT and a larger coin of 8, a subset of 5.4 loses to it,
    // while one of 6 is kept.
    if (fHasLarger && ((nBest != nTargetValue && nBest < nTargetValue + CENT) || nLowestLargerValue <= nBest)) {
        setCoinsRet.insert(coinLowestLarger);
        nValueRet = nLowestLargerValue;
        return true;
    }

    const bool fLogSubset = fVerboseLog && GetOptionBool("-printpriority", false);
    if (fLogSubset) DebugLogPrintf("SelectCoins() best subset: ");
    for (size_t i = 0; i < vValue.size(); i++) {
        if (vfBest[i] == 0) continue;
        setCoinsRet.insert(vValue[i].second);
        nValueRet += vValue[i].first;
        if (fLogSubset) DebugLogPrintf("%s ", FormatMoneyAmount(vValue[i].first).c_str());
    }
    if (fLogSubset) DebugLogPrintf("total %s\n", FormatMoneyAmount(nBest).c_str());
    return true;
}

bool CWallet::SelectCoinsWithControl(int64_t nTargetValue, uint32_t nSpendTime, CSelectedCoins& setCoinsRet,
                                     int64_t& nValueRet, const CCoinControlSelection* coinControl) const {
    std::vector<CSpendableOutput> vCoins;
    SpendableOutputs(vCoins, true, coinControl);

    // The user's own pick is taken whole: no policy, depth or time rule applies to it.
    if (coinControl != nullptr && coinControl->HasSelected()) {
        // This branch adds to both results without clearing them, so the caller must pass an empty
        // set and zero. Picks that SpendableOutputs dropped, such as spent or immature ones, do
        // not count towards the target.
        for (const CSpendableOutput& output : vCoins) {
            nValueRet += output.pWtx->vout[static_cast<uint32_t>(output.nOut)].nValue;
            setCoinsRet.insert(CSelectedCoin(output.pWtx, static_cast<uint32_t>(output.nOut)));
        }
        return nValueRet >= nTargetValue;
    }

    // A coin from others with 3 confirmations is passed over by the first policy and allowed by
    // the second; an own coin at depth 0 has to wait for the third.
    for (const auto& [nConfMine, nConfTheirs] : SELECTION_POLICIES)
        if (SelectCoins(nTargetValue, nSpendTime, nConfMine, nConfTheirs, vCoins, setCoinsRet, nValueRet)) return true;
    return false;
}
