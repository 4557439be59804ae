// SCAFFOLD (dropped when the peer-side locator lands): a stand-in with its final name, so that the
// best-chain switch can be built and tested first.
#pragma once

#include "chain/block.h"
#include "chain/blockindex.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// Block hashes of a chain position, newest first, genesis last.
class CChainLocator {
public:
    std::vector<uint256> vBlockHashes;
    explicit CChainLocator(const CBlockIndexEntry* pindex);
};
