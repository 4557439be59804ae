// Block acceptance: the road of every new block into the chain, whether a peer sent it, an import file holds it
// or this node made it. ProcessBlock refuses duplicates and duplicate stakes, runs the context-free checks
// (chain/checkblock.h) and the minimum-proof rule since the synchronised checkpoint, keeps blocks whose parent
// is missing as orphans, and hands the rest to AcceptBlock (contextual rules, block file, index entry, relay).
// When a block is accepted, the orphans waiting for it follow, breadth first.
//
// Orphan blocks are bounded: at most MAX_ORPHAN_BLOCKS copies and MAX_ORPHAN_BLOCK_BYTES of serialized blocks
// are held; beyond that the oldest copy is dropped, together with its listing by parent and its stake pair.
// Peers can make orphans for free, so an unbounded store would let any peer exhaust the node's memory.
//
// Everything here runs with cs_main held by the caller.
#pragma once

#include "chain/block.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>

class CChainPeer;

inline constexpr size_t MAX_ORPHAN_BLOCKS = 750;
inline constexpr uint64_t MAX_ORPHAN_BLOCK_BYTES = 50000000;
// Blocks ahead of a peer's announced start height by less than this are not announced to it (it is still
// downloading them anyway).
inline constexpr int32_t RELAY_START_HEIGHT_MARGIN = 2000;

// The id of the coinbase of the last block that became the tip through AddToBlockIndex; 0 at start.
extern uint256 hashLastTipCoinbase;

// True when the block was accepted or stored as an orphan. pfrom is the sending peer, or null for blocks from
// an import file, this node's miner or the RPC server.
bool ProcessBlock(CChainPeer* pfrom, const CBlock& block);

// The contextual rules, then the block file, the index entry and the relay.
bool AcceptBlock(const CBlock& block);

// Indexes the block written at (nFile, nBlockPos) with its proof hash, stores the entry and switches the best
// chain when the block's chain carries more trust than the tip.
bool AddToBlockIndex(const CBlock& block, uint32_t nFile, uint32_t nBlockPos, const uint256& hashProof);

// The hash of the first block of the orphan chain that the block belongs to.
uint256 OrphanChainRoot(const CBlock& block);
// The hashPrevBlock of that first block: the block the whole orphan chain waits for.
uint256 MissingParentOfOrphanChain(const CBlock& block);

// Stores a copy of the block as an orphan (the caller checked that it is neither indexed nor stored), then drops
// the oldest orphans until the store is within its bounds. Returns the stored copy, which may be among those
// dropped only when the store cannot hold even this one block (never, as blocks are at most 1,000,000 bytes).
const CBlock* StoreOrphanBlock(const CBlock& block);
// Drops an orphan by hash: its copy, its listing under its parent and its stake pair. Nothing for an unknown
// hash.
void DropOrphanBlock(const uint256& hash);
// Drops every orphan block (start-up and tests).
void ClearOrphanBlocks();
// Serialized bytes of the orphan blocks held.
uint64_t OrphanBlockBytes();
