// Coin selection: which of the wallet's own unspent outputs pay for a new transaction.
//
// Three layers: CWallet::SpendableOutputs lists the outputs that may be spent now; CWallet::SelectCoinsWithControl
// takes the user's coin-control choice as it is or tries CWallet::SelectCoins under three confirmation policies in
// turn; CWallet::SelectCoins picks one set for one policy (an exact coin, all the small coins, the smallest larger
// coin, or the best random subset of RandomSubsetSearch). The wallet's members are declared in wallet/wallet.h.
//
// Every random choice draws from the runtime's random source (util/random.h), so a seeded source in a test
// gives the same selection on every run.
#pragma once

#include "script/destination.h"
#include "script/txtypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

class CWalletTx;

// The tries of the random subset search before it settles for the best subset it saw.
inline constexpr int SUBSET_SEARCH_TRIES = 1000;

// -confchange: the wallet's own unconfirmed change is not trusted until it has a confirmation.
extern std::atomic<bool> fConfirmedChangeOnly;
// -reservebalance and reservebalance: base units that staking leaves untouched. Held in memory only.
extern std::atomic<int64_t> nStakeReserve;

// One candidate: an output of a wallet transaction inside mapWallet (valid while cs_wallet is held) and the depth
// of that transaction (0: only in the memory pool).
class CSpendableOutput {
public:
    const CWalletTx* pWtx = nullptr;
    int32_t nOut = 0;
    int32_t nDepth = 0;

    CSpendableOutput() = default;
    CSpendableOutput(const CWalletTx* pWtxIn, int32_t nOutIn, int32_t nDepthIn)
        : pWtx(pWtxIn), nOut(nOutIn), nDepth(nDepthIn) {}
};

// A chosen coin: the wallet transaction and the output index.
using CSelectedCoin = std::pair<const CWalletTx*, uint32_t>;

// The order of a selection, and so of the inputs of the built transaction: by the identity of the wallet
// transaction object, then by index.
struct SelectedCoinOrder {
    bool operator()(const CSelectedCoin& a, const CSelectedCoin& b) const {
        if (a.first != b.first) return std::less<const CWalletTx*>()(a.first, b.first);
        return a.second < b.second;
    }
};
using CSelectedCoins = std::set<CSelectedCoin, SelectedCoinOrder>;

// The value list of one policy: (value, coin).
using CValuedCoin = std::pair<int64_t, CSelectedCoin>;

// The user's coin-control choice. One instance lives for the whole process, owned by the send page.
class CCoinControlSelection {
public:
    // No destination when the user gave none.
    CDestination destChange;
    // Send the change back to the address of a spent coin.
    bool fReturnChange = false;
    std::set<COutPoint> setSelected;

    CCoinControlSelection() = default;

    bool HasSelected() const { return !setSelected.empty(); }
    bool IsSelected(const uint256& hash, uint32_t n) const { return setSelected.count(COutPoint(hash, n)) != 0; }
    void Select(const COutPoint& outpoint) { setSelected.insert(outpoint); }
    void UnSelect(const COutPoint& outpoint) { setSelected.erase(outpoint); }
    void UnSelectAll() { setSelected.clear(); }
    std::vector<COutPoint> ListSelected() const { return {setSelected.begin(), setSelected.end()}; }
};

// Searches subsets of vValue (sorted by value, largest first) for the smallest total that reaches nTargetValue:
// vfBest gets one flag per entry (true: in the best subset) and nBest its total. It starts from the whole list
// (total nTotalLower) and stops early when a subset hits the target exactly.
void RandomSubsetSearch(const std::vector<CValuedCoin>& vValue, int64_t nTotalLower, int64_t nTargetValue,
                        std::vector<char>& vfBest, int64_t& nBest);
