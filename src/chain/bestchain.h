// Choosing the best chain: making a newly indexed block the tip, directly when it extends the tip, otherwise
// by a reorganisation that disconnects the old branch and connects the new one inside one database batch.
//
// Order of every switch: the database batch is committed first; then the in-memory next links change, then the
// wallets hear of the blocks connected and disconnected, then the memory pool follows the chain, and the tip
// variables change last. A batch that fails is discarded together with its wallet notices.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"

#include <string>

// Makes the block (whose index entry is pindexNew) the best tip. The handle has no batch open on entry. The
// caller holds cs_main.
[[nodiscard]] bool SetBestChain(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindexNew)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Connects the block on top of the current tip inside the open batch, and commits. Under cs_main.
[[nodiscard]] bool SetBestChainInner(const CBlock& block, CTxDB& txdb, CBlockIndexEntry* pindexNew)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Switches the best chain to the branch ending at pindexTarget inside the open batch, and commits. Under cs_main.
[[nodiscard]] bool Reorganize(CTxDB& txdb, CBlockIndexEntry* pindexTarget) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Records and logs a chain that failed to connect: a trust above the highest invalid one so far is kept in memory
// and written to the index database, and a write that fails is logged as an error. Under cs_main.
void InvalidChainFound(CBlockIndexEntry* pindexInvalid) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The -blocknotify command for a tip: every "%s" replaced by the 64 hex digits of the hash. The hash carries
// nothing but hex digits, so the shell sees only what the user configured.
std::string BlockNotifyCommand(const std::string& strCommand, const uint256& hashTip);
