#include "script/standard.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "script/keystore.h"
#include "util/logging.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// Sizes of the items a template accepts for a public key, and of a key or script id.
constexpr size_t MIN_TEMPLATE_PUBKEY_SIZE = 33;
constexpr size_t MAX_TEMPLATE_PUBKEY_SIZE = 120;
constexpr size_t HASH160_SIZE = 20;
// Largest item an OP_SMALLDATA place of a nulldata output takes.
constexpr size_t MAX_SMALLDATA_SIZE = 80;

// The pay-to-script-hash shape: OP_HASH160, the push opcode of 20 bytes, the id, OP_EQUAL.
constexpr size_t SCRIPT_HASH_OUTPUT_SIZE = 23;
constexpr unsigned char PUSH_20_BYTES = 0x14;
constexpr size_t SCRIPT_HASH_ID_OFFSET = 2;
constexpr size_t SCRIPT_HASH_EQUAL_OFFSET = 22;

// What a multisig check counts when the key count is not known from the opcode before it.
constexpr unsigned int MAX_MULTISIG_SIGOPS = 20;
// Largest m and key count a multisig script can state with one small-number opcode.
constexpr int MAX_SMALL_NUMBER = 16;
// Standard multisig outputs have at most this many keys.
constexpr unsigned char MAX_STANDARD_MULTISIG_KEYS = 3;

using TemplateTable = std::multimap<ScriptOutputKind, CScript>;

// Walked in kind order and, within a kind, in insertion order. Built by the first caller under the guard of
// static initialisation, so threads that arrive together wait for it to be whole; read only afterwards.
const TemplateTable& Templates() {
    static const TemplateTable table = [] {
        TemplateTable t;
        t.emplace(OUTPUT_PUBKEY, CScript() << OP_PUBKEY << OP_CHECKSIG);
        t.emplace(OUTPUT_PUBKEYHASH, CScript()
                                         << OP_DUP << OP_HASH160 << OP_PUBKEYHASH << OP_EQUALVERIFY << OP_CHECKSIG);
        t.emplace(OUTPUT_MULTISIG, CScript() << OP_SMALLNUMBER << OP_PUBKEYLIST << OP_SMALLNUMBER << OP_CHECKMULTISIG);
        t.emplace(OUTPUT_NULLDATA, CScript() << OP_RETURN);
        t.emplace(OUTPUT_NULLDATA, CScript() << OP_RETURN << OP_SMALLDATA);
        t.emplace(OUTPUT_NULLDATA, CScript() << OP_RETURN << OP_SMALLDATA << OP_RETURN << OP_SMALLDATA);
        return t;
    }();
    return table;
}

bool IsTemplatePubKeySize(size_t n) { return n >= MIN_TEMPLATE_PUBKEY_SIZE && n <= MAX_TEMPLATE_PUBKEY_SIZE; }

bool IsSmallNumberOpcode(ScriptOpcode opcode) { return opcode == OP_0 || (opcode >= OP_1 && opcode <= OP_16); }

// Walks the script and one template side by side, collecting the solutions of the wildcard places.
bool MatchOneTemplate(const CScript& script, const CScript& tmpl, ScriptSolutions& vSolutions) {
    vSolutions.clear();
    CScript::const_iterator pc1 = script.begin();
    CScript::const_iterator pc2 = tmpl.begin();
    ScriptOpcode op1, op2;
    std::vector<unsigned char> vch1, vch2;
    for (;;) {
        if (pc1 == script.end() && pc2 == tmpl.end()) return true;
        if (!script.ReadOp(pc1, op1, vch1)) return false;
        if (!tmpl.ReadOp(pc2, op2, vch2)) return false;

        if (op2 == OP_PUBKEYLIST) {
            while (IsTemplatePubKeySize(vch1.size())) {
                vSolutions.push_back(vch1);
                if (!script.ReadOp(pc1, op1, vch1)) break;
            }
            // The place after the list is compared with the operation that ended it.
            if (!tmpl.ReadOp(pc2, op2, vch2)) return false;
        }

        if (op2 == OP_PUBKEY) {
            if (!IsTemplatePubKeySize(vch1.size())) return false;
            vSolutions.push_back(vch1);
        } else if (op2 == OP_PUBKEYHASH) {
            if (vch1.size() != HASH160_SIZE) return false;
            vSolutions.push_back(vch1);
        } else if (op2 == OP_SMALLNUMBER) {
            if (!IsSmallNumberOpcode(op1)) return false;
            vSolutions.push_back(std::vector<unsigned char>(1, static_cast<unsigned char>(DecodeSmallNumber(op1))));
        } else if (op2 == OP_SMALLDATA) {
            // Any operation passes; one without data has none to measure.
            if (vch1.size() > MAX_SMALLDATA_SIZE) return false;
        } else if (op1 != op2 || vch1 != vch2) {
            return false;
        }
    }
}

