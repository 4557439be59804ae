/*
 * Stores the transaction and block index in one LevelDB database that the whole process shares,
 * with CTxDB objects as handles to it. The first handle opens the database, creates its cache and
 * settles the index version; later handles only copy the pointer. While a handle has a batch open,
 * its reads look there first and its writes stay there until TxnCommit hands them over together;
 * without a batch, writes go straight to the database. A write that fails there asks the node to
 * stop. Close deletes the shared database, so no other handle may be used after it.
 */
#include "chain/txdb.h"

#include "chain/blockfile.h"
#include "chain/txdisk.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <leveldb/cache.h>
#include <leveldb/filter_policy.h>

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

// Null while no database is open, which is how a new handle knows that it has to open one. Handles
// copy this pointer but do not own it.
leveldb::DB* pSharedTxDb = nullptr;

namespace {

// The block cache and the filter policy live as long as the shared database that uses them, not as long as the
// handle that happened to open it.
leveldb::Cache* pSharedCache = nullptr;
const leveldb::FilterPolicy* pSharedFilterPolicy = nullptr;

constexpr int64_t BYTES_PER_MIB = 1048576;

// Clearing the pointer makes the next handle open the database again. Calling this with nothing
// open does no harm.
void DeleteSharedDatabase() {
    delete pSharedTxDb;
    pSharedTxDb = nullptr;
}

// Empty unless a test sets it. It is asked before each direct write, erase and batch commit, and
// true makes that operation fail; changes that only enter a batch do not ask it.
std::function<bool()> injectedWriteFault;

// The status of a write that the test seam refuses, or ok.
leveldb::Status InjectedWriteStatus() {
    if (injectedWriteFault && injectedWriteFault()) return leveldb::Status::IOError("injected write failure");
    return leveldb::Status::OK();
}

// A write the index database refused (a full disk, a failing device) leaves the chain in memory ahead of the
// index on disk, and every later block would fail the same way while the node looked healthy: it stops instead,
// and says why. Once: the writes that fail while it stops add nothing.
void StopForFailedIndexWrite(const leveldb::Status& status) {
    // A failure during shutdown is not reported again.
    if (fNodeShutdown) return;
    StopNodeForFault(FormatStringFromString(
        TranslateText("Error: writing the block index failed (%s). Tovalint is shutting down: free some disk space "
                      "or repair the disk, then start it again."),
        status.ToString().c_str()));
}

} // namespace

void SetTxDbWriteFault(std::function<bool()> fault) { injectedWriteFault = std::move(fault); }

// Limits the size before multiplying, so a huge option value cannot overflow the byte count.
size_t DbCacheBytes(int64_t nCacheMiB) {
    if (nCacheMiB < MIN_DB_CACHE_MIB) nCacheMiB = MIN_DB_CACHE_MIB;
    if (nCacheMiB > MAX_DB_CACHE_MIB) nCacheMiB = MAX_DB_CACHE_MIB;
    return static_cast<size_t>(nCacheMiB * BYTES_PER_MIB);
}

// Opens the database into pSharedTxDb. With fRemoveOld it first deletes the database directory and
// the block files, so the old database must be closed by then.
void init_blockindex(leveldb::Options& options, bool fRemoveOld) {
    const boost::filesystem::path directory = GetDataDirectory() / TXDB_DIRECTORY_NAME;
    if (fRemoveOld) {
        boost::filesystem::remove_all(directory);
        // Counts up from 1 and ends at the first number without a file: with files 1 to 3, it
        // removes three and stops at 4.
        for (uint32_t nFile = 1;; nFile++) {
            const boost::filesystem::path path = BlockFilePath(nFile);
            if (!boost::filesystem::exists(path)) break;
            boost::filesystem::remove(path);
        }
    }
    // Needed after the removal above as well; a directory that already exists is left alone.
    boost::filesystem::create_directories(directory);
    DebugLogPrintf("Opening LevelDB in %s\n", directory.string().c_str());
    const leveldb::Status status = leveldb::DB::Open(options, directory.string(), &pSharedTxDb);
    if (!status.ok()) {
        // Leaves no database recorded as open, so that a later handle tries again.
        pSharedTxDb = nullptr;
        throw std::runtime_error(
            FormatString("init_blockindex(): error opening database environment %s", status.ToString().c_str()));
    }
}

