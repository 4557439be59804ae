// The byte form of the address manager and its file; the grammar is in net/peersfile.h.
#include "net/peersfile.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "net/addrman.h"
#include "platform/files.h"
#include "util/fileutil.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <sys/types.h>

// Write and Read take PEERS_FILE_MAGIC_SIZE bytes straight from pchNetMagic, so a larger size here
// would run past that array.
static_assert(PEERS_FILE_MAGIC_SIZE == NET_MAGIC_SIZE, "the file starts with the network magic");
static_assert(PEERS_FILE_VERSION == CLIENT_VERSION_NUMBER, "the file is a disk stream of the client's version");

namespace {

// Puts down the 16 raw bytes with no length in front. ReadAddressBytes must take the same number,
// or every field after the address shifts.
void WriteAddressBytes(CDataStream& s, const CNetAddr& addr) {
    in6_addr bytes;
    addr.ToIn6Addr(&bytes);
    s.write(reinterpret_cast<const char*>(&bytes), NET_ADDR_SIZE);
}

CNetAddr ReadAddressBytes(CDataStream& s) {
    in6_addr bytes;
    s.read(reinterpret_cast<char*>(&bytes), NET_ADDR_SIZE);
    return CNetAddr(bytes);
}

[[noreturn]] void ThrowRefusal(const std::string& strWhy) { ThrowStreamFailure(strWhy.c_str()); }

} // namespace

// ---- Entries ----

void CAddrmanEntry::WriteTo(CDataStream& s) const {
    CPeerAddress::WriteTo(s, STREAM_DISK, PEERS_FILE_VERSION);
    WriteAddressBytes(s, addrSource);
    WriteLE(s, nLastSuccess);
    WriteLE(s, nAttempts);
}

void CAddrmanEntry::ReadFrom(CDataStream& s) {
    CPeerAddress::ReadFrom(s, STREAM_DISK, PEERS_FILE_VERSION);
    addrSource = ReadAddressBytes(s);
    nLastSuccess = ReadLE<int64_t>(s);
    nAttempts = ReadLE<int32_t>(s);
    // These three fields are not in the file. ReadFromLocked derives them from the section an
    // entry stands in, the bucket lists and the entry's place in vRandom.
    nRefCount = 0;
    fInTried = false;
    nRandomPos = -1;
}

// ---- The body ----

void CAddrman::WriteTo(CDataStream& s) const {
    // Held for the whole body, because the counts written first must match the entries and lists
    // that follow.
    LOCK(cs);
    WriteLE(s, PEERS_FILE_FORMAT);
    s << vchBucketKey;
    WriteLE(s, static_cast<int32_t>(nNewCount));
    WriteLE(s, static_cast<int32_t>(nTriedCount));
    WriteLE(s, static_cast<int32_t>(ADDRMAN_NEW_BUCKET_COUNT));

    // Ids become indexes: the new entries, numbered in id order.
    std::map<int, int32_t> mapIndex;
    int32_t nNewWritten = 0;
    for (const auto& [nId, entry] : mapInfo) {
        if (nNewWritten == nNewCount) break;
        if (entry.nRefCount > 0) {
            entry.WriteTo(s);
            // With new entries under ids 3 and 12 and a tried one under 7, 3 becomes index 0 and
            // 12 becomes 1; a bucket holding {3, 12} is then written as 2, 0, 1.
            mapIndex[nId] = nNewWritten++;
        }
    }
    int32_t nTriedWritten = 0;
    for (const auto& [nId, entry] : mapInfo) {
        if (nTriedWritten == nTriedCount) break;
        if (entry.fInTried) {
            entry.WriteTo(s);
            nTriedWritten++;
        }
    }
    for (const std::set<int>& bucket : vvNew) {
        WriteLE(s, static_cast<int32_t>(bucket.size()));
        // An id without an index makes at() throw, so a bucket that names an entry not written as
        // new stops the write instead of storing a false index.
        for (int nId : bucket)
            WriteLE(s, static_cast<int32_t>(mapIndex.at(nId)));
    }
}

