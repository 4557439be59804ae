// Chain scanning, repair and rebroadcast; chainscan.h says what each part is for.
//
// Lock order: cs_main, then cs_wallet. The depth of a transaction is read from the chain, so every operation
// that asks it takes cs_main first, including the check and repair and the rebroadcast, which the RPC commands
// run without the command table's locks.
#include "wallet/chainscan.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/mempoolaccept.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletload.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

bool IsOldForRepair(const CWalletTx& wtx) {
    return GetUnixTime() - static_cast<int64_t>(wtx.DisplayTime()) > FIX_SPENT_AGE_SECONDS;
}

// Neither final and in the best chain, and old: the network will not take it any more.
bool IsRejectedForRepair(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    return !(IsLockFinal(wtx) && wtx.ConfirmationDepth() > 0) && IsOldForRepair(wtx);
}

// Whether a transaction of the wallet that the network may still take spends the outpoint.
bool HasPendingSpender(const std::map<uint256, CWalletTx>& mapWallet,
                       const std::map<COutPoint, std::vector<uint256>>& mapSpenders, const COutPoint& outpoint)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const auto itSpenders = mapSpenders.find(outpoint);
    if (itSpenders == mapSpenders.end()) return false;
    for (const uint256& hashSpender : itSpenders->second) {
        const auto itSpender = mapWallet.find(hashSpender);
        if (itSpender != mapWallet.end() && !IsRejectedForRepair(itSpender->second)) return true;
    }
    return false;
}

std::mutex cs_relay;
WalletTxRelayFn fnWalletTxRelay;

// The rebroadcast's timers, shared by all wallets: the next pass (0 before the first call) and the last one.
std::atomic<int64_t> nNextRebroadcastTime{0};
std::atomic<int64_t> nLastRebroadcastTime{0};

std::string ShortHash(const uint256& hash) { return hash.ToString().substr(0, 10); }

bool IsGenerated(const CTransaction& tx) { return tx.IsCoinbaseTx() || tx.IsCoinstakeTx(); }

// The transactions ordered so that each follows those of the list it spends from: the pool takes a spend only
// once it holds the spent transaction, so in this order every valid one gets in. Depth first over the inputs,
// with a stack of its own, so that a long chain of pending payments costs no stack frame per link.
std::vector<CWalletTx*> ParentsFirst(const std::vector<CWalletTx*>& vTxs) {
    std::map<uint256, CWalletTx*> mapListed;
    for (CWalletTx* pwtx : vTxs)
        mapListed.emplace(pwtx->GetHash(), pwtx);
    std::set<uint256> setSeen;
    std::vector<CWalletTx*> vOrdered;
    vOrdered.reserve(vTxs.size());
    std::vector<std::pair<CWalletTx*, size_t>> vStack; // a transaction and its next input to follow
    for (CWalletTx* pwtxStart : vTxs) {
        if (!setSeen.insert(pwtxStart->GetHash()).second) continue;
        vStack.emplace_back(pwtxStart, 0);
        while (!vStack.empty()) {
            auto& [pwtx, nNextInput] = vStack.back();
            if (nNextInput == pwtx->vin.size()) {
                vOrdered.push_back(pwtx);
                vStack.pop_back();
                continue;
            }
            const uint256& hashPrev = pwtx->vin[nNextInput++].prevout.hash;
            const auto it = mapListed.find(hashPrev);
            if (it != mapListed.end() && setSeen.insert(hashPrev).second) vStack.emplace_back(it->second, 0);
        }
    }
    return vOrdered;
}

} // namespace

WalletTxRelayFn SetWalletTxRelay(WalletTxRelayFn fnRelay) {
    std::lock_guard<std::mutex> lock(cs_relay);
    std::swap(fnWalletTxRelay, fnRelay);
    return fnRelay;
}

void RelayWalletTx(const CTransaction& tx) {
    WalletTxRelayFn fn;
    {
        std::lock_guard<std::mutex> lock(cs_relay);
        fn = fnWalletTxRelay;
    }
    if (fn) fn(tx);
}

void ResetRebroadcastTimers() {
    nNextRebroadcastTime = 0;
    nLastRebroadcastTime = 0;
}

// ---- Rescan and re-acceptance ----

