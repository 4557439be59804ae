// The orphan-block store: copies of received blocks whose parent is not indexed yet, listed by hash and by
// parent, with the stake pairs of the stake blocks among them and the order in which they arrived. Block
// acceptance (chain/accept.h) fills it and takes blocks out when their parent arrives; the synchronised
// checkpoint asks it which block an orphan chain waits for.
//
// The store is bounded: at most MAX_ORPHAN_BLOCKS copies and MAX_ORPHAN_BLOCK_BYTES of serialized blocks are
// held; beyond that the oldest copy is dropped, together with its listing by parent and its stake pair. Peers
// can make orphans for free, so an unbounded store would let any peer exhaust the node's memory.
//
// cs_main guards everything here; the caller holds it.
#pragma once

#include "chain/block.h"
#include "chain/chainstate.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

inline constexpr size_t MAX_ORPHAN_BLOCKS = 750;
inline constexpr uint64_t MAX_ORPHAN_BLOCK_BYTES = 50000000;

// Orphan blocks: copies of blocks whose parent is not indexed, by hash (owning) and by parent hash.
extern std::map<uint256, std::unique_ptr<CBlock>> mapOrphanBlockCopies GUARDED_BY(cs_main);
extern std::multimap<uint256, CBlock*> mapOrphanBlocksByParent GUARDED_BY(cs_main);
// The stake pairs of the stake blocks among them.
extern std::set<StakePair> setOrphanStakes GUARDED_BY(cs_main);

// The hash of the first block of the orphan chain that the block belongs to.
uint256 OrphanChainRoot(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The hashPrevBlock of that first block: the block the whole orphan chain waits for.
uint256 MissingParentOfOrphanChain(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Stores a copy of the block as an orphan (the caller checked that it is neither indexed nor stored), then drops
// the oldest orphans until the store is within its bounds. Returns the stored copy, which may be among those
// dropped only when the store cannot hold even this one block (never, as blocks are at most 1,000,000 bytes).
const CBlock* StoreOrphanBlock(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Drops an orphan by hash: its copy, its listing under its parent and its stake pair. Nothing for an unknown
// hash.
void DropOrphanBlock(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Drops every orphan block (start-up and tests).
void ClearOrphanBlocks() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Serialized bytes of the orphan blocks held.
uint64_t OrphanBlockBytes() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
