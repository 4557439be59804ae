/*
 * Applies the value, finality, validity, relay and fee rules to one transaction, without any
 * database access of its own. The validity check logs a failed rule and raises the transaction's
 * score through a shared helper, the relay checks just answer false, and the value sum and output
 * lookup throw. The functions in transaction_detail do the type-independent work for the header's
 * templates, which first look up the spent transaction among the fetched inputs.
 */
#include "chain/transaction.h"

#include "chain/chainparams.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/time.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace {

// Misbehaviour scores of the failed rules.
constexpr int DOS_SCORE_MINOR = 10;
constexpr int DOS_SCORE_SEVERE = 100;

// A coinbase input script carries 2 to 200 bytes.
constexpr size_t MIN_COINBASE_SCRIPT = 2;
constexpr size_t MAX_COINBASE_SCRIPT = 200;

// Relay policy: the largest standard input script, and the highest standard version.
constexpr size_t MAX_STANDARD_SCRIPTSIG = 500;
constexpr int32_t MAX_STANDARD_VERSION = 1;

// Block sizes from which the fee grows, and from which nothing more is let in.
constexpr uint32_t FEE_GROWTH_BLOCK_SIZE = 250000;
constexpr uint32_t FEE_CAP_BLOCK_SIZE = 500000;
// Fees are counted per started block of this many bytes.
constexpr uint32_t FEE_BYTES_STEP = 1000;
// The block size that asks for the flat fee (block connection).
constexpr uint32_t FLAT_FEE_BLOCK_SIZE = 1;

// Adds the score and gives false, so that a rule can fail in one statement.
bool Refuse(const CTransaction& tx, int nScore, const char* pszMessage) {
    // The score is a mutable part of a const transaction and is added to, so checking the same
    // object twice counts a failure twice.
    tx.nDoSScore += nScore;
    return ReportError("%s", pszMessage);
}

// Between 0 and MONEY_CAP, both included.
bool IsMoneyInRange(int64_t nValue) { return nValue >= 0 && nValue <= MONEY_CAP; }

} // namespace

int64_t GetValueOut(const CTransaction& tx) {
    int64_t nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        // Both in range, so the sum cannot overflow.
        if (!IsMoneyInRange(txout.nValue)) throw std::runtime_error("CTransaction::GetValueOut() : value out of range");
        nValueOut += txout.nValue;
        if (!IsMoneyInRange(nValueOut)) throw std::runtime_error("CTransaction::GetValueOut() : value out of range");
    }
    return nValueOut;
}

bool AddInputValueInRange(int64_t& nTotal, int64_t nValue) {
    // The value is tested first, so that MONEY_CAP - nValue stays within 0 to MONEY_CAP. With a
    // total of MONEY_CAP - 5, a value of 5 is accepted and 6 is refused. The total passed in must
    // not be negative.
    if (!IsMoneyInRange(nValue) || nTotal > MONEY_CAP - nValue) return false;
    nTotal += nValue;
    return true;
}

bool IsLockFinal(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime) {
    if (tx.nLockTime == 0) return true;
    if (nBlockHeight == 0) {
        AssertLockHeld(cs_main);
        nBlockHeight = nBestHeight;
    }
    if (nBlockTime == 0) nBlockTime = GetNetworkAdjustedTime();
    // A lock below the threshold is a block height, any other a time. The comparison is strict: a
    // lock of 100 still holds for height 100 and has passed at height 101.
    const int64_t nLimit = tx.nLockTime < CTransaction::LOCKTIME_THRESHOLD ? int64_t{nBlockHeight} : nBlockTime;
    if (static_cast<int64_t>(tx.nLockTime) < nLimit) return true;
    // A lock that has not passed counts only if some input has a non-final sequence number; with
    // every input final the transaction is final at once.
    for (const CTxIn& txin : tx.vin)
        if (txin.nSequence != SEQUENCE_FINAL) return false;
    return true;
}

bool CheckTransaction(const CTransaction& tx) {
    if (tx.vin.empty()) return Refuse(tx, DOS_SCORE_MINOR, "CTransaction::CheckTransaction() : vin empty");
    if (tx.vout.empty()) return Refuse(tx, DOS_SCORE_MINOR, "CTransaction::CheckTransaction() : vout empty");
    if (TxSerializedSize(tx) > MAX_BLOCK_BYTES)
        return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : size limits failed");

    // Only a coinbase or coinstake may carry empty outputs.
    const bool fGenerated = tx.IsCoinbaseTx() || tx.IsCoinstakeTx();
    int64_t nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        if (txout.IsEmpty() && !fGenerated)
            return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : txout empty for user transaction");
        if (txout.nValue < 0)
            return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : txout.nValue negative");
        if (txout.nValue > MONEY_CAP)
            return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : txout.nValue too high");
        // Each value and the sum so far are at most MONEY_CAP here, so the addition cannot
        // overflow before the sum is tested again.
        nValueOut += txout.nValue;
        if (!IsMoneyInRange(nValueOut))
            return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : txout total out of range");
    }

    std::set<COutPoint> setOutPoints;
    // insert() reports in second whether the outpoint was new, so the second input naming the same
    // output ends the check.
    for (const CTxIn& txin : tx.vin)
        if (!setOutPoints.insert(txin.prevout).second) return false;

    if (tx.IsCoinbaseTx()) {
        // vin[0] exists because an empty vin was refused above.
        const size_t nSize = tx.vin[0].scriptSig.size();
        if (nSize < MIN_COINBASE_SCRIPT || nSize > MAX_COINBASE_SCRIPT)
            return Refuse(tx, DOS_SCORE_SEVERE, "CTransaction::CheckTransaction() : coinbase script size is invalid");
    } else {
        // A coinstake takes this branch too, so none of its inputs may have a null prevout.
        for (const CTxIn& txin : tx.vin)
            if (txin.prevout.IsNull())
                return Refuse(tx, DOS_SCORE_MINOR, "CTransaction::CheckTransaction() : prevout is null");
    }
    return true;
}

