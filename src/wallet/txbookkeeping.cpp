// The way in and out of mapWallet for single transactions: taking one in from the chain or the pool, inserting
// or merging it with its smart time and order position, keeping the spent flags of earlier transactions in step,
// storing, removing, copying and announcing one, the -walletnotify command, and the history in order.
//
// Every change is written to the file at once (the "tx" record of wallet/wallettx.h). Lock order: cs_main (held
// by the chain's calls and by a payment's commit, and taken again here), then cs_wallet; TransactionChanged runs its
// handlers on the calling thread with cs_wallet held.
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/accounts.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <memory>

std::atomic<int64_t> nIgnoreInputsBelow{0};
std::atomic<bool> fUnlockedForStakingOnly{false};

namespace {

// How far past its receive time an earlier wallet item may lie and still bound a new transaction's smart time.
constexpr uint32_t SMART_TIME_TOLERANCE_SECONDS = 300;
// The place of the transaction id in -walletnotify.
constexpr const char WALLET_NOTIFY_PLACEHOLDER[] = "%s";

std::string ShortHash(const uint256& hash) { return hash.ToString().substr(0, 10); }

void ThreadRunWalletNotify(void* parg) {
    std::unique_ptr<std::string> pstrCommand(static_cast<std::string*>(parg));
    runCommand(*pstrCommand);
}

// The command with every placeholder replaced by the id; the id's own text holds no placeholder.
std::string WalletNotifyCommand(const std::string& strTemplate, const uint256& hash) {
    std::string strCommand = strTemplate;
    const std::string strHash = hash.ToString();
    for (size_t pos = strCommand.find(WALLET_NOTIFY_PLACEHOLDER); pos != std::string::npos;
         pos = strCommand.find(WALLET_NOTIFY_PLACEHOLDER, pos + strHash.size()))
        strCommand.replace(pos, 2, strHash);
    return strCommand;
}

} // namespace

bool CWallet::AddTxIfRelevant(const CTransaction& tx, const CBlock* pblock, bool fUpdate) {
    LOCK(cs_main);
    const uint256 hash = tx.GetHash();
    LOCK(cs_wallet);
    const bool fKnown = mapWallet.count(hash) != 0;
    if (fKnown && !fUpdate) return false;

    // Before the relevance test: a stealth payment is the wallet's only once its key has been found.
    std::map<std::string, std::string> mapNarrations;
    FindStealthTransactions(tx, mapNarrations);

    if (!fKnown) {
        bool fRelevant = false;
        for (const CTxOut& txout : tx.vout)
            if (StoreOwnsScript(*this, txout.scriptPubKey) && txout.nValue >= nIgnoreInputsBelow) {
                fRelevant = true;
                break;
            }
        if (!fRelevant && GetDebit(tx) <= 0) {
            WalletUpdateSpent(tx, false);
            return false;
        }
    }

    CWalletTx wtx(this, tx);
    for (const auto& [strKey, strValue] : mapNarrations)
        wtx.mapExtra[strKey] = strValue;
    if (pblock != nullptr) wtx.SetMerkleBranch(pblock);
    return AddToWallet(wtx);
}

namespace {

// The smart time of a new transaction that arrived in a block: the block's time, but no later than the receive
// time (or a newer wallet item within the tolerance), and no earlier than the newest item within it.
void ComputeSmartTime(CWallet& wallet, CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_wallet) {
    const auto itIndex = mapBlockIndex.find(wtx.hashBlock);
    if (itIndex == mapBlockIndex.end()) {
        DebugLogPrintf("AddToWallet() : found %s in block %s not in index\n", ShortHash(wtx.GetHash()).c_str(),
                       wtx.hashBlock.ToString().c_str());
        return;
    }
    uint32_t nLatestNow = wtx.nReceivedTime;
    const uint32_t nLatestTolerated = nLatestNow + SMART_TIME_TOLERANCE_SECONDS;
    uint32_t nLatestEntry = 0;

    std::list<CAccountLedgerEntry> entries;
    const TxOrderItems items = wallet.TxItemsByOrder(entries, "");
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const CWalletTx* pwtx = it->second.first;
        if (pwtx == &wtx) continue;
        const int64_t nItemTime = pwtx != nullptr ? (pwtx->nSmartTime != 0 ? pwtx->nSmartTime : pwtx->nReceivedTime)
                                                  : it->second.second->nTime;
        if (nItemTime <= static_cast<int64_t>(nLatestTolerated)) {
            nLatestEntry = static_cast<uint32_t>(nItemTime);
            if (nItemTime > static_cast<int64_t>(nLatestNow)) nLatestNow = static_cast<uint32_t>(nItemTime);
            break;
        }
    }
    const uint32_t nBlockTime = itIndex->second->nTime;
    wtx.nSmartTime = std::max(nLatestEntry, std::min(nBlockTime, nLatestNow));
}

} // namespace