void CAddrman::ReadFrom(CDataStream& s) {
    LOCK(cs);
    // Copied before ReadFromLocked replaces the member, since a refused file must not leave its
    // key behind.
    const std::vector<unsigned char> vchOwnKey = vchBucketKey;
    try {
        ReadFromLocked(s);
    } catch (...) {
        // Never half a state: what was rebuilt so far may break every invariant.
        vchBucketKey = vchOwnKey;
        Clear();
        throw;
    }
}

void CAddrman::ReadFromLocked(CDataStream& s) {
    (void)ReadLE<uint8_t>(s);
    std::vector<unsigned char> vchKey;
    s >> vchKey;
    const int32_t nNew = ReadLE<int32_t>(s);
    const int32_t nTried = ReadLE<int32_t>(s);
    const int32_t nBuckets = ReadLE<int32_t>(s);

    // The counts are checked against the bytes that are really there before anything is built on them.
    if (nNew < 0 || nTried < 0 || nBuckets < 0)
        ThrowRefusal(FormatString("CAddrman::ReadFrom() : negative count: %d new, %d tried, %d buckets", nNew, nTried,
                                  nBuckets));
    // A lower bound: the lists' indexes are not counted, as their number is still unknown. 10 new
    // and 5 tried entries with 256 buckets need 15 x 62 + 256 x 4 = 1,954 bytes. The counts are
    // widened first because the products can exceed 32 bits.
    const uint64_t nNeeded = (static_cast<uint64_t>(nNew) + static_cast<uint64_t>(nTried)) * PEERS_FILE_ENTRY_SIZE +
                             static_cast<uint64_t>(nBuckets) * PEERS_FILE_INT_SIZE;
    if (nNeeded > s.size())
        ThrowRefusal(FormatString("CAddrman::ReadFrom() : %d new and %d tried entries and %d buckets need %" PRIu64
                                  " bytes, but %zu follow",
                                  nNew, nTried, nBuckets, nNeeded, static_cast<size_t>(s.size())));

    Clear();
    // Must be in place before the loops below, which hand it to NewBucket and TriedBucket.
    vchBucketKey = vchKey;
    nNewCount = nNew;
    nTriedCount = nTried;
    // A file made with another number of new buckets cannot use its lists: each entry goes to the bucket of
    // its own source instead (which may then hold more than a bucket's size).
    const bool fRebucket = nBuckets != ADDRMAN_NEW_BUCKET_COUNT;

    // The id of a new entry is its index in the file, so the bucket lists further down can use
    // their numbers as ids directly.
    for (int32_t n = 0; n < nNew; n++) {
        CAddrmanEntry entry;
        entry.ReadFrom(s);
        // A second entry would take over the mapAddrToId slot and leave the first one's id
        // unreachable by address.
        if (mapAddrToId.count(entry) != 0)
            ThrowRefusal(FormatString("CAddrman::ReadFrom() : address %s appears twice", entry.FormatIp().c_str()));
        CAddrmanEntry& stored = mapInfo[n] = entry;
        mapAddrToId[entry] = n;
        // Taken before the push, so it is the position the id is about to get; vRandom[nRandomPos]
        // must give back the entry's own id.
        stored.nRandomPos = static_cast<int32_t>(vRandom.size());
        vRandom.push_back(n);
        if (fRebucket) {
            vvNew[stored.NewBucket(vchBucketKey, stored.addrSource)].insert(n);
            stored.nRefCount = 1;
        }
    }
    // Tried entries continue the numbering: after 3 new entries (0 to 2) the first tried one gets
    // id 3.
    nNextId = nNew;

    int nLost = 0;
    for (int32_t n = 0; n < nTried; n++) {
        CAddrmanEntry entry;
        entry.ReadFrom(s);
        if (mapAddrToId.count(entry) != 0)
            ThrowRefusal(FormatString("CAddrman::ReadFrom() : address %s appears twice", entry.FormatIp().c_str()));
        // The file does not say which bucket a tried entry was in; it is worked out again from the
        // address and the key just read.
        std::vector<int>& tried = vvTried[entry.TriedBucket(vchBucketKey)];
        // Tested before an id is taken or any container changed, so a lost entry leaves no trace
        // but nLost and the ids stay consecutive.
        if (tried.size() >= static_cast<size_t>(ADDRMAN_TRIED_BUCKET_SIZE)) {
            nLost++;
            continue;
        }
        const int nId = nNextId++;
        // Both fields are set before mapInfo takes its copy below; a later change to the local
        // entry would not reach the stored one.
        entry.fInTried = true;
        entry.nRandomPos = static_cast<int32_t>(vRandom.size());
        vRandom.push_back(nId);
        mapAddrToId[entry] = nId;
        mapInfo[nId] = entry;
        tried.push_back(nId);
    }
    // The count came from the file and included the lost entries: 10 read with 2 lost leaves 8.
    nTriedCount -= nLost;

    for (int32_t b = 0; b < nBuckets; b++) {
        const int32_t nSize = ReadLE<int32_t>(s);
        // Each list is measured against the unread bytes before its loop starts; a size of 5 needs
        // 20 of them. The sign test comes first, because a negative size would turn into a huge
        // unsigned number.
        if (nSize < 0 || static_cast<uint64_t>(nSize) * PEERS_FILE_INT_SIZE > s.size())
            ThrowRefusal(FormatString("CAddrman::ReadFrom() : new bucket %d lists %d entries, but %zu bytes follow", b,
                                      nSize, static_cast<size_t>(s.size())));
        for (int32_t i = 0; i < nSize; i++) {
            const int32_t nIndex = ReadLE<int32_t>(s);
            // The index is read before it is skipped, which keeps the stream aligned on the next
            // list's count. Skipping on fRebucket also keeps b from indexing vvNew when the file
            // has more buckets than the table.
            if (fRebucket || nIndex < 0 || nIndex >= nNew) continue;
            CAddrmanEntry& entry = mapInfo.at(nIndex);
            if (entry.nRefCount >= ADDRMAN_NEW_BUCKETS_PER_ADDRESS) continue;
            // A list naming an entry twice gives it one reference.
            if (vvNew[b].insert(nIndex).second) entry.nRefCount++;
        }
    }

    // A new entry that no list names belongs nowhere; kept, it would be counted but never found.
    int nDropped = 0;
    // Runs only after the last list, as any of them may hold an entry's only reference. After
    // rebucketing each new entry already has one, so none is dropped.
    for (int32_t n = 0; n < nNew; n++) {
        if (mapInfo.at(n).nRefCount == 0) {
            RemoveEntry(n);
            nDropped++;
        }
    }
    if (nDropped > 0 || nLost > 0)
        DebugLogPrintf("CAddrman::ReadFrom() : dropped %d new entries in no bucket and %d tried entries beyond a full "
                       "bucket\n",
                       nDropped, nLost);

    // The last gate: a throw here goes through ReadFrom, which empties the manager again.
    const std::string strError = FindInconsistency();
    if (!strError.empty()) ThrowRefusal("CAddrman::ReadFrom() : the state does not hold together: " + strError);
}

