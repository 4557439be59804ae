// The script interpreter and the verification of a spend: one set of rules for relay, block connection,
// stake checks and signing alike (strict signatures and keys, pay-to-script-hash), with no flags.
#pragma once

#include "script/script.h"
#include "script/txtypes.h"
#include "util/bignum.h"
#include "util/uint256.h"

#include <vector>

using ScriptStack = std::vector<std::vector<unsigned char>>;

// Limits of one run.
inline constexpr size_t MAX_SCRIPT_BYTES = 10000;
inline constexpr size_t MAX_SCRIPT_ITEM_BYTES = 520;
inline constexpr int MAX_SCRIPT_OPS = 201;
// Items on the stack and the alt stack together.
inline constexpr size_t MAX_SCRIPT_STACK_ITEMS = 1000;
inline constexpr size_t MAX_SCRIPT_NUMBER_BYTES = 4;
inline constexpr int MAX_MULTISIG_KEYS = 20;

// Removes the top item; an empty stack throws std::runtime_error "popstack() : stack empty".
void popstack(ScriptStack& stack);

// A number operand: more than 4 bytes throws std::runtime_error "CastToBigNum() : overflow". Non-minimal forms
// are accepted; 0x80 is negative zero.
CBigNum CastToBigNum(const std::vector<unsigned char>& vch);

// Every operation readable and none above OP_16 (pushes, OP_RESERVED and the small numbers only).
bool IsPushOnlyScript(const CScript& script);

// Runs one script on the stack, which keeps whatever the run left in it, also after a failure. True exactly
// when no rule was broken and every OP_IF block is closed; the stack's content is the caller's to judge.
// Exceptions inside the run give false; only a failure to create the big-number context escapes, as
// bignum_error. txTo, nIn and nHashType go to the signature checks unchanged (callers pass hash type 0).
[[nodiscard]] bool RunScript(ScriptStack& stack, const CScript& script, const CTransaction& txTo, unsigned int nIn,
                             int nHashType);

// Whether scriptSig satisfies scriptPubKey for input nIn of txTo, with the pay-to-script-hash rule: a
// script-hash output also needs a push-only scriptSig whose last push, run as a script on the rest of the
// items, ends with a true top.
[[nodiscard]] bool VerifyScriptPair(const CScript& scriptSig, const CScript& scriptPubKey, const CTransaction& txTo,
                                    unsigned int nIn, int nHashType);

// Input nIn of txTo against the output of txFrom it spends: false when the input does not reference txFrom
// or an output it has, without running any script. An index out of range is false as well.
[[nodiscard]] bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn,
                                   int nHashType);
// The same with txFrom's id known to the caller, so that a large previous transaction is not hashed again for
// every input that spends it. hashFrom must be txFrom.GetHash(), computed from txFrom itself (once, say, when it
// was read): the input is checked against hashFrom alone, so the id a transaction was looked up under is no
// substitute, as a damaged store could hand back another transaction under it.
[[nodiscard]] bool VerifySignature(const CTransaction& txFrom, const uint256& hashFrom, const CTransaction& txTo,
                                   unsigned int nIn, int nHashType);
