// The chain's rules for transactions: value sums, lock-time finality, the context-free validity rules, the
// relay policy and the minimum fee, on top of the transaction values of script/txtypes.h.
//
// They are functions of the transaction rather than members because the transaction type sits below the chain,
// with the script engine that hashes it for signatures.
#pragma once

#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// Every mode gives the same fee; callers still say which use they have in mind.
enum MinimumFeeMode {
    FEE_MODE_BLOCK = 0,
    FEE_MODE_RELAY = 1,
    FEE_MODE_SEND = 2,
};

// Fee per started 1,000 bytes, in base units.
inline constexpr int64_t MIN_TX_FEE_UNITS = 10000;

// The sum of the output values; an output value or a running sum out of range throws std::runtime_error
// "CTransaction::GetValueOut() : value out of range".
int64_t GetValueOut(const CTransaction& tx);

// A height of 0 stands for the best height, a time of 0 for the network-adjusted time. The best height is read
// under cs_main, which a caller passing 0 holds.
bool IsLockFinal(const CTransaction& tx, int nBlockHeight = 0, int64_t nBlockTime = 0);

// The rules that need nothing but the transaction. A failure logs its reason, adds its score to tx.nDoSScore
// and gives false; a transaction spending one outpoint twice is refused silently.
[[nodiscard]] bool CheckTransaction(const CTransaction& tx);

// Whether the transaction on its own is standard for relay. Logs nothing.
bool PassesStandardPolicy(const CTransaction& tx);

// The minimum fee in base units for a transaction of nBytes added to a block of nBlockSize bytes: 10,000 per
// started 1,000 bytes, multiplied as the block fills beyond 250,000 bytes, and MONEY_CAP from 500,000 on.
// A block size of 1 asks for the flat fee.
int64_t MinimumFee(unsigned int nBlockSize, MinimumFeeMode mode, unsigned int nBytes);

// A transaction that inputs spend, as fetched: shared and unchangeable, because one read serves every input of a
// block that spends it, with its id computed once from what was read.
struct CFetchedTx {
    std::shared_ptr<const CTransaction> ptx;
    uint256 hash;

    CFetchedTx() = default;
    // Takes the transaction and computes its id.
    explicit CFetchedTx(CTransaction tx);
    const CTransaction& operator*() const { return *ptx; }
    const CTransaction* operator->() const { return ptx.get(); }
};

// The transactions that a transaction's inputs spend, by id, each with its index record (the index database
// declares FetchedInputs as this map of its own record type). The functions below read only the transactions.
template <typename TIndexEntry> using FetchedInputsOf = std::map<uint256, std::pair<TIndexEntry, CFetchedTx>>;

namespace transaction_detail {
// The output that input spends of *ptxPrev (nullptr: the transaction was not fetched); throws std::runtime_error
// "CTransaction::GetOutputFor() : prevout.hash not found" or "... : prevout.n out of range".
const CTxOut& OutputOfFetched(const CTxIn& input, const CTransaction* ptxPrev);
// The standard-input test of input nIn against the output script it spends.
bool InputPassesStandardPolicy(const CTransaction& tx, unsigned int nIn, const CScript& scriptPrevOut);
} // namespace transaction_detail

template <typename TIndexEntry>
const CTxOut& GetOutputFor(const CTxIn& input, const FetchedInputsOf<TIndexEntry>& inputs) {
    const auto it = inputs.find(input.prevout.hash);
    return transaction_detail::OutputOfFetched(input, it == inputs.end() ? nullptr : it->second.second.ptx.get());
}

// The values of the spent outputs, summed in input order; 0 for a coinbase. No range is checked here.
template <typename TIndexEntry>
int64_t InputValueTotal(const CTransaction& tx, const FetchedInputsOf<TIndexEntry>& inputs) {
    if (tx.IsCoinbaseTx()) return 0;
    int64_t nTotal = 0;
    for (const CTxIn& txin : tx.vin)
        nTotal += GetOutputFor(txin, inputs).nValue;
    return nTotal;
}

// Adds an input's value to a running input total when the value and the new total both lie within
// 0..MONEY_CAP; otherwise false with the total left as it was. Each step is checked before its addition, so the
// total never overflows.
[[nodiscard]] bool AddInputValueInRange(int64_t& nTotal, int64_t nValue);

// The values of the spent outputs summed in input order by AddInputValueInRange; false at the first value or
// partial sum out of range (the input checks refuse such a transaction).
template <typename TIndexEntry>
[[nodiscard]] bool CheckedInputValueTotal(const CTransaction& tx, const FetchedInputsOf<TIndexEntry>& inputs,
                                          int64_t& nTotal) {
    nTotal = 0;
    for (const CTxIn& txin : tx.vin)
        if (!AddInputValueInRange(nTotal, GetOutputFor(txin, inputs).nValue)) return false;
    return true;
}

// Signature operations of the redeem scripts of the script-hash outputs spent; 0 for a coinbase.
template <typename TIndexEntry>
unsigned int CountScriptHashSigOps(const CTransaction& tx, const FetchedInputsOf<TIndexEntry>& inputs) {
    if (tx.IsCoinbaseTx()) return 0;
    unsigned int n = 0;
    for (const CTxIn& txin : tx.vin) {
        const CScript& scriptPrevOut = GetOutputFor(txin, inputs).scriptPubKey;
        if (scriptPrevOut.IsScriptHashOutput()) n += scriptPrevOut.CountRedeemScriptSigOps(txin.scriptSig);
    }
    return n;
}

// Whether every input pushes exactly what the output it spends expects. Logs nothing.
template <typename TIndexEntry>
bool InputsPassStandardPolicy(const CTransaction& tx, const FetchedInputsOf<TIndexEntry>& inputs) {
    if (tx.IsCoinbaseTx()) return true;
    for (unsigned int i = 0; i < tx.vin.size(); i++)
        if (!transaction_detail::InputPassesStandardPolicy(tx, i, GetOutputFor(tx.vin[i], inputs).scriptPubKey))
            return false;
    return true;
}
