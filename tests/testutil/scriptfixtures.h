// Fixtures for script and signing tests: fixed keys, and the transaction pair of a spend (a crediting transaction
// with one output, and a transaction spending it).
#pragma once

#include "crypto/hash.h"
#include "crypto/key.h"
#include "script/sighash.h"
#include "script/txtypes.h"

#include <stdexcept>
#include <string>
#include <vector>

// The time stamp of every fixture transaction, so that ids and digests do not follow the clock.
inline constexpr uint32_t FIXTURE_TX_TIME = 1400000000;

// Key n (0, 1, 2...) from a fixed secret: SHA-256 of "test key <n>".
inline CKey FixtureKey(int n, bool fCompressed = true) {
    const std::string seed = "test key " + std::to_string(n);
    CLockedBytes secret(32);
    Sha256(seed.data(), seed.size(), secret.data());
    CKey key;
    if (!key.SetSecret(secret, fCompressed)) throw std::runtime_error("fixture secret is no key");
    return key;
}

inline std::vector<unsigned char> PubKeyBytes(const CKey& key) { return key.GetPubKey().Raw(); }

// A coinbase-like transaction whose only output carries scriptPubKey.
inline CTransaction CreditingTx(const CScript& scriptPubKey, int64_t nValue = 0) {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.resize(1);
    tx.vin[0].scriptSig = CScript() << OP_0 << OP_0;
    tx.vout.push_back(CTxOut(nValue, scriptPubKey));
    return tx;
}

// Spends output 0 of txCredit with scriptSig, paying the same value to an empty script.
inline CTransaction SpendingTx(const CTransaction& txCredit, const CScript& scriptSig) {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.push_back(CTxIn(txCredit.GetHash(), 0, scriptSig));
    tx.vout.push_back(CTxOut(txCredit.vout[0].nValue, CScript()));
    return tx;
}

// A signature item: the DER signature of the digest of scriptCode for input nIn, then the hash-type byte.
inline std::vector<unsigned char> SignatureItem(const CKey& key, const CScript& scriptCode, const CTransaction& tx,
                                                unsigned int nIn, int nHashType = SIGHASH_ALL) {
    std::vector<unsigned char> vchSig;
    if (!key.SignHash(SignatureHash(scriptCode, tx, nIn, nHashType), vchSig)) throw std::runtime_error("sign failed");
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    return vchSig;
}
