// Scripts from the chain and from peers: reading, rendering and pattern removal on arbitrary bytes.
// Input: one byte n, then n % 8 pattern bytes (fewer when the input is short), then the script.
#include "script/script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The removal as a reader would do it step by step, erasing in place.
int NaiveRemove(CScript& script, const CScript& pattern) {
    if (pattern.empty()) return 0;
    int nFound = 0;
    CScript::iterator pc = script.begin();
    ScriptOpcode opcode;
    do {
        while (static_cast<size_t>(script.end() - pc) >= pattern.size() &&
               std::equal(pattern.begin(), pattern.end(), pc)) {
            pc = script.erase(pc, pc + static_cast<std::ptrdiff_t>(pattern.size()));
            ++nFound;
        }
    } while (script.ReadOp(pc, opcode));
    return nFound;
}

void Check(bool f) {
    if (!f) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t nPattern = std::min<size_t>(data[0] % 8, size - 1);
    const CScript pattern(data + 1, data + 1 + nPattern);
    const CScript script(data + 1 + nPattern, data + size);

    // Walk every operation; each successful read moves forward and stays inside the script, and a rebuild
    // of the operations read reproduces the script whenever its pushes are minimal.
    CScript rebuilt;
    bool fParsed = true;
    CScript::const_iterator pc = script.begin();
    ScriptOpcode opcode;
    std::vector<unsigned char> vchData;
    while (pc < script.end()) {
        const CScript::const_iterator pcBefore = pc;
        if (!script.ReadOp(pc, opcode, vchData)) {
            Check(opcode == OP_INVALIDOPCODE && vchData.empty());
            fParsed = false;
            break;
        }
        Check(pc > pcBefore && pc <= script.end());
        if (opcode <= OP_PUSHDATA4) {
            rebuilt << vchData;
        } else {
            Check(vchData.empty());
            rebuilt << opcode;
        }
    }
    const bool fMinimal = script.HasMinimalPushes();
    if (fMinimal) Check(fParsed && rebuilt == script);

    const std::string strAsm = script.ToAsmString(false);
    const std::string strShort = script.ToAsmString(true);
    Check(strShort.size() <= strAsm.size());
    Check(fParsed == (strAsm.size() < 7 || strAsm.compare(strAsm.size() - 7, 7, "[error]") != 0));

    for (const auto& item : {std::vector<unsigned char>(script.begin(), script.end()), vchData}) {
        (void)ScriptItemToBool(item);
        (void)FormatScriptPushValue(item);
    }

    CScript fast = script;
    CScript naive = script;
    Check(fast.RemoveOccurrences(pattern) == NaiveRemove(naive, pattern));
    Check(fast == naive);
    return 0;
}
