// The block and transaction index database: one LevelDB database in "txleveldb" of the network-specific data
// directory, opened once per process and shared by short-lived CTxDB handles. The records and their byte layout
// are in chain/txdbrecords.h.
//
// A handle lives for one operation and has its own access mode and its own optional write batch. While a batch
// is pending, writes and erasures go into it and reads through the same handle see them: beside the batch the
// handle keeps the last pending operation of every key, so that a read costs one lookup however long the batch
// (a long reorganisation reads back much of what it wrote). The batch reaches LevelDB in one write on TxnCommit
// and is dropped by TxnAbort or the handle's destruction. Writes outside a batch go to LevelDB at once. No write
// is synchronised to disk.
#pragma once

#include "chain/transaction.h"
#include "chain/txdbrecords.h"
#include "script/txtypes.h"
#include "util/bignum.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

// The index version this program writes and requires; a database of LAST_OBSOLETE_INDEX_VERSION or lower is
// wiped, together with every block file, when it is opened.
inline constexpr int32_t REQUIRED_INDEX_VERSION = 70509;
inline constexpr int32_t LAST_OBSOLETE_INDEX_VERSION = 70508;

// The LevelDB block cache is -dbcache MiB, clamped to this range.
inline constexpr int64_t DEFAULT_DB_CACHE_MIB = 25;
inline constexpr int64_t MIN_DB_CACHE_MIB = 4;
inline constexpr int64_t MAX_DB_CACHE_MIB = 16384;
inline constexpr int BLOOM_FILTER_BITS_PER_KEY = 10;
inline constexpr const char TXDB_DIRECTORY_NAME[] = "txleveldb";

// The transactions that a transaction's inputs spend, with their index records (chain/transaction.h).
using FetchedInputs = FetchedInputsOf<CTxIndexEntry>;

// The shared database; none until the first handle is built, then open until the process ends (or Close).
extern leveldb::DB* pSharedTxDb;

// Bytes of block cache for a -dbcache value in MiB, computed in 64 bits after clamping to the range above.
size_t DbCacheBytes(int64_t nCacheMiB);

// Failure injection for tests, standing in for a full disk or a process killed between two writes: when set, it
// is asked before every write that would reach LevelDB (a batch commit, a write or an erasure outside a batch),
// and a true answer makes that write fail as a LevelDB I/O error would, writing nothing. Never set in the node.
void SetTxDbWriteFault(std::function<bool()> fault);

// Opens the shared database in GetDataDirectory() / "txleveldb" with the options; with fRemoveOld first removes
// that directory and the block files numbered 1, 2, ... up to the first missing number. Throws
// std::runtime_error "init_blockindex(): error opening database environment <status>" when LevelDB cannot open it.
void init_blockindex(leveldb::Options& options, bool fRemoveOld);

class CTxDB {
public:
    // The mode letters decide the handle: read-only unless it has "+" or "w"; "c" lets the shared database be
    // created when this handle is the one that opens it. The node uses "cr+" at start-up, "r+" to write, "r" to
    // read. Opening may throw std::runtime_error: LevelDB cannot open the database, or its "version" record is
    // present but cannot be read (a damaged index, which is reported rather than wiped).
    explicit CTxDB(const char* pszMode);
    ~CTxDB();
    CTxDB(const CTxDB&) = delete;
    CTxDB& operator=(const CTxDB&) = delete;

    // Deletes the shared database with its cache and filter policy and any pending batch of this handle. The
    // node never calls it; tests do, to reopen a data directory.
    void Close();

    // A second TxnBegin, and TxnCommit without a batch, are programming errors that stop the program.
    [[nodiscard]] bool TxnBegin();
    // Writes the whole batch in one LevelDB write and drops it whatever the outcome; false (logged) on error.
    [[nodiscard]] bool TxnCommit();
    bool TxnAbort();

