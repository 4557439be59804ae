// secp256k1 keys and ECDSA signatures over OpenSSL.
//
// Byte forms:
//   secret            = 32 bytes: the private scalar, big-endian, left-padded with zero bytes
//   DER private key   = OpenSSL's ECPrivateKey DER (i2d_ECPrivateKey); named curve when we write it, the
//                       explicit-parameter form of secp256k1 is read too
//   public key        = SEC 1 octets: 0x02|0x03 X (33 bytes, compressed) or 0x04 X Y (65 bytes)
//   DER signature     = SEQUENCE { INTEGER r, INTEGER s }, at most ECDSA_size of the key
//   compact signature = header (1) r (32, big-endian) s (32, big-endian); 65 bytes;
//                       header = 27 + recovery id (0..3), + 4 when the signer's public key is compressed
//
// Every failure that only OpenSSL or a caller's misuse can cause throws key_error; a bad signature, key or
// encoding from outside gives false.
#pragma once

#include "crypto/keyid.h"
#include "crypto/secp256k1_verify.h"
#include "util/allocators.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <atomic>
#include <cstddef>
#include <openssl/types.h>
#include <stdexcept>
#include <string>
#include <vector>

// OpenSSL's own names for its opaque types, declared here so that users of this header need none of OpenSSL's
// deprecated headers.
typedef struct ec_key_st EC_KEY;
typedef struct ECDSA_SIG_st ECDSA_SIG;

class key_error : public std::runtime_error {
public:
    explicit key_error(const std::string& str) : std::runtime_error(str) {}
};

// Size of a secret and of each scalar in a compact signature.
constexpr size_t KEY_SECRET_SIZE = 32;
// header (1) + r (32) + s (32)
constexpr size_t COMPACT_SIGNATURE_SIZE = 65;
// First header byte of a compact signature; the recovery id is added to it.
constexpr int COMPACT_HEADER_BASE = 27;
// Added to the header when the signer's public key is compressed.
constexpr int COMPACT_HEADER_COMPRESSED = 4;

// A serialized public key (33 or 65 bytes in practice).
// Serialized form: compact size, then the bytes.
class CPublicKey {
    std::vector<unsigned char> vchPubKey;

public:
    CPublicKey() = default;
    explicit CPublicKey(const std::vector<unsigned char>& vchIn) : vchPubKey(vchIn) {}

    const std::vector<unsigned char>& Raw() const { return vchPubKey; }
    bool IsEmpty() const { return vchPubKey.empty(); }

    // KeyHash160 of the serialized bytes; a compressed and an uncompressed form give different ids.
    CKeyID ComputeKeyID() const;

    friend bool operator==(const CPublicKey& a, const CPublicKey& b) { return a.vchPubKey == b.vchPubKey; }
    friend bool operator!=(const CPublicKey& a, const CPublicKey& b) { return a.vchPubKey != b.vchPubKey; }

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.vchPubKey); }
};

// An OpenSSL key pair (or public key alone) on secp256k1. A key that changes belongs to one thread; const calls
// on one key may run in several at once. Copies are independent.
//
// A public key read in a strict form (see crypto/secp256k1_verify.h) into a key that holds no secret is kept as
// libsecp256k1 parsed it, and OpenSSL's key is made from its bytes only when something other than verification
// needs it: checking an input then costs the libsecp256k1 parse and verification alone. Every other form, and
// a public key given to a key that holds a secret, goes through OpenSSL as it always has.
class CKey {
    // Made on first use. Const calls may make it, so it is atomic: concurrent readers of one key stay safe.
    mutable std::atomic<EC_KEY*> pkey;
    bool fSet;
    bool fCompressedPubKey;
    // The strict public key that SetPubKey took without OpenSSL: its bytes (nStrictPubKeySize of them, 0 when
    // there is none) and libsecp256k1's parse of them. OpenSSL's key, once made, holds the same point.
    size_t nStrictPubKeySize;
    unsigned char vchStrictPubKey[STRICT_UNCOMPRESSED_KEY_SIZE];
    CSecp256k1PublicKey strictPubKey;

