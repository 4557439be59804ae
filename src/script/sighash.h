// The digest a script signature signs, the check of one signature against one public key, the strict encodings
// that the interpreter demands, and the process-wide cache of signatures already verified.
//
// Signature item in a script := DER signature, then one hash-type byte.
// Digest := DoubleSha256 of (the spending transaction with the other inputs' scripts blanked and, by hash type,
// outputs and inputs left out, in its serialized form) followed by the hash type as a 4-byte little-endian int.
#pragma once

#include "script/script.h"
#include "script/txtypes.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstddef>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

// Hash types. The low five bits select the base type (any value but NONE and SINGLE acts as ALL); the flag
// ANYONECANPAY signs the signed input alone.
enum SigHashType {
    SIGHASH_ALL = 1,
    SIGHASH_NONE = 2,
    SIGHASH_SINGLE = 3,
    SIGHASH_ANYONECANPAY = 0x80,
};
inline constexpr int SIGHASH_BASE_MASK = 0x1f;

// An input index out of range, or SINGLE without an output at the index, logs and gives the value 1, which is
// then signed and verified like any other digest.
uint256 SignatureHash(CScript scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType);

// nHashType 0 takes the hash type from the signature's last byte; any other value must equal that byte. The
// encodings are not checked here (the interpreter checks them first); a key that does not load or a signature
// that does not verify gives false without a log line.
[[nodiscard]] bool CheckScriptSignature(std::vector<unsigned char> vchSig, const std::vector<unsigned char>& vchPubKey,
                                        const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn,
                                        int nHashType);

// DER with minimal integers, S in the lower half of the group order, and a strict hash-type byte (0x01..0x03,
// 0x81..0x83). Each refusal logs its reason.
bool IsStrictSignatureEncoding(const std::vector<unsigned char>& vchSig);
// 33 bytes starting 0x02 or 0x03, or 65 bytes starting 0x04. Each refusal logs its reason.
bool IsStrictPublicKeyEncoding(const std::vector<unsigned char>& vchPubKey);

// Triples (digest, signature without its hash-type byte, public key) that verified. Shared by every thread
// that checks scripts; its lock is a leaf lock, held only to look up, evict and insert. At most
// -maxsigcachesize (default 50,000) entries plus the one being added; a full cache drops random entries.
class CVerifiedSignatureCache {
public:
    static constexpr int64_t DEFAULT_MAX_ENTRIES = 50000;

    // Created on first use, destroyed at exit.
    static CVerifiedSignatureCache& Instance();

    bool Contains(const uint256& hash, const std::vector<unsigned char>& vchSig,
                  const std::vector<unsigned char>& vchPubKey);
    void Remember(const uint256& hash, const std::vector<unsigned char>& vchSig,
                  const std::vector<unsigned char>& vchPubKey);
    size_t Size();

private:
    using Entry = std::tuple<uint256, std::vector<unsigned char>, std::vector<unsigned char>>;
    // Ordered by the digest as a number, then the signature bytes, then the key bytes; the transparent
    // comparator lets lookups use references instead of copies.
    CRecursiveMutex cs_sigcache;
    std::set<Entry, std::less<>> setValid GUARDED_BY(cs_sigcache);
};
