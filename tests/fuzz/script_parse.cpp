// Scripts from the chain and from peers: reading, rendering, pattern removal, template matching, destinations
// and signature-operation counts on arbitrary bytes.
// Input: one byte n, then n % 8 pattern bytes (fewer when the input is short), then the script. The pattern
// doubles as the signature script for the redeem-script count.
#include "script/script.h"
#include "script/standard.h"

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

bool IsKeySize(size_t n) { return n >= 33 && n <= 120; }

// What a match promises about its kind and solutions, and what the operations built on it must agree with.
void CheckTemplates(const CScript& script, const CScript& scriptSig) {
    ScriptOutputKind kind = OUTPUT_NULLDATA;
    ScriptSolutions solutions = {std::vector<unsigned char>(3, 1)};
    const bool fMatch = MatchScriptTemplate(script, kind, solutions);
    Check(OutputTypeName(kind) != nullptr);
    if (!fMatch) {
        // Either nothing matched, or a multisig shape whose numbers do not fit.
        if (kind == OUTPUT_NONSTANDARD)
            Check(solutions.empty());
        else
            Check(kind == OUTPUT_MULTISIG && solutions.size() >= 2);
    } else {
        switch (kind) {
        case OUTPUT_NONSTANDARD:
            Check(false);
            break;
        case OUTPUT_PUBKEY:
            Check(solutions.size() == 1 && IsKeySize(solutions[0].size()));
            break;
        case OUTPUT_PUBKEYHASH:
        case OUTPUT_SCRIPTHASH:
            Check(solutions.size() == 1 && solutions[0].size() == 20);
            break;
        case OUTPUT_MULTISIG: {
            Check(solutions.size() >= 3 && solutions.front().size() == 1 && solutions.back().size() == 1);
            const unsigned m = solutions.front()[0], n = solutions.back()[0];
            Check(m >= 1 && m <= n && n <= 16 && solutions.size() == n + 2);
            for (size_t i = 1; i + 1 < solutions.size(); i++)
                Check(IsKeySize(solutions[i].size()));
            Check(ExpectedScriptSigPushes(kind, solutions) == static_cast<int>(m) + 1);
            break;
        }
        case OUTPUT_NULLDATA:
            Check(solutions.empty());
            break;
        }
    }

    ScriptOutputKind kindStandard = OUTPUT_NONSTANDARD;
    if (IsStandardOutputScript(script, kindStandard)) Check(fMatch && kindStandard == kind);

    // A destination exactly for the three single-payee kinds; paying it again gives an output of the same kind
    // and solutions (byte for byte only when the pushes were minimal).
    CDestination dest;
    const bool fDest = ExtractDestination(script, dest);
    Check(fDest == (fMatch && (kind == OUTPUT_PUBKEY || kind == OUTPUT_PUBKEYHASH || kind == OUTPUT_SCRIPTHASH)));
    if (fDest && kind != OUTPUT_PUBKEY) {
        CScript rebuilt;
        rebuilt.PayToDestination(dest);
        ScriptOutputKind kindRebuilt;
        ScriptSolutions solutionsRebuilt;
        Check(MatchScriptTemplate(rebuilt, kindRebuilt, solutionsRebuilt));
        Check(kindRebuilt == kind && solutionsRebuilt == solutions);
    }

    ScriptOutputKind kindDests;
    std::vector<CDestination> dests;
    int nRequired = 0;
    if (ScriptDestinations(script, kindDests, dests, nRequired)) {
        Check(fMatch && kindDests == kind && nRequired >= 1 && static_cast<size_t>(nRequired) <= dests.size());
    } else {
        Check(dests.empty());
    }

    Check(script.CountSigOps(true) <= script.CountSigOps(false));
    if (!script.IsScriptHashOutput())
        Check(script.CountRedeemScriptSigOps(scriptSig) == script.CountSigOps(true));
    else
        (void)script.CountRedeemScriptSigOps(scriptSig);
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

    CheckTemplates(script, pattern);

    CScript fast = script;
    CScript naive = script;
    Check(fast.RemoveOccurrences(pattern) == NaiveRemove(naive, pattern));
    Check(fast == naive);
    return 0;
}
