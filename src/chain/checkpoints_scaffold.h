// SCAFFOLD (dropped when block acceptance and connecting blocks land): stand-ins that the checkpoint code calls,
// so that it can be built and tested first. MissingParentOfOrphanChain has its final name and behaviour; the
// best-chain switch is reached through ScaffoldSetBestChain, whose one caller becomes
// block.SetBestChain(txdb, pindex) when the real one exists.
#pragma once

#include "util/uint256.h"

#include <functional>

class CBlock;
class CBlockIndexEntry;
class CTxDB;

// The hashPrevBlock of the first block of the orphan chain that the block belongs to (walking back while
// mapOrphanBlockCopies holds the previous hash). The caller holds cs_main.
uint256 MissingParentOfOrphanChain(const CBlock& block);

// Stand-in for CBlock::SetBestChain (database, entry): calls fnScaffoldSetBestChain, and fails without one.
typedef std::function<bool(CTxDB& txdb, CBlock& block, CBlockIndexEntry* pindexNew)> ScaffoldSetBestChainFn;
extern ScaffoldSetBestChainFn fnScaffoldSetBestChain;
bool ScaffoldSetBestChain(CTxDB& txdb, CBlock& block, CBlockIndexEntry* pindexNew);
