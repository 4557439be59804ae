// The wallet file's records and the handle through which the wallet reads and writes them.
//
// The file ("wallet.dat" by default) is a Berkeley DB B-tree "main" of the database environment; keys and values
// are serialized with stream kind STREAM_DISK and version CLIENT_VERSION_NUMBER (util/serialize.h). Every key
// begins with its record type as a string, so the records of one type are contiguous:
//
//   key             := string(type) part
//   stream_version  := int32            the writing stream's version (2010002 on disk), ignored when read
//   pubkey          := byte_vector      33 or 65 bytes
//
//   type            part                      value                                          overwrite  counted
//   "name"          string(address text)      string(label)                                  yes        yes
//   "tx"            uint256(tx hash)          the wallet transaction                         yes        yes
//   "acentry"       string(account) uint64(n) accounting entry (wallet/accounts.h)           yes        no
//   "acc"           string(account)           stream_version pubkey                          yes        no
//   "key"           pubkey                    byte_vector(DER private key)                   no         yes
//   "wkey"          pubkey                    stream_version byte_vector(DER private key)     (read only)
//                                             int64(created) int64(expires) string(note)
//   "mkey"          uint32(master key id)     byte_vector(encrypted master key)              yes        yes
//                                             byte_vector(salt) uint32(method) uint32(rounds)
//                                             byte_vector(other derivation parameters)
//   "ckey"          pubkey                    byte_vector(encrypted secret)                  yes        yes
//   "keymeta"       pubkey                    int32(1) int64(created)                        yes        with its key
//   "defaultkey"    (none)                    pubkey                                         yes        yes
//   "pool"          int64(pool index)         stream_version int64(time) pubkey              yes        yes
//   "version"       (none)                    int32(file version)                            yes        no
//   "minversion"    (none)                    int32(lowest program version that may open it)  yes        no
//   "cscript"       uint160(script id)        byte_vector(redeem script)                     no         yes
//   "orderposnext"  (none)                    int64(next order position)                     yes        yes
//   "bestblock"     (none)                    stream_version compact_size(n) uint256*n       yes        yes
//   "sxAddr"        pubkey(scan key)          uint8(options) byte_vector(scan pubkey)        yes        yes
//                                             byte_vector(spend pubkey) string(label)
//                                             byte_vector(scan secret) byte_vector(spend secret)
//   "sxKeyMeta"     uint160(key id)           byte_vector(ephemeral pubkey) byte_vector(scan pubkey)  yes  yes
//   "stakeSplitThreshold" (none)              uint64(whole coins)                            yes        yes
//
// "overwrite": the write replaces an existing record; otherwise it fails when the key exists. "counted": the
// write or erase raises nWalletFileUpdates, which the background flush watches. The spend secret of "sxAddr"
// and every secret of "ckey" are encrypted under the master key while the wallet is encrypted. A pool key is
// therefore 04 'p' 'o' 'o' 'l' followed by the index in eight little-endian bytes.
//
// A string map (the extra values of a wallet transaction or accounting entry):
//   string_map      := compact_size(n) (string(key) string(value))*n      keys in byte order
// An order position travels in such a map under "n" as decimal text; a map without "n" reads as -1.
#pragma once

#include "util/allocators.h"
#include "util/serialize.h"
#include "util/uint256.h"
#include "wallet/db.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CAccountLedgerEntry;
class CAccountRecord;
class CWallet;
class CChainLocator;
class CKeyMetaRecord;
class CKeyPoolEntry;
class CMasterKey;
class CPublicKey;
class CScript;
class CStealthAddress;
class CKeyID;
class CScriptID;

