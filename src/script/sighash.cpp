#include "script/sighash.h"

#include "crypto/key.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/serialize.h"
#include "util/streams.h"

namespace {

// Signature item bounds: the shortest DER form (two one-byte integers) plus the hash-type byte, and the
// longest (two 33-byte integers) plus the hash-type byte.
constexpr size_t MIN_SIGNATURE_ITEM = 9;
constexpr size_t MAX_SIGNATURE_ITEM = 73;
// DER tags: SEQUENCE and INTEGER.
constexpr unsigned char DER_SEQUENCE = 0x30;
constexpr unsigned char DER_INTEGER = 0x02;
// Bytes of a signature item that are not R or S: sequence tag and length, two integer tags and lengths, and
// the hash-type byte.
constexpr size_t SIGNATURE_ITEM_OVERHEAD = 7;
// The hash-type byte without ANYONECANPAY.
constexpr unsigned char HASHTYPE_WITHOUT_ANYONECANPAY = 0x7f;

// Public key forms: 0x02/0x03 X (compressed), 0x04 X Y (uncompressed).
constexpr size_t COMPRESSED_PUBKEY_SIZE = 33;
constexpr size_t UNCOMPRESSED_PUBKEY_SIZE = 65;
constexpr unsigned char PUBKEY_EVEN = 0x02;
constexpr unsigned char PUBKEY_ODD = 0x03;
constexpr unsigned char PUBKEY_UNCOMPRESSED = 0x04;

// The value signed in place of a digest when the hash type asks for something the transaction lacks.
const uint256 DIGEST_ONE(1);

// Writes one input of the signed copy: its outpoint, the script code or nothing, its sequence or 0.
template <typename Stream>
void WriteSignedInput(Stream& s, const CTxIn& txin, const CScript& script, uint32_t nSequence) {
    s << txin.prevout;
    s << script;
    WriteLE(s, nSequence);
}

} // namespace

// The copy of the spending transaction that the steps describe (script code at the index, other scripts
// blanked, outputs and inputs cut by hash type) is serialized straight into the hash, field by field, instead
// of being built: the bytes are the same and no script or vector is copied.
uint256 SignatureHash(CScript scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType) {
    if (nIn >= txTo.vin.size()) {
        DebugLogPrintf("ERROR: SignatureHash() : nIn=%d out of range\n", static_cast<int>(nIn));
        return DIGEST_ONE;
    }
    const int nBaseType = nHashType & SIGHASH_BASE_MASK;
    const bool fNone = nBaseType == SIGHASH_NONE;
    const bool fSingle = nBaseType == SIGHASH_SINGLE;
    const bool fAnyoneCanPay = (nHashType & SIGHASH_ANYONECANPAY) != 0;
    if (fSingle && nIn >= txTo.vout.size()) {
        DebugLogPrintf("ERROR: SignatureHash() : nOut=%d out of range\n", static_cast<int>(nIn));
        return DIGEST_ONE;
    }

    scriptCode.RemoveOccurrences(CScript() << OP_CODESEPARATOR);
    static const CScript scriptBlank;
    // Under NONE and SINGLE the other inputs may be replaced: their sequences are signed as 0.
    const bool fBlankOtherSequences = fNone || fSingle;

    CSha256Writer ss(STREAM_HASHING, 0);
    WriteLE(ss, txTo.nVersion);
    WriteLE(ss, txTo.nTime);
    if (fAnyoneCanPay) {
        WriteCompactSizeTo(ss, 1);
        WriteSignedInput(ss, txTo.vin[nIn], scriptCode, txTo.vin[nIn].nSequence);
    } else {
        WriteCompactSizeTo(ss, txTo.vin.size());
        for (unsigned int i = 0; i < txTo.vin.size(); i++) {
            const CTxIn& txin = txTo.vin[i];
            if (i == nIn)
                WriteSignedInput(ss, txin, scriptCode, txin.nSequence);
            else
                WriteSignedInput(ss, txin, scriptBlank, fBlankOtherSequences ? 0 : txin.nSequence);
        }
    }
    if (fNone) {
        WriteCompactSizeTo(ss, 0);
    } else if (fSingle) {
        // The outputs before the index are signed as null outputs: value -1 and no script.
        WriteCompactSizeTo(ss, static_cast<uint64_t>(nIn) + 1);
        for (unsigned int i = 0; i < nIn; i++) {
            WriteLE(ss, int64_t{-1});
            ss << scriptBlank;
        }
        ss << txTo.vout[nIn];
    } else {
        ss << txTo.vout;
    }
    WriteLE(ss, txTo.nLockTime);
    // The whole 32-bit hash type, not only the byte a signature carries.
    WriteLE(ss, static_cast<int32_t>(nHashType));
    return ss.GetHash();
}

bool CheckScriptSignature(std::vector<unsigned char> vchSig, const std::vector<unsigned char>& vchPubKey,
                          const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType) {
    if (vchSig.empty()) return false;
    if (nHashType == 0)
        nHashType = vchSig.back();
    else if (nHashType != vchSig.back())
        return false;
    vchSig.pop_back();

    const uint256 hash = SignatureHash(scriptCode, txTo, nIn, nHashType);
    CVerifiedSignatureCache& cache = CVerifiedSignatureCache::Instance();
    if (cache.Contains(hash, vchSig, vchPubKey)) return true;

    CKey key;
    if (!key.SetPubKey(CPublicKey(vchPubKey))) return false;
    if (!key.VerifyHash(hash, vchSig)) return false;
    cache.Remember(hash, vchSig, vchPubKey);
    return true;
}