// ---- The file ----

CPeersFile::CPeersFile() : pathPeersFile(GetDataDirectory() / PEERS_FILE_NAME) {}

bool CAddrman::Write(const CPeersFile& file, const CAddrman& addrman) {
    unsigned char randv[2];
    GetRandomBytes(randv, sizeof(randv));
    // Bytes 0xab and 0x01 give 0x01ab and the name "peers.dat.01ab". The file is made beside the
    // old one, so the rename does not have to cross file systems.
    const unsigned int nSuffix = randv[0] | static_cast<unsigned int>(randv[1]) << 8;
    const boost::filesystem::path pathTmp =
        file.pathPeersFile.parent_path() / FormatString(PEERS_FILE_TEMP_FORMAT, nSuffix);

    CDataStream ssPeers(STREAM_DISK, PEERS_FILE_VERSION);
    ssPeers.write(reinterpret_cast<const char*>(pchNetMagic), PEERS_FILE_MAGIC_SIZE);
    addrman.WriteTo(ssPeers);
    // Computed before the hash is appended, so it covers the magic and the body but not itself.
    // Read cuts off the last 32 bytes to hash the same range.
    const uint256 hash = DoubleSha256(ssPeers.begin(), ssPeers.end());
    ssPeers << hash;

    CAutoFile fileout(std::fopen(pathTmp.c_str(), "wb"), STREAM_DISK, PEERS_FILE_VERSION);
    if (fileout.IsNull()) return ReportError("CAddrman::Write() : open failed");
    try {
        fileout.write(&*ssPeers.begin(), ssPeers.size());
    } catch (const std::exception&) {
        return ReportError("CAddrman::Write() : I/O error");
    }
    // Buffered bytes can still fail to reach the disk (a full disk shows at the flush or the close); a file
    // that did not arrive whole must not replace the good one.
    const bool fCommitted = platform::CommitFile(fileout.Get());
    // Ownership leaves the wrapper so that the result of fclose can be seen. The close happens
    // even when the commit failed, so the handle does not leak.
    FILE* pFile = fileout.release();
    const bool fClosed = std::fclose(pFile) == 0;
    if (!fCommitted || !fClosed) return ReportError("CAddrman::Write() : I/O error");

    // Up to this point the old file has not been touched, so every earlier return leaves it as it
    // was.
    if (!RenameFileOver(pathTmp, file.pathPeersFile))
        return ReportError("CAddrman::Write() : Rename-into-place failed");
    return true;
}

