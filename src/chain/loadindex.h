// Loading the block index at start-up: the in-memory index is rebuilt from the "blockindex" records of the index
// database in one pass in key order (neighbours named by a record are created on first mention), chain trust is
// recomputed in height order, and the best chain, the synchronised checkpoint and the highest invalid trust are
// restored. Then the newest blocks of the best chain are verified to the depth of -checkblocks (default 500, 0
// for all) and the thoroughness of -checklevel (default 1):
//   1  each block's own rules (with the block signature only from level 7)
//   2  each transaction's index record, when it names another block, points at the transaction
//   3  the same also when it names this block
//   4  every recorded spend lies in a block verified in this run
//   5  every input's spent output is recorded as spent
//   6  every recorded spending transaction is readable, valid and spends that output
// When damage is found, the best chain is moved back to the block below the lowest damaged one. A move that
// fails makes the load fail, so the node never runs on a tip above known damage. A block that cannot be read at
// all (a block file cut by a crash) is damage too: what was connected above the block below it is undone from
// the transaction records, and that block with every indexed block on top of it is forgotten, so that they are
// accepted again when they come from peers or an import. A block file that is missing altogether fails the
// load and changes nothing.
//
// On the very first run (no records) the genesis block is built from the chain's constants, written to the
// block file, indexed and made the tip and the synchronised checkpoint. A first run killed after the genesis
// block's record but before the other two is finished by the next load.
//
// After the verification (unless it repaired), an indexed block whose chain carries more trust than the stored
// tip, as a node killed between a block's record and its best-chain commit leaves it, is made the tip.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "util/uint256.h"

class CTxDB;

// Default depth and thoroughness of the start-up verification.
inline constexpr int64_t DEFAULT_CHECK_BLOCKS = 500;
inline constexpr int64_t DEFAULT_CHECK_LEVEL = 1;
// -checkblocks=0 means every block: this many.
inline constexpr int64_t CHECK_BLOCKS_ALL = 1000000000;

// The start-up entry point; start-up calls it once, under no lock, with fAllowNew true. Takes cs_main.
[[nodiscard]] bool LoadBlockIndex(bool fAllowNew) LOCKS_EXCLUDED(cs_main);

// Loads the index from the database behind the handle (the shared index database) and verifies it. Returns true
// at once when the index is already loaded, and early (with an incomplete index) when shutdown is requested.
// Under cs_main.
[[nodiscard]] bool LoadBlockIndexFromDb(CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The entry for a hash, created empty and inserted into mapBlockIndex when missing; null for the zero hash. Under
// cs_main.
CBlockIndexEntry* InsertBlockIndexEntry(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