int CWallet::RescanBlocks(CBlockIndexEntry* pindexStart, bool fUpdate) {
    LOCK2(cs_main, cs_wallet);
    int nAdded = 0;
    for (CBlockIndexEntry* pindex = pindexStart; pindex != nullptr; pindex = pindex->pnextBest) {
        if (nEarliestKeyTime != 0 &&
            static_cast<int64_t>(pindex->nTime) < nEarliestKeyTime - RESCAN_KEY_TIME_MARGIN_SECONDS)
            continue;
        CBlock block;
        // A block that cannot be read, or reads as another block, holds no transaction this wallet can trust.
        if (!block.ReadFromDisk(pindex, true)) {
            DebugLogPrintf("RescanBlocks() : skipping unreadable block %s at height %d\n",
                           pindex->BlockHash().ToString().c_str(), pindex->nBlockHeight);
            continue;
        }
        for (const CTransaction& tx : block.vtx)
            if (AddTxIfRelevant(tx, &block, fUpdate)) nAdded++;
    }
    for (const uint256& hash : MarkCoinsSpentByOwnTransactions(*this, "RescanBlocks()")) {
        // Not checked: the flag is in memory, and the next write of this transaction carries it.
        mapWallet.at(hash).StoreInWalletFile();
        TransactionChanged(this, hash, CT_UPDATED);
    }
    return nAdded;
}

void CWallet::ReacceptWalletTransactions() {
    CTxDB txdb("r");
    for (bool fRepeat = true; fRepeat;) {
        fRepeat = false;
        LOCK2(cs_main, cs_wallet);
        std::vector<CDiskTxPos> vMissing;
        std::vector<CWalletTx*> vUnconfirmed;
        for (auto& [hash, wtx] : mapWallet) {
            if ((wtx.IsCoinbaseTx() && wtx.IsSpent(0)) || (wtx.IsCoinstakeTx() && wtx.IsSpent(1))) continue;
            CTxIndexEntry txindex;
            if (txdb.ReadTxIndex(hash, txindex)) {
                if (txindex.vSpent.size() != wtx.vout.size()) {
                    DebugLogPrintf("ERROR: ReacceptWalletTransactions() : txindex.vSpent.size() %u != "
                                   "wtx.vout.size() %u\n",
                                   static_cast<unsigned int>(txindex.vSpent.size()),
                                   static_cast<unsigned int>(wtx.vout.size()));
                    continue;
                }
                bool fMarked = false;
                for (uint32_t i = 0; i < txindex.vSpent.size(); i++) {
                    if (wtx.IsSpent(i) || txindex.vSpent[i].IsNull() ||
                        !StoreOwnsScript(*this, wtx.vout[i].scriptPubKey))
                        continue;
                    wtx.MarkSpent(i);
                    fMarked = true;
                    vMissing.push_back(txindex.vSpent[i]);
                }
                if (fMarked) {
                    DebugLogPrintf("ReacceptWalletTransactions found spent coin %s ZORV %s\n",
                                   FormatMoneyAmount(wtx.GetCreditCached()).c_str(), hash.ToString().c_str());
                    wtx.ClearCacheFlags();
                    wtx.StoreInWalletFile();
                }
            } else if (!IsGenerated(wtx)) {
                vUnconfirmed.push_back(&wtx);
            }
        }
        // Parents before children; the map's order by id would offer a child before its parent, which the pool
        // refuses. A pooled transaction joins the wallet's map, which keeps the pointers valid.
        for (CWalletTx* pwtx : ParentsFirst(vUnconfirmed)) {
            std::vector<CTransaction> vPrev(pwtx->vSupportingTx.begin(), pwtx->vSupportingTx.end());
            // Not looked at: a transaction the pool refuses stays in the wallet for the check and repair.
            (void)AddWithParentsToMempool(txdb, vPrev, *pwtx);
        }
        // The spending transactions are somewhere in the chain: find them.
        if (!vMissing.empty()) fRepeat = RescanBlocks(pindexGenesisBlock, false) != 0;
    }
}

// ---- Check and repair ----

