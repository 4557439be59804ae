/*
 * Stores public keys and message records in one LevelDB instance that every handle borrows through
 * a copied pointer. A handle does nothing useful until open() has given it that pointer. Reads by
 * key look at the handle's pending batch first and then at LevelDB. Writes are queued when a batch
 * is active, otherwise they go to disk at once. Walks over a prefix go through an iterator and see
 * only what LevelDB holds.
 */
#include "smsg/smsgdb.h"

#include "util/logging.h"
#include "util/options.h"
#include "util/streams.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <exception>

namespace {

// The shared database; guarded by cs_smsgDB.
leveldb::DB* pSharedSecMsgDb GUARDED_BY(cs_smsgDB) = nullptr;

// Empty until SetSecMsgDbWriteFault() installs a function; while empty, no write is made to fail.
std::function<bool()> injectedWriteFault;

// Callers ask this just before the LevelDB call and skip that call on an error, so an injected
// failure leaves the database unchanged.
leveldb::Status InjectedWriteStatus() {
    if (injectedWriteFault && injectedWriteFault()) return leveldb::Status::IOError("injected write failure");
    return leveldb::Status::OK();
}

// With sync set, LevelDB flushes its log to disk before the write returns, so a reported success
// survives a machine crash.
leveldb::WriteOptions SyncWrite() {
    leveldb::WriteOptions options;
    options.sync = true;
    return options;
}

// The id is appended with an explicit length because its raw bytes may include zeros.
std::string PubKeyKey(const CKeyID& keyId) {
    std::string strKey(SMSG_DB_PREFIX_PUBKEY, SMSG_DB_PREFIX_LEN);
    strKey.append(reinterpret_cast<const char*>(keyId.begin()), keyId.size());
    return strKey;
}

// The stream type and version have to match those used by ReadPK(), ReadSmesg() and NextSmesg(),
// which parse these bytes again.
template <typename T> std::string SerializedValue(const T& obj) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.UnreadBytes();
}

} // namespace

// The timestamp goes in lowest byte first: 258 (0x0102) becomes 02 01 followed by six zero bytes.
// Byte order therefore differs from time order: 256 (00 01 ...) sorts before 1 (01 00 ...). The
// length is 2 + 8 + 8 = 18, which StepTo() relies on to recognise a message key.
std::string SecMsgMessageKey(const char* pszPrefix, int64_t nTimestamp, const unsigned char* pPayload,
                             size_t nPayload) {
    std::string strKey(pszPrefix, SMSG_DB_PREFIX_LEN);
    for (int i = 0; i < 8; i++)
        strKey.push_back(static_cast<char>(static_cast<uint64_t>(nTimestamp) >> (8 * i)));
    unsigned char sample[SMSG_SAMPLE_LEN];
    SecMsgPayloadSample(pPayload, nPayload, sample);
    strKey.append(reinterpret_cast<const char*>(sample), SMSG_SAMPLE_LEN);
    return strKey;
}

std::string SecMsgMessageKey(const char* pszPrefix, const SecMsgHeader& msg) {
    return SecMsgMessageKey(pszPrefix, msg.timestamp, msg.vchPayload.data(), msg.vchPayload.size());
}

void SetSecMsgDbWriteFault(std::function<bool()> fault) { injectedWriteFault = std::move(fault); }

SecMsgDB::~SecMsgDB() = default;

bool SecMsgDB::open(const char* pszMode) {
    AssertLockHeld(cs_smsgDB);
    if (pSharedSecMsgDb != nullptr) {
        pdb = pSharedSecMsgDb;
        return true;
    }
    const bool fCreate = std::strchr(pszMode, 'c') != nullptr;
    const boost::filesystem::path directory = GetDataDirectory() / SMSG_DB_DIRECTORY_NAME;
    boost::system::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as a missing
    // directory.
    if (!fCreate && !boost::filesystem::is_directory(directory, ec)) {
        DebugLogPrintf("SecMsgDB::open() - DB does not exist.\n");
        return false;
    }
    leveldb::Options options;
    options.create_if_missing = fCreate;
    leveldb::DB* pdbNew = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, directory.string(), &pdbNew);
    if (!status.ok()) {
        DebugLogPrintf("SecMsgDB::open() - Error opening db: %s.\n", status.ToString().c_str());
        return false;
    }
    // Published only after a successful open, so a failed attempt leaves the shared pointer null
    // and a later call tries again.
    pSharedSecMsgDb = pdbNew;
    pdb = pdbNew;
    return true;
}