    // OpenSSL's key, made (from the strict public key if there is one) when there is none yet.
    EC_KEY* Handle() const;
    // Frees OpenSSL's key and forgets the strict public key.
    void DropKey();

public:
    CKey();
    CKey(const CKey& b);
    CKey& operator=(const CKey& b);
    ~CKey();

    void ResetToEmpty();
    bool IsEmpty() const { return !fSet; }
    bool IsCompressed() const { return fCompressedPubKey; }
    void UseCompressedForm();
    void UseUncompressedForm();
    // For callers that do their own curve work with the key (key agreement).
    EC_KEY* RawKeyHandle() const { return Handle(); }

    void MakeNewKey(bool fCompressed);
    // False for a secret of 0 or not below the group order n: such a value names no key (0) or another
    // key's alias (n and above), and it can arrive from an imported key text or a damaged wallet record.
    [[nodiscard]] bool SetSecret(const CLockedBytes& vchSecret, bool fCompressed = false);
    CLockedBytes GetSecret(bool& fCompressed) const;
    [[nodiscard]] bool LoadDerPrivateKey(const CLockedBytes& vchPrivKey);
    CLockedBytes GetPrivKey() const;
    // Accepts what OpenSSL's public-key parser accepts, except the one-byte point at infinity. Strict forms
    // are read by libsecp256k1 when the key holds no secret; both parsers take the same points from them.
    [[nodiscard]] bool SetPubKey(const CPublicKey& vchPubKey);
    // The same acceptance through OpenSSL alone; the reference the fast path is held to.
    [[nodiscard]] bool SetPubKeyWithOpenSsl(const CPublicKey& vchPubKey);
    CPublicKey GetPubKey() const;
    bool SecretMatchesPublicKey() const;

    // DER signature with S in the lower half of the group order.
    [[nodiscard]] bool SignHash(const uint256& hash, std::vector<unsigned char>& vchSig) const;
    // Accepts what OpenSSL's DER parser accepts, high S included; block and checkpoint signatures depend on
    // exactly this acceptance. Strict DER goes through libsecp256k1, the rest through OpenSSL.
    [[nodiscard]] bool VerifyHash(const uint256& hash, const std::vector<unsigned char>& vchSig) const;
    // The same verdict through OpenSSL alone; the reference the fast path is held to.
    [[nodiscard]] bool VerifyHashWithOpenSsl(const uint256& hash, const std::vector<unsigned char>& vchSig) const;

    [[nodiscard]] bool SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const;
    [[nodiscard]] bool RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig);
    [[nodiscard]] bool VerifyCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig) const;
};

// Sets the key's private key to the secret and its public key to secret·G. 1 on success, 0 on failure.
int EC_KEY_regenerate_key(EC_KEY* eckey, const BIGNUM* priv_key);

// ECDSA public-key recovery (SEC 1, 4.1.6) into eckey. 1 on success; 0 when no key follows from the inputs;
// -1 for big-number and context failures, -2 for curve and point failures.
int RecoverPublicKeyFromSignature(EC_KEY* eckey, const ECDSA_SIG* ecsig, const unsigned char* msg, int msglen,
                                  int recid, int check);

// Compares unsigned big-endian numbers of any lengths: 1 when a > b, -1 when a < b, 0 when equal.
int CompareBigEndian(const unsigned char* a, size_t alen, const unsigned char* b, size_t blen);

// True when the big-endian number lies in 1..n-1, or 1..(n-1)/2 when fHalf is set. Leading zero bytes are
// allowed.
bool IsValidSignatureScalar(const unsigned char* vch, size_t len, bool fHalf);

// Whether OpenSSL can make secp256k1 keys at all; start-up refuses to run without it.
bool HasCurveSupport();
