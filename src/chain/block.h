// A block as a value: the 80-byte header, the transactions and the block signature, with its serialized form,
// its hash, its merkle tree, its stake helpers and its debug text. Storing blocks in files is chain/blockfile.h.
//
// Serialized form (integers little-endian, util/serialize.h):
//   block  := header [ compact_size(#vtx) transaction* byte_vector vchBlockSig ]
//   header := int32 nVersion  uint256 hashPrevBlock  uint256 hashMerkleRoot  uint32 nTime  uint32 nBits
//             uint32 nNonce                                                         (80 bytes)
// The bracketed part is left out, written and read alike, when the stream kind carries STREAM_HASHING or
// STREAM_HEADER_ONLY. vMerkleTree and nDoSScore are never serialized. The block hash is ScryptBlockHash of the
// header.
#pragma once

#include "chain/chainstate.h"
#include "script/txtypes.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class CBlockIndexEntry;

// Bytes of the serialized header.
inline constexpr size_t BLOCK_HEADER_SIZE = 4 + 32 + 32 + 4 + 4 + 4;
static_assert(BLOCK_HEADER_SIZE == 80);
// Transactions by which a reader grows vtx per step, so that a forged count costs little memory before the
// data runs out (5,000,000 bytes' worth of transaction objects).
inline constexpr size_t BLOCK_TX_READ_BATCH = 78125;

using BlockHeaderBytes = std::array<unsigned char, BLOCK_HEADER_SIZE>;

// The block hashes of many headers, side by side on the lanes of the batch block hash and spread over the shared
// workers, for the places that hash headers by the hundred: the import of a block file and the verification of
// the newest blocks at start-up. The hash of a header hashed here or by GetHash is remembered for a while (the
// last KNOWN_HEADER_HASHES of them), so that the checks, index records and links that hash the same header
// again on its way into the chain find it instead of hashing it once more.
std::vector<uint256> HashBlockHeaders(const std::vector<BlockHeaderBytes>& vHeaders);
inline constexpr size_t KNOWN_HEADER_HASHES = 4096;
// Headers the widest scrypt core hashes side by side: a batch hash split among workers is split in whole groups.
inline constexpr size_t HEADER_HASH_LANES = 8;
// Remembers vHashes[i] as the hash of vHeaders[i], as HashBlockHeaders does with the hashes it computed, for a
// caller that computed them itself (ScryptBlockHashBatch) on workers of its own choosing.
void RememberBlockHeaderHashes(std::span<const BlockHeaderBytes> vHeaders, std::span<const uint256> vHashes);
// Whether the hash of this header is remembered, so that GetHash would find it rather than hash.
bool IsBlockHeaderHashKnown(const BlockHeaderBytes& header);

class CBlock {
public:
    // Version of fresh blocks.
    static constexpr int32_t CURRENT_VERSION = 1;

    int32_t nVersion;
    uint256 hashPrevBlock; // 0 for the genesis block
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;
    std::vector<CTransaction> vtx; // the coinbase first; in a proof-of-stake block the coinstake second
    // Empty in a proof-of-work block; in a proof-of-stake block a DER signature of the block hash made with the
    // key of the coinstake's second output.
    std::vector<unsigned char> vchBlockSig;
    // The merkle tree as MakeMerkleTree last built it; memory only.
    mutable std::vector<uint256> vMerkleTree;
    // Misbehaviour score of the peer that sent the block, raised by failed checks; memory only.
    mutable int32_t nDoSScore;

    CBlock() { Reset(); }
    // The fresh state: version 1, the other header fields 0, no transactions, no signature, no tree, score 0.
    void Reset();

    static bool IsHeaderOnlyKind(int nKind) { return (nKind & (STREAM_HASHING | STREAM_HEADER_ONLY)) != 0; }

    // The serialized form for a stream of the given kind (header only for hashing and header-only kinds).
    void SerializeTo(CDataStream& s, int nKind) const;
    // Size of that form, computed from the parts' sizes without serializing.
    uint32_t SerializedSize(int nKind) const;

    std::array<unsigned char, BLOCK_HEADER_SIZE> HeaderBytes() const;
    // ScryptBlockHash of the header: the block's identity and the hash proof of work is measured on. A hash
    // remembered for this very header serves (HashBlockHeaders), and a hash computed here is remembered.
    uint256 GetHash() const;

    // Rebuilds vMerkleTree from the transaction ids and returns its root (0 without transactions). Each level
    // pairs neighbours, and an odd level pairs its last entry with itself.
    uint256 MakeMerkleTree() const;

    // More than one transaction and the second is a coinstake.
    bool IsStakeBlock() const;
    // Stake blocks: the outpoint the coinstake's first input spends and the coinstake's time; otherwise the null
    // outpoint and 0.
    std::pair<COutPoint, uint32_t> StakeOutpointAndTime() const;

    // Moves nTime up to the network-adjusted time, never back. The previous entry is not consulted.
    void RefreshTime(const CBlockIndexEntry* pindexPrev);

    // The block's debug text, its transactions and its merkle tree (as it stands) to the log.
    void LogDescription() const;

    // Block files (defined in chain/blockfile.cpp). WriteToDisk appends the block as a record to the current
    // block file and returns its file number and the offset of its first header byte; a record that does not
    // reach the file whole (a full disk, an I/O error) gives false, logged, and leaves at most a partial record.
    // Under cs_main, which guards the current file number.
    [[nodiscard]] bool WriteToDisk(uint32_t& nFileRet, uint32_t& nBlockPosRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Reads a block (or its header alone) from a position; a proof-of-work block read whole must still meet
    // its target.
    [[nodiscard]] bool ReadFromDisk(uint32_t nFile, uint32_t nBlockPos, bool fReadTransactions = true);
    // Reads an entry's block: without transactions the header is rebuilt from the entry and no file is read;
    // with them the block read must hash to the entry's hash.
    [[nodiscard]] bool ReadFromDisk(const CBlockIndexEntry* pindex, bool fReadTransactions = true);

    template <typename Stream> void Serialize(Stream& s) const { WriteFields(s, s.GetKind()); }
    template <typename Stream> void Unserialize(Stream& s) {
        ::Unserialize(s, nVersion);
        ::Unserialize(s, hashPrevBlock);
        ::Unserialize(s, hashMerkleRoot);
        ::Unserialize(s, nTime);
        ::Unserialize(s, nBits);
        ::Unserialize(s, nNonce);
        vtx.clear();
        vchBlockSig.clear();
        if (IsHeaderOnlyKind(s.GetKind())) return;
        const uint64_t nTx = ReadCompactSize(s);
        while (vtx.size() < nTx) {
            const size_t nStart = vtx.size();
            vtx.resize(static_cast<size_t>(std::min<uint64_t>(nTx, nStart + BLOCK_TX_READ_BATCH)));
            for (size_t i = nStart; i < vtx.size(); i++)
                ::Unserialize(s, vtx[i]);
        }
        UnserializeByteVector(s, vchBlockSig);
    }

private:
    template <typename Stream> void WriteFields(Stream& s, int nKind) const {
        ::Serialize(s, nVersion);
        ::Serialize(s, hashPrevBlock);
        ::Serialize(s, hashMerkleRoot);
        ::Serialize(s, nTime);
        ::Serialize(s, nBits);
        ::Serialize(s, nNonce);
        if (IsHeaderOnlyKind(nKind)) return;
        SerializeRecordVector(s, vtx);
        SerializeByteVector(s, vchBlockSig);
    }
};