// A 'w' or '+' in the mode allows writing and a 'c' allows creating: "cr+" does both, "r" neither.
// The 'c' matters only to the handle that opens the database.
CTxDB::CTxDB(const char* pszMode) {
    if (pszMode == nullptr) ProgrammingError("CTxDB needs a mode");
    fReadOnly = std::strchr(pszMode, '+') == nullptr && std::strchr(pszMode, 'w') == nullptr;
    // The version check was done by the handle that opened the database and is not repeated here.
    if (pSharedTxDb != nullptr) {
        pdb = pSharedTxDb;
        return;
    }
    OpenSharedDatabase(std::strchr(pszMode, 'c') != nullptr);
}

// A batch that was not committed is lost with its handle; the database itself stays open for the
// others.
CTxDB::~CTxDB() { DropBatch(); }

void CTxDB::OpenSharedDatabase(bool fCreate) {
    // Cache and filter are created once and kept until Close, so -dbcache is read only when they
    // are missing.
    if (pSharedCache == nullptr) {
        const int64_t nCacheMiB = GetOptionInt64("-dbcache", DEFAULT_DB_CACHE_MIB);
        const size_t nCacheBytes = DbCacheBytes(nCacheMiB);
        // Converting the limited size back to MiB shows whether the limits changed the requested
        // value.
        if (static_cast<int64_t>(nCacheBytes / BYTES_PER_MIB) != nCacheMiB)
            DebugLogPrintf("-dbcache=%lld is outside %lld to %lld MiB; using %lld MiB\n",
                           static_cast<long long>(nCacheMiB), static_cast<long long>(MIN_DB_CACHE_MIB),
                           static_cast<long long>(MAX_DB_CACHE_MIB),
                           static_cast<long long>(nCacheBytes / BYTES_PER_MIB));
        pSharedCache = leveldb::NewLRUCache(nCacheBytes);
        pSharedFilterPolicy = leveldb::NewBloomFilterPolicy(BLOOM_FILTER_BITS_PER_KEY);
    }
    options.block_cache = pSharedCache;
    options.filter_policy = pSharedFilterPolicy;
    options.create_if_missing = fCreate;
    options.compression = leveldb::kNoCompression;

    init_blockindex(options, false);
    pdb = pSharedTxDb;

    // The raw lookup is used because it tells a missing record from a failed read, and the two
    // lead to opposite actions below.
    std::string strVersionKey = SerializeKey(TextKey(DB_KEY_VERSION));
    switch (LookUpRaw(strVersionKey)) {
    case Lookup::FOUND:
        nIndexVersion = 0;
        if (!ReadRecord(TextKey(DB_KEY_VERSION), nIndexVersion)) {
            // Reading it as version 0 would wipe the index and every block file because of one damaged record.
            ReportError("CTxDB::CTxDB() : the index version record is unreadable; the index database is damaged");
            // A constructor that throws does not run its destructor. Without this call the
            // database would stay open, and the next handle would adopt it without any version
            // check.
            Close();
            throw std::runtime_error("CTxDB::CTxDB() : index version record unreadable, index database damaged");
        }
        DebugLogPrintf("Transaction index version is %d\n", nIndexVersion);
        if (nIndexVersion <= LAST_OBSOLETE_INDEX_VERSION) {
            DebugLogPrintf("Required index version is %d, removing old database\n", REQUIRED_INDEX_VERSION);
            DropBatch();
            // LevelDB holds its files open and locked, so the database must be closed before its
            // directory is removed. pdb is cleared as well, because init_blockindex may throw.
            DeleteSharedDatabase();
            pdb = nullptr;
            // The old database is gone either way; what follows is the empty one that replaces it.
            options.create_if_missing = true;
            init_blockindex(options, true);
            // The reopened database is a new object, so the handle has to take its pointer again.
            pdb = pSharedTxDb;
            WriteRequiredVersion();
        }
        break;
    case Lookup::NOT_FOUND:
        // A handle without 'c' leaves a database that lacks the version record as it is.
        if (fCreate) WriteRequiredVersion();
        break;
    case Lookup::FAILED:
        // Taking a read error for a missing record would stamp a new version over an index we could not check.
        Close();
        throw std::runtime_error("CTxDB::CTxDB() : cannot read the index version record");
    }
    DebugLogPrintf("Opened LevelDB successfully\n");
}

