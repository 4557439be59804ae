// SCAFFOLD (dropped when block acceptance lands): a stand-in that the checkpoint code calls, so that it can be
// built and tested first. MissingParentOfOrphanChain has its final name and behaviour.
#pragma once

#include "util/uint256.h"

class CBlock;

// The hashPrevBlock of the first block of the orphan chain that the block belongs to (walking back while
// mapOrphanBlockCopies holds the previous hash). The caller holds cs_main.
uint256 MissingParentOfOrphanChain(const CBlock& block);
