// The address manager: the peer addresses the node has heard of ("new") and those it has connected to
// ("tried"), and the choice of addresses for outgoing connections.
//
// Both tables are split into buckets whose positions come from keyed hashes of address groups (CNetAddr::GroupKey),
// so that one announcing peer, or one network range, can fill only a few of them:
//   H(...)       := double SHA-256 of the arguments, byte vectors with their compact-size length in front, numbers
//                   as 8 little-endian bytes
//   L(h)         := the first 8 bytes of h read as a little-endian unsigned 64-bit number
//   tried bucket := L(H(key, group, L(H(key, service key bytes)) mod 4)) mod 64
//   new bucket   := L(H(key, source group, L(H(key, group, source group)) mod 32)) mod 256
// An address group thus reaches at most 4 tried buckets and a source group at most 32 new buckets.
//
// Every "now" is the network-adjusted clock, and every random choice (the bucket key included) comes from the
// runtime's random source, so that tests pin both (util/time.h, util/random.h).
//
// The serialized state, and the address file "peers.dat" that holds it, are described in net/peersfile.h.
#pragma once

#include "net/netaddr.h"
#include "net/wirerecords.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CDataStream;
class CPeersFile;

// Table shapes.
inline constexpr int ADDRMAN_TRIED_BUCKET_COUNT = 64;
inline constexpr int ADDRMAN_TRIED_BUCKET_SIZE = 64;
inline constexpr int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 4;
inline constexpr int ADDRMAN_NEW_BUCKET_COUNT = 256;
inline constexpr int ADDRMAN_NEW_BUCKET_SIZE = 64;
inline constexpr int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 32;
// New buckets that may hold one address.
inline constexpr int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 4;
// Entries looked at when a full bucket must give one up.
inline constexpr int ADDRMAN_TRIED_VICTIM_CANDIDATES = 4;
inline constexpr int ADDRMAN_NEW_EVICTION_DRAWS = 4;
// Bytes of the bucket key drawn at construction.
inline constexpr size_t ADDRMAN_KEY_SIZE = 32;

// Samples handed to peers: this percentage of the entries, at most ADDRMAN_SAMPLE_MAX.
inline constexpr int ADDRMAN_SAMPLE_PERCENT = 23;
inline constexpr int ADDRMAN_SAMPLE_MAX = 2500;

// Staleness (CAddrmanEntry::IsStale).
inline constexpr int64_t ADDRMAN_RECENT_TRY_SECONDS = 60;             // tried this recently: never stale
inline constexpr int64_t ADDRMAN_MAX_FUTURE_SECONDS = 600;            // a time further ahead is bogus
inline constexpr int64_t ADDRMAN_HORIZON_SECONDS = 30 * 24 * 60 * 60; // not heard of for 30 days
inline constexpr int32_t ADDRMAN_RETRIES = 3;                         // failures of an address that never worked
inline constexpr int64_t ADDRMAN_MIN_FAIL_SECONDS = 7 * 24 * 60 * 60; // no success for 7 days ...
inline constexpr int32_t ADDRMAN_MAX_FAILURES = 10;                   // ... and this many failures since

// Selection weight (CAddrmanEntry::SelectionWeight): 600 / (600 + age), a hundredth for an address tried in the
// last 600 seconds, divided by 1.5 per failed attempt.
inline constexpr double ADDRMAN_WEIGHT_AGE_SECONDS = 600.0;
inline constexpr int64_t ADDRMAN_WEIGHT_RECENT_TRY_SECONDS = 600;
inline constexpr double ADDRMAN_WEIGHT_RECENT_TRY_FACTOR = 0.01;
inline constexpr double ADDRMAN_WEIGHT_ATTEMPT_DIVISOR = 1.5;
// Attempts beyond this many lower the weight no further (it is then below 6e-12 anyway). The count comes from
// the address file too: one division per attempt of a crafted 2^31 - 1 would take seconds, and a pick may need
// thousands of weights, all under the manager's lock.
inline constexpr int32_t ADDRMAN_WEIGHT_MAX_ATTEMPTS = 64;

// Updates of a known address's time (CAddrman::AddAddress, CAddrman::NoteConnected).
inline constexpr int64_t ADDRMAN_ONLINE_SECONDS = 24 * 60 * 60;    // an address seen this recently is online
inline constexpr int64_t ADDRMAN_ONLINE_UPDATE_INTERVAL = 60 * 60; // its time is refreshed at most this often
inline constexpr int64_t ADDRMAN_OFFLINE_UPDATE_INTERVAL = 24 * 60 * 60;
inline constexpr int64_t ADDRMAN_CONNECTED_UPDATE_SECONDS = 20 * 60;

// CAddrman::PickAddress: draws are in [0, 2^30), and a refused candidate raises the next one's chance by 1.2.
inline constexpr int ADDRMAN_PICK_RANGE = 1 << 30;
inline constexpr double ADDRMAN_PICK_FACTOR_STEP = 1.2;
// The bias is the percentage weight of new addresses.
inline constexpr int ADDRMAN_MAX_BIAS = 100;

class CAddrmanEntry : public CPeerAddress {
public:
    CAddrmanEntry();
    CAddrmanEntry(const CPeerAddress& addr, const CNetAddr& source);