bool CWallet::AddToWallet(const CWalletTx& wtxIn) {
    LOCK(cs_main);
    const uint256 hash = wtxIn.GetHash();
    LOCK(cs_wallet);
    auto [it, fInserted] = mapWallet.emplace(hash, wtxIn);
    CWalletTx& wtx = it->second;
    wtx.pwallet = this;
    wtx.ClearCacheFlags();

    bool fUpdated = false;
    if (fInserted) {
        wtx.nReceivedTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
        wtx.nOrderPosition = NextOrderPosition();
        wtx.nSmartTime = wtx.nReceivedTime;
        if (!!wtxIn.hashBlock) ComputeSmartTime(*this, wtx);
    } else {
        if (!!wtxIn.hashBlock && wtxIn.hashBlock != wtx.hashBlock) {
            wtx.hashBlock = wtxIn.hashBlock;
            fUpdated = true;
        }
        if (wtxIn.nIndex != -1 && (wtxIn.vMerkleBranch != wtx.vMerkleBranch || wtxIn.nIndex != wtx.nIndex)) {
            wtx.vMerkleBranch = wtxIn.vMerkleBranch;
            wtx.nIndex = wtxIn.nIndex;
            fUpdated = true;
        }
        if (wtxIn.fSentByMe && wtxIn.fSentByMe != wtx.fSentByMe) {
            wtx.fSentByMe = wtxIn.fSentByMe;
            fUpdated = true;
        }
        // Spent flags are only ever added by a merge.
        const size_t nFlags = std::min(wtxIn.vSpentFlags.size(), wtx.vSpentFlags.size());
        for (size_t i = 0; i < nFlags; i++)
            if (wtxIn.vSpentFlags[i] != 0 && wtx.vSpentFlags[i] == 0) {
                wtx.vSpentFlags[i] = 1;
                wtx.fAvailableCreditCacheValid = false;
                fUpdated = true;
            }
    }

    DebugLogPrintf("AddToWallet %s  %s%s\n", ShortHash(hash).c_str(), fInserted ? "new" : "", fUpdated ? "update" : "");
    if ((fInserted || fUpdated) && !wtx.StoreInWalletFile()) return false;

    WalletUpdateSpent(wtx, !!wtxIn.hashBlock);
    TransactionChanged(this, hash, fInserted ? CT_NEW : CT_UPDATED);

    const std::string strNotify = GetOptionString("-walletnotify", "");
    if (!strNotify.empty()) {
        auto* pstrCommand = new std::string(WalletNotifyCommand(strNotify, hash));
        // A refused thread is logged by the launcher; the wallet change stands either way.
        if (!StartDetachedThread(ThreadRunWalletNotify, pstrCommand)) delete pstrCommand;
    }
    return true;
}

void CWallet::WalletUpdateSpent(const CTransaction& tx, bool fInBlock) {
    LOCK(cs_main);
    LOCK(cs_wallet);
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it == mapWallet.end()) continue;
        CWalletTx& prev = it->second;
        if (txin.prevout.n >= prev.vout.size()) {
            DebugLogPrintf("WalletUpdateSpent: bad wtx %s\n", prev.GetHash().ToString().c_str());
            continue;
        }
        if (prev.IsSpent(txin.prevout.n) || !StoreOwnsScript(*this, prev.vout[txin.prevout.n].scriptPubKey)) continue;
        DebugLogPrintf("WalletUpdateSpent found spent coin %s ZORV %s\n",
                       FormatMoneyAmount(prev.GetCreditCached()).c_str(), prev.GetHash().ToString().c_str());
        prev.MarkSpent(txin.prevout.n);
        // Not checked: the flag is in memory, and the next write of this transaction carries it.
        prev.StoreInWalletFile();
        TransactionChanged(this, txin.prevout.hash, CT_UPDATED);
    }

    if (!fInBlock) return;
    const uint256 hash = tx.GetHash();
    const auto it = mapWallet.find(hash);
    if (it == mapWallet.end()) return;
    CWalletTx& wtx = it->second;
    for (uint32_t i = 0; i < wtx.vout.size(); i++) {
        if (!StoreOwnsScript(*this, wtx.vout[i].scriptPubKey)) continue;
        wtx.MarkUnspent(i);
        wtx.StoreInWalletFile();
        TransactionChanged(this, hash, CT_UPDATED);
    }
}

bool CWalletTx::StoreInWalletFile() {
    if (pwallet == nullptr) return false;
    const uint256 hash = GetHash();
    CWalletDB walletdb(pwallet->strFileName, "r+", pwallet->envWallet);
    return walletdb.StoreTxRecord(hash, *this);
}

bool CWallet::RemoveWalletTx(const uint256& hash) {
    if (!fHasFile) return false;
    LOCK(cs_wallet);
    if (mapWallet.erase(hash) != 0) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        // Not checked: a record left behind comes back at the next load, where the checks decide about it.
        walletdb.EraseTxRecord(hash);
    }
    return true;
}

bool CWallet::CopyWalletTx(const uint256& hash, CWalletTx& wtxOut) const {
    LOCK(cs_wallet);
    const auto it = mapWallet.find(hash);
    if (it == mapWallet.end()) return false;
    wtxOut = it->second;
    return true;
}

void CWallet::AnnounceTxUpdate(const uint256& hashTx) {
    LOCK(cs_wallet);
    if (mapWallet.count(hashTx) != 0) TransactionChanged(this, hashTx, CT_UPDATED);
}

TxOrderItems CWallet::TxItemsByOrder(std::list<CAccountLedgerEntry>& entries, const std::string& strAccount) {
    TxOrderItems items;
    for (auto& [hash, wtx] : mapWallet)
        items.emplace(wtx.nOrderPosition, TxOrderItem(&wtx, nullptr));
    entries.clear();
    // A wallet without file has no accounting entries.
    if (fHasFile) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        walletdb.ListAccountCreditDebit(strAccount, entries);
    }
    for (CAccountLedgerEntry& entry : entries)
        items.emplace(entry.nOrderPosition, TxOrderItem(nullptr, &entry));
    return items;
}
