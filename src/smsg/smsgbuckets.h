// The ten-minute buckets: every message of the last 48 hours, whoever it is for, filed by its timestamp so that
// it can be passed on to other nodes. Each bucket is an append-only file plus an in-memory index of its
// messages with a 32-bit hash over that index, by which two nodes compare buckets.
//
// Files, in the folder "smsgStore" of the network-specific data directory:
//   bucketfile  := <bucket time in decimal> "_01.dat"     the bucket's messages in the order they were stored
//   lockedfile  := <bucket time in decimal> "_01_wl.dat"  messages that arrived while the wallet was locked and
//                                                         wait for the unlock scan; no index, no duplicate test
//   file        := record*                                no file header, no padding
//   record      := header payload                         (smsg/smsgmessage.h)
//   header      := 104 bytes; version byte (offset 4) 1, nPayload (offset 100) at most SMSG_MAX_MSG_WORST
//   payload     := nPayload bytes
// A reader stops a file at a header that breaks these rules or at a record that runs past the end of the file.
//
// bucket time := timestamp / 600 * 600 (integer division). hash := XXH32, seed 1, over the 8-byte samples of the
// bucket's entries concatenated in entry order.
#pragma once

#include "smsg/smsgmessage.h"
#include "smsg/smsgstate.h"

#include <boost/filesystem/path.hpp>

#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// How long every message is held: 48 hours.
inline constexpr int64_t SMSG_RETENTION = 172800;
// A bucket spans ten minutes.
inline constexpr int64_t SMSG_BUCKET_LEN = 600;
// Message and bucket times up to this far ahead of the clock are accepted.
inline constexpr int64_t SMSG_TIME_LEEWAY = 60;
inline constexpr uint32_t SMSG_BUCKET_HASH_SEED = 1;
inline constexpr const char SMSG_STORE_DIRECTORY_NAME[] = "smsgStore";
inline constexpr const char SMSG_BUCKET_FILE_SUFFIX[] = "_01.dat";
inline constexpr const char SMSG_LOCKED_FILE_SUFFIX[] = "_01_wl.dat";

inline int64_t SecMsgBucketTime(int64_t nTimestamp) { return nTimestamp / SMSG_BUCKET_LEN * SMSG_BUCKET_LEN; }

// One message of a bucket. Two entries with equal timestamp and sample are the same message; the file offset
// takes no part in the order.
class SecMsgBucketEntry {
public:
    int64_t timestamp = 0;
    unsigned char sample[SMSG_SAMPLE_LEN] = {};
    int64_t offset = 0;

    SecMsgBucketEntry() = default;
    SecMsgBucketEntry(int64_t nTimestamp, const unsigned char* pSample, int64_t nOffset = 0)
        : timestamp(nTimestamp), offset(nOffset) {
        std::memcpy(sample, pSample, SMSG_SAMPLE_LEN);
    }

    friend bool operator<(const SecMsgBucketEntry& a, const SecMsgBucketEntry& b) {
        if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
        return std::memcmp(a.sample, b.sample, SMSG_SAMPLE_LEN) < 0;
    }
};

class SecMsgBucket {
public:
    int64_t changeTime = 0;  // seconds, when hash was last recomputed
    uint32_t hash = 0;       // over the samples of entries
    uint32_t lockCount = 0;  // housekeeping passes left before the lock for lockPeerId runs out; 0: not locked
    uint32_t lockPeerId = 0; // secure-messaging number of the peer holding the lock; 0: none
    std::set<SecMsgBucketEntry> entries;

    // Sets changeTime to now and recomputes hash.
    void hashBucket();
};

// Bucket time -> bucket, ascending. operator[] creates an empty bucket that stays until housekeeping drops it.
extern std::map<int64_t, SecMsgBucket> secMsgBuckets GUARDED_BY(cs_smsg);

// The folder and the two file names of a bucket time.
boost::filesystem::path SecMsgStoreDirectory();
boost::filesystem::path SecMsgBucketFilePath(int64_t nBucketTime);
boost::filesystem::path SecMsgLockedFilePath(int64_t nBucketTime);

// Files the message into its bucket: 0 stored, 1 not stored (refused or failed, logged). The message must lie
// between now - SMSG_RETENTION and now + 60 and be new to its bucket; the header must state nPayload. A write
// that fails is cut off the file again, so the file never keeps a partial record. With fHashBucket the bucket's
// hash is recomputed (a caller storing a bunch does it once at the end).
int SecureMsgStore(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload, bool fHashBucket)
    EXCLUSIVE_LOCKS_REQUIRED(cs_smsg);
int SecureMsgStore(const SecMsgHeader& msg, bool fHashBucket) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg);

// Reads the entry's record, header then payload, from its bucket file: 0 read, 1 failed.
int SecureMsgRetrieve(const SecMsgBucketEntry& entry, std::vector<unsigned char>& vchData);

// Appends the message to its bucket's "_01_wl.dat" file for the unlock scan: 0 kept, 1 failed. The same time
// window as storing.
int SecureMsgStoreUnscanned(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload);

// Rebuilds the index of every live bucket file and deletes expired ones; always 0.
int SecureMsgBuildBucketSet();

// Reads the record at the file's position: 1 a whole record (header read; the payload too when pPayload is
// given, else skipped), 0 the end of the file, -1 a broken record (logged; the file is to be given up). nFileSize
// is the file's length; nothing is allocated before the stated length is known to fit in it.
int SecMsgReadRecord(FILE* file, int64_t nFileSize, SecMsgHeader& header, std::vector<unsigned char>* pPayload);

// The time of a file of the folder, the decimal text before the first "_" of its name; false when there is none.
bool SecMsgFileTime(const std::string& strFileName, int64_t& nTime);
// Walks the bucket files of the store that are not held for a locked wallet, in no set order: an expired file
// is removed (logged), a name without a time is passed over, and fn gets each live file with its bucket time and
// returns false to end the walk. nFiles counts every ".dat" file looked at. False when the store does not exist.
bool ForEachLiveBucketFile(int64_t nNow, unsigned int& nFiles,
                           const std::function<bool(const boost::filesystem::path& path, int64_t nFileTime)>& fn);

// Test seam, standing in for a full disk: when set, it is asked before each record write, and a true answer makes
// the write stop after the header as a failing disk would. Never set in the node.
void SetSecMsgBucketWriteFault(std::function<bool()> fault);

// The time in the local time zone as "%Y-%m-%d %H:%M:%S %z", written into the buffer too.
std::string FormatTimeLocal(int64_t nTime, char* pBuffer, size_t nBufferSize);
// "1023 bytes", "1.00 KB", "1.50 MB", ...: binary units up to TB, two decimals.
std::string FormatByteSize(uint64_t nBytes);