uint160 Uint160FromBytes(const std::vector<unsigned char>& vch) {
    uint160 id;
    std::memcpy(id.begin(), vch.data(), HASH160_SIZE);
    return id;
}

// Builds the standard output for each destination kind; no catch-all, so a new kind must say what it pays.
struct CPayToDestinationVisitor {
    CScript& script;
    void operator()(const CNoDestination&) const {}
    void operator()(const CKeyID& keyId) const {
        script << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyId.begin(), keyId.end()) << OP_EQUALVERIFY
               << OP_CHECKSIG;
    }
    void operator()(const CScriptID& scriptId) const {
        script << OP_HASH160 << std::vector<unsigned char>(scriptId.begin(), scriptId.end()) << OP_EQUAL;
    }
    void operator()(const CStealthAddress&) const { DebugLogPrintf("TODO\n"); }
};

} // namespace

bool CScript::IsScriptHashOutput() const {
    return size() == SCRIPT_HASH_OUTPUT_SIZE && (*this)[0] == OP_HASH160 && (*this)[1] == PUSH_20_BYTES &&
           (*this)[SCRIPT_HASH_EQUAL_OFFSET] == OP_EQUAL;
}

unsigned int CScript::CountSigOps(bool fAccurate) const {
    unsigned int n = 0;
    const_iterator pc = begin();
    ScriptOpcode lastOpcode = OP_INVALIDOPCODE;
    while (pc < end()) {
        ScriptOpcode opcode;
        if (!ReadOp(pc, opcode)) break;
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            n++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            if (fAccurate && lastOpcode >= OP_1 && lastOpcode <= OP_16)
                n += static_cast<unsigned int>(DecodeSmallNumber(lastOpcode));
            else
                n += MAX_MULTISIG_SIGOPS;
        }
        lastOpcode = opcode;
    }
    return n;
}

unsigned int CScript::CountRedeemScriptSigOps(const CScript& scriptSig) const {
    if (!IsScriptHashOutput()) return CountSigOps(true);
    // The redeem script is the last item pushed; a signature script that does anything but push has none.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> vData;
    while (pc < scriptSig.end()) {
        ScriptOpcode opcode;
        if (!scriptSig.ReadOp(pc, opcode, vData)) return 0;
        if (opcode > OP_16) return 0;
    }
    return CScript(vData.begin(), vData.end()).CountSigOps(true);
}

void CScript::PayToDestination(const CDestination& dest) {
    clear();
    std::visit(CPayToDestinationVisitor{*this}, static_cast<const CDestinationVariant&>(dest));
}

