// The wallet's balances, each a sum over mapWallet under one rule of trust, depth and maturity (wallettx.h),
// and the two address reports. The interface polls the balances every half second, so they read the cached
// amounts of each transaction rather than looking up its inputs again.
//
// Lock order: cs_main (depths, maturity, finality), then cs_wallet.
#include "chain/transaction.h"
#include "script/standard.h"
#include "wallet/wallet.h"

#include <memory>
#include <vector>

namespace {

// How many confirmations take a transaction out of the confirming balance.
constexpr int CONFIRMING_DEPTH = 10;

} // namespace

int64_t CWallet::SpendableBalance() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (wtx.IsTrustedConfirmed()) nTotal += wtx.GetAvailableCredit();
    return nTotal;
}

int64_t CWallet::PendingBalance() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (!IsLockFinal(wtx) || (!wtx.IsTrustedConfirmed() && wtx.ConfirmationDepth() == 0))
            nTotal += wtx.GetAvailableCredit();
    return nTotal;
}

int64_t CWallet::GetConfirmingBalance() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (!IsLockFinal(wtx) || wtx.ConfirmationDepth() < CONFIRMING_DEPTH) nTotal += wtx.GetAvailableCredit();
    return nTotal;
}

int64_t CWallet::GetMintedTotal() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet) {
        if (!wtx.IsCoinstakeTx() || !wtx.IsTrustedConfirmed()) continue;
        // An immature stake has no credit yet and adds nothing.
        const int64_t nMinted = wtx.GetCreditCached(true) - wtx.GetDebitCached();
        if (nMinted >= 0) nTotal += nMinted;
    }
    return nTotal;
}

int64_t CWallet::GetImmatureStake() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (wtx.IsCoinstakeTx() && wtx.BlocksUntilMature() > 0 && wtx.ConfirmationDepth() > 0)
            nTotal += GetCredit(static_cast<const CTransaction&>(wtx));
    return nTotal;
}

int64_t CWallet::GetImmatureMint() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0 && wtx.ConfirmationDepth() > 0)
            nTotal += GetCredit(static_cast<const CTransaction&>(wtx));
    return nTotal;
}

int64_t CWallet::GetMaturingBalance() const {
    LOCK2(cs_main, cs_wallet);
    int64_t nTotal = 0;
    for (const auto& [hash, wtx] : mapWallet)
        if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0 && wtx.MerkleDepth() > 0)
            nTotal += GetCredit(static_cast<const CTransaction&>(wtx));
    return nTotal;
}

void CWallet::ClearCachedAmounts() {
    LOCK(cs_wallet);
    for (auto& [hash, wtx] : mapWallet)
        wtx.ClearCacheFlags();
}

std::map<CDestination, int64_t> CWallet::BalancePerAddress() const {
    // cs_main too: trust and depth are read from the chain.
    LOCK2(cs_main, cs_wallet);
    std::map<CDestination, int64_t> mapBalances;
    for (const auto& [hash, wtx] : mapWallet) {
        if (!IsLockFinal(wtx) || !wtx.IsTrustedConfirmed() || wtx.IsImmatureGenerated()) continue;
        // A payment from others counts once it is in a block; one of our own once it is in the pool.
        const int nRequiredDepth = wtx.GetDebitCached() > 0 ? 0 : 1;
        if (wtx.ConfirmationDepth() < nRequiredDepth) continue;
        for (uint32_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            CDestination dest;
            if (!StoreOwnsScript(*this, txout.scriptPubKey) || !ExtractDestination(txout.scriptPubKey, dest)) continue;
            int64_t& nBalance = mapBalances[dest];
            if (!wtx.IsSpent(i)) nBalance += txout.nValue;
        }
    }
    return mapBalances;
}

std::set<std::set<CDestination>> CWallet::AddressClusters() const {
    // Groups of addresses seen together: the inputs of one of our payments with its change, and each own
    // output alone.
    std::set<std::set<CDestination>> groups;
    for (const auto& [hash, wtx] : mapWallet) {
        if (!wtx.vin.empty() && OwnsInput(wtx.vin[0])) {
            std::set<CDestination> group;
            for (const CTxIn& txin : wtx.vin) {
                const auto it = mapWallet.find(txin.prevout.hash);
                if (it == mapWallet.end() || txin.prevout.n >= it->second.vout.size()) continue;
                CDestination dest;
                if (ExtractDestination(it->second.vout[txin.prevout.n].scriptPubKey, dest)) group.insert(dest);
            }
            for (const CTxOut& txout : wtx.vout) {
                CDestination dest;
                if (IsChangeOutput(txout) && ExtractDestination(txout.scriptPubKey, dest)) group.insert(dest);
            }
            groups.insert(group);
        }
        for (const CTxOut& txout : wtx.vout) {
            CDestination dest;
            if (StoreOwnsScript(*this, txout.scriptPubKey) && ExtractDestination(txout.scriptPubKey, dest))
                groups.insert(std::set<CDestination>{dest});
        }
    }

    // Merging: a group joins every current cluster it shares an address with.
    std::vector<std::unique_ptr<std::set<CDestination>>> vStorage;
    std::set<std::set<CDestination>*> setClusters;
    std::map<CDestination, std::set<CDestination>*> mapClusterOf;
    for (const std::set<CDestination>& group : groups) {
        std::set<std::set<CDestination>*> setHits;
        for (const CDestination& dest : group) {
            const auto it = mapClusterOf.find(dest);
            if (it != mapClusterOf.end()) setHits.insert(it->second);
        }
        vStorage.push_back(std::make_unique<std::set<CDestination>>(group));
        std::set<CDestination>* pMerged = vStorage.back().get();
        for (std::set<CDestination>* pHit : setHits) {
            pMerged->insert(pHit->begin(), pHit->end());
            setClusters.erase(pHit);
        }
        setClusters.insert(pMerged);
        for (const CDestination& dest : *pMerged)
            mapClusterOf[dest] = pMerged;
    }

    std::set<std::set<CDestination>> result;
    for (const std::set<CDestination>* pCluster : setClusters)
        result.insert(*pCluster);
    return result;
}
