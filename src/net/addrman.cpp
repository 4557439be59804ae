#include "net/addrman.h"

#include "util/logging.h"
#include "util/random.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/time.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// L(h): the first 8 bytes of the digest, little-endian whatever the host.
uint64_t LeadingWord(const uint256& hash) {
    uint64_t n = 0;
    for (int i = 7; i >= 0; i--)
        n = (n << 8) | hash.begin()[i];
    return n;
}

// H(key, a, b) and H(key, a, n) of the header comment.
uint64_t KeyedHash(const std::vector<unsigned char>& vchKey, const std::vector<unsigned char>& vchA,
                   const std::vector<unsigned char>& vchB) {
    CSha256Writer hasher(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    hasher << vchKey << vchA << vchB;
    return LeadingWord(hasher.GetHash());
}

uint64_t KeyedHash(const std::vector<unsigned char>& vchKey, const std::vector<unsigned char>& vchA, uint64_t n) {
    CSha256Writer hasher(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    hasher << vchKey << vchA;
    WriteLE(hasher, n);
    return LeadingWord(hasher.GetHash());
}

uint64_t KeyedHash(const std::vector<unsigned char>& vchKey, const std::vector<unsigned char>& vchA) {
    CSha256Writer hasher(STREAM_HASHING, NODE_PROTOCOL_VERSION);
    hasher << vchKey << vchA;
    return LeadingWord(hasher.GetHash());
}

// An address time is 32 bits wide; arithmetic on it is done in 64 bits and brought back into range.
uint32_t ClampTime(int64_t nTime) {
    return static_cast<uint32_t>(std::clamp<int64_t>(nTime, 0, std::numeric_limits<uint32_t>::max()));
}

bool SameService(const CPeerAddress& entry, const CService& service) {
    return static_cast<const CService&>(entry) == service;
}

} // namespace

// ---- CAddrmanEntry ----

CAddrmanEntry::CAddrmanEntry() : nLastSuccess(0), nAttempts(0), nRefCount(0), fInTried(false), nRandomPos(-1) {}

CAddrmanEntry::CAddrmanEntry(const CPeerAddress& addr, const CNetAddr& source)
    : CPeerAddress(addr), addrSource(source), nLastSuccess(0), nAttempts(0), nRefCount(0), fInTried(false),
      nRandomPos(-1) {}

int CAddrmanEntry::TriedBucket(const std::vector<unsigned char>& vchKey) const {
    const uint64_t nSlot = KeyedHash(vchKey, KeyBytes()) % ADDRMAN_TRIED_BUCKETS_PER_GROUP;
    return static_cast<int>(KeyedHash(vchKey, GroupKey(), nSlot) % ADDRMAN_TRIED_BUCKET_COUNT);
}

int CAddrmanEntry::NewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& source) const {
    const std::vector<unsigned char> vchSourceGroup = source.GroupKey();
    const uint64_t nSlot = KeyedHash(vchKey, GroupKey(), vchSourceGroup) % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP;
    return static_cast<int>(KeyedHash(vchKey, vchSourceGroup, nSlot) % ADDRMAN_NEW_BUCKET_COUNT);
}

bool CAddrmanEntry::IsStale(int64_t nNow) const {
    // Comparisons are written against nNow so that times read from a file cannot overflow them.
    if (nLastTry != 0 && nLastTry >= nNow - ADDRMAN_RECENT_TRY_SECONDS) return false;
    if (nTime == 0 || nTime > nNow + ADDRMAN_MAX_FUTURE_SECONDS) return true;
    if (nNow - nTime > ADDRMAN_HORIZON_SECONDS) return true;
    if (nLastSuccess == 0 && nAttempts >= ADDRMAN_RETRIES) return true;
    if (nLastSuccess < nNow - ADDRMAN_MIN_FAIL_SECONDS && nAttempts >= ADDRMAN_MAX_FAILURES) return true;
    return false;
}

double CAddrmanEntry::SelectionWeight(int64_t nNow) const {
    const int64_t nAge = std::max<int64_t>(0, nNow - nTime);
    double dChance = ADDRMAN_WEIGHT_AGE_SECONDS / (ADDRMAN_WEIGHT_AGE_SECONDS + static_cast<double>(nAge));
    // Also when the last try lies in the future.
    if (nLastTry > nNow - ADDRMAN_WEIGHT_RECENT_TRY_SECONDS) dChance *= ADDRMAN_WEIGHT_RECENT_TRY_FACTOR;
    const int32_t nCounted = std::min(nAttempts, ADDRMAN_WEIGHT_MAX_ATTEMPTS);
    for (int32_t n = 0; n < nCounted; n++)
        dChance /= ADDRMAN_WEIGHT_ATTEMPT_DIVISOR;
    return dChance;
}

