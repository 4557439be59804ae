/*
 * Turns blocks into header bytes, hashes, sizes and Merkle roots. A block's identity is the scrypt
 * hash of its 80 header bytes, so hashing goes through one process-wide, locked store of recent
 * results, which both GetHash and the batch function HashBlockHeaders fill. Headers hashed in a
 * batch beforehand therefore cost GetHash only a lookup. The Merkle tree is separate:
 * MakeMerkleTree rebuilds it from the transactions and leaves its levels in the block.
 */
#include "chain/block.h"

#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"
#include "util/workerpool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Serializes into the 80 bytes of a header and nothing else.
class CHeaderWriter {
public:
    // Keeps a reference, so the array must outlive the writer.
    explicit CHeaderWriter(std::array<unsigned char, BLOCK_HEADER_SIZE>& bytesIn) : bytes(bytesIn) {}
    CHeaderWriter& write(const char* p, size_t n) {
        // nPos never exceeds the array size, so the subtraction cannot wrap, whereas nPos + n
        // could for a huge n.
        if (n > bytes.size() - nPos) ThrowStreamFailure("CHeaderWriter::write : header overflow");
        std::memcpy(bytes.data() + nPos, p, n);
        nPos += n;
        return *this;
    }
    // WriteFields is also used with a CDataStream; these two methods let this class stand in as a
    // stream for it.
    int GetKind() const { return STREAM_HASHING; }
    int GetVersion() const { return NODE_PROTOCOL_VERSION; }

private:
    std::array<unsigned char, BLOCK_HEADER_SIZE>& bytes;
    size_t nPos = 0;
};

uint256 ScryptOf(const BlockHeaderBytes& header) {
    return ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE>(header));
}

// Picks the bucket only; the map still compares whole headers, so colliding headers are not
// confused.
struct CHeaderBytesHasher {
    size_t operator()(const BlockHeaderBytes& header) const {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
    }
};

// The last KNOWN_HEADER_HASHES header hashes remembered, by header, the oldest forgotten first. A hash is a
// function of its header alone, so what is found here is what hashing would give. Its lock is a leaf lock.
class CKnownHeaderHashes {
public:
    bool Find(const BlockHeaderBytes& header, uint256& hash) {
        LOCK(cs);
        const auto it = mapHashes.find(header);
        if (it == mapHashes.end()) return false;
        hash = it->second;
        return true;
    }
    // Takes the lock once for the whole batch.
    void Remember(const std::vector<std::pair<BlockHeaderBytes, uint256>>& vKnown) {
        LOCK(cs);
        for (const auto& [header, hash] : vKnown) {
            // A header already present is not queued again. Otherwise its first queue entry would,
            // when evicted, erase the map entry while the second was still waiting, and map and
            // queue would drift apart.
            if (!mapHashes.emplace(header, hash).second) continue;
            order.push_back(header);
            // Each pass adds at most one header, so removing one is enough to keep the bound.
            if (order.size() > KNOWN_HEADER_HASHES) {
                mapHashes.erase(order.front());
                order.pop_front();
            }
        }
    }

private:
    CRecursiveMutex cs;
    std::unordered_map<BlockHeaderBytes, uint256, CHeaderBytesHasher> mapHashes GUARDED_BY(cs);
    std::deque<BlockHeaderBytes> order GUARDED_BY(cs); // oldest first
};

// Never destroyed: a thread still at work while the process exits may hash a block.
CKnownHeaderHashes& KnownHeaderHashes() {
    // Initialisation of a local static is thread-safe in C++, so concurrent first calls share one
    // object.
    static CKnownHeaderHashes* p = new CKnownHeaderHashes;
    return *p;
}

} // namespace

// Clears the derived Merkle tree and the misbehaviour score too, so a reused object carries
// nothing over from its previous block.
void CBlock::Reset() {
    nVersion = CURRENT_VERSION;
    hashPrevBlock = 0;
    hashMerkleRoot = 0;
    nTime = 0;
    nBits = 0;
    nNonce = 0;
    vtx.clear();
    vchBlockSig.clear();
    vMerkleTree.clear();
    nDoSScore = 0;
}

void CBlock::SerializeTo(CDataStream& s, int nKind) const { WriteFields(s, nKind); }

// Computes the length without serializing, so it must stay in step with WriteFields. Transactions
// of 200 and 300 bytes with a 70-byte signature give 80 + 1 + 500 + 1 + 70 = 652.
uint32_t CBlock::SerializedSize(int nKind) const {
    if (IsHeaderOnlyKind(nKind)) return BLOCK_HEADER_SIZE;
    size_t nSize = BLOCK_HEADER_SIZE + CompactSizeLength(vtx.size());
    for (const CTransaction& tx : vtx)
        nSize += TxSerializedSize(tx);
    nSize += CompactSizeLength(vchBlockSig.size()) + vchBlockSig.size();
    return static_cast<uint32_t>(nSize);
}

std::array<unsigned char, BLOCK_HEADER_SIZE> CBlock::HeaderBytes() const {
    std::array<unsigned char, BLOCK_HEADER_SIZE> bytes{};
    CHeaderWriter writer(bytes);
    WriteFields(writer, STREAM_HASHING);
    return bytes;
}

// The lookup key is the current header, so changing a field such as nNonce cannot return a stale
// hash. The lock is not held during scrypt; two threads may compute the same hash, and the second
// Remember changes nothing.
uint256 CBlock::GetHash() const {
    const BlockHeaderBytes header = HeaderBytes();
    uint256 hash;
    if (KnownHeaderHashes().Find(header, hash)) return hash;
    hash = ScryptOf(header);
    KnownHeaderHashes().Remember({{header, hash}});
    return hash;
}

