// SCAFFOLD (dropped when the block checks and the peer-side locator land).
#include "chain/connect_scaffold.h"

#include "chain/chainparams.h"
#include "chain/transaction.h"
#include "util/logging.h"

#include <set>

bool CheckBlockForConnect(const CBlock& block) {
    if (block.vtx.empty() || !block.vtx[0].IsCoinbaseTx())
        return ReportError("CheckBlock() : first tx is not coinbase");
    for (size_t i = 1; i < block.vtx.size(); i++)
        if (block.vtx[i].IsCoinbaseTx()) return ReportError("CheckBlock() : more than one coinbase");
    std::set<uint256> setIds;
    for (const CTransaction& tx : block.vtx) {
        if (!CheckTransaction(tx)) return ReportError("CheckBlock() : CheckTransaction failed");
        if (!setIds.insert(tx.GetHash()).second) return ReportError("CheckBlock() : duplicate transaction");
    }
    if (block.hashMerkleRoot != block.MakeMerkleTree()) return ReportError("CheckBlock() : hashMerkleRoot mismatch");
    return true;
}

CChainLocator::CChainLocator(const CBlockIndexEntry* pindex) {
    int nStep = 1;
    while (pindex != nullptr) {
        vBlockHashes.push_back(pindex->BlockHash());
        for (int i = 0; pindex != nullptr && i < nStep; i++)
            pindex = pindex->pprev;
        if (vBlockHashes.size() > 10) nStep *= 2;
    }
    vBlockHashes.push_back(NetworkGenesisHash());
}
