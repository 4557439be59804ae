/*
 * Builds the list of block hashes that describes a chain position and finds the newest best-chain
 * block in such a list. Both directions read mapBlockIndex or the pprev links, so cs_main must be
 * held.
 */
#include "chain/locator.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"

// After this many hashes the gap between listed ancestors starts doubling.
static constexpr size_t LOCATOR_DENSE_HASHES = 11;

CChainLocator::CChainLocator(const CBlockIndexEntry* pindex) {
    AssertLockHeld(cs_main);
    int nStep = 1;
    while (pindex != nullptr) {
        vBlockHashes.push_back(pindex->BlockHash());
        for (int i = 0; pindex != nullptr && i < nStep; i++)
            pindex = pindex->pprev;
        // The doubling counts from the next move: from the 11th hash (h - 10) the walk has already
        // gone to h - 11, and the 12th is followed by h - 13.
        if (vBlockHashes.size() >= LOCATOR_DENSE_HASHES) nStep *= 2;
    }
    // Appended unconditionally, so a walk that reaches the genesis entry lists its hash twice.
    vBlockHashes.push_back(NetworkGenesisHash());
}

CChainLocator::CChainLocator(const uint256& hashBlock) {
    AssertLockHeld(cs_main);
    const auto it = mapBlockIndex.find(hashBlock);
    if (it != mapBlockIndex.end()) *this = CChainLocator(it->second);
}

CBlockIndexEntry* CChainLocator::FindFirstKnown() const {
    AssertLockHeld(cs_main);
    for (const uint256& hash : vBlockHashes) {
        const auto it = mapBlockIndex.find(hash);
        if (it != mapBlockIndex.end() && it->second->IsOnBestChain()) return it->second;
    }
    return pindexGenesisBlock;
}
