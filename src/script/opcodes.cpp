/*
 * Turns opcodes into display text and converts between the integers 0..16 and the opcodes that
 * push them. No state is kept: the text comes from a switch over constants, the numbers from
 * arithmetic on the opcode values. CScript::ToAsmString takes its text from here for opcodes above
 * OP_PUSHDATA4, while pushes up to that value are printed from their data instead. The two number
 * converters are inverses of each other over 0..16 and throw on everything else, so a caller never
 * receives a sentinel value.
 */
#include "script/opcodes.h"

#include <stdexcept>

// The result is never null and points to a string literal, so it stays valid for the life of the
// program and must not be freed.
const char* OpcodeName(ScriptOpcode opcode) {
    switch (opcode) {
    // Pushes and small numbers are shown as the numbers they stand for.
    case OP_0:
        return "0";
    case OP_PUSHDATA1:
        return "OP_PUSHDATA1";
    case OP_PUSHDATA2:
        return "OP_PUSHDATA2";
    case OP_PUSHDATA4:
        return "OP_PUSHDATA4";
    // This text is not unique to the opcode: a pushed byte 0x81 is also printed as -1 by
    // FormatScriptPushValue, so the opcode cannot be recovered from the text alone.
    case OP_1NEGATE:
        return "-1";
    case OP_RESERVED:
        return "OP_RESERVED";
    case OP_1:
        return "1";
    case OP_2:
        return "2";
    case OP_3:
        return "3";
    case OP_4:
        return "4";
    case OP_5:
        return "5";
    case OP_6:
        return "6";
    case OP_7:
        return "7";
    case OP_8:
        return "8";
    case OP_9:
        return "9";
    case OP_10:
        return "10";
    case OP_11:
        return "11";
    case OP_12:
        return "12";
    case OP_13:
        return "13";
    case OP_14:
        return "14";
    case OP_15:
        return "15";
    case OP_16:
        return "16";

    case OP_NOP:
        return "OP_NOP";
    case OP_VER:
        return "OP_VER";
    case OP_IF:
        return "OP_IF";
    case OP_NOTIF:
        return "OP_NOTIF";
    case OP_VERIF:
        return "OP_VERIF";
    case OP_VERNOTIF:
        return "OP_VERNOTIF";
    case OP_ELSE:
        return "OP_ELSE";
    case OP_ENDIF:
        return "OP_ENDIF";
    case OP_VERIFY:
        return "OP_VERIFY";
    case OP_RETURN:
        return "OP_RETURN";

    case OP_TOALTSTACK:
        return "OP_TOALTSTACK";
    case OP_FROMALTSTACK:
        return "OP_FROMALTSTACK";
    case OP_2DROP:
        return "OP_2DROP";
    case OP_2DUP:
        return "OP_2DUP";
    case OP_3DUP:
        return "OP_3DUP";
    case OP_2OVER:
        return "OP_2OVER";
    case OP_2ROT:
        return "OP_2ROT";
    case OP_2SWAP:
        return "OP_2SWAP";
    case OP_IFDUP:
        return "OP_IFDUP";
    case OP_DEPTH:
        return "OP_DEPTH";
    case OP_DROP:
        return "OP_DROP";
    case OP_DUP:
        return "OP_DUP";
    case OP_NIP:
        return "OP_NIP";
    case OP_OVER:
        return "OP_OVER";
    case OP_PICK:
        return "OP_PICK";
    case OP_ROLL:
        return "OP_ROLL";
    case OP_ROT:
        return "OP_ROT";
    case OP_SWAP:
        return "OP_SWAP";
    case OP_TUCK:
        return "OP_TUCK";

    case OP_CAT:
        return "OP_CAT";
    case OP_SUBSTR:
        return "OP_SUBSTR";
    case OP_LEFT:
        return "OP_LEFT";
    case OP_RIGHT:
        return "OP_RIGHT";
    case OP_SIZE:
        return "OP_SIZE";

    case OP_INVERT:
        return "OP_INVERT";
    case OP_AND:
        return "OP_AND";
    case OP_OR:
        return "OP_OR";
    case OP_XOR:
        return "OP_XOR";
    case OP_EQUAL:
        return "OP_EQUAL";
    case OP_EQUALVERIFY:
        return "OP_EQUALVERIFY";
    case OP_RESERVED1:
        return "OP_RESERVED1";
    case OP_RESERVED2:
        return "OP_RESERVED2";

    case OP_1ADD:
        return "OP_1ADD";
    case OP_1SUB:
        return "OP_1SUB";
    case OP_2MUL:
        return "OP_2MUL";
    case OP_2DIV:
        return "OP_2DIV";
    case OP_NEGATE:
        return "OP_NEGATE";
    case OP_ABS:
        return "OP_ABS";
    case OP_NOT:
        return "OP_NOT";
    case OP_0NOTEQUAL:
        return "OP_0NOTEQUAL";
    case OP_ADD:
        return "OP_ADD";
    case OP_SUB:
        return "OP_SUB";
    case OP_MUL:
        return "OP_MUL";
    case OP_DIV:
        return "OP_DIV";
    case OP_MOD:
        return "OP_MOD";
    case OP_LSHIFT:
        return "OP_LSHIFT";
    case OP_RSHIFT:
        return "OP_RSHIFT";
    case OP_BOOLAND:
        return "OP_BOOLAND";
    case OP_BOOLOR:
        return "OP_BOOLOR";
    case OP_NUMEQUAL:
        return "OP_NUMEQUAL";
    case OP_NUMEQUALVERIFY:
        return "OP_NUMEQUALVERIFY";
    case OP_NUMNOTEQUAL:
        return "OP_NUMNOTEQUAL";
    case OP_LESSTHAN:
        return "OP_LESSTHAN";
    case OP_GREATERTHAN:
        return "OP_GREATERTHAN";
    case OP_LESSTHANOREQUAL:
        return "OP_LESSTHANOREQUAL";
    case OP_GREATERTHANOREQUAL:
        return "OP_GREATERTHANOREQUAL";
    case OP_MIN:
        return "OP_MIN";
    case OP_MAX:
        return "OP_MAX";
    case OP_WITHIN:
        return "OP_WITHIN";

    case OP_RIPEMD160:
        return "OP_RIPEMD160";
    case OP_SHA1:
        return "OP_SHA1";
    case OP_SHA256:
        return "OP_SHA256";
    case OP_HASH160:
        return "OP_HASH160";
    case OP_HASH256:
        return "OP_HASH256";
    case OP_CODESEPARATOR:
        return "OP_CODESEPARATOR";
    case OP_CHECKSIG:
        return "OP_CHECKSIG";
    case OP_CHECKSIGVERIFY:
        return "OP_CHECKSIGVERIFY";
    case OP_CHECKMULTISIG:
        return "OP_CHECKMULTISIG";
    case OP_CHECKMULTISIGVERIFY:
        return "OP_CHECKMULTISIGVERIFY";

    case OP_NOP1:
        return "OP_NOP1";
    case OP_NOP2:
        return "OP_NOP2";
    case OP_NOP3:
        return "OP_NOP3";
    case OP_NOP4:
        return "OP_NOP4";
    case OP_NOP5:
        return "OP_NOP5";
    case OP_NOP6:
        return "OP_NOP6";
    case OP_NOP7:
        return "OP_NOP7";
    case OP_NOP8:
        return "OP_NOP8";
    case OP_NOP9:
        return "OP_NOP9";
    case OP_NOP10:
        return "OP_NOP10";

    // Of the template wildcards only these three carry a name; OP_SMALLNUMBER and OP_PUBKEYLIST fall through
    // to "OP_UNKNOWN" on purpose, since debug output and RPC replies show them that way.
    case OP_SMALLDATA:
        return "OP_SMALLDATA";
    case OP_PUBKEYHASH:
        return "OP_PUBKEYHASH";
    case OP_PUBKEY:
        return "OP_PUBKEY";

    // CScript::ReadOp also succeeds with this value when the script really holds a byte 0xff, so
    // only its bool result tells a failed read from that byte. ToAsmString prints "[error]" for
    // the failure and this name for the byte.
    case OP_INVALIDOPCODE:
        return "OP_INVALIDOPCODE";
    // Takes values such as 0x05, 0xba or 0x1ff. A new enumerator without its own case lands here
    // too, and the presence of a default keeps -Wswitch quiet about it.
    default:
        return "OP_UNKNOWN";
    }
}