// Handles keep their own copy of the pointer, which this does not reset, so no handle opened
// earlier may be used afterwards. LevelDB also needs its iterators destroyed before the database
// is deleted.
void SecMsgDB::CloseShared() {
    AssertLockHeld(cs_smsgDB);
    delete pSharedSecMsgDb;
    pSharedSecMsgDb = nullptr;
}

bool SecMsgDB::IsSharedOpen() {
    AssertLockHeld(cs_smsgDB);
    return pSharedSecMsgDb != nullptr;
}

// A call while a batch is pending keeps that batch, so its operations are not lost.
bool SecMsgDB::BeginBatch() {
    if (!activeBatch) activeBatch = std::make_unique<leveldb::WriteBatch>();
    return true;
}

void SecMsgDB::DropBatch() {
    activeBatch.reset();
    mapPending.clear();
}

bool SecMsgDB::CommitBatch() {
    if (!activeBatch || pdb == nullptr) return false;
    // The batch is taken out before writing, so the handle has no batch after a failed write
    // either, and later reads no longer see the unwritten values.
    std::unique_ptr<leveldb::WriteBatch> batch = std::move(activeBatch);
    DropBatch();
    leveldb::Status status = InjectedWriteStatus();
    if (status.ok()) status = pdb->Write(SyncWrite(), batch.get());
    if (!status.ok()) {
        DebugLogPrintf("SecMsgDB batch commit failure: %s\n", status.ToString().c_str());
        return false;
    }
    return true;
}

bool SecMsgDB::AbortBatch() {
    DropBatch();
    return true;
}

// A false result means the batch says nothing about the key and LevelDB must be asked. For a
// pending erase only the flag is set; the value stays untouched.
bool SecMsgDB::ScanBatch(const std::string& strKey, std::string* pValue, bool* pDeleted) const {
    if (!activeBatch) return false;
    const auto it = mapPending.find(strKey);
    if (it == mapPending.end()) return false;
    *pDeleted = !it->second.has_value();
    if (it->second) *pValue = *it->second;
    return true;
}

bool SecMsgDB::Has(const std::string& strKey) {
    if (pdb == nullptr) return false;
    std::string strValue;
    bool fDeleted = false;
    if (ScanBatch(strKey, &strValue, &fDeleted) && !fDeleted) return true;
    const leveldb::Status status = pdb->Get(leveldb::ReadOptions(), strKey, &strValue);
    return !status.IsNotFound();
}

// Needs a non-null pdb, which ReadPK() and ReadSmesg() check first.
int SecMsgDB::Read(const std::string& strKey, std::string& strValue) {
    bool fDeleted = false;
    if (ScanBatch(strKey, &strValue, &fDeleted)) return fDeleted ? 0 : 1;
    const leveldb::Status status = pdb->Get(leveldb::ReadOptions(), strKey, &strValue);
    if (status.ok()) return 1;
    if (status.IsNotFound()) return 0;
    DebugLogPrintf("LevelDB read failure: %s\n", status.ToString().c_str());
    return -1;
}

// Inside a batch, OK means only that the value is queued; a disk error shows up later in
// CommitBatch(). The batch and mapPending must change together, or reads would disagree with what
// gets committed.
leveldb::Status SecMsgDB::Write(const std::string& strKey, const std::string& strValue) {
    if (activeBatch) {
        activeBatch->Put(strKey, strValue);
        mapPending[strKey] = strValue;
        return leveldb::Status::OK();
    }
    leveldb::Status status = InjectedWriteStatus();
    if (status.ok()) status = pdb->Put(SyncWrite(), strKey, strValue);
    return status;
}

bool SecMsgDB::HasPK(const CKeyID& keyId) { return Has(PubKeyKey(keyId)); }

// False covers an absent key, a read error and bytes that do not parse; only the log tells them
// apart.
bool SecMsgDB::ReadPK(const CKeyID& keyId, CPublicKey& pubKey) {
    if (pdb == nullptr) return false;
    std::string strValue;
    if (Read(PubKeyKey(keyId), strValue) != 1) return false;
    try {
        CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss >> pubKey;
    } catch (const std::exception& e) {
        DebugLogPrintf("SecMsgDB::ReadPK() unserialize threw: %s.\n", e.what());
        return false;
    }
    return true;
}

