// SCAFFOLD (dropped when the block checks and the peer-side locator land): stand-ins with their final names, so
// that block connection and the best-chain switch can be built and tested first. Each stand-in says how it
// differs from the real rule.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// The context-free block checks as block connection repeats them. The stand-in checks the structure only: at
// least one transaction, a coinbase first and only there, every transaction valid on its own, the merkle root.
bool CheckBlockForConnect(const CBlock& block);

// Block hashes of a chain position, newest first, genesis last.
class CChainLocator {
public:
    std::vector<uint256> vBlockHashes;
    explicit CChainLocator(const CBlockIndexEntry* pindex);
};
