// Transactions as values: outpoints, inputs, outputs and the transaction itself, with their serialized form,
// the transaction id and the debug texts.
//
// They live with the script engine rather than with the chain because the signature hash serializes a modified
// copy of the spending transaction: the engine must see the transaction, and the chain (a higher layer) adds
// the consensus rules, the relay policy and the fee on top of these types in chain/transaction.h.
//
// Serialized form, identical for network, disk and hashing streams (util/serialize.h):
//   transaction := int32 nVersion  uint32 nTime  compact_size(#vin) txin*  compact_size(#vout) txout*  uint32 nLockTime
//   txin        := outpoint  byte_vector scriptSig  uint32 nSequence
//   outpoint    := uint256 hash (32 bytes, least significant first)  uint32 n
//   txout       := int64 nValue  byte_vector scriptPubKey
// The transaction id is the double SHA-256 of that form (kind STREAM_HASHING, version NODE_PROTOCOL_VERSION);
// nDoSScore is never serialized and is no part of the id.
#pragma once

#include "script/script.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// nSequence of an input that does not hold its transaction back.
inline constexpr uint32_t SEQUENCE_FINAL = 0xFFFFFFFF;
// Output index of the null outpoint (a coinbase input spends nothing).
inline constexpr uint32_t NULL_OUTPUT_INDEX = 0xFFFFFFFF;

// One output of one transaction.
class COutPoint {
public:
    uint256 hash;
    uint32_t n;

    COutPoint() { SetNull(); }
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    void SetNull() {
        hash = 0;
        n = NULL_OUTPUT_INDEX;
    }
    bool IsNull() const { return !hash && n == NULL_OUTPUT_INDEX; }

    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }
    // The hash as a 256-bit number, then the index.
    friend bool operator<(const COutPoint& a, const COutPoint& b) {
        const int c = a.hash.CompareTo(b.hash);
        return c < 0 || (c == 0 && a.n < b.n);
    }

    // "COutPoint(<first 10 hex digits of hash>, <n>)"
    std::string Describe() const;

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.hash, obj.n); }
};

class CTxIn {
public:
    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence = SEQUENCE_FINAL;

    CTxIn() = default;
    CTxIn(const uint256& hashPrevTx, uint32_t nOut, const CScript& scriptSigIn = CScript(),
          uint32_t nSequenceIn = SEQUENCE_FINAL)
        : prevout(hashPrevTx, nOut), scriptSig(scriptSigIn), nSequence(nSequenceIn) {}

    friend bool operator==(const CTxIn& a, const CTxIn& b) {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    // "CTxIn(<outpoint>, coinbase <hex>)" or "CTxIn(<outpoint>, scriptSig=<first 24 characters of the text>)",
    // with ", nSequence=<n>" before the ")" when the input is not final.
    std::string Describe() const;

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.prevout, obj.scriptSig, obj.nSequence); }
};

class CTxOut {
public:
    int64_t nValue = 0;
    CScript scriptPubKey;

    CTxOut() = default;
    CTxOut(int64_t nValueIn, const CScript& scriptPubKeyIn) : nValue(nValueIn), scriptPubKey(scriptPubKeyIn) {}

    // The empty form: value 0 and no script; a coinstake's first output is always empty.
    bool IsEmpty() const { return nValue == 0 && scriptPubKey.empty(); }

    friend bool operator==(const CTxOut& a, const CTxOut& b) {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    // "CTxOut(empty)" or "CTxOut(nValue=<money>, scriptPubKey=<script text>)".
    std::string Describe() const;

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nValue, obj.scriptPubKey); }
};

class CTransaction {
public:
    // Version of fresh transactions.
    static constexpr int32_t CURRENT_VERSION = 1;
    // Lock times below this are block heights, from it on times in seconds since 1970.
    static constexpr uint32_t LOCKTIME_THRESHOLD = 500000000;

    int32_t nVersion;
    uint32_t nTime;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;
    // Misbehaviour score of the peer that sent this transaction, raised by failed checks (which see the
    // transaction as const). Held in memory only; copies carry it.
    mutable int32_t nDoSScore;

    // The fresh state: version 1, stamped with the network-adjusted time, no inputs or outputs, no lock.
    CTransaction() { Reset(); }
    void Reset();

    uint256 GetHash() const;

    // One input spending nothing, and at least one output.
    bool IsCoinbaseTx() const;
    // An input that spends something, at least two outputs, the first one empty.
    bool IsCoinstakeTx() const;

    // Signature operations of every script, multisig checks counted at 20.
    unsigned int CountSigOps() const;

    // A header line and one indented line per input and per output, each ending in "\n".
    std::string Describe() const;

    // Reading replaces both vectors and leaves nDoSScore alone.
    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nVersion, obj.nTime, obj.vin, obj.vout, obj.nLockTime); }
};

// Serialized sizes (count prefix included) from the vector and script sizes, without serializing.
size_t TxInVectorSize(const std::vector<CTxIn>& vin);
size_t TxOutVectorSize(const std::vector<CTxOut>& vout);
// 12 bytes of fixed fields plus the two vectors.
size_t TxSerializedSize(const CTransaction& tx);
