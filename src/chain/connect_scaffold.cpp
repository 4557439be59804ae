// SCAFFOLD (dropped when the peer-side locator lands).
#include "chain/connect_scaffold.h"

#include "chain/chainparams.h"

CChainLocator::CChainLocator(const CBlockIndexEntry* pindex) {
    int nStep = 1;
    while (pindex != nullptr) {
        vBlockHashes.push_back(pindex->BlockHash());
        for (int i = 0; pindex != nullptr && i < nStep; i++)
            pindex = pindex->pprev;
        // The first twelve entries are consecutive; after that the gaps double, so the depths run
        // 0 to 11, then 13, 17, 25.
        if (vBlockHashes.size() > 10) nStep *= 2;
    }
    vBlockHashes.push_back(NetworkGenesisHash());
}