void CScript::MakeMultisig(int nRequired, const std::vector<CKey>& keys) {
    // Checked before anything changes: a script half built, or an empty one, would be an output anyone spends.
    if (nRequired < 0 || nRequired > MAX_SMALL_NUMBER || keys.size() > static_cast<size_t>(MAX_SMALL_NUMBER))
        throw std::out_of_range("CScript::MakeMultisig() : more than 16 keys or required signatures");
    clear();
    *this << EncodeSmallNumber(nRequired);
    for (const CKey& key : keys)
        *this << key.GetPubKey();
    *this << EncodeSmallNumber(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
}

bool MatchScriptTemplate(const CScript& scriptPubKey, ScriptOutputKind& kindRet, ScriptSolutions& vSolutionsRet) {
    // Tested first and on the bytes: no template describes it.
    if (scriptPubKey.IsScriptHashOutput()) {
        kindRet = OUTPUT_SCRIPTHASH;
        vSolutionsRet.assign(1, std::vector<unsigned char>(scriptPubKey.begin() + SCRIPT_HASH_ID_OFFSET,
                                                           scriptPubKey.begin() + SCRIPT_HASH_EQUAL_OFFSET));
        return true;
    }
    for (const auto& [kind, tmpl] : Templates()) {
        if (!MatchOneTemplate(scriptPubKey, tmpl, vSolutionsRet)) continue;
        kindRet = kind;
        if (kind == OUTPUT_MULTISIG) {
            // The template guarantees the two number places, so there are at least two solutions.
            const unsigned char m = vSolutionsRet.front()[0];
            const unsigned char n = vSolutionsRet.back()[0];
            if (m < 1 || n < 1 || m > n || vSolutionsRet.size() - 2 != n) return false;
        }
        return true;
    }
    vSolutionsRet.clear();
    kindRet = OUTPUT_NONSTANDARD;
    return false;
}

bool IsStandardOutputScript(const CScript& scriptPubKey, ScriptOutputKind& kindRet) {
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(scriptPubKey, kindRet, vSolutions)) return false;
    if (kindRet == OUTPUT_MULTISIG) {
        const unsigned char m = vSolutions.front()[0];
        const unsigned char n = vSolutions.back()[0];
        if (n < 1 || n > MAX_STANDARD_MULTISIG_KEYS || m < 1 || m > n) return false;
    }
    return kindRet != OUTPUT_NONSTANDARD;
}

int ExpectedScriptSigPushes(ScriptOutputKind kind, const ScriptSolutions& vSolutions) {
    switch (kind) {
    case OUTPUT_PUBKEY:
        return 1;
    case OUTPUT_PUBKEYHASH:
        return 2;
    case OUTPUT_SCRIPTHASH:
        return 1;
    case OUTPUT_MULTISIG:
        if (vSolutions.empty() || vSolutions[0].empty()) return -1;
        return vSolutions[0][0] + 1;
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        break;
    }
    return -1;
}

bool ExtractDestination(const CScript& scriptPubKey, CDestination& destRet) {
    ScriptOutputKind kind;
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(scriptPubKey, kind, vSolutions)) return false;
    switch (kind) {
    case OUTPUT_PUBKEY:
        destRet = CKeyID(KeyHash160(vSolutions[0]));
        return true;
    case OUTPUT_PUBKEYHASH:
        destRet = CKeyID(Uint160FromBytes(vSolutions[0]));
        return true;
    case OUTPUT_SCRIPTHASH:
        destRet = CScriptID(Uint160FromBytes(vSolutions[0]));
        return true;
    case OUTPUT_NONSTANDARD:
    case OUTPUT_MULTISIG:
    case OUTPUT_NULLDATA:
        break;
    }
    return false;
}

bool ScriptDestinations(const CScript& scriptPubKey, ScriptOutputKind& kindRet, std::vector<CDestination>& destsRet,
                        int& nRequiredRet) {
    destsRet.clear();
    kindRet = OUTPUT_NONSTANDARD;
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(scriptPubKey, kindRet, vSolutions)) return false;
    if (kindRet == OUTPUT_NULLDATA) return false;
    if (kindRet == OUTPUT_MULTISIG) {
        nRequiredRet = vSolutions.front()[0];
        for (size_t i = 1; i + 1 < vSolutions.size(); i++)
            destsRet.emplace_back(CKeyID(KeyHash160(vSolutions[i])));
        return true;
    }
    nRequiredRet = 1;
    CDestination dest;
    if (!ExtractDestination(scriptPubKey, dest)) return false;
    destsRet.push_back(dest);
    return true;
}

