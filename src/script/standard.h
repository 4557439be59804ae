// Standard output scripts: recognising their shapes, turning them into destinations and back, and deciding
// with a key store whether an output or an address is ours.
//
// Shapes (a key is a push of 33..120 bytes, a hash a push of exactly 20, m and n the opcodes 0x00, 0x51..0x60):
//   pubkey      := key OP_CHECKSIG
//   pubkeyhash  := OP_DUP OP_HASH160 hash OP_EQUALVERIFY OP_CHECKSIG
//   scripthash  := 0xa9 0x14 byte{20} 0x87                        (tested on the bytes, 23 exactly)
//   multisig    := m key* n OP_CHECKMULTISIG                       (1 <= m <= n, n = number of keys)
//   nulldata    := OP_RETURN [ small [ OP_RETURN small ] ]         small: any operation with at most 80 bytes
#pragma once

#include "crypto/keyid.h"
#include "script/destination.h"
#include "script/script.h"

#include <vector>

class CKeyStore;

// The kinds of output; the numbers are what reports and the wallet see.
enum ScriptOutputKind {
    OUTPUT_NONSTANDARD = 0,
    OUTPUT_PUBKEY = 1,
    OUTPUT_PUBKEYHASH = 2,
    OUTPUT_SCRIPTHASH = 3,
    OUTPUT_MULTISIG = 4,
    OUTPUT_NULLDATA = 5,
};

// What a match returns:
//   pubkey      the public key bytes
//   pubkeyhash  the 20-byte key id
//   scripthash  the 20-byte script id
//   multisig    m as one byte, each public key in script order, n as one byte
//   nulldata    nothing
using ScriptSolutions = std::vector<std::vector<unsigned char>>;

// The kind and solutions of an output script. A multisig shape whose numbers do not fit (m or n zero, m above n,
// n not the key count) gives false but keeps the kind multisig and the solutions collected. No match: false,
// kind nonstandard, no solutions. Any byte string gives an answer; nothing is read past the script's end.
[[nodiscard]] bool MatchScriptTemplate(const CScript& scriptPubKey, ScriptOutputKind& kindRet,
                                       ScriptSolutions& vSolutionsRet);

// A match other than nonstandard; multisig only up to 3 keys.
bool IsStandardOutputScript(const CScript& scriptPubKey, ScriptOutputKind& kindRet);

// Items a signature script must push to spend an output of this kind: pubkey 1, pubkeyhash 2, scripthash 1 (the
// redeem script's own needs come on top), multisig m + 1; -1 for the rest and for multisig without solutions.
int ExpectedScriptSigPushes(ScriptOutputKind kind, const ScriptSolutions& vSolutions);

// The key id (pubkey, pubkeyhash) or script id (scripthash) an output pays; false with the destination
// untouched for every other script.
[[nodiscard]] bool ExtractDestination(const CScript& scriptPubKey, CDestination& destRet);

// Every destination of an output and how many of them must sign: the keys of a multisig output in script order
// with m, else the single destination with 1. False for nulldata and for scripts that do not match.
[[nodiscard]] bool ScriptDestinations(const CScript& scriptPubKey, ScriptOutputKind& kindRet,
                                      std::vector<CDestination>& destsRet, int& nRequiredRet);

// How many of the public keys (serialized bytes) the store holds the private key of.
unsigned int CountKeysInStore(const std::vector<std::vector<unsigned char>>& pubKeys, const CKeyStore& keystore);

// Whether the store can spend the output: it holds the key of a pubkey or pubkeyhash output, every key of a
// multisig output, or the redeem script of a scripthash output and can spend that redeem script.
bool StoreOwnsScript(const CKeyStore& keystore, const CScript& scriptPubKey);

// Whether the address is ours: a key id whose key the store holds, a script id whose redeem script it holds
// (its keys are not examined), or a stealth address carrying its 32-byte scan secret.
bool StoreOwnsDestination(const CKeyStore& keystore, const CDestination& dest);

// Appends the ids of the keys the store holds that the script pays to, directly or through stored redeem
// scripts, in script order (an id reached twice is listed twice). Never clears the list.
void CollectScriptKeyIds(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<CKeyID>& vKeysRet);

// The visitor behind CollectScriptKeyIds.
class CTouchedKeysCollector {
public:
    CTouchedKeysCollector(const CKeyStore& keystoreIn, std::vector<CKeyID>& vKeysIn)
        : keystore(keystoreIn), vKeys(vKeysIn) {}

    void Process(const CScript& script);
    void VisitScriptId(const CScriptID& scriptId);

    void operator()(const CNoDestination&) {}
    void operator()(const CKeyID& keyId);
    void operator()(const CScriptID& scriptId) { VisitScriptId(scriptId); }
    void operator()(const CStealthAddress&) {}

private:
    const CKeyStore& keystore;
    std::vector<CKeyID>& vKeys;
};

// "nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"; nullptr for any other value.
const char* OutputTypeName(ScriptOutputKind kind);
