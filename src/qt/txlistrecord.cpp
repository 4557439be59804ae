#include "qt/txlistrecord.h"

#include "chain/blockindex.h"
#include "chain/transaction.h"
#include "script/base58.h"
#include "script/opcodes.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/wallettx.h"

#include <climits>
#include <map>

namespace {

// The key under which the value map keeps the note of output n.
const std::string NOTE_KEY_PREFIX = "n_";

std::string AddressText(const CDestination& dest) { return CBase58Address(dest).Encode(); }

bool IsNoteOutput(const CTxOut& txout) { return !txout.scriptPubKey.empty() && txout.scriptPubKey[0] == OP_RETURN; }

// The value under a key, empty when the map has none.
std::string ValueOf(const std::map<std::string, std::string>& mapValue, const std::string& strKey) {
    const auto it = mapValue.find(strKey);
    return it == mapValue.end() ? std::string() : it->second;
}

std::string NoteOfOutput(const std::map<std::string, std::string>& mapValue, size_t nOut) {
    return ValueOf(mapValue, NOTE_KEY_PREFIX + std::to_string(nOut));
}

// The wallet's share of the inputs, read once and kept in the transaction's cache.
int64_t CachedDebit(const CWallet& wallet, const CWalletTx& wtx) {
    if (!wtx.fDebitCacheValid) {
        wtx.nDebitCache = wallet.GetDebit(wtx);
        wtx.fDebitCacheValid = true;
    }
    return wtx.nDebitCache;
}

int64_t CachedChange(const CWallet& wallet, const CWalletTx& wtx) {
    if (!wtx.fChangeCacheValid) {
        wtx.nChangeCache = wallet.GetChange(wtx);
        wtx.fChangeCacheValid = true;
    }
    return wtx.nChangeCache;
}

} // namespace

int64_t TxListRecord::foreignCreditOf(const CWallet& wallet, const CWalletTx& wtx) {
    if (!wtx.vin.empty() && CachedDebit(wallet, wtx) > 0) return 0;
    int64_t nCredit = 0;
    for (const CTxOut& txout : wtx.vout)
        if (StoreOwnsScript(wallet, txout.scriptPubKey)) nCredit += wallet.GetCredit(txout);
    return nCredit;
}

bool TxListRecord::isListed(const CWalletTx& wtx) {
    if (wtx.IsCoinbaseTx()) return wtx.MerkleDepth() >= 1;
    return true;
}