// Record types.
inline constexpr const char WALLET_RECORD_NAME[] = "name";
inline constexpr const char WALLET_RECORD_TX[] = "tx";
inline constexpr const char WALLET_RECORD_ACENTRY[] = "acentry";
inline constexpr const char WALLET_RECORD_ACC[] = "acc";
inline constexpr const char WALLET_RECORD_KEY[] = "key";
inline constexpr const char WALLET_RECORD_WKEY[] = "wkey";
inline constexpr const char WALLET_RECORD_MKEY[] = "mkey";
inline constexpr const char WALLET_RECORD_CKEY[] = "ckey";
inline constexpr const char WALLET_RECORD_KEYMETA[] = "keymeta";
inline constexpr const char WALLET_RECORD_DEFAULTKEY[] = "defaultkey";
inline constexpr const char WALLET_RECORD_POOL[] = "pool";
inline constexpr const char WALLET_RECORD_VERSION[] = "version";
inline constexpr const char WALLET_RECORD_MINVERSION[] = "minversion";
inline constexpr const char WALLET_RECORD_CSCRIPT[] = "cscript";
inline constexpr const char WALLET_RECORD_ORDERPOSNEXT[] = "orderposnext";
inline constexpr const char WALLET_RECORD_BESTBLOCK[] = "bestblock";
inline constexpr const char WALLET_RECORD_SXADDR[] = "sxAddr";
inline constexpr const char WALLET_RECORD_SXKEYMETA[] = "sxKeyMeta";
inline constexpr const char WALLET_RECORD_STAKESPLIT[] = "stakeSplitThreshold";

// The key of a string map that carries an order position.
inline constexpr const char ORDER_POSITION_MAP_KEY[] = "n";
// The order position of something that has none yet.
inline constexpr int64_t ORDER_POSITION_UNSET = -1;

// Writes and erases of counted records since start; the flush thread compares it with what it last flushed.
extern std::atomic<unsigned int> nWalletFileUpdates;

// What loading a wallet file gave.
enum WalletLoadResult {
    WALLET_LOAD_OK = 0,
    WALLET_LOAD_CORRUPT = 1,       // a key record failed, the cursor failed, or an exception escaped
    WALLET_LOAD_NONCRITICAL = 2,   // some other record failed: keys are whole, other data may be missing
    WALLET_LOAD_TOO_NEW = 3,       // "minversion" is above the program's version
    WALLET_LOAD_FAILED = 4,        // a write-back while assigning order positions failed
    WALLET_LOAD_NEEDS_REWRITE = 5, // an early encrypted file, rewritten without its pool
};

// True for the record types whose loss makes a file unusable: "key", "wkey", "mkey" and "ckey".
bool IsKeyRecordType(const std::string& strType);

// ---- Serialization helpers ----

template <typename It> std::vector<unsigned char> MakeByteVector(It first, It last) {
    return std::vector<unsigned char>(first, last);
}

template <typename Stream> void SerializeString(Stream& s, const std::string& str) { WriteSerializedString(s, str); }
template <typename Stream> void UnserializeString(Stream& s, std::string& str) { ReadSerializedString(s, str); }

// A private key's bytes straight into locked memory, in batches like any byte vector.
template <typename Stream> void UnserializeLockedBytes(Stream& s, CLockedBytes& vch) { UnserializeByteVector(s, vch); }

template <typename Stream> void SerializeStringMap(Stream& s, const std::map<std::string, std::string>& map) {
    WriteCompactSizeTo(s, map.size());
    for (const auto& [strKey, strValue] : map) {
        WriteSerializedString(s, strKey);
        WriteSerializedString(s, strValue);
    }
}

// Replaces the map's contents; a repeated key keeps its last value.
template <typename Stream> void UnserializeStringMap(Stream& s, std::map<std::string, std::string>& map) {
    map.clear();
    const uint64_t n = ReadCompactSize(s);
    for (uint64_t i = 0; i < n; i++) {
        std::string strKey, strValue;
        ReadSerializedString(s, strKey);
        ReadSerializedString(s, strValue);
        map[strKey] = std::move(strValue);
    }
}

// Batches in which the vectors of a wallet transaction grow while they are read: about MAX_BATCH_BYTES of the
// smallest serialized element each (a hash 32 bytes; an input at least 36 + 1 + 4 bytes, counted as 72; an
// output at least 8 + 1 bytes, counted as 32).
inline constexpr size_t HASH_VECTOR_BATCH = 156250;
inline constexpr size_t TXIN_VECTOR_BATCH = 69444;
inline constexpr size_t TXOUT_VECTOR_BATCH = 156250;