void CTxDB::WriteRequiredVersion() {
    const bool fWasReadOnly = fReadOnly;
    // The version must be stored even through a read-only handle: mode "r" can get here by
    // replacing an obsolete index. The handle's own setting is put back afterwards.
    fReadOnly = false;
    // A failed write is logged by the write itself; the database then has no version record, which the next
    // opening that may create one writes again.
    (void)WriteIndexVersion(REQUIRED_INDEX_VERSION);
    fReadOnly = fWasReadOnly;
    nIndexVersion = REQUIRED_INDEX_VERSION;
}

// Releases everything shared, not just this handle's part. The next handle to open the database
// creates a new cache and filter and checks the version again.
void CTxDB::Close() {
    DropBatch();
    // The database goes first, because it uses the cache and the filter policy until it is
    // destroyed.
    DeleteSharedDatabase();
    pdb = nullptr;
    delete pSharedCache;
    pSharedCache = nullptr;
    delete pSharedFilterPolicy;
    pSharedFilterPolicy = nullptr;
    // The options would otherwise keep pointers to the deleted objects.
    options.block_cache = nullptr;
    options.filter_policy = nullptr;
}

// Ends the process in every build, whereas assert() does nothing when NDEBUG is defined.
void CTxDB::ProgrammingError(const char* pszWhat) {
    DebugLogPrintf("Assertion failed: %s\n", pszWhat);
    std::fprintf(stderr, "Assertion failed: %s\n", pszWhat);
    std::abort();
}

// A handle has at most one batch, and batches do not nest: a second TxnBegin before commit or
// abort ends the process.
bool CTxDB::TxnBegin() {
    if (activeBatch != nullptr) ProgrammingError("!activeBatch");
    activeBatch = new leveldb::WriteBatch();
    return true;
}

bool CTxDB::TxnCommit() {
    if (activeBatch == nullptr) ProgrammingError("activeBatch");
    leveldb::Status status = InjectedWriteStatus();
    // LevelDB applies a batch as a unit, so either all of its changes are stored or none. The
    // default options do not wait for the disk, so a machine crash can still lose the latest
    // commits.
    if (status.ok()) status = pdb->Write(leveldb::WriteOptions(), activeBatch);
    // The batch is dropped even when the write failed, so a failed commit cannot be repeated; its
    // changes would have to be made again.
    DropBatch();
    if (!status.ok()) {
        DebugLogPrintf("LevelDB batch commit failure: %s\n", status.ToString().c_str());
        StopForFailedIndexWrite(status);
        return false;
    }
    return true;
}

// Nothing has reached the database yet, so forgetting the batch undoes it. Without an open batch
// this does nothing.
bool CTxDB::TxnAbort() {
    DropBatch();
    return true;
}

// The batch and its searchable copy must go together; leftover entries would show up as current
// values in the next batch.
void CTxDB::DropBatch() {
    delete activeBatch;
    activeBatch = nullptr;
    mapBatchWrites.clear();
}

// A LevelDB batch has no lookup by key, so mapBatchWrites keeps the last change of each key, with
// an empty optional for an erase. An erased key gives true with deleted set and leaves value
// alone; false means that the batch does not touch the key.
bool CTxDB::FindInBatch(const std::string& strKey, std::string& value, bool& deleted) {
    if (activeBatch == nullptr) ProgrammingError("activeBatch");
    deleted = false;
    const auto it = mapBatchWrites.find(strKey);
    if (it == mapBatchWrites.end()) return false;
    deleted = !it->second.has_value();
    if (!deleted) value = *it->second;
    return true;
}