    template <typename K, typename V> [[nodiscard]] bool ReadRecord(const K& key, V& value) {
        std::string strValue;
        if (!ReadRawValue(SerializeKey(key), strValue)) return false;
        try {
            CDataStream ssValue(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    template <typename K, typename V> [[nodiscard]] bool Write(const K& key, const V& value) {
        if (fReadOnly) ProgrammingError("Write called on database in read-only mode");
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssValue << value;
        return WriteRaw(SerializeKey(key), ssValue.UnreadBytes());
    }
    // Present in the pending batch (not deleted there) or in LevelDB. A LevelDB error is logged and reported as
    // false.
    template <typename K> bool HasRecord(const K& key) { return LookUpRaw(SerializeKey(key)) == Lookup::FOUND; }
    // Erasing a missing record succeeds.
    template <typename K> [[nodiscard]] bool Erase(const K& key) {
        if (pdb == nullptr) return false;
        if (fReadOnly) ProgrammingError("Erase called on database in read-only mode");
        return EraseRaw(SerializeKey(key));
    }
    // Looks a serialized key up in the pending batch: true when the batch has an operation on it, with deleted
    // telling whether the last one was a deletion and value holding the last value put.
    bool FindInBatch(const std::string& strKey, std::string& value, bool& deleted);

    [[nodiscard]] bool WriteIndexVersion(int32_t nVersion);
    [[nodiscard]] bool ReadBestChainHash(uint256& hashBestChainRet);
    [[nodiscard]] bool WriteHashBestChain(const uint256& hashBestChainIn);
    [[nodiscard]] bool ReadSyncCheckpointHash(uint256& hashCheckpoint);
    [[nodiscard]] bool WriteSyncCheckpointHash(const uint256& hashCheckpoint);
    [[nodiscard]] bool ReadCheckpointPublicKey(std::string& strPubKey);
    [[nodiscard]] bool WriteCheckpointPublicKey(const std::string& strPubKey);
    [[nodiscard]] bool ReadBestInvalidChainTrust(CBigNum& bnBestInvalidTrust);
    [[nodiscard]] bool WriteBestInvalidChainTrust(const CBigNum& bnBestInvalidTrust);

    // A record's key and value as the database stores them, made apart from any handle (on any thread, many at
    // once) and written by WriteRecordBytes as the handle's own write of the record writes them.
    struct CRecordBytes {
        std::string strKey;
        std::string strValue;
    };
    static CRecordBytes TxIndexRecordBytes(const uint256& hashTx, const CTxIndexEntry& txindex) {
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssValue << txindex;
        return {SerializeKey(PairKey(DB_KEY_TX, hashTx)), ssValue.UnreadBytes()};
    }
    // Room in the batch's index of operations for nWrites more, made at once rather than as it grows.
    void ReserveBatchWrites(size_t nWrites) {
        if (activeBatch != nullptr) mapBatchWrites.reserve(mapBatchWrites.size() + nWrites);
    }
    [[nodiscard]] bool WriteRecordBytes(CRecordBytes&& record) {
        if (fReadOnly) ProgrammingError("Write called on database in read-only mode");
        return WriteRaw(std::move(record.strKey), std::move(record.strValue));
    }

    bool HasTxIndex(const uint256& hashTx);
    // Sets the entry to its null form first.
    [[nodiscard]] bool ReadTxIndex(const uint256& hashTx, CTxIndexEntry& txindex);
    [[nodiscard]] bool UpdateTxIndex(const uint256& hashTx, const CTxIndexEntry& txindex);
    // A record at the position with one unspent entry per output.
    [[nodiscard]] bool AddTxIndexEntry(const CTransaction& tx, const CDiskTxPos& pos);
    [[nodiscard]] bool EraseTxIndexEntry(const CTransaction& tx);
    // The index record and the transaction read from the block files at its position.
    [[nodiscard]] bool ReadTxAndIndex(const uint256& hashTx, CTransaction& tx, CTxIndexEntry& txindex);
    [[nodiscard]] bool ReadTxById(const uint256& hashTx, CTransaction& tx);
    [[nodiscard]] bool ReadTxAndIndexForOutpoint(const COutPoint& outpoint, CTransaction& tx, CTxIndexEntry& txindex);
    [[nodiscard]] bool ReadTxForOutpoint(const COutPoint& outpoint, CTransaction& tx);

    // Writes the record under ("blockindex", its freshly computed header hash).
    [[nodiscard]] bool WriteBlockIndex(const CStoredBlockIndex& blockindex);

    int32_t IndexVersion() const { return nIndexVersion; }

private:
    enum class Lookup { FOUND, NOT_FOUND, FAILED };

    leveldb::DB* pdb = nullptr;
    leveldb::WriteBatch* activeBatch = nullptr;
    // The pending batch's last operation on each serialized key: the value put, or none for an erasure.
    std::unordered_map<std::string, std::optional<std::string>> mapBatchWrites;
    leveldb::Options options;
    bool fReadOnly = true;
    int32_t nIndexVersion = 0;

    template <typename K> static std::string SerializeKey(const K& key) {
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssKey << key;
        return ssKey.UnreadBytes();
    }

    [[noreturn]] static void ProgrammingError(const char* pszWhat);
    // The pending batch first, then LevelDB; a LevelDB error other than not-found is logged.
    Lookup LookUpRaw(const std::string& strKey, std::string* pstrValue = nullptr);
    bool ReadRawValue(const std::string& strKey, std::string& strValue);
    bool WriteRaw(const std::string& strKey, const std::string& strValue);
    // The same, keeping the strings instead of copying them into the batch's index of operations.
    bool WriteRaw(std::string&& strKey, std::string&& strValue);
    bool EraseRaw(const std::string& strKey);
    // Deletes the pending batch, if any, with its index of operations.
    void DropBatch();
    // Opening: the version record decides between keeping, wiping and refusing the database.
    void OpenSharedDatabase(bool fCreate);
    void WriteRequiredVersion();
};
