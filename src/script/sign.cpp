#include "script/sign.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "script/interpreter.h"
#include "script/sighash.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

using Item = std::vector<unsigned char>;
using ItemList = std::vector<Item>;

// A 20-byte solution (key id or script id) as the 160-bit value whose storage bytes it holds.
uint160 Uint160FromSolution(const Item& vch) {
    uint160 n;
    std::memcpy(n.begin(), vch.data(), std::min<size_t>(vch.size(), uint160::size()));
    return n;
}

// m of a multisig's solutions (the first one's byte); 0 when there is no such byte.
unsigned int RequiredSignatures(const ItemList& vSolutions) {
    return vSolutions.empty() || vSolutions.front().empty() ? 0 : vSolutions.front()[0];
}

// The keys of a multisig's solutions: every solution between m and n.
size_t MultisigKeyCount(const ItemList& vSolutions) { return vSolutions.size() < 2 ? 0 : vSolutions.size() - 2; }

CScript MergeMultisig(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                      const ItemList& vSolutions, const ItemList& vItems1, const ItemList& vItems2) {
    std::set<Item> setSigs;
    for (const Item& v : vItems1)
        if (!v.empty()) setSigs.insert(v);
    for (const Item& v : vItems2)
        if (!v.empty()) setSigs.insert(v);

    const unsigned int nRequired = RequiredSignatures(vSolutions);
    const size_t nKeys = MultisigKeyCount(vSolutions);
    // Each item goes to the first key, in script order, that it signs for and that has no signature yet.
    std::map<Item, Item> mapSigByKey;
    for (const Item& vchSig : setSigs) {
        for (size_t i = 0; i < nKeys; i++) {
            const Item& vchPubKey = vSolutions[i + 1];
            if (mapSigByKey.count(vchPubKey)) continue;
            if (CheckScriptSignature(vchSig, vchPubKey, scriptPubKey, txTo, nIn, 0)) {
                mapSigByKey[vchPubKey] = vchSig;
                break;
            }
        }
    }

    CScript result;
    result << OP_0;
    unsigned int nHave = 0;
    for (size_t i = 0; i < nKeys && nHave < nRequired; i++) {
        auto it = mapSigByKey.find(vSolutions[i + 1]);
        if (it == mapSigByKey.end()) continue;
        result << it->second;
        nHave++;
    }
    // Placeholders for the signatures still missing, so that another signer can fill them in.
    for (; nHave < nRequired; nHave++)
        result << OP_0;
    return result;
}

} // namespace

bool SignWithKeyId(const CKeyID& keyId, const CKeyStore& keystore, const uint256& hash, int nHashType,
                   CScript& scriptSigRet) {
    CKey key;
    if (!keystore.FetchKey(keyId, key)) return false;
    Item vchSig;
    if (!key.SignHash(hash, vchSig)) return false;
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    scriptSigRet << vchSig;
    return true;
}

bool SignMultisigTemplate(const ItemList& vSolutions, const CKeyStore& keystore, const uint256& hash, int nHashType,
                          CScript& scriptSigRet) {
    const unsigned int nRequired = RequiredSignatures(vSolutions);
    const size_t nKeys = MultisigKeyCount(vSolutions);
    unsigned int nSigned = 0;
    for (size_t i = 0; i < nKeys && nSigned < nRequired; i++) {
        const CKeyID keyId = CPublicKey(vSolutions[i + 1]).ComputeKeyID();
        if (SignWithKeyId(keyId, keystore, hash, nHashType, scriptSigRet)) nSigned++;
    }
    return nSigned == nRequired;
}

bool SignScriptTemplate(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash, int nHashType,
                        CScript& scriptSigRet, ScriptOutputKind& kindRet) {
    scriptSigRet.clear();
    ItemList vSolutions;
    if (!MatchScriptTemplate(scriptPubKey, kindRet, vSolutions)) return false;

    switch (kindRet) {
    case OUTPUT_PUBKEY:
        return SignWithKeyId(CPublicKey(vSolutions[0]).ComputeKeyID(), keystore, hash, nHashType, scriptSigRet);
    case OUTPUT_PUBKEYHASH: {
        const CKeyID keyId(Uint160FromSolution(vSolutions[0]));
        if (!SignWithKeyId(keyId, keystore, hash, nHashType, scriptSigRet)) return false;
        CPublicKey pubKey;
        if (!keystore.FetchPubKey(keyId, pubKey)) return false;
        scriptSigRet << pubKey.Raw();
        return true;
    }
    case OUTPUT_SCRIPTHASH:
        return keystore.FindRedeemScript(CScriptID(Uint160FromSolution(vSolutions[0])), scriptSigRet);
    case OUTPUT_MULTISIG:
        scriptSigRet << OP_0;
        return SignMultisigTemplate(vSolutions, keystore, hash, nHashType, scriptSigRet);
    default: // nonstandard, nulldata
        return false;
    }
}

