/*
 * Decides whether a transaction input may spend an output by running their scripts on a stack
 * machine. VerifySignature matches the input to the output, VerifyScriptPair runs the input's
 * script and then the output's on one shared stack, and for a script-hash output also the redeem
 * script on a copy of that stack. RunScript gives each script its own CScriptRun and turns
 * exceptions into a plain false. Inside a run, Run reads the operations, applies the limits and
 * pushes data, while Step handles conditions and passes the rest to the methods for stack,
 * numbers, hashes and signatures. The main stack outlives a run; the alternate stack, the open
 * conditions and the operation count do not.
 */
#include "script/interpreter.h"

#include "crypto/hash.h"
#include "script/sighash.h"
#include "util/sha256.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using Item = std::vector<unsigned char>;

// False is the empty item and true the single byte 1; these are what the comparison and signature
// opcodes push through BoolItem.
const Item ITEM_FALSE;
const Item ITEM_TRUE(1, 1);

// The top of the stack is -1, the item below it -2, and so on.
Item& StackTop(ScriptStack& stack, int i) { return stack[stack.size() + i]; }

// Run asks this before it looks at the branch state, so one of these opcodes fails the script even
// inside a skipped branch.
bool IsDisabledOpcode(ScriptOpcode opcode) {
    switch (opcode) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

Item BoolItem(bool f) { return f ? ITEM_TRUE : ITEM_FALSE; }

// Removes a signature, pushed in its shortest form, from the script code it is checked against: a signature
// cannot sign itself.
void RemoveSignature(CScript& scriptCode, const Item& vchSig) { scriptCode.RemoveOccurrences(CScript() << vchSig); }

// The encodings are tested first, and CheckScriptSignature runs only when both pass.
bool CheckEncodedSignature(const Item& vchSig, const Item& vchPubKey, const CScript& scriptCode,
                           const CTransaction& txTo, unsigned int nIn, int nHashType) {
    return IsStrictSignatureEncoding(vchSig) && IsStrictPublicKeyEncoding(vchPubKey) &&
           CheckScriptSignature(vchSig, vchPubKey, scriptCode, txTo, nIn, nHashType);
}

// The state of one script's execution. It keeps references to the stack, the script and the
// transaction, so these must outlive it; RunScript uses it as a temporary within one expression.
class CScriptRun {
public:
    CScriptRun(ScriptStack& stackIn, const CScript& scriptIn, const CTransaction& txToIn, unsigned int nInIn,
               int nHashTypeIn)
        : stack(stackIn), script(scriptIn), txTo(txToIn), nIn(nInIn), nHashType(nHashTypeIn),
          pbegincodehash(scriptIn.begin()) {}

    bool Run();

private:
    // Operations take effect only when all enclosing branches are taken. The counter answers this
    // without a scan of vfExec for a false entry.
    bool Executing() const { return nFalseConditions == 0; }
    // One executed operation (or a condition operation inside a skipped branch).
    bool Step(ScriptOpcode opcode, CScript::const_iterator pc);
    bool StackOp(ScriptOpcode opcode);
    bool NumberOp(ScriptOpcode opcode);
    bool HashOp(ScriptOpcode opcode);
    bool CheckSig(ScriptOpcode opcode);
    bool CheckMultisig(ScriptOpcode opcode);
    // The result of a ...VERIFY opcode: a true top is popped, a false one fails the script.
    bool VerifyTop();

    // The caller's stack, changed in place: what one script leaves is the input of the next, and a
    // failed run can leave it half changed.
    ScriptStack& stack;
    // Starts empty with each run, so items parked here by one script are out of reach of the next.
    ScriptStack altstack;
    // One entry per open OP_IF or OP_NOTIF, innermost last: whether its current branch is the
    // taken one, regardless of the blocks around it.
    std::vector<bool> vfExec;
    // The number of false entries in vfExec. Code that pushes, flips or pops an entry must adjust
    // it in the same step, or skipping goes out of line with the blocks.
    size_t nFalseConditions = 0;
    const CScript& script;
    const CTransaction& txTo;
    unsigned int nIn;
    int nHashType;
    // Where the script code covered by signatures begins: the start of the script, or just after
    // the last executed OP_CODESEPARATOR.
    CScript::const_iterator pbegincodehash;
    // Counts operations against MAX_SCRIPT_OPS; CheckMultisig adds its key count on top.
    int nOpCount = 0;
};

// True means that the script ran to its end within the limits, not that it approved anything: the
// top of the stack is left for the caller to judge. An empty script succeeds.
bool CScriptRun::Run() {
    CScript::const_iterator pc = script.begin();
    const CScript::const_iterator pend = script.end();
    ScriptOpcode opcode;
    Item vchPushValue;
    while (pc < pend) {
        const bool fExec = Executing();
        // ReadOp moves pc past the opcode and its data, so Step receives the position of the next
        // operation.
        if (!script.ReadOp(pc, opcode, vchPushValue)) return false;
        // Applies to data in skipped branches as well, since the branch state is not consulted
        // yet.
        if (vchPushValue.size() > MAX_SCRIPT_ITEM_BYTES) return false;
        // Every opcode above the small numbers counts, executed or not.
        if (opcode > OP_16 && ++nOpCount > MAX_SCRIPT_OPS) return false;
        if (IsDisabledOpcode(opcode)) return false;

        // Data in a skipped branch is read, to find the next opcode, and then dropped.
        if (fExec && opcode <= OP_PUSHDATA4) {
            stack.push_back(std::move(vchPushValue));
        } else if (fExec || (opcode >= OP_IF && opcode <= OP_ENDIF)) {
            // Condition opcodes come here even while skipping, to keep the nesting right. OP_VERIF
            // and OP_VERNOTIF lie in the same range and have no case in Step, so they fail the
            // script in a skipped branch too.
            if (!Step(opcode, pc)) return false;
        }
        // Both stacks share one limit, tested after the operation, so moving items to the
        // alternate stack gains no room.
        if (stack.size() + altstack.size() > MAX_SCRIPT_STACK_ITEMS) return false;
    }
    // A block still open at the end fails the script.
    return vfExec.empty();
}

// The stack must not be empty: OP_VERIFY tests that before the call, and the other callers have
// just pushed their result. A false item stays on the stack.
bool CScriptRun::VerifyTop() {
    if (!ScriptItemToBool(StackTop(stack, -1))) return false;
    popstack(stack);
    return true;
}

// Opcodes without a case of their own are sorted by numeric range, so the order of the enumeration
// matters here. A false from this method or from the ones it calls ends the script at once.
bool CScriptRun::Step(ScriptOpcode opcode, CScript::const_iterator pc) {
    switch (opcode) {
    case OP_1NEGATE:
    case OP_1:
    case OP_2:
    case OP_3:
    case OP_4:
    case OP_5:
    case OP_6:
    case OP_7:
    case OP_8:
    case OP_9:
    case OP_10:
    case OP_11:
    case OP_12:
    case OP_13:
    case OP_14:
    case OP_15:
    case OP_16:
        // OP_1NEGATE is -1 and OP_1..OP_16 are 1..16: the opcode minus OP_RESERVED, which sits between them.
        stack.push_back(CBigNum(static_cast<int>(opcode) - static_cast<int>(OP_RESERVED)).ToBytes());
        return true;

    case OP_NOP:
    case OP_NOP1:
    case OP_NOP2:
    case OP_NOP3:
    case OP_NOP4:
    case OP_NOP5:
    case OP_NOP6:
    case OP_NOP7:
    case OP_NOP8:
    case OP_NOP9:
    case OP_NOP10:
        return true;

    case OP_IF:
    case OP_NOTIF: {
        // Inside a skipped branch the block still opens, so that its OP_ELSE and OP_ENDIF pair up.
        bool fValue = false;
        if (Executing()) {
            if (stack.empty()) return false;
            fValue = ScriptItemToBool(StackTop(stack, -1));
            if (opcode == OP_NOTIF) fValue = !fValue;
            popstack(stack);
        }
        // A block opened while skipping gets false, whatever its condition would have been. With
        // an outer false block the count goes from 1 to 2; the inner OP_ELSE brings it back to 1,
        // so its branch stays skipped too, and only the outer OP_ELSE can reach 0.
        vfExec.push_back(fValue);
        if (!fValue) nFalseConditions++;
        return true;
    }
    case OP_ELSE:
        if (vfExec.empty()) return false;
        // The counter is adjusted from the old value, before the flip. Nothing limits a block to
        // one OP_ELSE: a further one flips the branch again.
        if (vfExec.back())
            nFalseConditions++;
        else
            nFalseConditions--;
        vfExec.back() = !vfExec.back();
        return true;
    case OP_ENDIF:
        if (vfExec.empty()) return false;
        if (!vfExec.back()) nFalseConditions--;
        vfExec.pop_back();
        return true;
    case OP_VERIFY:
        if (stack.empty()) return false;
        return VerifyTop();
    // Fails the script only when executed; in a skipped branch Run does not pass it on.
    case OP_RETURN:
        return false;

    case OP_CODESEPARATOR:
        // pc already stands behind the separator, so the separator itself is not part of the
        // signed code. A skipped one changes nothing.
        pbegincodehash = pc;
        return true;
    case OP_CHECKSIG:
    case OP_CHECKSIGVERIFY:
        return CheckSig(opcode);
    case OP_CHECKMULTISIG:
    case OP_CHECKMULTISIGVERIFY:
        return CheckMultisig(opcode);

    default:
        if (opcode >= OP_TOALTSTACK && opcode <= OP_TUCK) return StackOp(opcode);
        if (opcode == OP_SIZE || opcode == OP_EQUAL || opcode == OP_EQUALVERIFY) return StackOp(opcode);
        if (opcode >= OP_1ADD && opcode <= OP_WITHIN) return NumberOp(opcode);
        if (opcode >= OP_RIPEMD160 && opcode <= OP_HASH256) return HashOp(opcode);
        // OP_RESERVED, OP_VER, OP_VERIF, OP_VERNOTIF, OP_RESERVED1, OP_RESERVED2 and every byte above
        // OP_NOP10: no function, so executing one fails.
        return false;
    }
}

// nSize is the depth on entry and serves the checks made before anything is popped; StackTop
// itself does not check its index.
bool CScriptRun::StackOp(ScriptOpcode opcode) {
    const size_t nSize = stack.size();
    switch (opcode) {
    case OP_TOALTSTACK:
        if (nSize < 1) return false;
        altstack.push_back(std::move(StackTop(stack, -1)));
        popstack(stack);
        return true;
    case OP_FROMALTSTACK:
        if (altstack.empty()) return false;
        stack.push_back(std::move(altstack.back()));
        altstack.pop_back();
        return true;
    case OP_2DROP:
        if (nSize < 2) return false;
        popstack(stack);
        popstack(stack);
        return true;
    case OP_2DUP: {
        if (nSize < 2) return false;
        // Both items are copied before the first push, because a push shifts what -1 and -2 refer
        // to and may move the vector's storage.
        Item vch1 = StackTop(stack, -2);
        Item vch2 = StackTop(stack, -1);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }
    case OP_3DUP: {
        if (nSize < 3) return false;
        Item vch1 = StackTop(stack, -3);
        Item vch2 = StackTop(stack, -2);
        Item vch3 = StackTop(stack, -1);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        stack.push_back(std::move(vch3));
        return true;
    }
    case OP_2OVER: {
        if (nSize < 4) return false;
        Item vch1 = StackTop(stack, -4);
        Item vch2 = StackTop(stack, -3);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }
    case OP_2ROT: {
        // x1 x2 x3 x4 x5 x6 -> x3 x4 x5 x6 x1 x2
        if (nSize < 6) return false;
        std::rotate(stack.end() - 6, stack.end() - 4, stack.end());
        return true;
    }
    case OP_2SWAP:
        // x1 x2 x3 x4 -> x3 x4 x1 x2
        if (nSize < 4) return false;
        std::swap(StackTop(stack, -4), StackTop(stack, -2));
        std::swap(StackTop(stack, -3), StackTop(stack, -1));
        return true;
    case OP_IFDUP:
        if (nSize < 1) return false;
        if (ScriptItemToBool(StackTop(stack, -1))) stack.push_back(StackTop(stack, -1));
        return true;
    case OP_DEPTH:
        // The count does not include the item being pushed.
        stack.push_back(CBigNum(static_cast<int>(nSize)).ToBytes());
        return true;
    case OP_DROP:
        if (nSize < 1) return false;
        popstack(stack);
        return true;
    case OP_DUP:
        if (nSize < 1) return false;
        stack.push_back(StackTop(stack, -1));
        return true;
    case OP_NIP:
        if (nSize < 2) return false;
        stack.erase(stack.end() - 2);
        return true;
    case OP_OVER:
        if (nSize < 2) return false;
        stack.push_back(StackTop(stack, -2));
        return true;
    case OP_PICK:
    case OP_ROLL: {
        // n places below the top of what remains after n itself is popped; 0 is the top.
        if (nSize < 2) return false;
        // A count longer than MAX_SCRIPT_NUMBER_BYTES makes CastToBigNum throw, which RunScript
        // reports as a failed script.
        const int n = CastToBigNum(StackTop(stack, -1)).ToIntSaturated();
        popstack(stack);
        // Compared with the size after the pop. With a b c left (c on top), n may be 0 to 2; n = 2
        // selects a, and OP_PICK gives a b c a while OP_ROLL gives b c a.
        if (n < 0 || static_cast<size_t>(n) >= stack.size()) return false;
        Item vch = StackTop(stack, -n - 1);
        if (opcode == OP_ROLL) stack.erase(stack.end() - n - 1);
        stack.push_back(std::move(vch));
        return true;
    }
    case OP_ROT:
        // x1 x2 x3 -> x2 x3 x1
        if (nSize < 3) return false;
        std::rotate(stack.end() - 3, stack.end() - 2, stack.end());
        return true;
    case OP_SWAP:
        if (nSize < 2) return false;
        std::swap(StackTop(stack, -2), StackTop(stack, -1));
        return true;
    case OP_TUCK: {
        // x1 x2 -> x2 x1 x2
        if (nSize < 2) return false;
        Item vch = StackTop(stack, -1);
        stack.insert(stack.end() - 2, std::move(vch));
        return true;
    }
    case OP_SIZE:
        if (nSize < 1) return false;
        stack.push_back(CBigNum(static_cast<int>(StackTop(stack, -1).size())).ToBytes());
        return true;
    case OP_EQUAL:
    case OP_EQUALVERIFY: {
        if (nSize < 2) return false;
        const bool fEqual = StackTop(stack, -2) == StackTop(stack, -1);
        popstack(stack);
        popstack(stack);
        stack.push_back(BoolItem(fEqual));
        return opcode == OP_EQUALVERIFY ? VerifyTop() : true;
    }
    default:
        return false;
    }
}

// Operands longer than MAX_SCRIPT_NUMBER_BYTES throw in CastToBigNum and so fail the script.
// Results are pushed without a length check: one that outgrows the limit can still be compared or
// hashed as bytes, but not used as a number again.
bool CScriptRun::NumberOp(ScriptOpcode opcode) {
    static const CBigNum bnZero(0);
    static const CBigNum bnOne(1);
    switch (opcode) {
    case OP_1ADD:
    case OP_1SUB:
    case OP_NEGATE:
    case OP_ABS:
    case OP_NOT:
    case OP_0NOTEQUAL: {
        if (stack.size() < 1) return false;
        CBigNum bn = CastToBigNum(StackTop(stack, -1));
        // Negative zero compares below zero: OP_NOT of 0x80 gives 0 and OP_0NOTEQUAL gives 1.
        switch (opcode) {
        case OP_1ADD:
            bn = bn + bnOne;
            break;
        case OP_1SUB:
            bn = bn - bnOne;
            break;
        case OP_NEGATE:
            bn = -bn;
            break;
        case OP_ABS:
            if (bn < bnZero) bn = -bn;
            break;
        case OP_NOT:
            bn = CBigNum(bn == bnZero ? 1 : 0);
            break;
        default: // OP_0NOTEQUAL
            bn = CBigNum(bn != bnZero ? 1 : 0);
            break;
        }
        popstack(stack);
        stack.push_back(bn.ToBytes());
        return true;
    }
    case OP_WITHIN: {
        if (stack.size() < 3) return false;
        const CBigNum bnX = CastToBigNum(StackTop(stack, -3));
        const CBigNum bnMin = CastToBigNum(StackTop(stack, -2));
        const CBigNum bnMax = CastToBigNum(StackTop(stack, -1));
        // The lower bound belongs to the range and the upper one does not: with bounds 1 and 3,
        // the values 1 and 2 are within and 3 is not.
        const bool fWithin = bnMin <= bnX && bnX < bnMax;
        popstack(stack);
        popstack(stack);
        popstack(stack);
        stack.push_back(BoolItem(fWithin));
        return true;
    }
    default: {
        // Two operands: a the deeper, b the top.
        if (stack.size() < 2) return false;
        // The deeper item is the left operand, so 5 3 OP_SUB leaves 2 and 5 3 OP_LESSTHAN leaves
        // 0.
        const CBigNum bn1 = CastToBigNum(StackTop(stack, -2));
        const CBigNum bn2 = CastToBigNum(StackTop(stack, -1));
        CBigNum bn;
        switch (opcode) {
        case OP_ADD:
            bn = bn1 + bn2;
            break;
        case OP_SUB:
            bn = bn1 - bn2;
            break;
        case OP_BOOLAND:
            bn = CBigNum(bn1 != bnZero && bn2 != bnZero ? 1 : 0);
            break;
        case OP_BOOLOR:
            bn = CBigNum(bn1 != bnZero || bn2 != bnZero ? 1 : 0);
            break;
        case OP_NUMEQUAL:
        case OP_NUMEQUALVERIFY:
            bn = CBigNum(bn1 == bn2 ? 1 : 0);
            break;
        case OP_NUMNOTEQUAL:
            bn = CBigNum(bn1 != bn2 ? 1 : 0);
            break;
        case OP_LESSTHAN:
            bn = CBigNum(bn1 < bn2 ? 1 : 0);
            break;
        case OP_GREATERTHAN:
            bn = CBigNum(bn1 > bn2 ? 1 : 0);
            break;
        case OP_LESSTHANOREQUAL:
            bn = CBigNum(bn1 <= bn2 ? 1 : 0);
            break;
        case OP_GREATERTHANOREQUAL:
            bn = CBigNum(bn1 >= bn2 ? 1 : 0);
            break;
        case OP_MIN:
            bn = bn1 < bn2 ? bn1 : bn2;
            break;
        case OP_MAX:
            bn = bn1 > bn2 ? bn1 : bn2;
            break;
        default:
            // The disabled ones never get here; the reserved ones inside the range have no function.
            return false;
        }
        popstack(stack);
        popstack(stack);
        stack.push_back(bn.ToBytes());
        // The VERIFY form has pushed its result like the plain one; VerifyTop then removes it or
        // fails the script.
        return opcode == OP_NUMEQUALVERIFY ? VerifyTop() : true;
    }
    }
}

bool CScriptRun::HashOp(ScriptOpcode opcode) {
    if (stack.size() < 1) return false;
    // The reference stays good until the assignment at the end because nothing is pushed or popped
    // meanwhile. The digest goes to a separate item, since the input is still being read while it
    // is made.
    Item& vch = StackTop(stack, -1);
    Item vchHash;
    switch (opcode) {
    case OP_RIPEMD160:
        vchHash.resize(RIPEMD160_DIGEST_SIZE);
        Ripemd160(vch, vchHash.data());
        break;
    case OP_SHA1:
        vchHash.resize(SHA1_DIGEST_SIZE);
        Sha1(vch, vchHash.data());
        break;
    case OP_SHA256:
        vchHash.resize(CSha256::OUTPUT_SIZE);
        Sha256(vch.data(), vch.size(), vchHash.data());
        break;
    case OP_HASH160: {
        const uint160 hash = KeyHash160(vch);
        vchHash.assign(hash.begin(), hash.end());
        break;
    }
    // Step's range test lets no other opcode through, so the default can stand for OP_HASH256.
    default: { // OP_HASH256
        const uint256 hash = DoubleSha256(vch);
        vchHash.assign(hash.begin(), hash.end());
        break;
    }
    }
    vch = std::move(vchHash);
    return true;
}

bool CScriptRun::CheckSig(ScriptOpcode opcode) {
    // Signature the deeper item, public key the top.
    if (stack.size() < 2) return false;
    // References into the stack, so the check has to finish before the two pops.
    const Item& vchSig = StackTop(stack, -2);
    const Item& vchPubKey = StackTop(stack, -1);
    // A copy of the script from the last executed separator to the end; removing the signature
    // leaves the running script itself untouched.
    CScript scriptCode(pbegincodehash, script.end());
    RemoveSignature(scriptCode, vchSig);
    // A badly encoded signature or key fails the check, not the script.
    const bool fSuccess = CheckEncodedSignature(vchSig, vchPubKey, scriptCode, txTo, nIn, nHashType);
    popstack(stack);
    popstack(stack);
    stack.push_back(BoolItem(fSuccess));
    return opcode == OP_CHECKSIGVERIFY ? VerifyTop() : true;
}

// The index i walks down the stack as the counts become known. For two of three, with x s1 s2 2 k1
// k2 k3 3 on the stack, the key count is at -1, ikey becomes 2 (k3), the signature count is at -5,
// isig becomes 6 (s2) and i ends at 8, the extra item x.
bool CScriptRun::CheckMultisig(ScriptOpcode opcode) {
    // Layout from the top down: key count k, k keys, signature count s, s signatures, one more item that is
    // consumed without being looked at.
    int i = 1;
    if (static_cast<int>(stack.size()) < i) return false;
    int nKeysCount = CastToBigNum(StackTop(stack, -i)).ToIntSaturated();
    // Checked before the count is added to i, so that the index stays small and moves in one
    // direction.
    if (nKeysCount < 0 || nKeysCount > MAX_MULTISIG_KEYS) return false;
    // Each listed key costs one operation, whether or not it is tried later; the opcode itself was
    // already counted in Run.
    nOpCount += nKeysCount;
    if (nOpCount > MAX_SCRIPT_OPS) return false;
    int ikey = ++i;
    i += nKeysCount;
    if (static_cast<int>(stack.size()) < i) return false;

    int nSigsCount = CastToBigNum(StackTop(stack, -i)).ToIntSaturated();
    if (nSigsCount < 0 || nSigsCount > nKeysCount) return false;
    int isig = ++i;
    i += nSigsCount;
    // i now stands on the extra item, so this test demands its presence along with the signatures.
    if (static_cast<int>(stack.size()) < i) return false;

    // Removed from the top down, the order in which they are then checked: one removal can shift bytes into
    // a new operation boundary, so the order is part of the digest.
    CScript scriptCode(pbegincodehash, script.end());
    for (int k = 0; k < nSigsCount; k++)
        RemoveSignature(scriptCode, StackTop(stack, -isig - k));

    // Signatures must come in the order of their keys; each key is tried once.
    bool fSuccess = true;
    // The walk starts with the topmost signature and key. A match uses up both, a mismatch only
    // the key, and the loop gives up once more signatures than keys remain. If s1 and s2 belong to
    // k1 and k2, k3 fails, k2 takes s2 and k1 takes s1; with the two swapped, s1 on top fails at
    // k3 and k2, leaving two signatures for one key. Zero required signatures succeed without a
    // check.
    while (fSuccess && nSigsCount > 0) {
        const Item& vchSig = StackTop(stack, -isig);
        const Item& vchPubKey = StackTop(stack, -ikey);
        if (CheckEncodedSignature(vchSig, vchPubKey, scriptCode, txTo, nIn, nHashType)) {
            isig++;
            nSigsCount--;
        }
        ikey++;
        nKeysCount--;
        if (nSigsCount > nKeysCount) fSuccess = false;
    }

    // Removes i items: both counts, all keys and signatures, and the extra one. isig and
    // nSigsCount changed in the loop, but i did not.
    while (i-- > 0)
        popstack(stack);
    stack.push_back(BoolItem(fSuccess));
    return opcode == OP_CHECKMULTISIGVERIFY ? VerifyTop() : true;
}

} // namespace