bool IsStrictSignatureEncoding(const std::vector<unsigned char>& vchSig) {
    const size_t nLen = vchSig.size();
    if (nLen < MIN_SIGNATURE_ITEM) return ReportError("Non-canonical signature: too short");
    if (nLen > MAX_SIGNATURE_ITEM) return ReportError("Non-canonical signature: too long");
    const unsigned char nHashType = vchSig[nLen - 1] & HASHTYPE_WITHOUT_ANYONECANPAY;
    if (nHashType < SIGHASH_ALL || nHashType > SIGHASH_SINGLE)
        return ReportError("Non-canonical signature: unknown hashtype byte");
    if (vchSig[0] != DER_SEQUENCE) return ReportError("Non-canonical signature: wrong type");
    if (vchSig[1] != nLen - 3) return ReportError("Non-canonical signature: wrong length marker");
    // R: tag at 2, length at 3, value from 4; S: tag at 4 + lenR, length at 5 + lenR, value from 6 + lenR.
    const size_t nLenR = vchSig[3];
    if (5 + nLenR >= nLen) return ReportError("Non-canonical signature: S length misplaced");
    const size_t nLenS = vchSig[5 + nLenR];
    if (nLenR + nLenS + SIGNATURE_ITEM_OVERHEAD != nLen)
        return ReportError("Non-canonical signature: R+S length mismatch");

    const unsigned char* R = &vchSig[4];
    if (R[-2] != DER_INTEGER) return ReportError("Non-canonical signature: R value type mismatch");
    if (nLenR == 0) return ReportError("Non-canonical signature: R length is zero");
    if (R[0] & 0x80) return ReportError("Non-canonical signature: R value negative");
    if (nLenR > 1 && R[0] == 0x00 && !(R[1] & 0x80))
        return ReportError("Non-canonical signature: R value excessively padded");

    const unsigned char* S = &vchSig[6 + nLenR];
    if (S[-2] != DER_INTEGER) return ReportError("Non-canonical signature: S value type mismatch");
    if (nLenS == 0) return ReportError("Non-canonical signature: S length is zero");
    if (S[0] & 0x80) return ReportError("Non-canonical signature: S value negative");
    if (nLenS > 1 && S[0] == 0x00 && !(S[1] & 0x80))
        return ReportError("Non-canonical signature: S value excessively padded");
    if (!IsValidSignatureScalar(S, nLenS, true))
        return ReportError("Non-canonical signature: S value is unnecessarily high");
    return true;
}

bool IsStrictPublicKeyEncoding(const std::vector<unsigned char>& vchPubKey) {
    if (vchPubKey.size() < COMPRESSED_PUBKEY_SIZE) return ReportError("Non-canonical public key: too short");
    if (vchPubKey[0] == PUBKEY_UNCOMPRESSED) {
        if (vchPubKey.size() != UNCOMPRESSED_PUBKEY_SIZE)
            return ReportError("Non-canonical public key: invalid length for uncompressed key");
    } else if (vchPubKey[0] == PUBKEY_EVEN || vchPubKey[0] == PUBKEY_ODD) {
        if (vchPubKey.size() != COMPRESSED_PUBKEY_SIZE)
            return ReportError("Non-canonical public key: invalid length for compressed key");
    } else {
        return ReportError("Non-canonical public key: neither compressed nor uncompressed");
    }
    return true;
}

CVerifiedSignatureCache& CVerifiedSignatureCache::Instance() {
    static CVerifiedSignatureCache cache;
    return cache;
}

bool CVerifiedSignatureCache::Contains(const uint256& hash, const std::vector<unsigned char>& vchSig,
                                       const std::vector<unsigned char>& vchPubKey) {
    LOCK(cs_sigcache);
    return setValid.find(std::tie(hash, vchSig, vchPubKey)) != setValid.end();
}

void CVerifiedSignatureCache::Remember(const uint256& hash, const std::vector<unsigned char>& vchSig,
                                       const std::vector<unsigned char>& vchPubKey) {
    // Read on every call, so that the bound follows the option.
    const int64_t nMaxEntries = GetOptionInt64("-maxsigcachesize", DEFAULT_MAX_ENTRIES);
    if (nMaxEntries <= 0) return;

    LOCK(cs_sigcache);
    static const std::vector<unsigned char> vchNone;
    while (static_cast<int64_t>(setValid.size()) > nMaxEntries) {
        // Evicting at a random point keeps an attacker from choosing which entries survive.
        const uint256 hashRandom = GetRandomHash256();
        auto it = setValid.lower_bound(std::tie(hashRandom, vchNone, vchNone));
        if (it == setValid.end()) it = setValid.begin();
        setValid.erase(it);
    }
    setValid.emplace(hash, vchSig, vchPubKey);
}

size_t CVerifiedSignatureCache::Size() {
    LOCK(cs_sigcache);
    return setValid.size();
}
