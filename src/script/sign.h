// Filling in an input's signature script from a key store, and combining two partly signed signature scripts
// of one input into one.
//
// Signature scripts built here, by the kind of the output script:
//   pubkey      := push(sig)
//   pubkeyhash  := push(sig) push(public key)
//   multisig    := 0x00 push(sig){m}                 (0x00: the extra item OP_CHECKMULTISIG consumes)
//   scripthash  := <signature script of the redeem script> push(redeem script)
// where sig := DER signature, then the low byte of the hash type.
#pragma once

#include "crypto/keyid.h"
#include "script/keystore.h"
#include "script/script.h"
#include "script/standard.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <vector>

// Appends one signature item made with the key of keyId.
[[nodiscard]] bool SignWithKeyId(const CKeyID& keyId, const CKeyStore& keystore, const uint256& hash, int nHashType,
                                 CScript& scriptSigRet);
// Signs with the first m keys of the multisig solutions that the store holds; true when m signatures were made.
[[nodiscard]] bool SignMultisigTemplate(const std::vector<std::vector<unsigned char>>& vSolutions,
                                        const CKeyStore& keystore, const uint256& hash, int nHashType,
                                        CScript& scriptSigRet);
// Replaces scriptSigRet by the signature script for scriptPubKey; for a script-hash output that is the redeem
// script itself (raw, not pushed), for the caller to sign in turn. kindRet receives the matched kind.
[[nodiscard]] bool SignScriptTemplate(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash,
                                      int nHashType, CScript& scriptSigRet, ScriptOutputKind& kindRet);

// Signs input nIn of txTo, which spends an output with the script fromPubKey. True only when the finished
// signature script verifies; whatever was built stays in the input either way.
[[nodiscard]] bool SignInput(const CKeyStore& keystore, const CScript& fromPubKey, CTransaction& txTo, unsigned int nIn,
                             int nHashType);
// The same for the output of txFrom that the input spends. An input that does not reference txFrom gives false
// and is left as it was.
[[nodiscard]] bool SignInputFromTx(const CKeyStore& keystore, const CTransaction& txFrom, CTransaction& txTo,
                                   unsigned int nIn, int nHashType);

// The best signature script that the two scripts' items give together for input nIn of txTo; never fails.
CScript MergeScriptSigs(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                        const CScript& scriptSig1, const CScript& scriptSig2);
// The merge by output kind; the item lists may be shortened.
CScript MergeSignaturesByTemplate(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                                  ScriptOutputKind kind, const std::vector<std::vector<unsigned char>>& vSolutions,
                                  std::vector<std::vector<unsigned char>>& vItems1,
                                  std::vector<std::vector<unsigned char>>& vItems2);