std::vector<uint256> HashBlockHeaders(const std::vector<BlockHeaderBytes>& vHeaders) {
    std::vector<uint256> vHashes(vHeaders.size());
    const std::shared_ptr<CWorkerPool> pool = ValidationWorkers();
    // One part per worker, each a whole number of the widest core's lanes unless the headers run out.
    const size_t nGroups = (vHeaders.size() + HEADER_HASH_LANES - 1) / HEADER_HASH_LANES;
    // At least one part, even for empty input, which keeps the division below from dividing by
    // zero.
    const size_t nParts = std::max<size_t>(1, std::min(pool->Concurrency(), nGroups));
    // Rounds up to whole groups. If there were 8 lanes, 40 headers on 4 workers would make 5
    // groups and 16 headers a part: 0-16, 16-32, 32-40 and an empty last part, which is why both
    // bounds are clamped to the header count.
    const size_t nPerPart = (nGroups + nParts - 1) / nParts * HEADER_HASH_LANES;
    pool->RunAll(nParts, [&](size_t nPart) {
        const size_t nBegin = std::min(vHeaders.size(), nPart * nPerPart);
        const size_t nEnd = std::min(vHeaders.size(), nBegin + nPerPart);
        // Parts write to disjoint ranges of vHashes, so they need no lock among themselves.
        ScryptBlockHashBatch(std::span<const ScryptBlockHeader>(vHeaders).subspan(nBegin, nEnd - nBegin),
                             std::span<uint256>(vHashes).subspan(nBegin, nEnd - nBegin));
    });
    RememberBlockHeaderHashes(vHeaders, vHashes);
    return vHashes;
}

// Pairs are stored as given, without hashing again, and GetHash will return them: each hash must
// belong to the header at the same index. Surplus elements of the longer span are ignored.
void RememberBlockHeaderHashes(std::span<const BlockHeaderBytes> vHeaders, std::span<const uint256> vHashes) {
    std::vector<std::pair<BlockHeaderBytes, uint256>> vKnown;
    const size_t nKnown = std::min(vHeaders.size(), vHashes.size());
    vKnown.reserve(nKnown);
    for (size_t i = 0; i < nKnown; i++)
        vKnown.emplace_back(vHeaders[i], vHashes[i]);
    KnownHeaderHashes().Remember(vKnown);
}

bool IsBlockHeaderHashKnown(const BlockHeaderBytes& header) {
    uint256 hash;
    return KnownHeaderHashes().Find(header, hash);
}

// Stores all levels in one vector, leaves first and root last. Three transactions a, b, c give the
// leaves, then ab and cc, then the root: 6 entries. A single transaction's hash is itself the
// root, and no transactions give zero.
uint256 CBlock::MakeMerkleTree() const {
    vMerkleTree.clear();
    vMerkleTree.reserve(vtx.size() * 2 + 16);
    for (const CTransaction& tx : vtx)
        vMerkleTree.push_back(tx.GetHash());
    size_t j = 0; // start of the current level
    for (size_t nSize = vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        for (size_t i = 0; i < nSize; i += 2) {
            // On a level of odd length the last node is paired with itself.
            const size_t i2 = std::min(i + 1, nSize - 1);
            unsigned char pair[2 * 32];
            std::memcpy(pair, vMerkleTree[j + i].begin(), 32);
            std::memcpy(pair + 32, vMerkleTree[j + i2].begin(), 32);
            vMerkleTree.push_back(DoubleSha256(std::span<const unsigned char>(pair, sizeof(pair))));
        }
        j += nSize;
    }
    return vMerkleTree.empty() ? uint256() : vMerkleTree.back();
}

// The size test comes first because vtx[1] must exist before it is read.
bool CBlock::IsStakeBlock() const { return vtx.size() > 1 && vtx[1].IsCoinstakeTx(); }

// For any other block the result is a default outpoint and time 0, which callers must not take for
// a real stake.
std::pair<COutPoint, uint32_t> CBlock::StakeOutpointAndTime() const {
    if (!IsStakeBlock()) return {COutPoint(), 0};
    return {vtx[1].vin[0].prevout, vtx[1].nTime};
}

void CBlock::RefreshTime(const CBlockIndexEntry*) {
    // Time only moves forward: an nTime of 1000 stays when the adjusted clock says 990.
    nTime = static_cast<uint32_t>(std::max<int64_t>(nTime, GetNetworkAdjustedTime()));
}

void CBlock::LogDescription() const {
    DebugLogPrintf("CBlock(hash=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, nBits=%08x, nNonce=%u, "
                   "vtx=%u, vchBlockSig=%s)\n",
                   GetHash().ToString().c_str(), nVersion, hashPrevBlock.ToString().c_str(),
                   hashMerkleRoot.ToString().c_str(), nTime, nBits, nNonce, static_cast<unsigned int>(vtx.size()),
                   ToHexString(vchBlockSig).c_str());
    for (const CTransaction& tx : vtx)
        DebugLogPrintf("  %s", tx.Describe().c_str());
    std::string strTree = "  vMerkleTree: ";
    // Shows what the last MakeMerkleTree left; the list is empty if it has not run since Reset.
    for (const uint256& hash : vMerkleTree)
        strTree += HexPrefix(hash) + " ";
    DebugLogPrintf("%s\n", strTree.c_str());
}