void CWallet::FixSpentCoins(int& nMismatches, int64_t& nBalanceInQuestion, int& nOrphans, bool fCheckOnly) {
    nMismatches = 0;
    nBalanceInQuestion = 0;
    nOrphans = 0;
    LOCK2(cs_main, cs_wallet);
    std::vector<uint256> vHashes;
    vHashes.reserve(mapWallet.size());
    // Which of the wallet's own payments spend each outpoint: a coin that a pending payment of the wallet spends
    // is spent, though no block holds that payment yet. A coin stake is no payment that waits for a block: off
    // the best chain, it is never taken again.
    std::map<COutPoint, std::vector<uint256>> mapSpenders;
    for (const auto& [hash, wtx] : mapWallet) {
        vHashes.push_back(hash);
        if (IsGenerated(wtx)) continue;
        for (const CTxIn& txin : wtx.vin)
            mapSpenders[txin.prevout].push_back(hash);
    }
    CTxDB txdb("r");
    const char* pszFound = fCheckOnly ? "found" : "removed";
    const char* pszRepair = fCheckOnly ? "repair not attempted" : "repairing";

    for (const uint256& hash : vHashes) {
        const auto it = mapWallet.find(hash);
        if (it == mapWallet.end()) continue;
        CWalletTx& wtx = it->second;
        const bool fOld = IsOldForRepair(wtx);

        // 1. Rejected.
        if (IsRejectedForRepair(wtx)) {
            nOrphans++;
            DebugLogPrintf("FixSpentCoins %s rejected transaction %s\n", pszFound, hash.ToString().c_str());
            if (!fCheckOnly) {
                RemoveWalletTx(hash);
                TransactionChanged(this, hash, CT_DELETED);
                // Gone from the wallet: nothing of it is left to examine.
                continue;
            }
        }

        // 2. Spent flags against the index.
        CTxIndexEntry txindex;
        const bool fIndexed = txdb.ReadTxIndex(hash, txindex);
        if (!fIndexed) txindex = CTxIndexEntry();
        if (fIndexed || IsGenerated(wtx)) {
            for (uint32_t i = 0; i < wtx.vout.size(); i++) {
                if (!StoreOwnsScript(*this, wtx.vout[i].scriptPubKey)) continue;
                const int64_t nValue = wtx.vout[i].nValue;
                const bool fIndexSpent = i < txindex.vSpent.size() && !txindex.vSpent[i].IsNull();
                if (wtx.IsSpent(i) && !fIndexSpent) {
                    if (!fOld || HasPendingSpender(mapWallet, mapSpenders, COutPoint(hash, i))) continue;
                    DebugLogPrintf("FixSpentCoins found lost coin %szorv %s[%u], %s\n",
                                   FormatMoneyAmount(nValue).c_str(), hash.ToString().c_str(), i, pszRepair);
                    nMismatches++;
                    nBalanceInQuestion += nValue;
                    if (!fCheckOnly) {
                        wtx.MarkUnspent(i);
                        wtx.StoreInWalletFile();
                        TransactionChanged(this, hash, CT_UPDATED);
                    }
                } else if (!wtx.IsSpent(i) && fIndexSpent && fOld) {
                    DebugLogPrintf("FixSpentCoins found spent coin %szorv %s[%u], %s\n",
                                   FormatMoneyAmount(nValue).c_str(), hash.ToString().c_str(), i, pszRepair);
                    nMismatches++;
                    nBalanceInQuestion += nValue;
                    if (!fCheckOnly) {
                        wtx.MarkSpent(i);
                        wtx.StoreInWalletFile();
                        TransactionChanged(this, hash, CT_UPDATED);
                    }
                }
            }
        }

        // 3. A coinbase or coinstake off the best chain, whatever its age.
        if (IsGenerated(wtx) && wtx.ConfirmationDepth() <= 0) {
            nOrphans++;
            DebugLogPrintf("FixSpentCoins %s orphaned generation tx %s\n", pszFound, hash.ToString().c_str());
            if (!fCheckOnly) {
                RemoveWalletTx(hash);
                TransactionChanged(this, hash, CT_DELETED);
            }
        }
    }
}

void CWallet::RevertTxSpends(const CTransaction& tx) {
    if (!tx.IsCoinstakeTx() || GetDebit(tx) <= 0) return;
    LOCK(cs_wallet);
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it == mapWallet.end()) continue;
        CWalletTx& prev = it->second;
        if (txin.prevout.n >= prev.vout.size() || !StoreOwnsScript(*this, prev.vout[txin.prevout.n].scriptPubKey))
            continue;
        prev.MarkUnspent(txin.prevout.n);
        prev.StoreInWalletFile();
    }
}

// ---- Ancestors and relay ----

