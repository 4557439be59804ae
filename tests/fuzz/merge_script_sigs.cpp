// Combining two partly signed signature scripts of one input (MergeScriptSigs), as a wallet does with scripts
// that other signers sent back.
//
// Input (network grammar): a transaction, a uint32 input index (modulo the input count), then three byte vectors
// (compact size and bytes): the output script that the input spends and the two signature scripts. The seeds
// hold real partial signatures of multisig, script-hash, key-hash and key outputs.
//
// The merge must not crash or throw; its result is push-only and the same for the same scripts; for a multisig
// output, bare or behind a script hash, it verifies whenever one of the two scripts does. Merging a script with
// an empty one keeps a verifying multisig script verifying, and keeps any other script's items, and so its
// verdict, when they run to the end with a first and a last item that are not empty.
#include "fuzzdatadir.h"

#include "script/interpreter.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) __builtin_trap();
}

// A script that matches the multisig template (a multisig shape whose numbers do not fit is no multisig script:
// it runs as whatever its operations do).
bool IsMultisigScript(const CScript& script) {
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    ScriptSolutions solutions;
    return MatchScriptTemplate(script, kind, solutions) && kind == OUTPUT_MULTISIG;
}

bool IsMultisigSpend(const CScript& scriptPubKey, const CScript& scriptSig1, const CScript& scriptSig2) {
    if (IsMultisigScript(scriptPubKey)) return true;
    ScriptOutputKind kind = OUTPUT_NONSTANDARD;
    ScriptSolutions solutions;
    if (!MatchScriptTemplate(scriptPubKey, kind, solutions) || kind != OUTPUT_SCRIPTHASH) return false;
    // Behind a script hash: when both scripts end in the same multisig redeem script.
    ScriptStack items1, items2;
    const CTransaction txFresh;
    // Run only to collect the items pushed; whether the scripts succeed does not matter here.
    (void)RunScript(items1, scriptSig1, txFresh, 0, 0);
    (void)RunScript(items2, scriptSig2, txFresh, 0, 0);
    if (items1.empty() || items2.empty() || items1.back() != items2.back()) return false;
    return IsMultisigScript(CScript(items1.back().begin(), items1.back().end()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The strict-encoding refusals log; keep them off the disk.
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStream s(std::string(reinterpret_cast<const char*>(data), size), STREAM_NETWORK, CLIENT_VERSION_NUMBER);
    CTransaction tx;
    uint32_t nIn = 0;
    std::vector<unsigned char> vchPubKey, vchSig1, vchSig2;
    try {
        s >> tx >> nIn >> vchPubKey >> vchSig1 >> vchSig2;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    if (tx.vin.empty()) return 0;
    nIn %= static_cast<uint32_t>(tx.vin.size());
    const CScript scriptPubKey(vchPubKey.begin(), vchPubKey.end());
    const CScript scriptSig1(vchSig1.begin(), vchSig1.end());
    const CScript scriptSig2(vchSig2.begin(), vchSig2.end());

    const CScript merged = MergeScriptSigs(scriptPubKey, tx, nIn, scriptSig1, scriptSig2);
    Check(IsPushOnlyScript(merged));
    Check(MergeScriptSigs(scriptPubKey, tx, nIn, scriptSig1, scriptSig2) == merged);

    const bool fValid1 = VerifyScriptPair(scriptSig1, scriptPubKey, tx, nIn, 0);
    const bool fValid2 = VerifyScriptPair(scriptSig2, scriptPubKey, tx, nIn, 0);
    const bool fMerged = VerifyScriptPair(merged, scriptPubKey, tx, nIn, 0);
    if ((fValid1 || fValid2) && IsMultisigSpend(scriptPubKey, scriptSig1, scriptSig2)) Check(fMerged);

    ScriptStack items;
    const CTransaction txFresh;
    const bool fRuns = RunScript(items, scriptSig1, txFresh, 0, 0);
    const bool fMultisig = IsMultisigSpend(scriptPubKey, scriptSig1, scriptSig1);
    const bool fPlainItems = fRuns && !items.empty() && !items.front().empty() && !items.back().empty();
    if ((fMultisig && fValid1) || (!fMultisig && fPlainItems)) {
        for (const CScript& alone : {MergeScriptSigs(scriptPubKey, tx, nIn, scriptSig1, CScript()),
                                     MergeScriptSigs(scriptPubKey, tx, nIn, CScript(), scriptSig1)})
            Check(VerifyScriptPair(alone, scriptPubKey, tx, nIn, 0) == (fMultisig || fValid1));
    }
    return 0;
}
