/*
 * Decides whether a loose transaction enters the pool, and wraps that decision for callers that
 * lack a database handle, want a reason for a refusal or bring parent transactions along. The
 * transaction passes its own rules, the duplicate and conflict lookups, input fetching, the fee
 * test and finally ConnectInputs before it is stored and the wallets are told. cs_main is held
 * from start to end, so what an early lookup found still holds at the insertion although the
 * pool's cs is released in between.
 */
#include "chain/mempoolaccept.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/mempool.h"
#include "chain/transaction.h"
#include "util/logging.h"
#include "util/testnet.h"

#include <cinttypes>
#include <string>

bool CTxMemPool::accept(CTxDB& txdb, const CTransaction& tx, bool* pfMissingInputs) {
    AssertLockHeld(cs_main);
    if (pfMissingInputs != nullptr) *pfMissingInputs = false;
    // The tests that need only the transaction come first, so a malformed one is refused before
    // the database is read or a signature checked.
    if (!CheckTransaction(tx)) return ReportError("CTxMemPool::accept() : CheckTransaction failed");
    if (tx.IsCoinbaseTx()) {
        // The score is added to the caller's own object, although it is const, so the caller can
        // read it there after the refusal.
        tx.nDoSScore += 100;
        return ReportError("CTxMemPool::accept() : coinbase as individual tx");
    }
    if (tx.IsCoinstakeTx()) {
        tx.nDoSScore += 100;
        return ReportError("CTxMemPool::accept() : coinstake as individual tx");
    }
    if (!fTestNet && !PassesStandardPolicy(tx))
        return ReportError("CTxMemPool::accept() : nonstandard transaction type");

    const uint256 hash = tx.GetHash();
    {
        LOCK(cs);
        if (mapPooledTxs.count(hash) != 0) return false;
    }
    if (txdb.HasTxIndex(hash)) return false;
    {
        // The spender map is the pool's: read it under cs like every other lookup.
        LOCK(cs);
        // The first spender wins: a later transaction that spends the same output is refused
        // whatever fee it pays, and the pooled one is never replaced here.
        for (const CTxIn& txin : tx.vin)
            if (mapSpenders.count(txin.prevout) != 0) return false;
    }

    PendingTxIndex pending;
    FetchedInputs inputs;
    bool fInvalid = false;
    if (!FetchInputs(tx, txdb, pending, false, false, inputs, fInvalid)) {
        // fInvalid tells a transaction that can never be accepted from one whose inputs are just
        // not known yet. Only the second sets *pfMissingInputs, so that a caller can tell it may
        // be worth trying again.
        if (fInvalid)
            return ReportError("CTxMemPool::accept() : FetchInputs found invalid tx %s", HexPrefix(hash).c_str());
        if (pfMissingInputs != nullptr) *pfMissingInputs = true;
        return false;
    }
    if (!fTestNet && !InputsPassStandardPolicy(tx, inputs))
        return ReportError("CTxMemPool::accept() : nonstandard transaction input");

    // A value or sum out of range makes ConnectInputs refuse the transaction; the fee test must not see it first.
    int64_t nValueIn = 0;
    if (CheckedInputValueTotal(tx, inputs, nValueIn)) {
        // The fee is what the outputs leave of the inputs: inputs of 5000 and outputs of 4200 give
        // 800, which is refused if nRequired is 1000. An equal fee passes.
        const int64_t nFees = nValueIn - GetValueOut(tx);
        const unsigned int nSize = static_cast<unsigned int>(TxSerializedSize(tx));
        const int64_t nRequired = MinimumFee(1000, FEE_MODE_RELAY, nSize);
        if (nFees < nRequired)
            return ReportError("CTxMemPool::accept() : not enough fees %s, %" PRId64 " < %" PRId64,
                               hash.ToHex().c_str(), nFees, nRequired);
    }

    if (!ConnectInputs(tx, txdb, inputs, pending, POOL_POSITION, pindexChainTip, false, false))
        return ReportError("CTxMemPool::accept() : ConnectInputs failed %s", HexPrefix(hash).c_str());

    size_t nPoolSize = 0;
    {
        // insertValidated needs cs held by its caller, and the size is read under the same lock so
        // that it belongs to this insertion.
        LOCK(cs);
        insertValidated(hash, tx);
        nPoolSize = mapPooledTxs.size();
    }
    // Called after cs is released, so no wallet code runs under the pool's lock.
    NotifyWalletsOfTx(tx, nullptr, true, true);
    DebugLogPrintf("CTxMemPool::accept() : accepted %s (poolsz %u)\n", HexPrefix(hash).c_str(),
                   static_cast<unsigned>(nPoolSize));
    return true;
}

