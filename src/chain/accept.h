// Block acceptance: the road of every new block into the chain, whether a peer sent it, an import file holds it
// or this node made it. ProcessBlock refuses duplicates and duplicate stakes, runs the context-free checks
// (chain/checkblock.h) and the minimum-proof rule since the synchronised checkpoint, keeps blocks whose parent
// is missing as orphans (chain/orphanblocks.h), and hands the rest to AcceptBlock (contextual rules, block file, index
// entry, relay). When a block is accepted, the orphans waiting for it follow, breadth first.
//
// Everything here runs with cs_main held by the caller.
#pragma once

#include "chain/block.h"
#include "chain/chainstate.h"
#include "util/uint256.h"

#include <cstdint>

class CChainPeer;

// Blocks ahead of a peer's announced start height by less than this are not announced to it (it is still
// downloading them anyway).
inline constexpr int32_t RELAY_START_HEIGHT_MARGIN = 2000;

// The id of the coinbase of the last block that became the tip through AddToBlockIndex; 0 at start.
extern uint256 hashLastTipCoinbase GUARDED_BY(cs_main);

// True when the block was accepted or stored as an orphan. pfrom is the sending peer, or null for blocks from
// an import file, this node's miner or the RPC server.
[[nodiscard]] bool ProcessBlock(CChainPeer* pfrom, const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The contextual rules, then the block file, the index entry and the relay.
[[nodiscard]] bool AcceptBlock(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Indexes the block written at (nFile, nBlockPos) with its proof hash, stores the entry and switches the best
// chain when the block's chain carries more trust than the tip. The entry joins mapBlockIndex only after its
// record is committed, so a failed commit leaves the block unknown and acceptable when it comes again.
[[nodiscard]] bool AddToBlockIndex(const CBlock& block, uint32_t nFile, uint32_t nBlockPos, const uint256& hashProof)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