// An empty stack throws instead of returning false; within a run RunScript turns that into a
// failed script, while a direct caller sees the exception.
void popstack(ScriptStack& stack) {
    if (stack.empty()) throw std::runtime_error("popstack() : stack empty");
    stack.pop_back();
}

// The length limit applies to operands as they are read, before any arithmetic is done on them. An
// empty item is within it.
CBigNum CastToBigNum(const std::vector<unsigned char>& vch) {
    if (vch.size() > MAX_SCRIPT_NUMBER_BYTES) throw std::runtime_error("CastToBigNum() : overflow");
    CBigNum bn;
    bn.AssignBytes(vch);
    return bn;
}

// Accepts anything up to OP_16, which takes in the small-number opcodes and also OP_RESERVED,
// although executing that one fails. An empty script counts as push-only; data that cannot be read
// does not.
bool IsPushOnlyScript(const CScript& script) {
    CScript::const_iterator pc = script.begin();
    ScriptOpcode opcode;
    while (pc < script.end()) {
        if (!script.ReadOp(pc, opcode)) return false;
        if (opcode > OP_16) return false;
    }
    return true;
}

bool RunScript(ScriptStack& stack, const CScript& script, const CTransaction& txTo, unsigned int nIn, int nHashType) {
    // Made before the run so that its failure reaches the caller instead of passing for a failed script.
    CAutoBN_CTX pctx;
    if (script.size() > MAX_SCRIPT_BYTES) return false;
    // Oversized numbers and failed big-number operations arrive here as exceptions. The catch
    // takes every kind, so the caller cannot tell them from a script that returned false.
    try {
        return CScriptRun(stack, script, txTo, nIn, nHashType).Run();
    } catch (...) {
        return false;
    }
}