bool CAddrman::Read(const CPeersFile& file, CAddrman& addrman) {
    CAutoFile filein(std::fopen(file.pathPeersFile.c_str(), "rb"), STREAM_DISK, PEERS_FILE_VERSION);
    if (filein.IsNull()) return ReportError("CAddrman::Read() : open failed");

    std::vector<unsigned char> vchData;
    uint256 hashIn;
    try {
        if (fseeko(filein.Get(), 0, SEEK_END) != 0) ThrowStreamFailure("CAddrman::Read() : cannot seek");
        const off_t nFileSize = ftello(filein.Get());
        if (nFileSize < 0 || fseeko(filein.Get(), 0, SEEK_SET) != 0)
            ThrowStreamFailure("CAddrman::Read() : cannot seek");
        const uint64_t nSize = static_cast<uint64_t>(nFileSize);
        // The guard keeps the unsigned subtraction from wrapping on a file of 32 bytes or fewer. A
        // file of 1,106 bytes gives 1,074 bytes of data.
        vchData.resize(nSize > PEERS_FILE_CHECKSUM_SIZE ? nSize - PEERS_FILE_CHECKSUM_SIZE : 0);
        if (!vchData.empty()) filein.read(reinterpret_cast<char*>(vchData.data()), vchData.size());
        filein >> hashIn;
    } catch (const std::exception&) {
        return ReportError("CAddrman::Read() 2 : I/O error or stream data corrupted");
    }
    filein.CloseFile();

    // Comes before any parsing, so a damaged file is turned away while addrman is still unchanged.
    if (DoubleSha256(vchData) != hashIn) return ReportError("CAddrman::Read() : checksum mismatch; data corrupted");

    CDataStream ssPeers(vchData, STREAM_DISK, PEERS_FILE_VERSION);
    try {
        unsigned char pchMagic[PEERS_FILE_MAGIC_SIZE];
        ssPeers.read(reinterpret_cast<char*>(pchMagic), sizeof(pchMagic));
        if (std::memcmp(pchMagic, pchNetMagic, sizeof(pchMagic)) != 0)
            return ReportError("CAddrman::Read() : invalid network magic number");
        // The stream now stands just past the magic, where the body begins. If this throws,
        // ReadFrom has already cleared addrman, so the caller gets false and an empty manager.
        addrman.ReadFrom(ssPeers);
    } catch (const std::exception& e) {
        DebugLogPrintf("CAddrman::Read() : %s is refused: %s\n", PEERS_FILE_NAME, e.what());
        return ReportError("CAddrman::Read() : I/O error or stream data corrupted");
    }
    return true;
}