bool SignInput(const CKeyStore& keystore, const CScript& fromPubKey, CTransaction& txTo, unsigned int nIn,
               int nHashType) {
    if (nIn >= txTo.vin.size()) return false;
    CTxIn& txin = txTo.vin[nIn];

    const uint256 hash = SignatureHash(fromPubKey, txTo, nIn, nHashType);
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    if (!SignScriptTemplate(keystore, fromPubKey, hash, nHashType, txin.scriptSig, kind)) return false;

    if (kind == OUTPUT_SCRIPTHASH) {
        // The scriptSig holds the redeem script now: sign for it, then push it behind its signatures.
        const CScript redeemScript = txin.scriptSig;
        const uint256 hash2 = SignatureHash(redeemScript, txTo, nIn, nHashType);
        ScriptOutputKind kindRedeem = OUTPUT_NONSTANDARD;
        const bool fSolved = SignScriptTemplate(keystore, redeemScript, hash2, nHashType, txin.scriptSig, kindRedeem) &&
                             kindRedeem != OUTPUT_SCRIPTHASH;
        txin.scriptSig << static_cast<const std::vector<unsigned char>&>(redeemScript);
        if (!fSolved) return false;
    }
    return VerifyScriptPair(txin.scriptSig, fromPubKey, txTo, nIn, 0);
}

bool SignInputFromTx(const CKeyStore& keystore, const CTransaction& txFrom, CTransaction& txTo, unsigned int nIn,
                     int nHashType) {
    if (nIn >= txTo.vin.size()) return false;
    const CTxIn& txin = txTo.vin[nIn];
    if (txin.prevout.n >= txFrom.vout.size() || txin.prevout.hash != txFrom.GetHash()) return false;
    // A copy: the signing below changes txTo, and txFrom may be the same object.
    const CScript fromPubKey = txFrom.vout[txin.prevout.n].scriptPubKey;
    return SignInput(keystore, fromPubKey, txTo, nIn, nHashType);
}

CScript MergeSignaturesByTemplate(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                                  ScriptOutputKind kind, const ItemList& vSolutions, ItemList& vItems1,
                                  ItemList& vItems2) {
    switch (kind) {
    case OUTPUT_PUBKEY:
    case OUTPUT_PUBKEYHASH:
        if (vItems1.empty() || vItems1[0].empty()) return PushAllItems(vItems2);
        return PushAllItems(vItems1);
    case OUTPUT_SCRIPTHASH: {
        if (vItems1.empty() || vItems1.back().empty()) return PushAllItems(vItems2);
        if (vItems2.empty() || vItems2.back().empty()) return PushAllItems(vItems1);
        // Both end in the redeem script: merge what lies below it against the redeem script.
        const Item vchRedeem = vItems1.back();
        const CScript redeemScript(vchRedeem.begin(), vchRedeem.end());
        ScriptOutputKind kindRedeem = OUTPUT_NONSTANDARD;
        ItemList vSolutionsRedeem;
        // No match merges as nonstandard; a multisig whose numbers do not fit still merges by its keys.
        (void)MatchScriptTemplate(redeemScript, kindRedeem, vSolutionsRedeem);
        vItems1.pop_back();
        vItems2.pop_back();
        CScript result =
            MergeSignaturesByTemplate(redeemScript, txTo, nIn, kindRedeem, vSolutionsRedeem, vItems1, vItems2);
        result << vchRedeem;
        return result;
    }
    case OUTPUT_MULTISIG:
        return MergeMultisig(scriptPubKey, txTo, nIn, vSolutions, vItems1, vItems2);
    default: // nonstandard, nulldata: the longer list, the first on a tie
        return PushAllItems(vItems1.size() >= vItems2.size() ? vItems1 : vItems2);
    }
}

CScript MergeScriptSigs(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                        const CScript& scriptSig1, const CScript& scriptSig2) {
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    ItemList vSolutions;
    // No match merges as nonstandard; a multisig whose numbers do not fit still merges by its keys.
    (void)MatchScriptTemplate(scriptPubKey, kind, vSolutions);

    // The scripts are only run to collect their items; any signature check inside them is made against a
    // fresh transaction (and so against the digest 1), and their results do not matter.
    const CTransaction txFresh;
    ItemList vItems1, vItems2;
    (void)RunScript(vItems1, scriptSig1, txFresh, 0, 0);
    (void)RunScript(vItems2, scriptSig2, txFresh, 0, 0);
    return MergeSignaturesByTemplate(scriptPubKey, txTo, nIn, kind, vSolutions, vItems1, vItems2);
}
