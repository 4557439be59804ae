// Accounts and accounting entries: names under which the wallet groups addresses and balances, and internal
// moves of an amount between two of them. Nothing keeps entries in memory; they are read from the file when
// needed.
//
// Records (keys and values serialized as in wallet/walletdb.h):
//   "acc"     string(account)                      -> stream_version byte_vector(public key)
//   "acentry" string(account) uint64(entry number) -> entry
//   entry        := stream_version int64(amount) int64(time) string(other account) string(packed comment)
//   packed comment := note                                  when there are no extra values and no extra bytes
//                   | note 0x00 string_map(extra) extra_bytes  otherwise
// The order position travels among the extra values under "n" (decimal text), only when it is not -1. The
// stream version is left out in hashing streams and ignored when read.
//
// The entry number is written little-endian inside the key, so a listing (in Berkeley DB's byte order of keys)
// follows the numbers only while they are below 256; the order is kept as files have it.
#pragma once

#include "crypto/key.h"
#include "util/serialize.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The number the last accounting entry was written under; loading raises it to the file's highest.
extern std::atomic<uint64_t> nLedgerEntryNumber;

// The account name that lists every account.
inline constexpr const char ALL_ACCOUNTS[] = "*";

class CAccountRecord {
public:
    CPublicKey vchPubKey;

    IMPLEMENT_SERIALIZE(obj) {
        if ((s.GetKind() & STREAM_HASHING) == 0) {
            int32_t nStreamVersion = s.GetVersion();
            READWRITE(nStreamVersion);
        }
        READWRITE(obj.vchPubKey);
    }
};

class CAccountLedgerEntry {
public:
    // Kept in the record's key, not its value.
    std::string strAccountName;
    int64_t nAmount = 0;
    int64_t nTime = 0;
    std::string strOtherAccountName;
    std::string strNote;
    std::map<std::string, std::string> mapExtra;
    int64_t nOrderPosition = -1;
    // From the record's key; unset until read or stored.
    uint64_t nEntryNumber = 0;
    std::vector<char> vchExtraBytes;

    // The value form above. Writing packs and then restores the object, so that it reads the same afterwards;
    // a note with a zero byte in it keeps only what precedes that byte, in memory and in the record.
    template <typename Stream> void SerializeTo(Stream& s) {
        if ((s.GetKind() & STREAM_HASHING) == 0) WriteLE(s, static_cast<int32_t>(s.GetVersion()));
        ::Serialize(s, nAmount);
        ::Serialize(s, nTime);
        ::Serialize(s, strOtherAccountName);
        PackComment();
        ::Serialize(s, strNote);
        UnpackAfterWrite();
    }

    template <typename Stream> void UnserializeFrom(Stream& s) {
        if ((s.GetKind() & STREAM_HASHING) == 0) (void)ReadLE<int32_t>(s);
        ::Unserialize(s, nAmount);
        ::Unserialize(s, nTime);
        ::Unserialize(s, strOtherAccountName);
        ::Unserialize(s, strNote);
        UnpackComment();
    }

    // The serializer's entry points, so that the typed record operations take an entry as it is.
    template <typename Stream> void Serialize(Stream& s) const {
        CAccountLedgerEntry copy(*this);
        copy.SerializeTo(s);
    }
    template <typename Stream> void Unserialize(Stream& s) { UnserializeFrom(s); }

private:
    void PackComment();
    void UnpackAfterWrite();
    void UnpackComment();
};