// The scripts run one after the other instead of being joined into one, so a block left open in
// scriptSig fails there and cannot swallow the start of scriptPubKey. Only the stack passes
// between them.
bool VerifyScriptPair(const CScript& scriptSig, const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                      int nHashType) {
    ScriptStack stack;
    if (!RunScript(stack, scriptSig, txTo, nIn, nHashType)) return false;
    // Taken between the two runs: scriptPubKey consumes the serialized redeem script, which is
    // needed again below.
    ScriptStack stackCopy = stack;
    if (!RunScript(stack, scriptPubKey, txTo, nIn, nHashType)) return false;
    if (stack.empty() || !ScriptItemToBool(stack.back())) return false;

    if (scriptPubKey.IsScriptHashOutput()) {
        // Demanded for script-hash outputs only; for other outputs scriptSig may contain
        // operations.
        if (!IsPushOnlyScript(scriptSig)) return false;
        // The output script's OP_HASH160 took this item, so the copy holds it; the test only guards the pop.
        if (stackCopy.empty()) return false;
        // The last item scriptSig left is the redeem script, and the items below it are its input:
        // from s1 s2 redeem, the script runs on s1 s2. The hash was already compared by the run of
        // scriptPubKey.
        const CScript redeemScript(stackCopy.back().begin(), stackCopy.back().end());
        stackCopy.pop_back();
        if (!RunScript(stackCopy, redeemScript, txTo, nIn, nHashType)) return false;
        // Only the top item decides; further items below it do not fail the check.
        return !stackCopy.empty() && ScriptItemToBool(stackCopy.back());
    }
    return true;
}

// Computes the hash of txFrom for the overload below, which callers that already have the hash can
// use directly.
bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn, int nHashType) {
    return VerifySignature(txFrom, txFrom.GetHash(), txTo, nIn, nHashType);
}

bool VerifySignature(const CTransaction& txFrom, const uint256& hashFrom, const CTransaction& txTo, unsigned int nIn,
                     int nHashType) {
    // Both indexes are checked before they are used on their vectors, and the hash comparison
    // makes sure that the input really names txFrom before a script runs.
    if (nIn >= txTo.vin.size()) return false;
    const CTxIn& txin = txTo.vin[nIn];
    if (txin.prevout.n >= txFrom.vout.size()) return false;
    if (txin.prevout.hash != hashFrom) return false;
    return VerifyScriptPair(txin.scriptSig, txFrom.vout[txin.prevout.n].scriptPubKey, txTo, nIn, nHashType);
}