unsigned int CountKeysInStore(const std::vector<std::vector<unsigned char>>& pubKeys, const CKeyStore& keystore) {
    unsigned int nHeld = 0;
    for (const std::vector<unsigned char>& pubKey : pubKeys)
        if (keystore.HasKey(CKeyID(KeyHash160(pubKey)))) nHeld++;
    return nHeld;
}

bool StoreOwnsScript(const CKeyStore& keystore, const CScript& scriptPubKey) {
    ScriptOutputKind kind;
    ScriptSolutions vSolutions;
    if (!MatchScriptTemplate(scriptPubKey, kind, vSolutions)) return false;
    switch (kind) {
    case OUTPUT_PUBKEY:
        return keystore.HasKey(CKeyID(KeyHash160(vSolutions[0])));
    case OUTPUT_PUBKEYHASH:
        return keystore.HasKey(CKeyID(Uint160FromBytes(vSolutions[0])));
    case OUTPUT_SCRIPTHASH: {
        CScript redeemScript;
        if (!keystore.FindRedeemScript(CScriptID(Uint160FromBytes(vSolutions[0])), redeemScript)) return false;
        return StoreOwnsScript(keystore, redeemScript);
    }
    case OUTPUT_MULTISIG: {
        // Only an output we can spend alone is ours: every key, not just m of them.
        const std::vector<std::vector<unsigned char>> keys(vSolutions.begin() + 1, vSolutions.end() - 1);
        return CountKeysInStore(keys, keystore) == keys.size();
    }
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        break;
    }
    return false;
}

namespace {

// Whether the store makes a destination ours; no catch-all, so a new kind must say how it is owned.
struct CStoreOwnsDestinationVisitor {
    const CKeyStore& keystore;
    bool operator()(const CNoDestination&) const { return false; }
    bool operator()(const CKeyID& keyId) const { return keystore.HasKey(keyId); }
    bool operator()(const CScriptID& scriptId) const { return keystore.HasRedeemScript(scriptId); }
    // The scan secret lets us find payments to the address; the store does not hold stealth secrets.
    bool operator()(const CStealthAddress& stealth) const {
        return stealth.vchScanSecret.size() == STEALTH_SECRET_SIZE;
    }
};

} // namespace

bool StoreOwnsDestination(const CKeyStore& keystore, const CDestination& dest) {
    return std::visit(CStoreOwnsDestinationVisitor{keystore}, static_cast<const CDestinationVariant&>(dest));
}

void CTouchedKeysCollector::Process(const CScript& script) {
    ScriptOutputKind kind;
    std::vector<CDestination> dests;
    int nRequired;
    if (!ScriptDestinations(script, kind, dests, nRequired)) return;
    for (const CDestination& dest : dests)
        std::visit(*this, static_cast<const CDestinationVariant&>(dest));
}

void CTouchedKeysCollector::VisitScriptId(const CScriptID& scriptId) {
    CScript redeemScript;
    if (keystore.FindRedeemScript(scriptId, redeemScript)) Process(redeemScript);
}

void CTouchedKeysCollector::operator()(const CKeyID& keyId) {
    if (keystore.HasKey(keyId)) vKeys.push_back(keyId);
}

void CollectScriptKeyIds(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<CKeyID>& vKeysRet) {
    CTouchedKeysCollector(keystore, vKeysRet).Process(scriptPubKey);
}

const char* OutputTypeName(ScriptOutputKind kind) {
    switch (kind) {
    case OUTPUT_NONSTANDARD:
        return "nonstandard";
    case OUTPUT_PUBKEY:
        return "pubkey";
    case OUTPUT_PUBKEYHASH:
        return "pubkeyhash";
    case OUTPUT_SCRIPTHASH:
        return "scripthash";
    case OUTPUT_MULTISIG:
        return "multisig";
    case OUTPUT_NULLDATA:
        return "nulldata";
    }
    return nullptr;
}