CTxDB::Lookup CTxDB::LookUpRaw(const std::string& strKey, std::string* pstrValue) {
    if (activeBatch != nullptr) {
        std::string strBatchValue;
        bool fDeleted = false;
        if (FindInBatch(strKey, strBatchValue, fDeleted)) {
            // An erase in the batch must hide the record that the database still holds.
            if (fDeleted) return Lookup::NOT_FOUND;
            if (pstrValue != nullptr) *pstrValue = std::move(strBatchValue);
            return Lookup::FOUND;
        }
    }
    if (pdb == nullptr) return Lookup::NOT_FOUND;
    std::string strValue;
    const leveldb::Status status = pdb->Get(leveldb::ReadOptions(), strKey, &strValue);
    if (status.IsNotFound()) return Lookup::NOT_FOUND;
    if (!status.ok()) {
        DebugLogPrintf("LevelDB read failure: %s\n", status.ToString().c_str());
        return Lookup::FAILED;
    }
    // A null pstrValue asks only whether the record exists.
    if (pstrValue != nullptr) *pstrValue = std::move(strValue);
    return Lookup::FOUND;
}

bool CTxDB::ReadRawValue(const std::string& strKey, std::string& strValue) {
    // A failed read and a missing record both give false here; code that must tell them apart
    // calls LookUpRaw.
    return LookUpRaw(strKey, &strValue) == Lookup::FOUND;
}

bool CTxDB::WriteRaw(const std::string& strKey, const std::string& strValue) {
    if (activeBatch != nullptr) {
        activeBatch->Put(strKey, strValue);
        // Each change goes to both the batch and the map. LevelDB applies a batch in order, so for
        // a key written twice the last value wins in both.
        mapBatchWrites[strKey] = strValue;
        return true;
    }
    if (pdb == nullptr) return false;
    leveldb::Status status = InjectedWriteStatus();
    if (status.ok()) status = pdb->Put(leveldb::WriteOptions(), strKey, strValue);
    if (!status.ok()) {
        DebugLogPrintf("LevelDB write failure: %s\n", status.ToString().c_str());
        StopForFailedIndexWrite(status);
        return false;
    }
    return true;
}

bool CTxDB::WriteRaw(std::string&& strKey, std::string&& strValue) {
    // Named parameters are lvalues, so this call picks the const reference overload and does not
    // call itself.
    if (activeBatch == nullptr) return WriteRaw(strKey, strValue);
    // Put copies both strings into the batch and must come before the moves below, which would
    // leave them without their contents.
    activeBatch->Put(strKey, strValue);
    mapBatchWrites.insert_or_assign(std::move(strKey), std::optional<std::string>(std::move(strValue)));
    return true;
}

bool CTxDB::EraseRaw(const std::string& strKey) {
    if (activeBatch != nullptr) {
        activeBatch->Delete(strKey);
        mapBatchWrites[strKey] = std::nullopt;
        return true;
    }
    leveldb::Status status = InjectedWriteStatus();
    if (status.ok()) status = pdb->Delete(leveldb::WriteOptions(), strKey);
    // Erasing a key that does not exist counts as success.
    if (status.ok() || status.IsNotFound()) return true;
    DebugLogPrintf("LevelDB erase failure: %s\n", status.ToString().c_str());
    StopForFailedIndexWrite(status);
    return false;
}

bool CTxDB::WriteIndexVersion(int32_t nVersion) { return Write(TextKey(DB_KEY_VERSION), nVersion); }

bool CTxDB::ReadBestChainHash(uint256& hashBestChainRet) {
    return ReadRecord(TextKey(DB_KEY_BEST_CHAIN), hashBestChainRet);
}