// A compact count, then the elements, the vector growing by at most nBatch elements at a time, so that a forged
// count fails at the end of the real data.
template <typename Stream, typename T> void UnserializeVectorInBatches(Stream& s, std::vector<T>& v, size_t nBatch) {
    v.clear();
    const uint64_t n = ReadCompactSize(s);
    while (v.size() < n) {
        const size_t nStart = v.size();
        v.resize(static_cast<size_t>(std::min<uint64_t>(n, nStart + nBatch)));
        for (size_t i = nStart; i < v.size(); i++)
            ::Unserialize(s, v[i]);
    }
}

template <typename Stream> void SerializeHashVector(Stream& s, const std::vector<uint256>& v) {
    SerializeRecordVector(s, v);
}
template <typename Stream> void UnserializeHashVector(Stream& s, std::vector<uint256>& v) {
    UnserializeVectorInBatches(s, v, HASH_VECTOR_BATCH);
}
template <typename Stream, typename TxIn> void UnserializeTxInVector(Stream& s, std::vector<TxIn>& v) {
    UnserializeVectorInBatches(s, v, TXIN_VECTOR_BATCH);
}
template <typename Stream, typename TxOut> void UnserializeTxOutVector(Stream& s, std::vector<TxOut>& v) {
    UnserializeVectorInBatches(s, v, TXOUT_VECTOR_BATCH);
}

// The record keys.
template <typename Stream> void SerializeKeyType(Stream& s, const std::string& strType) {
    WriteSerializedString(s, strType);
}
template <typename Stream> void SerializeKeyTypeIndex(Stream& s, const std::string& strType, int64_t nIndex) {
    WriteSerializedString(s, strType);
    WriteLE(s, nIndex);
}
template <typename Stream> void SerializeKeyTypeId160(Stream& s, const std::string& strType, const uint160& id) {
    WriteSerializedString(s, strType);
    ::Serialize(s, id);
}
template <typename Stream> void SerializeKeyTypeHash(Stream& s, const std::string& strType, const uint256& hash) {
    WriteSerializedString(s, strType);
    ::Serialize(s, hash);
}
template <typename Stream>
void SerializeLedgerEntryKey(Stream& s, const std::string& strAccount, uint64_t nEntryNumber) {
    WriteSerializedString(s, std::string(WALLET_RECORD_ACENTRY));
    WriteSerializedString(s, strAccount);
    WriteLE(s, nEntryNumber);
}

// Puts the position into the map under "n" as decimal text, unless it is ORDER_POSITION_UNSET.
void PackOrderPosition(int64_t nOrderPosition, std::map<std::string, std::string>& mapValue);
// The position under "n"; ORDER_POSITION_UNSET when the map has none. Text that is not a number reads as 0, as
// the C library's conversion gives.
int64_t UnpackOrderPosition(const std::map<std::string, std::string>& mapValue);

// ---- Stealth key metadata ----

// A stealth payment key received while the wallet was locked: its secret is derived after the next unlock from
// the payment's ephemeral public key and the receiving address's scan public key.
class CStealthKeyInfo {
public:
    std::vector<unsigned char> pkEphemeral;
    std::vector<unsigned char> pkScan;

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.pkEphemeral, obj.pkScan); }
};

// Writes a record through its non-const writer, for records whose writing changes them (a wallet transaction).
template <typename T> struct CPackedRecord {
    T& obj;
    template <typename Stream> void Serialize(Stream& s) const { obj.SerializeTo(s); }
};

// ---- The handle ----

// A handle on the wallet file for one call or one transaction: "r+" reads and writes an existing file, "cr+"
// creates it when missing (loading). Every write and erase runs in the handle's transaction when one is open.
// Every operation returns false when the handle has no open database or Berkeley DB reports an error; erasing
// a missing record succeeds.
class CWalletDB : public CDB {
public:
    // An empty name gives a handle on nothing, as a wallet without a file has.
    explicit CWalletDB(const std::string& strFileName, const char* pszMode = "r+", CDBEnv& envIn = dbEnvironment)
        : CDB(strFileName.empty() ? nullptr : strFileName.c_str(), pszMode, envIn) {}

    bool WriteLabel(const std::string& strAddress, const std::string& strLabel);
    bool EraseLabel(const std::string& strAddress);