// ---- CAddrman ----

CAddrman::CAddrman() {
    LOCK(cs);
    vchBucketKey.resize(ADDRMAN_KEY_SIZE);
    GetRandomBytes(vchBucketKey.data(), vchBucketKey.size());
    Clear();
}

void CAddrman::Clear() {
    nNextId = 0;
    mapInfo.clear();
    mapAddrToId.clear();
    vRandom.clear();
    nTriedCount = 0;
    vvTried.assign(ADDRMAN_TRIED_BUCKET_COUNT, std::vector<int>());
    nNewCount = 0;
    vvNew.assign(ADDRMAN_NEW_BUCKET_COUNT, std::set<int>());
}

CAddrmanEntry* CAddrman::FindEntry(const CNetAddr& addr, int* pnId) {
    const auto it = mapAddrToId.find(addr);
    if (it == mapAddrToId.end()) return nullptr;
    if (pnId != nullptr) *pnId = it->second;
    return &mapInfo.at(it->second);
}

CAddrmanEntry* CAddrman::CreateEntry(const CPeerAddress& addr, const CNetAddr& source, int* pnId) {
    const int nId = nNextId++;
    CAddrmanEntry& entry = mapInfo[nId] = CAddrmanEntry(addr, source);
    mapAddrToId[addr] = nId;
    entry.nRandomPos = static_cast<int32_t>(vRandom.size());
    vRandom.push_back(nId);
    if (pnId != nullptr) *pnId = nId;
    return &entry;
}

void CAddrman::SwapRandomOrder(size_t i, size_t j) {
    if (i == j) return;
    const int nIdI = vRandom[i];
    const int nIdJ = vRandom[j];
    mapInfo.at(nIdI).nRandomPos = static_cast<int32_t>(j);
    mapInfo.at(nIdJ).nRandomPos = static_cast<int32_t>(i);
    vRandom[i] = nIdJ;
    vRandom[j] = nIdI;
}

void CAddrman::RemoveEntry(int nId) {
    const auto it = mapInfo.find(nId);
    SwapRandomOrder(static_cast<size_t>(it->second.nRandomPos), vRandom.size() - 1);
    vRandom.pop_back();
    mapAddrToId.erase(it->second);
    mapInfo.erase(it);
    nNewCount--;
}

void CAddrman::DropNewReference(int nId, int nBucket) {
    vvNew[nBucket].erase(nId);
    CAddrmanEntry& entry = mapInfo.at(nId);
    if (--entry.nRefCount == 0) RemoveEntry(nId);
}

