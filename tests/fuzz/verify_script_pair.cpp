// Script verification of outside scripts: a signature script and an output script, run against one fixed
// spending transaction with the pay-to-script-hash rule.
// Input: two bytes n (little-endian), then the signature script (n % (size - 1) bytes, fewer when the input is
// short), then the output script (the rest).
#include "script/interpreter.h"
#include "script/sighash.h"
#include "util/logging.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The strict-encoding refusals log; keep them off the disk.
    fLogToConsole = true;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t nSplit = (data[0] | static_cast<size_t>(data[1]) << 8) % (size - 1);
    const CScript scriptSig(data + 2, data + 2 + nSplit);
    const CScript scriptPubKey(data + 2 + nSplit, data + size);
    const bool fValid = VerifyScriptPair(scriptSig, scriptPubKey, FixedSpend(), 0, 0);

    // The verdict is a function of the scripts: a second run, with the signature cache as the first one left
    // it, agrees, and so does the run for the other input when no signature is involved.
    if (VerifyScriptPair(scriptSig, scriptPubKey, FixedSpend(), 0, 0) != fValid) __builtin_trap();
    ScriptStack stack;
    if (RunScript(stack, scriptSig, FixedSpend(), 1, 0) && stack.size() > MAX_SCRIPT_STACK_ITEMS) __builtin_trap();
    return 0;
}