bool CTxDB::WriteHashBestChain(const uint256& hashBestChainIn) {
    return Write(TextKey(DB_KEY_BEST_CHAIN), hashBestChainIn);
}

bool CTxDB::ReadSyncCheckpointHash(uint256& hashCheckpoint) {
    return ReadRecord(TextKey(DB_KEY_SYNC_CHECKPOINT), hashCheckpoint);
}

bool CTxDB::WriteSyncCheckpointHash(const uint256& hashCheckpoint) {
    return Write(TextKey(DB_KEY_SYNC_CHECKPOINT), hashCheckpoint);
}

bool CTxDB::ReadCheckpointPublicKey(std::string& strPubKey) {
    return ReadRecord(TextKey(DB_KEY_CHECKPOINT_PUBKEY), strPubKey);
}

bool CTxDB::WriteCheckpointPublicKey(const std::string& strPubKey) {
    return Write(TextKey(DB_KEY_CHECKPOINT_PUBKEY), strPubKey);
}

bool CTxDB::ReadBestInvalidChainTrust(CBigNum& bnBestInvalidTrust) {
    return ReadRecord(TextKey(DB_KEY_BEST_INVALID_TRUST), bnBestInvalidTrust);
}

bool CTxDB::WriteBestInvalidChainTrust(const CBigNum& bnBestInvalidTrust) {
    return Write(TextKey(DB_KEY_BEST_INVALID_TRUST), bnBestInvalidTrust);
}

bool CTxDB::HasTxIndex(const uint256& hashTx) { return HasRecord(PairKey(DB_KEY_TX, hashTx)); }

bool CTxDB::ReadTxIndex(const uint256& hashTx, CTxIndexEntry& txindex) {
    // Clears the caller's entry first, so that a missing record does not leave older data in it.
    txindex.SetNull();
    return ReadRecord(PairKey(DB_KEY_TX, hashTx), txindex);
}

bool CTxDB::UpdateTxIndex(const uint256& hashTx, const CTxIndexEntry& txindex) {
    return Write(PairKey(DB_KEY_TX, hashTx), txindex);
}

bool CTxDB::AddTxIndexEntry(const CTransaction& tx, const CDiskTxPos& pos) {
    // The entry is built from the position and the number of outputs, and is stored under the
    // transaction's id.
    return UpdateTxIndex(tx.GetHash(), CTxIndexEntry(pos, tx.vout.size()));
}

bool CTxDB::EraseTxIndexEntry(const CTransaction& tx) { return Erase(PairKey(DB_KEY_TX, tx.GetHash())); }

// Two steps: the index gives the position, then the transaction is read from disk there. tx is
// emptied first, so an id that is not indexed leaves no old transaction behind. After false,
// txindex may still be filled, if only the second step failed.
bool CTxDB::ReadTxAndIndex(const uint256& hashTx, CTransaction& tx, CTxIndexEntry& txindex) {
    tx.Reset();
    if (!ReadTxIndex(hashTx, txindex)) return false;
    return ReadFromDisk(tx, txindex.pos);
}

bool CTxDB::ReadTxById(const uint256& hashTx, CTransaction& tx) {
    CTxIndexEntry txindex;
    return ReadTxAndIndex(hashTx, tx, txindex);
}

// Only the outpoint's hash is used; whether its output number exists in the transaction is not
// tested here.
bool CTxDB::ReadTxAndIndexForOutpoint(const COutPoint& outpoint, CTransaction& tx, CTxIndexEntry& txindex) {
    return ReadTxAndIndex(outpoint.hash, tx, txindex);
}

bool CTxDB::ReadTxForOutpoint(const COutPoint& outpoint, CTransaction& tx) { return ReadTxById(outpoint.hash, tx); }

bool CTxDB::WriteBlockIndex(const CStoredBlockIndex& blockindex) {
    CStoredBlockIndex record(blockindex);
    // The key is the hash that the stored record itself gives, so key and content come from the
    // same object.
    const uint256 hash = record.BlockHash();
    return Write(PairKey(DB_KEY_BLOCK_INDEX, hash), record);
}
