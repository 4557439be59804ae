// SCAFFOLD (dropped when block acceptance lands).
#include "chain/checkpoints_scaffold.h"

#include "chain/chainstate.h"

uint256 MissingParentOfOrphanChain(const CBlock& block) {
    const CBlock* pblock = &block;
    for (;;) {
        auto it = mapOrphanBlockCopies.find(pblock->hashPrevBlock);
        if (it == mapOrphanBlockCopies.end()) return pblock->hashPrevBlock;
        pblock = it->second.get();
    }
}