bool CAddrman::AddAddress(const CPeerAddress& addr, const CNetAddr& source, int64_t nTimePenalty) {
    if (!addr.IsGloballyRoutable()) return false;
    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nRecordTime = addr.nTime;

    bool fNew = false;
    int nId = -1;
    CAddrmanEntry* pEntry = FindEntry(addr, &nId);
    if (pEntry != nullptr) {
        // The time of an address that is online moves forward at most hourly, of others at most daily, so that
        // peers repeating each other do not keep it artificially fresh.
        const int64_t nInterval = nNow - nRecordTime < ADDRMAN_ONLINE_SECONDS ? ADDRMAN_ONLINE_UPDATE_INTERVAL
                                                                              : ADDRMAN_OFFLINE_UPDATE_INTERVAL;
        if (addr.nTime != 0 && (pEntry->nTime == 0 || pEntry->nTime < nRecordTime - nInterval - nTimePenalty))
            pEntry->nTime = ClampTime(nRecordTime - nTimePenalty);
        pEntry->nServices |= addr.nServices;

        // Only news earns another bucket reference.
        if (addr.nTime == 0 || (pEntry->nTime != 0 && pEntry->nTime >= addr.nTime)) return false;
        if (pEntry->fInTried) return false;
        if (pEntry->nRefCount >= ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;
        // Each further reference is half as likely as the one before.
        if (pEntry->nRefCount > 0 && GetRandomIntBelow(1 << pEntry->nRefCount) != 0) return false;
    } else {
        pEntry = CreateEntry(addr, source, &nId);
        pEntry->nTime = ClampTime(nRecordTime - nTimePenalty);
        nNewCount++;
        fNew = true;
    }

    const int nBucket = pEntry->NewBucket(vchBucketKey, source);
    std::set<int>& bucket = vvNew[nBucket];
    if (bucket.count(nId) != 0) return fNew;
    pEntry->nRefCount++;
    // The eviction leaves this entry alone: it is not in the bucket yet.
    if (bucket.size() >= static_cast<size_t>(ADDRMAN_NEW_BUCKET_SIZE)) EvictFromNewBucket(nBucket);
    bucket.insert(nId);
    return fNew;
}

void CAddrman::EvictFromNewBucket(int nBucket) {
    const std::set<int>& bucket = vvNew[nBucket];
    const int64_t nNow = GetNetworkAdjustedTime();
    for (int nId : bucket) {
        if (mapInfo.at(nId).IsStale(nNow)) {
            DropNewReference(nId, nBucket);
            return;
        }
    }

    int anDraws[ADDRMAN_NEW_EVICTION_DRAWS];
    for (int& nDraw : anDraws)
        nDraw = GetRandomIntBelow(static_cast<int>(bucket.size()));
    int nOldest = -1;
    uint32_t nOldestTime = 0;
    int nPos = 0;
    for (int nId : bucket) {
        if (std::find(std::begin(anDraws), std::end(anDraws), nPos) != std::end(anDraws)) {
            const uint32_t nEntryTime = mapInfo.at(nId).nTime;
            if (nOldest < 0 || nEntryTime < nOldestTime) {
                nOldest = nId;
                nOldestTime = nEntryTime;
            }
        }
        nPos++;
    }
    if (nOldest >= 0) DropNewReference(nOldest, nBucket);
}

void CAddrman::ApplySuccess(const CService& service, int64_t nTime) {
    int nId = -1;
    CAddrmanEntry* pEntry = FindEntry(service, &nId);
    if (pEntry == nullptr || !SameService(*pEntry, service)) return;

    pEntry->nLastSuccess = nTime;
    pEntry->nLastTry = nTime;
    pEntry->nTime = ClampTime(nTime);
    pEntry->nAttempts = 0;
    if (pEntry->fInTried) return;

    const int nStart = GetRandomIntBelow(ADDRMAN_NEW_BUCKET_COUNT);
    for (int n = 0; n < ADDRMAN_NEW_BUCKET_COUNT; n++) {
        const int nBucket = (nStart + n) % ADDRMAN_NEW_BUCKET_COUNT;
        if (vvNew[nBucket].count(nId) != 0) {
            DebugLogPrintf("Moving %s to tried\n", service.Format().c_str());
            MoveToTried(*pEntry, nId, nBucket);
            return;
        }
    }
}

void CAddrman::MoveToTried(CAddrmanEntry& entry, int nId, int nOriginBucket) {
    for (std::set<int>& bucket : vvNew)
        if (bucket.erase(nId) != 0) entry.nRefCount--;
    nNewCount--;

    const int nTried = entry.TriedBucket(vchBucketKey);
    std::vector<int>& tried = vvTried[nTried];
    if (tried.size() < static_cast<size_t>(ADDRMAN_TRIED_BUCKET_SIZE)) {
        tried.push_back(nId);
        nTriedCount++;
        entry.fInTried = true;
        return;
    }

    // The bucket is full: one of its entries goes back to the new table, to its own new bucket when that has
    // room, else to the bucket the moving entry has just left.
    const int nSlot = PickTriedVictim(nTried);
    const int nVictim = tried[nSlot];
    CAddrmanEntry& victim = mapInfo.at(nVictim);
    const int nVictimBucket = victim.NewBucket(vchBucketKey, victim.addrSource);
    victim.fInTried = false;
    victim.nRefCount = 1;
    if (vvNew[nVictimBucket].size() < static_cast<size_t>(ADDRMAN_NEW_BUCKET_SIZE))
        vvNew[nVictimBucket].insert(nVictim);
    else
        vvNew[nOriginBucket].insert(nVictim);
    nNewCount++;
    tried[nSlot] = nId;
    entry.fInTried = true;
}

int CAddrman::PickTriedVictim(int nBucket) {
    std::vector<int>& tried = vvTried[nBucket];
    const int nSize = static_cast<int>(tried.size());
    int nBest = -1;
    int64_t nBestSuccess = 0;
    for (int i = 0; i < ADDRMAN_TRIED_VICTIM_CANDIDATES && i < nSize; i++) {
        const int j = i + GetRandomIntBelow(nSize - i);
        std::swap(tried[i], tried[j]);
        const int64_t nLastSuccess = mapInfo.at(tried[i]).nLastSuccess;
        if (nBest < 0 || nLastSuccess < nBestSuccess) {
            nBest = i;
            nBestSuccess = nLastSuccess;
        }
    }
    return nBest;
}

std::vector<CPeerAddress> CAddrman::SampleAddresses() {
    std::vector<CPeerAddress> vAddr;
    const size_t n = vRandom.size();
    if (n == 0) return vAddr;
    const size_t nWanted = std::min<size_t>(ADDRMAN_SAMPLE_PERCENT * n / 100, ADDRMAN_SAMPLE_MAX);
    const int64_t nNow = GetNetworkAdjustedTime();
    for (size_t i = 0; i < n && vAddr.size() < nWanted; i++) {
        SwapRandomOrder(i, i + static_cast<size_t>(GetRandomIntBelow(static_cast<int>(n - i))));
        const CAddrmanEntry& entry = mapInfo.at(vRandom[i]);
        if (!entry.IsStale(nNow)) vAddr.push_back(entry);
    }
    return vAddr;
}

bool CAddrman::AddOne(const CPeerAddress& addr, const CNetAddr& source, int64_t nTimePenalty) {
    LOCK(cs);
    const bool fNew = AddAddress(addr, source, nTimePenalty);
    if (fNew)
        DebugLogPrintf("Added %s from %s: %i tried, %i new\n", addr.FormatIpPort().c_str(), source.Format().c_str(),
                       nTriedCount, nNewCount);
    return fNew;
}

bool CAddrman::AddList(const std::vector<CPeerAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty) {
    LOCK(cs);
    int nAdded = 0;
    for (const CPeerAddress& addr : vAddr)
        if (AddAddress(addr, source, nTimePenalty)) nAdded++;
    if (nAdded == 0) return false;
    DebugLogPrintf("Added %i addresses from %s: %i tried, %i new\n", nAdded, source.Format().c_str(), nTriedCount,
                   nNewCount);
    return true;
}

void CAddrman::NoteAttempt(const CService& service, int64_t nTime) {
    LOCK(cs);
    CAddrmanEntry* pEntry = FindEntry(service, nullptr);
    if (pEntry == nullptr || !SameService(*pEntry, service)) return;
    pEntry->nLastTry = nTime;
    pEntry->nAttempts++;
}

void CAddrman::NoteConnected(const CService& service, int64_t nTime) {
    LOCK(cs);
    CAddrmanEntry* pEntry = FindEntry(service, nullptr);
    if (pEntry == nullptr || !SameService(*pEntry, service)) return;
    if (nTime - pEntry->nTime > ADDRMAN_CONNECTED_UPDATE_SECONDS) pEntry->nTime = ClampTime(nTime);
}

void CAddrman::RecordSuccess(const CService& service, int64_t nTime) {
    LOCK(cs);
    ApplySuccess(service, nTime);
}

CPeerAddress CAddrman::PickAddress(int nBias) {
    LOCK(cs);
    if (vRandom.empty()) return CPeerAddress();

    nBias = std::clamp(nBias, 0, ADDRMAN_MAX_BIAS);
    const double dTriedWeight = std::sqrt(static_cast<double>(nTriedCount)) * (ADDRMAN_MAX_BIAS - nBias);
    const double dNewWeight = std::sqrt(static_cast<double>(nNewCount)) * nBias;
    const int nTableDraw = GetRandomIntBelow(ADDRMAN_PICK_RANGE);
    bool fTried = dTriedWeight > (dTriedWeight + dNewWeight) * nTableDraw / ADDRMAN_PICK_RANGE;
    // The search below only ends in a table with entries; the weights alone miss that for a bias of 100 with
    // an empty new table.
    if (nTriedCount == 0)
        fTried = false;
    else if (nNewCount == 0)
        fTried = true;

    const int64_t nNow = GetNetworkAdjustedTime();
    double dFactor = 1.0;
    while (true) {
        const CAddrmanEntry* pEntry = nullptr;
        if (fTried) {
            int nBucket;
            do {
                nBucket = GetRandomIntBelow(ADDRMAN_TRIED_BUCKET_COUNT);
            } while (vvTried[nBucket].empty());
            const std::vector<int>& tried = vvTried[nBucket];
            pEntry = &mapInfo.at(tried[GetRandomIntBelow(static_cast<int>(tried.size()))]);
        } else {
            int nBucket;
            do {
                nBucket = GetRandomIntBelow(ADDRMAN_NEW_BUCKET_COUNT);
            } while (vvNew[nBucket].empty());
            const std::set<int>& bucket = vvNew[nBucket];
            auto it = bucket.begin();
            std::advance(it, GetRandomIntBelow(static_cast<int>(bucket.size())));
            pEntry = &mapInfo.at(*it);
        }
        const int nDraw = GetRandomIntBelow(ADDRMAN_PICK_RANGE);
        if (pEntry->SelectionWeight(nNow) * dFactor * ADDRMAN_PICK_RANGE > nDraw) return *pEntry;
        dFactor *= ADDRMAN_PICK_FACTOR_STEP;
    }
}

std::vector<CPeerAddress> CAddrman::GetAddresses() {
    LOCK(cs);
    return SampleAddresses();
}

size_t CAddrman::Size() const {
    // Taken rather than skipped: an unlocked read of a vector that another thread grows is a data race. The
    // lock takes no other lock under it, so callers holding any node lock may ask.
    LOCK(cs);
    return vRandom.size();
}

bool CAddrman::CheckConsistency(std::string& strError) const {
    LOCK(cs);
    strError = FindInconsistency();
    return strError.empty();
}

std::string CAddrman::FindInconsistency() const {
    if (vRandom.size() != mapInfo.size()) return "vRandom and mapInfo differ in size";
    if (mapAddrToId.size() != mapInfo.size()) return "mapAddrToId and mapInfo differ in size";
    if (vvTried.size() != static_cast<size_t>(ADDRMAN_TRIED_BUCKET_COUNT) ||
        vvNew.size() != static_cast<size_t>(ADDRMAN_NEW_BUCKET_COUNT))
        return "wrong number of buckets";
    for (size_t i = 0; i < vRandom.size(); i++) {
        const auto it = mapInfo.find(vRandom[i]);
        if (it == mapInfo.end()) return FormatString("vRandom names unknown id %d", vRandom[i]);
        if (it->second.nRandomPos != static_cast<int32_t>(i)) return FormatString("id %d is out of place", it->first);
    }

    std::map<int, int> mapNewRefs;
    std::map<int, int> mapTriedBucket;
    for (int b = 0; b < ADDRMAN_TRIED_BUCKET_COUNT; b++) {
        if (vvTried[b].size() > static_cast<size_t>(ADDRMAN_TRIED_BUCKET_SIZE))
            return FormatString("tried bucket %d is over-full", b);
        for (int nId : vvTried[b])
            if (!mapTriedBucket.emplace(nId, b).second) return FormatString("id %d is tried twice", nId);
    }
    for (const std::set<int>& bucket : vvNew)
        for (int nId : bucket)
            mapNewRefs[nId]++;

    int nTried = 0;
    int nNew = 0;
    for (const auto& [nId, entry] : mapInfo) {
        if (nId < 0 || nId >= nNextId) return FormatString("id %d is outside the ids handed out", nId);
        const auto itAddr = mapAddrToId.find(entry);
        if (itAddr == mapAddrToId.end() || itAddr->second != nId)
            return FormatString("id %d is not found by its address", nId);
        const auto itTried = mapTriedBucket.find(nId);
        const auto itNew = mapNewRefs.find(nId);
        if (entry.fInTried) {
            nTried++;
            if (entry.nRefCount != 0 || itNew != mapNewRefs.end())
                return FormatString("tried id %d has new references", nId);
            if (itTried == mapTriedBucket.end() || itTried->second != entry.TriedBucket(vchBucketKey))
                return FormatString("tried id %d is not in its bucket", nId);
        } else {
            nNew++;
            if (itTried != mapTriedBucket.end()) return FormatString("new id %d is in a tried bucket", nId);
            const int nRefs = itNew == mapNewRefs.end() ? 0 : itNew->second;
            if (nRefs < 1 || nRefs > ADDRMAN_NEW_BUCKETS_PER_ADDRESS || nRefs != entry.nRefCount)
                return FormatString("new id %d has %d references but counts %d", nId, nRefs, entry.nRefCount);
        }
    }
    if (mapTriedBucket.size() != static_cast<size_t>(nTried)) return "a tried bucket names an unknown id";
    for (const auto& [nId, nRefs] : mapNewRefs)
        if (mapInfo.count(nId) == 0) return FormatString("a new bucket names unknown id %d", nId);
    if (nTried != nTriedCount || nNew != nNewCount)
        return FormatString("counted %d tried and %d new, but %d and %d are recorded", nTried, nNew, nTriedCount,
                            nNewCount);
    return std::string();
}
