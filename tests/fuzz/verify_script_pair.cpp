// Script verification of outside scripts: a signature script and an output script, run for one input of a
// spending transaction with the pay-to-script-hash rule, through to the signature digest and check.
//
// Input: a flags byte, a hash-type byte, an input-index byte, then (flags bit 0) a transaction in the network
// form, else the fixed spend below; then two bytes n (little-endian), the signature script (n % (rest - 1)
// bytes, fewer when the input is short) and the output script (the rest). The hash type passed to the
// verification is the hash-type byte when flags bit 1 is set, else 0 (take it from each signature); the input
// index is the byte modulo one more than the input count, so that an index past the inputs is tried too.
//
// The verdict is a function of the scripts and the transaction: a second run, with the signature cache as the
// first left it, agrees; scripts that hold no signature operation give the same verdict for any transaction
// and input; and a verified pay-to-key-hash or pay-to-key spend passes the signature check on its own.
#include "fuzzdatadir.h"

#include "script/interpreter.h"
#include "script/sighash.h"
#include "script/standard.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <vector>

namespace {

constexpr uint8_t FLAG_TRANSACTION = 0x01;
constexpr uint8_t FLAG_HASH_TYPE = 0x02;

const CTransaction& FixedSpend() {
    static const CTransaction tx = [] {
        CTransaction t;
        t.nTime = 1400000000;
        t.vin.push_back(CTxIn(uint256(0x1234), 0, CScript()));
        t.vin.push_back(CTxIn(uint256(0x5678), 3, CScript(), 7));
        t.vout.push_back(CTxOut(50000, CScript() << OP_1));
        return t;
    }();
    return tx;
}

// Whether a byte of either script could be a signature operation: pushed data (a redeem script) included.
bool MayCheckSignature(const CScript& a, const CScript& b) {
    const auto isSigOp = [](unsigned char c) { return c >= OP_CHECKSIG && c <= OP_CHECKMULTISIGVERIFY; };
    return std::any_of(a.begin(), a.end(), isSigOp) || std::any_of(b.begin(), b.end(), isSigOp);
}

// The last push of a script (a pay-to-key-hash signature script's public key, a pay-to-key one's signature)
// and the one before it.
bool LastPushes(const CScript& script, std::vector<unsigned char>& vchLast, std::vector<unsigned char>& vchBefore) {
    std::vector<std::vector<unsigned char>> vPushes;
    CScript::const_iterator pc = script.begin();
    ScriptOpcode opcode;
    std::vector<unsigned char> vch;
    while (pc < script.end()) {
        if (!script.ReadOp(pc, opcode, vch) || opcode > OP_PUSHDATA4) return false;
        vPushes.push_back(vch);
    }
    if (vPushes.empty()) return false;
    vchLast = vPushes.back();
    if (vPushes.size() >= 2) vchBefore = vPushes[vPushes.size() - 2];
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The strict-encoding refusals log; keep them off the disk.
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const int nHashType = (flags & FLAG_HASH_TYPE) ? data[1] : 0;
    const uint8_t nInByte = data[2];
    CTransaction tx = FixedSpend();
    CDataStream s(std::string(reinterpret_cast<const char*>(data) + 3, size - 3), STREAM_NETWORK,
                  CLIENT_VERSION_NUMBER);
    if (flags & FLAG_TRANSACTION) {
        try {
            s >> tx;
        } catch (const std::ios_base::failure&) {
            return 0;
        }
    }
    const std::string rest = s.UnreadBytes();
    if (rest.size() < 2) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
    const size_t nRest = rest.size() - 2;
    const size_t nSplit = (p[0] | static_cast<size_t>(p[1]) << 8) % (nRest + 1);
    const CScript scriptSig(p + 2, p + 2 + nSplit);
    const CScript scriptPubKey(p + 2 + nSplit, p + 2 + nRest);
    const unsigned int nIn = nInByte % (tx.vin.size() + 1);

    const bool fValid = VerifyScriptPair(scriptSig, scriptPubKey, tx, nIn, nHashType);
    if (VerifyScriptPair(scriptSig, scriptPubKey, tx, nIn, nHashType) != fValid) __builtin_trap();

    if (!MayCheckSignature(scriptSig, scriptPubKey)) {
        if (VerifyScriptPair(scriptSig, scriptPubKey, FixedSpend(), 0, 0) != fValid) __builtin_trap();
        if (VerifyScriptPair(scriptSig, scriptPubKey, FixedSpend(), 1, 0) != fValid) __builtin_trap();
    }

    if (fValid) {
        ScriptOutputKind kind = OUTPUT_NONSTANDARD;
        ScriptSolutions solutions;
        std::vector<unsigned char> vchLast, vchBefore;
        if (MatchScriptTemplate(scriptPubKey, kind, solutions) && LastPushes(scriptSig, vchLast, vchBefore)) {
            if (kind == OUTPUT_PUBKEYHASH &&
                !CheckScriptSignature(vchBefore, vchLast, scriptPubKey, tx, nIn, nHashType))
                __builtin_trap();
            if (kind == OUTPUT_PUBKEY && !CheckScriptSignature(vchLast, solutions[0], scriptPubKey, tx, nIn, nHashType))
                __builtin_trap();
        }
    }

    ScriptStack stack;
    if (RunScript(stack, scriptSig, tx, nIn, nHashType) && stack.size() > MAX_SCRIPT_STACK_ITEMS) __builtin_trap();
    return 0;
}
