// SCAFFOLD (dropped when block acceptance and connecting blocks land).
#include "chain/checkpoints_scaffold.h"

#include "chain/chainstate.h"
#include "util/logging.h"

uint256 MissingParentOfOrphanChain(const CBlock& block) {
    const CBlock* pblock = &block;
    for (;;) {
        auto it = mapOrphanBlockCopies.find(pblock->hashPrevBlock);
        if (it == mapOrphanBlockCopies.end()) return pblock->hashPrevBlock;
        pblock = it->second.get();
    }
}

ScaffoldSetBestChainFn fnScaffoldSetBestChain;

bool ScaffoldSetBestChain(CTxDB& txdb, CBlock& block, CBlockIndexEntry* pindexNew) {
    if (!fnScaffoldSetBestChain) return ReportError("SetBestChain() : not available yet");
    return fnScaffoldSetBestChain(txdb, block, pindexNew);
}