bool SecMsgDB::PutPK(const CKeyID& keyId, const CPublicKey& pubKey) {
    if (pdb == nullptr) return false;
    const leveldb::Status status = Write(PubKeyKey(keyId), SerializedValue(pubKey));
    if (!status.ok()) {
        DebugLogPrintf("SecMsgDB write failure: %s\n", status.ToString().c_str());
        return false;
    }
    return true;
}

bool SecMsgDB::HasSmesg(const std::string& strKey) { return Has(strKey); }

bool SecMsgDB::ReadSmesg(const std::string& strKey, SecMsgStored& smsgStored) {
    if (pdb == nullptr) return false;
    std::string strValue;
    if (Read(strKey, strValue) != 1) return false;
    try {
        CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss >> smsgStored;
    } catch (const std::exception& e) {
        DebugLogPrintf("SecMsgDB::ReadSmesg() unserialize threw: %s.\n", e.what());
        return false;
    }
    return true;
}

bool SecMsgDB::PutSmesg(const std::string& strKey, const SecMsgStored& smsgStored) {
    if (pdb == nullptr) return false;
    const leveldb::Status status = Write(strKey, SerializedValue(smsgStored));
    if (!status.ok()) {
        DebugLogPrintf("SecMsgDB write failed: %s\n", status.ToString().c_str());
        return false;
    }
    return true;
}

bool SecMsgDB::DropSmesg(const std::string& strKey) {
    if (pdb == nullptr) return false;
    if (activeBatch) {
        activeBatch->Delete(strKey);
        // An empty entry is stored instead of removing the key from the map; otherwise Read()
        // would fall through to LevelDB and return the record about to be erased.
        mapPending[strKey] = std::nullopt;
        return true;
    }
    leveldb::Status status = InjectedWriteStatus();
    if (status.ok()) status = pdb->Delete(SyncWrite(), strKey);
    if (status.ok() || status.IsNotFound()) return true;
    DebugLogPrintf("SecMsgDB erase failed: %s\n", status.ToString().c_str());
    return false;
}

// A LevelDB iterator shows the database as it was when the iterator was created, so pending batch
// operations and later writes do not appear in the walk.
std::unique_ptr<leveldb::Iterator> SecMsgDB::NewIterator() const {
    if (pdb == nullptr) return nullptr;
    return std::unique_ptr<leveldb::Iterator>(pdb->NewIterator(leveldb::ReadOptions()));
}

bool SecMsgDB::StepTo(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey) {
    if (pdb == nullptr || it == nullptr || strPrefix.size() != SMSG_DB_PREFIX_LEN) return false;
    // Validity serves as the "walk has started" marker. An iterator the caller has already
    // positioned would move on at once, skipping the record it stood on.
    if (!it->Valid())
        it->Seek(strPrefix);
    else
        it->Next();
    if (!it->Valid()) return false;
    const leveldb::Slice key = it->key();
    // Keys are sorted bytewise, so those sharing a prefix are adjacent and the first mismatch ends
    // the walk. The length is tested first so that memcmp has two bytes to read.
    if (key.size() != SMSG_DB_MSG_KEY_LEN || std::memcmp(key.data(), strPrefix.data(), SMSG_DB_PREFIX_LEN) != 0)
        return false;
    // Copied because the slice points into memory that is valid only until the iterator moves.
    strKey = key.ToString();
    return true;
}

bool SecMsgDB::NextSmesg(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey,
                         SecMsgStored& smsgStored) {
    // The key is already set when parsing the value fails below, so strKey may have changed even
    // though the result is false.
    if (!StepTo(it, strPrefix, strKey)) return false;
    try {
        const leveldb::Slice value = it->value();
        CDataStream ss(value.data(), value.data() + value.size(), STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss >> smsgStored;
    } catch (const std::exception& e) {
        DebugLogPrintf("SecMsgDB::NextSmesg() unserialize threw: %s.\n", e.what());
        return false;
    }
    return true;
}

// The value is not parsed, so a damaged record does not stop this walk as it does NextSmesg().
bool SecMsgDB::NextSmesgKey(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey) {
    return StepTo(it, strPrefix, strKey);
}