bool PassesStandardPolicy(const CTransaction& tx) {
    if (tx.nVersion > MAX_STANDARD_VERSION) return false;
    for (const CTxIn& txin : tx.vin) {
        if (txin.scriptSig.size() > MAX_STANDARD_SCRIPTSIG) return false;
        if (!IsPushOnlyScript(txin.scriptSig)) return false;
        if (!txin.scriptSig.HasMinimalPushes()) return false;
    }
    unsigned int nDataOut = 0;
    unsigned int nOrdinaryOut = 0;
    for (const CTxOut& txout : tx.vout) {
        ScriptOutputKind kind;
        if (!IsStandardOutputScript(txout.scriptPubKey, kind)) return false;
        if (kind == OUTPUT_NULLDATA) {
            nDataOut++;
        } else {
            // Only data outputs may have a value of zero.
            if (txout.nValue == 0) return false;
            nOrdinaryOut++;
        }
        if (!txout.scriptPubKey.HasMinimalPushes()) return false;
    }
    // Each data output needs an ordinary one to go with it: one of each passes, two data outputs
    // beside one ordinary output do not.
    return nDataOut <= nOrdinaryOut;
}

int64_t MinimumFee(unsigned int nBlockSize, MinimumFeeMode mode, unsigned int nBytes) {
    (void)mode;
    // The division rounds down before 1 is added: 999 bytes cost 10,000 units, and exactly 1,000
    // bytes already cost 20,000.
    const int64_t nFee = (1 + static_cast<int64_t>(nBytes / FEE_BYTES_STEP)) * MIN_TX_FEE_UNITS;
    // Unsigned 32-bit, as the sizes are.
    const uint32_t nNewBlockSize = nBlockSize + nBytes;
    // The flat-fee request is tested before the size limits, so it gets the plain fee however
    // large nBytes is.
    if (nBlockSize == FLAT_FEE_BLOCK_SIZE || nNewBlockSize < FEE_GROWTH_BLOCK_SIZE) return nFee;
    // The factor is a whole-number division that rises as room runs out: 2 at 250,000 and still 2
    // at 300,000 bytes, 5 at 400,000. The test before it keeps the divisor at 1 or more.
    if (nNewBlockSize < FEE_CAP_BLOCK_SIZE) return (FEE_CAP_BLOCK_SIZE / (FEE_CAP_BLOCK_SIZE - nNewBlockSize)) * nFee;
    return MONEY_CAP;
}

// The id is taken in the initialiser list and the transaction is moved in the body. ptx is
// declared before hash, so initialising it in the list would empty tx before it was hashed.
CFetchedTx::CFetchedTx(CTransaction tx) : hash(tx.GetHash()) {
    ptx = std::make_shared<const CTransaction>(std::move(tx));
}

namespace transaction_detail {

const CTxOut& OutputOfFetched(const CTxIn& input, const CTransaction* ptxPrev) {
    if (ptxPrev == nullptr) throw std::runtime_error("CTransaction::GetOutputFor() : prevout.hash not found");
    if (input.prevout.n >= ptxPrev->vout.size())
        throw std::runtime_error("CTransaction::GetOutputFor() : prevout.n out of range");
    // The reference points into *ptxPrev and is valid only while the fetched transaction is kept.
    return ptxPrev->vout[input.prevout.n];
}

// Runs the input's script by itself on an empty stack and compares the number of items it leaves
// with the number the spent output's kind expects. Signatures are not checked against the spent
// script here; this decides form, not validity.
bool InputPassesStandardPolicy(const CTransaction& tx, unsigned int nIn, const CScript& scriptPrevOut) {
    ScriptOutputKind kind;
    std::vector<std::vector<unsigned char>> vSolutions;
    if (!MatchScriptTemplate(scriptPrevOut, kind, vSolutions)) return false;
    int nExpected = ExpectedScriptSigPushes(kind, vSolutions);
    // A negative count means that no number of pushes fits this kind.
    if (nExpected < 0) return false;

    ScriptStack stack;
    if (!RunScript(stack, tx.vin[nIn].scriptSig, tx, nIn, 0)) return false;

    if (kind == OUTPUT_SCRIPTHASH) {
        // The redeem script must be standard itself, and its own pushes come on top.
        if (stack.empty()) return false;
        // For a script-hash output the last item pushed is the serialized redeem script.
        const CScript redeemScript(stack.back().begin(), stack.back().end());
        ScriptOutputKind kindRedeem;
        std::vector<std::vector<unsigned char>> vSolutionsRedeem;
        if (!MatchScriptTemplate(redeemScript, kindRedeem, vSolutionsRedeem)) return false;
        // A redeem script that is itself a script-hash template is refused, so one level of
        // unwrapping is enough.
        if (kindRedeem == OUTPUT_SCRIPTHASH) return false;
        const int nRedeemExpected = ExpectedScriptSigPushes(kindRedeem, vSolutionsRedeem);
        if (nRedeemExpected < 0) return false;
        // If the outer kind expects 1 push and the redeem script 2, the stack must hold 3 items.
        nExpected += nRedeemExpected;
    }
    // The match is exact: surplus items fail just as missing ones do.
    return stack.size() == static_cast<size_t>(nExpected);
}

} // namespace transaction_detail