bool AddToMempool(const CTransaction& tx, CTxDB& txdb, bool* pfMissingInputs) {
    AssertLockHeld(cs_main);
    return txMemPool.accept(txdb, tx, pfMissingInputs);
}

bool AddToMempoolOwnDb(const CTransaction& tx) {
    AssertLockHeld(cs_main);
    CTxDB txdb("r");
    return txMemPool.accept(txdb, tx, nullptr);
}

namespace {

// Why the pool refused a transaction without a message: the silent refusals of CTxMemPool::accept, in its order
// (a spent transaction that is missing logs its own error).
std::string SilentRefusalReason(CTxDB& txdb, const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    // Repeats the lookups of the refused attempt. This gives the same answers only while the
    // caller has kept cs_main since that attempt, because the pool changes only under it.
    const uint256 hash = tx.GetHash();
    if (txMemPool.exists(hash)) return "the transaction is already in the memory pool";
    if (txdb.HasTxIndex(hash)) return "the transaction is already in the block chain";
    {
        // Held until the message is built: the spender is read through a pointer into
        // mapPooledTxs.
        LOCK(txMemPool.cs);
        for (const CTxIn& txin : tx.vin) {
            const auto it = txMemPool.mapSpenders.find(txin.prevout);
            if (it != txMemPool.mapSpenders.end())
                return FormatString("input %s:%u is already spent by %s in the memory pool",
                                    txin.prevout.hash.ToHex().c_str(), txin.prevout.n,
                                    it->second.pPooledTx->GetHash().ToHex().c_str());
        }
    }
    return "refused by the memory pool";
}

} // namespace

bool AddToMempoolOwnDb(const CTransaction& tx, std::string& strReasonRet) {
    AssertLockHeld(cs_main);
    strReasonRet.clear();
    CTxDB txdb("r");
    CCapturedLog log;
    bool fAccepted = false;
    try {
        // The scope ends with the try block, so capturing has stopped before either call of
        // log.Write(), and the messages reach the log on an exception too.
        CLogCaptureScope capture(log);
        fAccepted = txMemPool.accept(txdb, tx, nullptr);
    } catch (...) {
        log.Write();
        throw;
    }
    log.Write();
    if (fAccepted) return true;
    strReasonRet = log.FirstError();
    // An empty first error means one of the silent refusals, so the reason is looked up
    // afterwards.
    if (strReasonRet.empty()) strReasonRet = SilentRefusalReason(txdb, tx);
    return false;
}

bool AddWithParentsToMempool(CTxDB& txdb, const std::vector<CTransaction>& vtxPrev, const CTransaction& tx) {
    AssertLockHeld(cs_main);
    // Parents are tried in the given order. If B spends A and neither is known yet, the list must
    // hold A before B, or B is refused for missing inputs.
    for (const CTransaction& txPrev : vtxPrev) {
        // Both kinds exist only inside blocks; accept would refuse them with an error in the log
        // and a score of 100.
        if (txPrev.IsCoinbaseTx() || txPrev.IsCoinstakeTx()) continue;
        const uint256 hashPrev = txPrev.GetHash();
        if (txMemPool.exists(hashPrev) || txdb.HasTxIndex(hashPrev)) continue;
        // A parent that is refused leaves the transaction's own acceptance to decide.
        (void)txMemPool.accept(txdb, txPrev, nullptr);
    }
    return txMemPool.accept(txdb, tx, nullptr);
}

bool AddWalletTxToMempoolOwnDb(const std::vector<CTransaction>& vtxPrev, const CTransaction& tx) {
    AssertLockHeld(cs_main);
    CTxDB txdb("r");
    return AddWithParentsToMempool(txdb, vtxPrev, tx);
}
