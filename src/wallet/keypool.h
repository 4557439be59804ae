// The key pool and the records of the wallet's keys.
//
// The pool is a reserve of keys generated ahead of use, so that a receiving address or a change output uses a
// key that is already in the wallet file (and in every backup made since). Its entries live only in the file:
//   "pool" int64(index) -> stream_version int64(time written) byte_vector(public key)
// and the wallet keeps their indexes in setKeyPool. Indexes start at 1 and grow; the smallest is handed out
// first. An index moves: written (top-up) -> reserved (out of setKeyPool, record kept) -> kept (record erased)
// or returned (back into setKeyPool). One reserved when the process stops comes back at the next load, since
// its record is still there.
//
// Other key records (wallet/walletdb.h has the whole catalogue):
//   "keymeta" pubkey -> int32(version, always 1) int64(creation time, 0 = not recorded)
//   "wkey"    pubkey -> stream_version byte_vector(DER private key) int64(created) int64(expires) string(note)
#pragma once

#include "chain/minerwallet.h"
#include "crypto/key.h"
#include "util/allocators.h"
#include "util/serialize.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CWallet;

// The two sizes a serialized public key has: compressed and uncompressed.
inline constexpr size_t PUBKEY_COMPRESSED_SIZE = 33;
inline constexpr size_t PUBKEY_UNCOMPRESSED_SIZE = 65;
// The pool size when -keypool is not given; a top-up fills the pool to one more than the size.
inline constexpr int64_t DEFAULT_KEYPOOL_SIZE = 100;
// The version every key metadata record carries.
inline constexpr int32_t KEY_META_VERSION = 1;

// The only sizes the wallet ever writes; a pool record with another size is damaged.
inline bool HasValidPubKeySize(const CPublicKey& pubKey) {
    return pubKey.Raw().size() == PUBKEY_COMPRESSED_SIZE || pubKey.Raw().size() == PUBKEY_UNCOMPRESSED_SIZE;
}

class CKeyPoolEntry {
public:
    int64_t nTime = 0;
    CPublicKey vchPubKey;

    CKeyPoolEntry() = default;
    CKeyPoolEntry(int64_t nTimeIn, const CPublicKey& pubKey) : nTime(nTimeIn), vchPubKey(pubKey) {}

    IMPLEMENT_SERIALIZE(obj) {
        if ((s.GetKind() & STREAM_HASHING) == 0) {
            int32_t nStreamVersion = s.GetVersion();
            READWRITE(nStreamVersion);
        }
        READWRITE(obj.nTime, obj.vchPubKey);
    }
};

class CKeyMetaRecord {
public:
    int32_t nVersion = KEY_META_VERSION;
    int64_t nCreatedTime = 0;

    CKeyMetaRecord() = default;
    explicit CKeyMetaRecord(int64_t nCreatedTimeIn) : nCreatedTime(nCreatedTimeIn) {}

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nVersion, obj.nCreatedTime); }
};

// The legacy form of a stored private key; only read. The private key stays in locked memory, wiped on release.
class CWalletKey {
public:
    CLockedBytes privKey;
    int64_t nCreatedTime = 0;
    int64_t nExpiryTime = 0;
    std::string strNote;

    IMPLEMENT_SERIALIZE(obj) {
        if ((s.GetKind() & STREAM_HASHING) == 0) {
            int32_t nStreamVersion = s.GetVersion();
            READWRITE(nStreamVersion);
        }
        READWRITE(obj.privKey, obj.nCreatedTime, obj.nExpiryTime, obj.strNote);
    }
};

// One pool key taken for a transaction under construction (or a mined block's reward): kept when the
// transaction is committed, otherwise put back. Lives on one thread.
class CReserveKey : public CKeyReservation {
    CWallet* pwallet;
    int64_t nPoolIndex = -1;
    CPublicKey vchPubKey;

public:
    explicit CReserveKey(CWallet* pwalletIn) : pwallet(pwalletIn) {}
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;
    // Puts the key back, unless the node is shutting down: the record is still in the file, so the next start
    // has it in the pool again either way.
    ~CReserveKey() override;

    // The same key on every call while an index is held. With an empty pool falls back to the wallet's default
    // key (without holding an index, so the next call tries the pool again), else false.
    bool GetReservedKey(CPublicKey& pubKey) override;
    void Consume() override;
    void PutBack();

    int64_t PoolIndex() const { return nPoolIndex; }
};
