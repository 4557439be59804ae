// Base58 and Base58Check texts: payment addresses and exported private keys.
//
// Base58 text: the bytes read as one big-endian number, written in the digits of BASE58_ALPHABET (value 0 is
// "1", 57 is "z"), most significant first, with one "1" in front for every leading zero byte:
//   text     = ws* ( "1"* digit* ) ws*        ws: space, tab, line feed, vertical tab, form feed, return
// Base58Check text: the Base58 text of
//   check    = version:u8 payload:byte* checksum:4   checksum = first 4 bytes of DoubleSha256(version payload)
// Payloads: an address carries the 20 bytes of a CKeyID or CScriptID (uint160 byte order, least significant
// first); a private key carries its 32 secret bytes, then 0x01 when its public key is used compressed.
#pragma once

#include "crypto/keyid.h"
#include "script/destination.h"
#include "util/allocators.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Digit values are positions; 0, O, I and l are left out because they are easily mistaken for one another.
inline constexpr char BASE58_ALPHABET[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Decoding costs time quadratic in the length of the text, and every text the system writes is short (a
// stealth address, the longest, has about 100 digits). Longer texts are refused before any arithmetic, so that
// a hostile one cannot hold a thread for minutes.
constexpr size_t MAX_BASE58_DIGITS = 10000;

// Version bytes, the first byte of a Base58Check text: the kind of payload and the network it belongs to.
constexpr unsigned char ADDRESS_VERSION_KEY_ID = 3;           // pay to a public-key hash, main network
constexpr unsigned char ADDRESS_VERSION_KEY_ID_TEST = 55;     // the same on the test network
constexpr unsigned char ADDRESS_VERSION_SCRIPT_ID = 28;       // pay to a script hash, main network
constexpr unsigned char ADDRESS_VERSION_SCRIPT_ID_TEST = 196; // the same on the test network
constexpr unsigned char SECRET_VERSION = 131;                 // private key, main network
constexpr unsigned char SECRET_VERSION_TEST = 183;            // private key, test network

constexpr size_t BASE58_CHECKSUM_SIZE = 4;
constexpr size_t ADDRESS_PAYLOAD_SIZE = 20;            // a CKeyID or CScriptID
constexpr size_t SECRET_SIZE = 32;                     // a secp256k1 private key
constexpr unsigned char SECRET_COMPRESSED_FLAG = 0x01; // the 33rd payload byte of a key used compressed

// The version bytes of the network that fTestNet selects.
unsigned char KeyIdAddressVersion();
unsigned char ScriptIdAddressVersion();
unsigned char SecretVersion();

// Failures of the big-number library throw bignum_error "EncodeBase58 : BN_div failed".
std::string EncodeBase58(std::span<const unsigned char> vch);
// False with the vector empty for a character outside the alphabet, white space inside the digits, or more
// than MAX_BASE58_DIGITS digits. Failures of the big-number library throw "DecodeBase58 : BN_mul failed".
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);
// The same into memory that is wiped when released, for texts that may hold a private key.
bool DecodeBase58(const std::string& str, std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>& vchRet);

// A version byte and a payload; the payload may be a private key, so its memory is wiped when released.
class CBase58Payload {
public:
    using Bytes = std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>;

    CBase58Payload() = default;

    void Assign(unsigned char nVersionIn, std::span<const unsigned char> vchPayloadIn);
    // A text that does not decode, is shorter than the checksum, fails the checksum or holds nothing but the
    // checksum leaves version 0 and an empty payload and gives false.
    [[nodiscard]] bool ParseString(const std::string& str);
    std::string Encode() const;

    unsigned char GetVersion() const { return nVersion; }
    const Bytes& GetPayload() const { return vchPayload; }

    friend bool operator==(const CBase58Payload& a, const CBase58Payload& b) {
        return a.nVersion == b.nVersion && a.vchPayload == b.vchPayload;
    }
    friend bool operator!=(const CBase58Payload& a, const CBase58Payload& b) { return !(a == b); }
    // Version first, then the payloads bytewise as unsigned values, a prefix before its extensions.
    friend bool operator<(const CBase58Payload& a, const CBase58Payload& b) {
        if (a.nVersion != b.nVersion) return a.nVersion < b.nVersion;
        return a.vchPayload < b.vchPayload;
    }

protected:
    unsigned char nVersion = 0;
    Bytes vchPayload;
};

// A payment address: a key id or script id with the version byte of its kind and network.
class CBase58Address : public CBase58Payload {
public:
    CBase58Address() = default;
    // A key id or script id with the running network's version; any other destination gives version 0 and an
    // empty payload, which is not a valid address.
    explicit CBase58Address(const CDestination& dest);
    // A text that does not parse gives version 0 and an empty payload.
    explicit CBase58Address(const std::string& str);

    // A 20-byte payload with one of the running network's two address versions.
    bool IsValidForNetwork() const;
    // The key id or script id of an address valid for the network, else CNoDestination.
    CDestination ToDestination() const;
    // True with the key id for a pay-to-key address valid for the network.
    [[nodiscard]] bool GetKeyID(CKeyID& keyID) const;
};

// Sets the address from a key id or script id (like the constructor) and returns true; for the other kinds
// returns false and leaves the address unchanged.
[[nodiscard]] bool ApplyAddressEncodeVisitor(CBase58Address& address, const CDestination& dest);

// A private-key text. Read one with ParseString and check it with IsValidForNetwork before taking its secret.
class CBase58Secret : public CBase58Payload {
public:
    CBase58Secret() = default;
    // vchSecret must be the 32 bytes of a secret (callers pass CKey::GetSecret); any other size is a
    // programming fault and stops the process, in release builds too.
    CBase58Secret(std::span<const unsigned char> vchSecret, bool fCompressed);

    // The running network's private-key version with 32 payload bytes, or 33 whose last one is 0x01.
    bool IsValidForNetwork() const;
    // The first 32 payload bytes, and whether the key is used compressed; false when not valid for the network.
    [[nodiscard]] bool GetSecret(CLockedBytes& vchSecret, bool& fCompressed) const;
};
