// The secure-messaging database "smsgDB" in the network-specific data directory: the key directory and the
// inbox, outbox and send queue. One LevelDB database is opened on first use and shared by short-lived SecMsgDB
// handles until secure messaging closes it.
//
// Keys (raw bytes, no length prefix) and values:
//   "pk" keyid:20                     -> public key: compact_size(len) bytes (33 or 65)
//   "im" timestamp:8 sample:8         -> SecMsgStored, a received message (inbox)
//   "sm" timestamp:8 sample:8         -> SecMsgStored, the outbox copy of a sent message
//   "qm" timestamp:8 sample:8         -> SecMsgStored, a sent message waiting for its proof of work
// timestamp is the message header's, little-endian exactly as at header offset 7; sample is the first 8 bytes of
// the payload (zeros when it is shorter). A walk over one prefix goes in key byte order, which is not time order.
//
//   SecMsgStored := nTimeReceived:int64 nStatus:uint8 nFolder:uint16 strToAddress:string
//                   strOutboxAddress:string vchMessage:byte_vector
//   vchMessage   := the 104 header bytes, then the payload (smsg/smsgmessage.h)
//
// Every read, write, erase and walk returns false at once on a handle that has no database, logs its failure and
// never throws to its caller. All use of a handle, its opening included, is under cs_smsgDB.
#pragma once

#include "crypto/key.h"
#include "crypto/keyid.h"
#include "smsg/smsgmessage.h"
#include "smsg/smsgstate.h"
#include "util/serialize.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr const char SMSG_DB_DIRECTORY_NAME[] = "smsgDB";
inline constexpr const char SMSG_DB_PREFIX_PUBKEY[] = "pk";
inline constexpr const char SMSG_DB_PREFIX_INBOX[] = "im";
inline constexpr const char SMSG_DB_PREFIX_OUTBOX[] = "sm";
inline constexpr const char SMSG_DB_PREFIX_QUEUE[] = "qm";
inline constexpr size_t SMSG_DB_PREFIX_LEN = 2;
inline constexpr size_t SMSG_DB_PK_KEY_LEN = SMSG_DB_PREFIX_LEN + 20;
inline constexpr size_t SMSG_DB_MSG_KEY_LEN = SMSG_DB_PREFIX_LEN + SMSG_TIMESTAMP_LEN + SMSG_SAMPLE_LEN;
// Bit of nStatus: the inbox message has not been shown yet.
inline constexpr uint8_t SMSG_MASK_UNREAD = 1 << 0;

// A message record of the inbox, outbox or send queue.
class SecMsgStored {
public:
    int64_t nTimeReceived = 0;
    uint8_t nStatus = 0;
    uint16_t nFolder = 0;
    std::string strToAddress;
    std::string strOutboxAddress;
    std::vector<unsigned char> vchMessage;

    IMPLEMENT_SERIALIZE(obj) {
        READWRITE(obj.nTimeReceived, obj.nStatus, obj.nFolder, obj.strToAddress, obj.strOutboxAddress, obj.vchMessage);
    }
};

// The 18-byte key of a message record under one of the message prefixes.
std::string SecMsgMessageKey(const char* pszPrefix, const SecMsgHeader& msg);
std::string SecMsgMessageKey(const char* pszPrefix, int64_t nTimestamp, const unsigned char* pPayload, size_t nPayload);

// Test seam, standing in for a full disk: when set, it is asked before every write that would reach LevelDB (a
// batch commit, a put or an erase outside a batch), and a true answer makes that write fail as an I/O error
// would, writing nothing. Never set in the node.
void SetSecMsgDbWriteFault(std::function<bool()> fault);

class SecMsgDB {
public:
    SecMsgDB() = default;
    // Drops a pending batch unwritten; the shared database stays open.
    ~SecMsgDB();
    SecMsgDB(const SecMsgDB&) = delete;
    SecMsgDB& operator=(const SecMsgDB&) = delete;

    // Takes the shared database, opening it when needed: a mode with 'c' creates it when missing, any other
    // mode needs the directory to exist. Once open, the mode is ignored.
    [[nodiscard]] bool open(const char* pszMode) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB);

    // A batch keeps, beside its operations, the last one of every key, so that a read through the handle costs one
    // lookup however long the batch grows (the chain's key scan puts every key of the chain into one).
    bool BeginBatch();
    // One synchronous write of the batch, which is dropped whatever the outcome; false without a batch.
    [[nodiscard]] bool CommitBatch();
    bool AbortBatch();
    // Whether the pending batch has an operation on the key; the last one decides the value and the flag.
    bool ScanBatch(const std::string& strKey, std::string* pValue, bool* pDeleted) const;

    // True when the batch puts the key; otherwise true unless LevelDB says "not found" (any other read error
    // counts as present). A delete in the batch does not hide a record the database still holds.
    bool HasPK(const CKeyID& keyId);
    [[nodiscard]] bool ReadPK(const CKeyID& keyId, CPublicKey& pubKey);
    [[nodiscard]] bool PutPK(const CKeyID& keyId, const CPublicKey& pubKey);

    bool HasSmesg(const std::string& strKey);
    [[nodiscard]] bool ReadSmesg(const std::string& strKey, SecMsgStored& smsgStored);
    [[nodiscard]] bool PutSmesg(const std::string& strKey, const SecMsgStored& smsgStored);
    // True also when the key is not stored.
    [[nodiscard]] bool DropSmesg(const std::string& strKey);

    // An iterator over the shared database (default read options), not positioned; null without a database.
    std::unique_ptr<leveldb::Iterator> NewIterator() const;
    // Steps the walk over one 2-byte prefix: seeks to it on an iterator not positioned yet, else moves on. False
    // at the end, at a key of another length or prefix, and at a record that does not parse (logged). A call after
    // the end, where the iterator is no longer positioned, seeks again: a walk stops at its first false.
    [[nodiscard]] bool NextSmesg(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey,
                                 SecMsgStored& smsgStored);
    [[nodiscard]] bool NextSmesgKey(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey);

    // Closes and releases the shared database when it is open (stopping and disabling secure messaging).
    static void CloseShared() EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB);
    static bool IsSharedOpen() EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB);

private:
    bool Has(const std::string& strKey);
    // 1 found (value set), 0 absent (deleted in the batch or not stored), -1 read error (logged).
    int Read(const std::string& strKey, std::string& strValue);
    leveldb::Status Write(const std::string& strKey, const std::string& strValue);
    bool StepTo(leveldb::Iterator* it, const std::string& strPrefix, std::string& strKey);

    void DropBatch();

    leveldb::DB* pdb = nullptr;
    std::unique_ptr<leveldb::WriteBatch> activeBatch;
    // The last pending operation of each key of the batch: the value put, or none for an erase.
    std::unordered_map<std::string, std::optional<std::string>> mapPending;
};