    // Bucket positions under the manager's key (see the header comment).
    int TriedBucket(const std::vector<unsigned char>& vchKey) const;
    int NewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& source) const;

    // Not worth keeping or handing out: bogus or long unheard-of times, or too many failures.
    bool IsStale(int64_t nNow) const;
    // The chance, relative to others, that a pick accepts this entry.
    double SelectionWeight(int64_t nNow) const;

    // The 62-byte entry form of the address file (net/peersfile.h, which defines them). Reading resets the
    // fields that the file does not hold.
    void WriteTo(CDataStream& s) const;
    void ReadFrom(CDataStream& s);

    CNetAddr addrSource;  // the peer that announced the address
    int64_t nLastSuccess; // last successful connection; 0 = never
    int32_t nAttempts;    // connection attempts since the last success
    int32_t nRefCount;    // new buckets holding the entry (0 while in tried)
    bool fInTried;        // in a tried bucket
    int32_t nRandomPos;   // index in CAddrman::vRandom; -1 until placed
};

// Invariants, checked after every file read (CheckConsistency): an entry is either in exactly one tried bucket,
// the one TriedBucket names (fInTried set, nRefCount 0), or in 1 to 4 new buckets (nRefCount that number);
// nTriedCount + nNewCount = the number of entries = the length of vRandom; every address appears once.
class CAddrman {
public:
    CAddrman();
    CAddrman(const CAddrman&) = delete;
    CAddrman& operator=(const CAddrman&) = delete;

    // AddAddress; a created entry is logged. True when an entry was created.
    bool AddOne(const CPeerAddress& addr, const CNetAddr& source, int64_t nTimePenalty = 0);
    // AddAddress for each; true (after one log line) when at least one entry was created.
    bool AddList(const std::vector<CPeerAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty = 0);
    // A connection to the service was attempted, respectively is established, at nTime; an entry whose port
    // differs is left alone.
    void NoteAttempt(const CService& service, int64_t nTime);
    void NoteConnected(const CService& service, int64_t nTime);
    // The service answered: ApplySuccess.
    void RecordSuccess(const CService& service, int64_t nTime);
    // An address for an outgoing connection; nBias (0 .. 100) is the percentage weight of new addresses. The
    // default record when the manager is empty.
    CPeerAddress PickAddress(int nBias);
    // SampleAddresses: what "getaddr" answers.
    std::vector<CPeerAddress> GetAddresses();
    // Number of entries.
    size_t Size() const;

    // The serialized state, the body of "peers.dat" (defined in net/peersfile.cpp). ReadFrom throws
    // std::ios_base::failure when the data ends early or does not hold together, and then leaves the manager
    // empty (with the key it had before), never half-filled.
    void WriteTo(CDataStream& s) const;
    void ReadFrom(CDataStream& s);
    // Saves to, respectively restores from, the address file; false after ReportError.
    static bool Write(const CPeersFile& file, const CAddrman& addrman);
    static bool Read(const CPeersFile& file, CAddrman& addrman);

    // True when every invariant holds; otherwise false with the first broken one described in strError.
    bool CheckConsistency(std::string& strError) const;

private:
    friend class CAddrmanInspector; // tests

    void Clear() EXCLUSIVE_LOCKS_REQUIRED(cs);
    CAddrmanEntry* FindEntry(const CNetAddr& addr, int* pnId) EXCLUSIVE_LOCKS_REQUIRED(cs);
    CAddrmanEntry* CreateEntry(const CPeerAddress& addr, const CNetAddr& source, int* pnId)
        EXCLUSIVE_LOCKS_REQUIRED(cs);
    void SwapRandomOrder(size_t i, size_t j) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Removes a new entry that no bucket holds any more.
    void RemoveEntry(int nId) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Takes the entry's reference out of new bucket b, removing the entry with its last reference.
    void DropNewReference(int nId, int nBucket) EXCLUSIVE_LOCKS_REQUIRED(cs);

    bool AddAddress(const CPeerAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
        EXCLUSIVE_LOCKS_REQUIRED(cs);
    void EvictFromNewBucket(int nBucket) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void ApplySuccess(const CService& service, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void MoveToTried(CAddrmanEntry& entry, int nId, int nOriginBucket) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Slot of the tried bucket to give up: the least recently successful of a few drawn at random.
    int PickTriedVictim(int nBucket) EXCLUSIVE_LOCKS_REQUIRED(cs);
    std::vector<CPeerAddress> SampleAddresses() EXCLUSIVE_LOCKS_REQUIRED(cs);

    void ReadFromLocked(CDataStream& s) EXCLUSIVE_LOCKS_REQUIRED(cs);
    std::string FindInconsistency() const EXCLUSIVE_LOCKS_REQUIRED(cs);

    // Takes no other lock of the node while held.
    mutable CRecursiveMutex cs;
    std::vector<unsigned char> vchBucketKey GUARDED_BY(cs);
    int nNextId GUARDED_BY(cs);
    std::map<int, CAddrmanEntry> mapInfo GUARDED_BY(cs);
    // One entry per 16-byte address; the port is not part of the key.
    std::map<CNetAddr, int> mapAddrToId GUARDED_BY(cs);
    // Every id once, in a random order that samples shuffle further.
    std::vector<int> vRandom GUARDED_BY(cs);
    int nTriedCount GUARDED_BY(cs);
    std::vector<std::vector<int>> vvTried GUARDED_BY(cs);
    int nNewCount GUARDED_BY(cs);
    std::vector<std::set<int>> vvNew GUARDED_BY(cs);
};