std::vector<TxListRecord> TxListRecord::fromWalletTx(const CWallet& wallet, const CWalletTx& wtx) {
    std::vector<TxListRecord> records;
    const int64_t nTime = wtx.DisplayTime();
    const int64_t nCredit = wtx.GetCreditCached(true);
    const int64_t nDebit = wtx.vin.empty() ? 0 : CachedDebit(wallet, wtx);
    const uint256 hash = wtx.GetHash();
    const std::map<std::string, std::string> mapValue = wtx.mapExtra;

    if (wtx.IsCoinstakeTx()) {
        CDestination dest;
        const std::string strAddress =
            ExtractDestination(wtx.vout[1].scriptPubKey, dest) ? AddressText(dest) : std::string();
        TxListRecord& rec =
            records.emplace_back(hash, nTime, KindMinted, strAddress, std::string(), -nDebit, GetValueOut(wtx));
        rec.foreignCredit = foreignCreditOf(wallet, wtx);
        return records;
    }

    const bool fCoinbase = wtx.IsCoinbaseTx();
    if (nCredit - nDebit > 0 || fCoinbase) {
        for (size_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (!StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
            TxListRecord record(hash, nTime, KindReceivedFromScript, ValueOf(mapValue, "from"), std::string(), 0,
                                txout.nValue);
            record.partIndex = static_cast<int>(records.size());
            CDestination dest;
            if (ExtractDestination(txout.scriptPubKey, dest) && StoreOwnsDestination(wallet, dest)) {
                record.kind = KindReceivedWithAddress;
                record.address = AddressText(dest);
            }
            record.note = NoteOfOutput(mapValue, i);
            if (fCoinbase) record.kind = KindMined;
            records.push_back(record);
        }
        return records;
    }

    bool fAllFromMe = true;
    for (const CTxIn& txin : wtx.vin)
        if (!wallet.OwnsInput(txin)) {
            fAllFromMe = false;
            break;
        }
    bool fAllToMe = true;
    for (const CTxOut& txout : wtx.vout)
        if (!IsNoteOutput(txout) && !StoreOwnsScript(wallet, txout.scriptPubKey)) {
            fAllToMe = false;
            break;
        }

    if (fAllFromMe && fAllToMe) {
        const int64_t nChange = CachedChange(wallet, wtx);
        std::string strNote;
        const auto itNote = mapValue.lower_bound(NOTE_KEY_PREFIX);
        if (itNote != mapValue.end() && itNote->first.compare(0, NOTE_KEY_PREFIX.size(), NOTE_KEY_PREFIX) == 0)
            strNote = itNote->second;
        CDestination dest;
        const std::string strAddress =
            !wtx.vout.empty() && ExtractDestination(wtx.vout[0].scriptPubKey, dest) ? AddressText(dest) : std::string();
        records.emplace_back(hash, nTime, KindSentToSelf, strAddress, strNote, nChange - nDebit, nCredit - nChange);
    } else if (fAllFromMe) {
        // The whole fee goes on the first line that leaves the wallet.
        int64_t nFee = nDebit - GetValueOut(wtx);
        for (size_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (IsNoteOutput(txout) || StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
            TxListRecord record(hash, nTime, KindSentToScript, ValueOf(mapValue, "to"), NoteOfOutput(mapValue, i), 0,
                                0);
            record.partIndex = static_cast<int>(records.size());
            CDestination dest;
            if (ExtractDestination(txout.scriptPubKey, dest)) {
                record.kind = KindSentToAddress;
                record.address = AddressText(dest);
            }
            int64_t nValue = txout.nValue;
            if (nFee > 0) {
                nValue += nFee;
                nFee = 0;
            }
            record.debit = -nValue;
            records.push_back(record);
        }
    } else {
        records.emplace_back(hash, nTime, KindOther, std::string(), std::string(), nCredit - nDebit, 0);
    }
    return records;
}

void TxListRecord::refreshStatus(const CWalletTx& wtx) {
    AssertLockHeld(cs_main);
    int nBlockHeight = INT_MAX; // unconfirmed transactions sort after every confirmed one
    const auto itBlock = mapBlockIndex.find(wtx.hashBlock);
    if (itBlock != mapBlockIndex.end()) nBlockHeight = itBlock->second->nBlockHeight;

    status.sortKey = FormatString("%010d-%01d-%010u-%03d", nBlockHeight, wtx.IsCoinbaseTx() ? 1 : 0,
                                  static_cast<unsigned int>(wtx.nReceivedTime), partIndex);
    status.countsForBalance = wtx.IsTrustedConfirmed() && wtx.BlocksUntilMature() <= 0;
    status.depth = wtx.ConfirmationDepth();
    status.computedAtHeight = nBestHeight;

    if (!IsLockFinal(wtx)) {
        if (wtx.nLockTime < CTransaction::LOCKTIME_THRESHOLD) {
            status.state = TxListStatus::StateOpenForBlocks;
            status.openFor = static_cast<int64_t>(wtx.nLockTime) - nBestHeight + 1;
        } else {
            status.state = TxListStatus::StateOpenUntilDate;
            status.openFor = wtx.nLockTime;
        }
        return;
    }

    const bool fUnheard = GetNetworkAdjustedTime() - static_cast<int64_t>(wtx.nReceivedTime) > OFFLINE_SECONDS &&
                          wtx.PeerRequestCount() == 0;
    if (kind == KindMined || kind == KindMinted) {
        if (wtx.GetCreditCached(true) != 0) {
            status.state = TxListStatus::StateConfirmed;
            return;
        }
        status.state = TxListStatus::StateImmature;
        if (wtx.MerkleDepth() >= 1) {
            status.maturesIn = wtx.BlocksUntilMature();
            if (fUnheard) status.state = TxListStatus::StateMaturesWarning;
        } else {
            status.state = TxListStatus::StateNotAccepted;
        }
        return;
    }

    if (status.depth < 0)
        status.state = TxListStatus::StateConflicted;
    else if (fUnheard)
        status.state = TxListStatus::StateOffline;
    else if (status.depth == 0)
        status.state = TxListStatus::StateUnconfirmed;
    else if (status.depth < RECOMMENDED_CONFIRMATIONS)
        status.state = TxListStatus::StateConfirming;
    else
        status.state = TxListStatus::StateConfirmed;
}

bool TxListRecord::statusIsStale() const {
    AssertLockHeld(cs_main);
    return status.computedAtHeight != nBestHeight;
}

std::string TxListRecord::txIdText() const { return hash.ToHex(); }