void CWalletTx::AddSupportingTransactions(CTxDB& txdb) {
    vSupportingTx.clear();
    if (SetMerkleBranch(nullptr) >= WALLET_TX_COPY_DEPTH) return;
    if (pwallet == nullptr) return;

    std::vector<uint256> vWork;
    for (const CTxIn& txin : vin)
        vWork.push_back(txin.prevout.hash);
    LOCK(pwallet->cs_wallet);
    std::map<uint256, const CChainTx*> mapAttached;
    std::set<uint256> setDone;
    for (size_t i = 0; i < vWork.size(); i++) {
        const uint256 hash = vWork[i];
        if (!setDone.insert(hash).second) continue;
        CChainTx tx;
        const auto itWallet = pwallet->mapWallet.find(hash);
        if (itWallet != pwallet->mapWallet.end()) {
            tx = static_cast<const CChainTx&>(itWallet->second);
            for (const CChainTx& txAttached : itWallet->second.vSupportingTx)
                mapAttached[txAttached.GetHash()] = &txAttached;
        } else if (const auto itAttached = mapAttached.find(hash); itAttached != mapAttached.end()) {
            tx = *itAttached->second;
        } else {
            CTransaction txRead;
            if (!txdb.ReadTxById(hash, txRead)) {
                DebugLogPrintf("ERROR: AddSupportingTransactions() : unsupported transaction\n");
                continue;
            }
            tx = CChainTx(txRead);
        }
        const int nDepth = tx.SetMerkleBranch(nullptr);
        vSupportingTx.push_back(tx);
        if (nDepth < WALLET_TX_COPY_DEPTH)
            for (const CTxIn& txin : tx.vin)
                vWork.push_back(txin.prevout.hash);
    }
    std::reverse(vSupportingTx.begin(), vSupportingTx.end());
}

void CWalletTx::BroadcastWalletTx(CTxDB& txdb) {
    for (const CChainTx& tx : vSupportingTx)
        if (!IsGenerated(tx) && !txdb.HasTxIndex(tx.GetHash())) RelayWalletTx(tx);
    if (IsGenerated(*this)) return;
    const uint256 hash = GetHash();
    if (txdb.HasTxIndex(hash)) return;
    DebugLogPrintf("Relaying wtx %s\n", ShortHash(hash).c_str());
    RelayWalletTx(*this);
}

void CWalletTx::BroadcastWalletTx() {
    CTxDB txdb("r");
    BroadcastWalletTx(txdb);
}

void CWallet::ResendWalletTransactions(bool fForce) {
    int64_t nTipTime;
    {
        LOCK(cs_main);
        nTipTime = nTipReceivedTime;
    }
    if (!fForce) {
        const int64_t nNow = GetUnixTime();
        if (nNow < nNextRebroadcastTime) return;
        const bool fFirst = nNextRebroadcastTime == 0;
        nNextRebroadcastTime = nNow + static_cast<int64_t>(GetRandomBelow64(REBROADCAST_INTERVAL_SECONDS));
        // The first call only arms the timer: right after start the peers have not said what they hold.
        if (fFirst) return;
        // No new tip since the last pass: the network has not moved on.
        if (nTipTime < nLastRebroadcastTime) return;
        nLastRebroadcastTime = nNow;
    }

    DebugLogPrintf("ResendWalletTransactions()\n");
    CTxDB txdb("r");
    LOCK2(cs_main, cs_wallet);
    std::multimap<uint32_t, CWalletTx*> mapSorted;
    for (auto& [hash, wtx] : mapWallet)
        if (fForce || nTipTime - static_cast<int64_t>(wtx.nReceivedTime) > REBROADCAST_MIN_AGE_SECONDS)
            mapSorted.emplace(wtx.nReceivedTime, &wtx);
    for (auto& [nTime, pwtx] : mapSorted) {
        if (CheckTransaction(*pwtx))
            pwtx->BroadcastWalletTx(txdb);
        else
            DebugLogPrintf("ResendWalletTransactions() : CheckTransaction failed for transaction %s\n",
                           pwtx->GetHash().ToString().c_str());
    }
}

void CWallet::LogWalletForBlock(const CBlock& block) {
    LOCK2(cs_main, cs_wallet);
    auto LogOne = [&](const char* pszFormat, const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_wallet) {
        const auto it = mapWallet.find(hash);
        if (it == mapWallet.end()) return;
        const CWalletTx& wtx = it->second;
        DebugLogPrintf(pszFormat, wtx.ConfirmationDepth(), wtx.BlocksUntilMature(),
                       static_cast<long long>(wtx.GetCreditCached(true)));
    };
    const bool fStake = block.vtx.size() >= 2 && block.vtx[1].IsCoinstakeTx();
    if (!fStake && !block.vtx.empty()) LogOne("    mine:  %d  %d  %lld", block.vtx[0].GetHash());
    if (fStake) LogOne("    stake: %d  %d  %lld", block.vtx[1].GetHash());
    DebugLogPrintf("\n");
}