    // The value is the wallet transaction in its serialized form; writing it drops the packed keys from its
    // value map (wallet/wallettx.h).
    template <typename WalletTx> bool StoreTxRecord(const uint256& hash, WalletTx& wtx) {
        ++nWalletFileUpdates;
        return Write(std::make_pair(std::string(WALLET_RECORD_TX), hash), CPackedRecord<WalletTx>{wtx});
    }
    bool EraseTxRecord(const uint256& hash);

    // "keymeta" first (false when it fails), then "key" without overwriting.
    bool StorePlainKeyRecord(const CPublicKey& pubKey, const CLockedBytes& vchPrivKey, const CKeyMetaRecord& meta);
    // "keymeta", then "ckey" (false when either fails), then the key's "key" and "wkey" go, whatever that gives.
    bool StoreEncryptedKeyRecord(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                 const CKeyMetaRecord& meta);
    bool StoreMasterKeyRecord(uint32_t nId, const CMasterKey& masterKey);
    // Without overwriting: an existing script record stays and the call returns false.
    bool StoreScriptRecord(const CScriptID& scriptId, const CScript& redeemScript);
    bool StoreDefaultKeyRecord(const CPublicKey& pubKey);

    bool StorePoolRecord(int64_t nIndex, const CKeyPoolEntry& entry);
    bool LoadPoolRecord(int64_t nIndex, CKeyPoolEntry& entry);
    bool DropPoolRecord(int64_t nIndex);

    bool StoreVersion(int32_t nVersion);
    bool StoreMinVersion(int32_t nVersion);
    bool StoreOrderPositionNext(int64_t nOrderPositionNext);
    bool StoreBestBlock(const CChainLocator& locator);
    bool LoadBestBlock(CChainLocator& locator);

    bool WriteStealthAddress(const CStealthAddress& sxAddr);
    // Keyed by the address's scan public key; fills the whole address.
    bool LoadStealthAddress(CStealthAddress& sxAddr);
    bool WriteStealthKeyMeta(const CKeyID& keyId, const CStealthKeyInfo& info);
    bool EraseStealthKeyMeta(const CKeyID& keyId);
    bool StoreStakeSplitThreshold(uint64_t nThreshold);

    // Accounts and accounting entries (wallet/accounts.cpp).
    bool WriteAccountRecord(const std::string& strAccount, const CAccountRecord& account);
    // The record's public key is emptied first.
    bool ReadAccountRecord(const std::string& strAccount, CAccountRecord& account);
    // Not counted in nWalletFileUpdates.
    bool WriteLedgerEntryNumbered(uint64_t nEntryNumber, const CAccountLedgerEntry& entry);
    // Takes the next entry number (even when the write then fails); the entry itself is not given it.
    bool WriteLedgerEntry(const CAccountLedgerEntry& entry);
    // "*" lists every account. Throws std::runtime_error when the file cannot be scanned.
    void ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountLedgerEntry>& entries);
    int64_t AccountLedgerBalance(const std::string& strAccount);

    // Loading (wallet/walletload.cpp). Reads every record into the wallet in the file's key order; see
    // WalletLoadResult. Takes the wallet's cs_wallet.
    WalletLoadResult LoadWallet(CWallet* pwallet);
    // Gives every transaction and default-account entry without an order position one, by time, shifting
    // the positions that follow; WALLET_LOAD_OK or WALLET_LOAD_FAILED (a write-back failed).
    WalletLoadResult AssignOrderPositions(CWallet* pwallet);
    // Takes out of the pool, and erases from the file, every entry of vPoolEntries whose key the wallet does not
    // hold (or whose public key has no valid size); the number dropped.
    unsigned int DropPoolEntriesWithoutKey(CWallet* pwallet,
                                           const std::vector<std::pair<int64_t, CPublicKey>>& vPoolEntries);

    // Recovery (wallet/walletbackup.cpp): moves the file to "wallet.<time>.bak" and rebuilds it from what an
    // aggressive salvage reads, with fOnlyKeys only the key records that decode and check. False when any step
    // failed or the salvage reported errors; records that could be written are kept either way.
    static bool Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys);
};
