// The records of the block and transaction index database ("txleveldb", chain/txdb.h): their keys and values.
//
// Every key and value is a disk stream (kind STREAM_DISK, version CLIENT_VERSION_NUMBER); integers little-endian.
//   text_key  := compact_size(length) ascii*length
//   pair_key  := text_key uint256                                     (hash in storage order)
//   record    := key                       value
//              | "version"                 int32 index version (70509)
//              | "hashBestChain"           uint256
//              | "hashSyncCheckpoint"      uint256
//              | "strCheckpointPubKey"     string (hex text of the checkpoint master public key)
//              | "bnBestInvalidTrust"      bignum (util/bignum.h)
//              | ("tx", txid)              tx_index
//              | ("blockindex", hash)      block_index
//   tx_index    := int32 version  disk_pos pos  compact_size(n) disk_pos*n      (vSpent, one per output)
//   disk_pos    := uint32 nFile  uint32 nBlockPos  uint32 nTxPos                 (12 bytes)
//   block_index := int32 version  uint256 hashNext  uint32 nFile  uint32 nBlockPos  int32 nBlockHeight
//                  int64 nMinted  int64 nSupplyTotal  uint32 nEntryFlags  uint64 nModifier
//                  [ outpoint outpointStake  uint32 nStakeTxTime ]            (only when ENTRY_STAKE is set)
//                  uint256 hashProof  int32 nVersion  uint256 hashPrev  uint256 hashMerkleRoot
//                  uint32 nTime  uint32 nBits  uint32 nNonce  uint256 blockHash
// A value's leading version field is written as the stream's version and ignored when read. A block_index
// record is 220 bytes for a proof-of-work entry and 260 for a proof-of-stake entry. LevelDB orders keys bytewise,
// so the "blockindex" records form one contiguous run.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// -fastindex (default on), set at start-up: a stored block record's cached hash may stand in for recomputing the
// scrypt hash of blocks older than FAST_INDEX_MIN_AGE.
extern bool fFastIndex;
inline constexpr int64_t FAST_INDEX_MIN_AGE = 24 * 60 * 60;

// Record key texts.
inline constexpr const char DB_KEY_VERSION[] = "version";
inline constexpr const char DB_KEY_BEST_CHAIN[] = "hashBestChain";
inline constexpr const char DB_KEY_SYNC_CHECKPOINT[] = "hashSyncCheckpoint";
inline constexpr const char DB_KEY_CHECKPOINT_PUBKEY[] = "strCheckpointPubKey";
inline constexpr const char DB_KEY_BEST_INVALID_TRUST[] = "bnBestInvalidTrust";
inline constexpr const char DB_KEY_TX[] = "tx";
inline constexpr const char DB_KEY_BLOCK_INDEX[] = "blockindex";

// Record sizes of a block index entry, version field included.
inline constexpr size_t STORED_BLOCK_INDEX_SIZE_WORK = 220;
inline constexpr size_t STORED_BLOCK_INDEX_SIZE_STAKE = 260;

// A position in the block files: the file, the block's offset and the transaction's offset in that file.
class CDiskTxPos {
public:
    uint32_t nFile;
    uint32_t nBlockPos;
    uint32_t nTxPos;

    CDiskTxPos() { SetNull(); }
    CDiskTxPos(uint32_t nFileIn, uint32_t nBlockPosIn, uint32_t nTxPosIn)
        : nFile(nFileIn), nBlockPos(nBlockPosIn), nTxPos(nTxPosIn) {}

    // The null position: file 0xFFFFFFFF. A position is null exactly when its file is.
    void SetNull() {
        nFile = 0xFFFFFFFF;
        nBlockPos = 0;
        nTxPos = 0;
    }
    bool IsNull() const { return nFile == 0xFFFFFFFF; }

    friend bool operator==(const CDiskTxPos& a, const CDiskTxPos& b) {
        return a.nFile == b.nFile && a.nBlockPos == b.nBlockPos && a.nTxPos == b.nTxPos;
    }
    friend bool operator!=(const CDiskTxPos& a, const CDiskTxPos& b) { return !(a == b); }

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nFile, obj.nBlockPos, obj.nTxPos); }
};
// Readers grow vSpent by MAX_BATCH_BYTES / 12 = 416,666 positions per step.
static_assert(sizeof(CDiskTxPos) == 12);

// Where a best-chain transaction lies, and for each of its outputs the position of the transaction that spends
// it (null while unspent).
class CTxIndexEntry {
public:
    CDiskTxPos pos;
    std::vector<CDiskTxPos> vSpent;

    CTxIndexEntry() = default;
    CTxIndexEntry(const CDiskTxPos& posIn, size_t nOutputs) : pos(posIn), vSpent(nOutputs) {}

    void SetNull() {
        pos.SetNull();
        vSpent.clear();
    }
    bool IsNull() const { return pos.IsNull(); }

    // Depth on the best chain of the block at pos (1 for the tip), 0 when its header cannot be read or the
    // block is not on the best chain. The caller holds cs_main. Defined in chain/chaintx.cpp, with the other
    // confirmation depths.
    int ChainDepth() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    friend bool operator==(const CTxIndexEntry& a, const CTxIndexEntry& b) {
        return a.pos == b.pos && a.vSpent == b.vSpent;
    }

    IMPLEMENT_SERIALIZE(obj) {
        int32_t nVersion = s.GetVersion();
        READWRITE(nVersion, obj.pos, obj.vSpent);
    }
};

// The database record of a block index entry: the entry's stored fields plus the hashes that stand for its
// links, and a cached header hash.
class CStoredBlockIndex : public CBlockIndexEntry {
public:
    uint256 blockHash; // the header hash, zero until computed
    uint256 hashPrev;  // zero for none
    uint256 hashNext;  // zero for none

    CStoredBlockIndex() = default;
    // Copies every field of the entry; blockHash zero, hashPrev and hashNext the hashes of its links. An entry of
    // the index is copied under cs_main, which guards its next link; a record of an entry that no other thread
    // can see (a test's or a benchmark's own) needs no lock, so the lock is declared but not asserted here.
    explicit CStoredBlockIndex(const CBlockIndexEntry& entry) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The header hash. With -fastindex the cached hash of a block older than a day stands in; otherwise it is
    // computed from the header fields and cached.
    uint256 BlockHash();

    IMPLEMENT_SERIALIZE(obj) { StreamFields(obj, s, ser_action); }

    template <typename Self, typename Stream, typename Action>
    static void StreamFields(Self& obj, Stream& s, Action ser_action) {
        int32_t nVersionField = s.GetVersion();
        READWRITE(nVersionField, obj.hashNext, obj.nFile, obj.nBlockPos, obj.nBlockHeight, obj.nMinted,
                  obj.nSupplyTotal, obj.nEntryFlags, obj.nModifier);
        if ((obj.nEntryFlags & ENTRY_STAKE) != 0) {
            READWRITE(obj.outpointStake, obj.nStakeTxTime);
        } else if constexpr (ser_action.ForRead()) {
            obj.outpointStake.SetNull();
            obj.nStakeTxTime = 0;
        }
        READWRITE(obj.hashProof, obj.nVersion, obj.hashPrev, obj.hashMerkleRoot, obj.nTime, obj.nBits, obj.nNonce,
                  obj.blockHash);
    }
};

// The key of a text record: the text as a serialized string.
inline std::string TextKey(const char* pszKey) { return std::string(pszKey); }
// The key of a pair record: ("tx", txid), ("blockindex", hash).
inline std::pair<std::string, uint256> PairKey(const char* pszKey, const uint256& hash) {
    return std::make_pair(std::string(pszKey), hash);
}
