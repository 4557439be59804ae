// The in-memory block index entry: where a block lies, its place in the chain, its trust and its stake data; and
// the best-chain questions asked of entries, which read the tip variables of chain/chainstate.h.
//
// Entries are owned by mapBlockIndex (chain/chainstate.h) for the whole run and never move, so raw pointers to
// them (pprev, pnextBest, the tip globals) stay valid. Whenever pprev is set, nBlockHeight is pprev's height + 1
// and nTrustSum is pprev's nTrustSum + BlockTrust(). The database form of an entry is CStoredBlockIndex
// (chain/txdbrecords.h).
#pragma once

#include "chain/chainstate.h"
#include "script/txtypes.h"
#include "util/uint256.h"

#include <cstdint>

// Bits of CBlockIndexEntry::nEntryFlags.
inline constexpr uint32_t ENTRY_STAKE = 1;              // proof-of-stake block
inline constexpr uint32_t ENTRY_ENTROPY_BIT = 2;        // the block's stake entropy bit
inline constexpr uint32_t ENTRY_MODIFIER_GENERATED = 4; // a new stake modifier was generated at this block

class CBlockIndexEntry {
public:
    // The block hash: the key under which mapBlockIndex holds this entry.
    const uint256* phashKey = nullptr;
    CBlockIndexEntry* pprev = nullptr;
    // Next entry on the best chain; null for the tip and for every entry off the best chain. It changes with the
    // best chain, so unlike the fields that are fixed once the entry is indexed it is read under cs_main.
    CBlockIndexEntry* pnextBest GUARDED_BY(cs_main) = nullptr;
    uint32_t nFile = 0;     // block file number
    uint32_t nBlockPos = 0; // offset of the block in that file
    uint256 nTrustSum;      // chain trust up to and including this block
    int32_t nBlockHeight = 0;
    int64_t nMinted = 0;      // outputs minus inputs of the block's transactions plus fees; 0 until connected
    int64_t nSupplyTotal = 0; // money supply after the block; 0 until connected
    uint32_t nEntryFlags = 0;
    uint64_t nModifier = 0;
    COutPoint outpointStake; // stake blocks: the outpoint the coinstake's first input spends
    uint32_t nStakeTxTime = 0;
    uint256 hashProof; // the block hash (work) or the stake kernel hash (stake)
    // Header fields; the previous block's hash is what pprev stands for.
    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0;

    uint256 BlockHash() const { return phashKey != nullptr ? *phashKey : uint256(); }
    int64_t BlockTime() const { return nTime; }
    bool IsStakeEntry() const { return (nEntryFlags & ENTRY_STAKE) != 0; }
    unsigned int EntropyBit() const { return (nEntryFlags & ENTRY_ENTROPY_BIT) != 0 ? 1 : 0; }
    bool ModifierGenerated() const { return (nEntryFlags & ENTRY_MODIFIER_GENERATED) != 0; }
    // Has a successor on the best chain, or is the tip. Under cs_main.
    bool IsOnBestChain() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // floor(2^256 / (target + 1)) for the target that nBits encodes; 0 for a zero or negative target. The same
    // for work and stake blocks.
    uint256 BlockTrust() const;
    // Median of the times of this entry and up to MEDIAN_TIME_SPAN - 1 predecessors; for an even count the
    // upper of the two middle values.
    int64_t MedianTimePast() const;
};

// Whether at least nRequired of the entries from pstart back (looking at no more than nToCheck of them) have
// nVersion >= nMinVersion. Stops as soon as nRequired have matched.
bool VersionMajorityReached(int32_t nMinVersion, const CBlockIndexEntry* pstart, unsigned int nRequired,
                            unsigned int nToCheck);

// The best-chain entry at a height from 0 to nBestHeight (null outside that range). Starts from whichever of
// the genesis entry, the tip and the previous result is closest, and remembers the result. The caller holds
// cs_main.
CBlockIndexEntry* BlockIndexAtHeight(int32_t nHeight) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Deletes every entry of mapBlockIndex and forgets the pointers to them (the genesis block, the tip, the last
// height lookup, the indexed stakes). Called once nothing runs that reads the index: at the end of the shutdown,
// so that an entry no chain leads to (a block whose connection failed, say) is not left behind unreleased.
void ReleaseBlockIndex();
