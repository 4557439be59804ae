// A short-lived handle on one database file of the environment, with typed records, transactions and the
// rewrite of a whole file.
//
// Records of every file (a Berkeley DB B-tree named "main"; keys in Berkeley DB's byte order):
//   record  := key value
//   key     := kind                      a text alone ("version", "minversion", "bestblock", ...)
//            | kind part                 a record kind and its second part ("name" address, "pool" index, ...)
//   kind    := compact_size(n) byte*n    the serialized text, so that the records of one kind are contiguous
//   part    := the serialization of the second half of the key (a text, a 64-bit index, a 256-bit hash ...)
//   value   := the serialization of the record's object
// Keys and values are serialized as util/serialize.h says, with stream kind STREAM_DISK and version
// CLIENT_VERSION_NUMBER. Every file carries "version" := int32, written when the file is created.
#pragma once

#include "util/serialize.h"
#include "util/streams.h"
#include "wallet/dbenv.h"

#include <cstdint>
#include <db_cxx.h>
#include <exception>
#include <string>

// The serialized text key "version": its length, then the letters.
inline constexpr const char DB_VERSION_KEY[] = "version";
inline constexpr unsigned char DB_VERSION_KEY_BYTES[] = {7, 'v', 'e', 'r', 's', 'i', 'o', 'n'};
// The rewrite of a file builds its copy under this suffix of the file's name...
inline constexpr const char DB_REWRITE_COPY_SUFFIX[] = ".rewrite";
// ...and keeps the old file under this one until the copy has its name. An open finds a missing file here.
inline constexpr const char DB_REWRITE_SIDE_SUFFIX[] = ".rewrite-old";
// What the key and value streams of a record reserve before serializing, so that most records need no growth.
inline constexpr size_t DB_KEY_RESERVE_BYTES = 1000;
inline constexpr size_t DB_VALUE_RESERVE_BYTES = 10000;
// CursorNext's answer when Berkeley DB returned no buffer for a key or a value.
inline constexpr int DB_CURSOR_NO_BUFFER = 99999;

class CDB {
protected:
    // The environment's shared handle of the file (not owned); null without a file or once closed.
    Db* pHandle;
    std::string strFile;
    // The transaction begun through this handle; every read, write, erase and test runs in it.
    DbTxn* pActiveTxn;
    // The mode had neither "+" nor "w".
    bool fReadOnlyMode;
    CDBEnv& env;

public:
    // Opens the file in the environment (opened first, on the network-specific data directory, when needed); a
    // file that a rewrite left under its side name only is first restored.
    // Mode letters: "c" creates a missing file (with its "version" record); without "+" and "w" the handle is
    // read-only. A null file name gives a handle on nothing, on which every record operation fails. Throws
    // std::runtime_error when the environment or the file cannot be opened.
    explicit CDB(const char* pszFile, const char* pszMode = "r+", CDBEnv& envIn = dbEnvironment);
    ~CDB() { CloseDatabase(); }
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    // Aborts an open transaction, checkpoints (always for a handle that could write) and ends this handle's use
    // of the file; the shared handle stays open. Does nothing the second time.
    void CloseDatabase();

    // False for a missing record and for a value that does not decode as T.
    template <typename K, typename T> bool ReadRecord(const K& key, T& value) {
        if (pHandle == nullptr) return false;
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(DB_KEY_RESERVE_BYTES);
        ssKey << key;
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        int nResult = 0;
        if (!ReadBytes(ssKey, ssValue, nResult)) return false;
        try {
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return nResult == 0;
    }

    // Without fOverwrite, an existing record is kept and the write returns false.
    template <typename K, typename T> bool Write(const K& key, const T& value, bool fOverwrite = true) {
        if (pHandle == nullptr || fReadOnlyMode) return false;
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(DB_KEY_RESERVE_BYTES);
        ssKey << key;
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssValue.reserve(DB_VALUE_RESERVE_BYTES);
        ssValue << value;
        return WriteBytes(ssKey, ssValue, fOverwrite);
    }

    // Erasing a missing record succeeds.
    template <typename K> bool Erase(const K& key) {
        if (pHandle == nullptr || fReadOnlyMode) return false;
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(DB_KEY_RESERVE_BYTES);
        ssKey << key;
        return EraseBytes(ssKey);
    }

    template <typename K> bool HasKey(const K& key) {
        if (pHandle == nullptr) return false;
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(DB_KEY_RESERVE_BYTES);
        ssKey << key;
        return HasBytes(ssKey);
    }

    // A cursor outside any transaction, or null; the caller closes it.
    Dbc* OpenCursor();
    // Moves the cursor (fFlags, as Dbc::get takes them) and fills both streams with the record it reached (kind
    // STREAM_DISK, read position 0). With DB_SET, DB_SET_RANGE, DB_GET_BOTH or DB_GET_BOTH_RANGE the key
    // stream's unread bytes are the key searched for, and with the last two the value stream's the value.
    // Returns 0, Berkeley DB's code (DB_NOTFOUND after the last record), or DB_CURSOR_NO_BUFFER.
    int CursorNext(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, u_int32_t fFlags = DB_NEXT);

    // One transaction at a time; closing the handle aborts one still open.
    bool TxnBegin();
    bool TxnCommit();
    bool TxnAbort();

    // Replaces the file by a fresh copy of its records, leaving out those whose key begins with pszSkip (when
    // given) and with "version" set to CLIENT_VERSION_NUMBER. Waits until the file is idle (false when shutdown
    // begins first) and holds cs_env throughout. The old file moves to its side name, the complete copy takes the
    // file's name, and only then does the old file go; any failure returns false with the old file back under
    // its name (or, should even that move fail, under its side name, from where the next open restores it).
    static bool RewriteFile(const std::string& strFile, const char* pszSkip = nullptr, CDBEnv& env = dbEnvironment);

private:
    // The untyped halves of the record operations. Each wipes the key and value bytes it was given once
    // Berkeley DB is done with them.
    bool ReadBytes(CDataStream& ssKey, CDataStream& ssValue, int& nResultRet);
    bool WriteBytes(CDataStream& ssKey, CDataStream& ssValue, bool fOverwrite);
    bool EraseBytes(CDataStream& ssKey);
    bool HasBytes(CDataStream& ssKey);

    static bool RewriteIdleFile(CDBEnv& env, const std::string& strFile, const char* pszSkip)
        EXCLUSIVE_LOCKS_REQUIRED(env.cs_env);
};
