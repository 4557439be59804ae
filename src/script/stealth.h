// Stealth addresses: two public keys from which a payer derives a fresh one-time key for every payment.
//
// Text form: the Base58 text (script/base58.h) of
//   text     = version:0x28 options:u8 scan:byte{33} nspend:u8 spend:byte{33} nsig:u8 prefix:u8 checksum:u32le
//              nspend is written as 1, nsig and prefix as 0; 75 bytes in all
//   checksum = Checksum32 of every byte before it
// A reader takes options and the two keys from their fixed offsets and looks at nothing else between them; it
// accepts longer texts as long as the checksum over all bytes but the last 4 holds.
//
// Record form (the wallet file's stealth-address value): options:u8 scan:byte_vector spend:byte_vector
// label:string scan_secret:byte_vector spend_secret:byte_vector
#pragma once

#include "util/serialize.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// First byte of a stealth address text (the character "(" in the byte form).
constexpr unsigned char STEALTH_ADDRESS_VERSION = 0x28;
// Public keys of a stealth address are compressed secp256k1 points.
constexpr size_t STEALTH_PUBKEY_SIZE = 33;
// Secrets a stealth address may carry: 32-byte scalars.
constexpr size_t STEALTH_SECRET_SIZE = 32;
// Bytes of a text written for 33-byte keys, and the fewest a reader accepts.
constexpr size_t STEALTH_ADDRESS_TEXT_BYTES = 75;
// Size of the trailing checksum.
constexpr size_t CHECKSUM32_SIZE = 4;

// The first 4 bytes of DoubleSha256 of the bytes, read little-endian.
uint32_t Checksum32(const unsigned char* p, size_t len);
// Checksum32, or 0 for a null pointer or no bytes.
uint32_t Checksum32OrZero(const unsigned char* p, size_t len);
// Appends Checksum32OrZero of the vector, least significant byte first.
void AppendChecksum32(std::vector<unsigned char>& vch);
// False below 4 bytes; otherwise whether the last 4 bytes, read little-endian, equal Checksum32OrZero of the
// bytes before them (so 4 zero bytes alone are valid).
bool HasValidChecksum32(const std::vector<unsigned char>& vch);

class CStealthAddress {
public:
    // Carried through both forms; nothing here gives it a meaning.
    uint8_t nOptions = 0;
    std::vector<unsigned char> vchScanPubKey;
    std::vector<unsigned char> vchSpendPubKey;
    // The address-book label; not part of the text form.
    std::string strLabel;
    // 32 bytes when the wallet holds the secret, empty otherwise. The wallet keeps the spend secret
    // encrypted while it is encrypted.
    std::vector<unsigned char> vchScanSecret;
    std::vector<unsigned char> vchSpendSecret;

    // The text form; each key is written with its actual length.
    std::string ToBase58() const;
    // Sets options and both keys from a text; label and secrets stay as they were. False (and nothing set) for
    // a text that does not decode, fails its checksum, is shorter than 75 bytes or has another version.
    [[nodiscard]] bool SetEncoded(const std::string& strText);

    // The identity of a stealth address is its scan key, as in the destination order: two addresses are equal
    // when the first 33 bytes of their scan keys are.
    friend bool operator==(const CStealthAddress& a, const CStealthAddress& b);
    friend bool operator!=(const CStealthAddress& a, const CStealthAddress& b) { return !(a == b); }
    // The first 33 bytes of the scan keys, bytewise as unsigned values (a shorter key before its extensions).
    friend bool operator<(const CStealthAddress& a, const CStealthAddress& b);

    IMPLEMENT_SERIALIZE(obj) {
        READWRITE(obj.nOptions, obj.vchScanPubKey, obj.vchSpendPubKey, obj.strLabel, obj.vchScanSecret,
                  obj.vchSpendSecret);
    }
};

// Whether the text decodes, passes HasValidChecksum32, has at least 75 bytes and the stealth version. Logs
// nothing, so that it can sort user input quietly.
bool IsStealthAddressText(const std::string& strText);