// Unlike CScript::PushNumber, which writes 17 as a data push, this has no fallback for numbers
// without their own opcode.
ScriptOpcode EncodeSmallNumber(int n) {
    // Without this test the arithmetic below would give valid but unrelated opcodes: -1 would
    // become 0x4f (OP_1NEGATE) and 17 would become 0x61 (OP_NOP).
    if (n < 0 || n > 16) throw std::out_of_range("EncodeSmallNumber() : number outside 0..16");
    // Zero needs its own branch because OP_0 does not adjoin OP_1: the formula would give 0x50,
    // OP_RESERVED. For 16 it gives 0x51 + 15 = 0x60, OP_16.
    return n == 0 ? OP_0 : static_cast<ScriptOpcode>(OP_1 + (n - 1));
}

int DecodeSmallNumber(ScriptOpcode opcode) {
    if (opcode == OP_0) return 0;
    // OP_1 - 1 is 0x50, so 0x53 gives 3. The lower bound keeps out OP_RESERVED, which would
    // otherwise read as 0.
    if (opcode >= OP_1 && opcode <= OP_16) return static_cast<int>(opcode - (OP_1 - 1));
    // Only the opcode counts, not pushed data: the number 5 pushed as bytes 0x01 0x05 has opcode
    // 0x01 and ends here.
    throw std::out_of_range("DecodeSmallNumber() : not a small-number opcode");
}
