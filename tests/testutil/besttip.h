// The tip variables of the chain state as tests set them by hand: linking a chain of index entries as the best
// chain, the way the best-chain switch leaves it, and forgetting the tip again. Every synthetic index of the
// tests goes through these two, so that all of them agree on what a best chain is, its trust included.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "util/sync.h"

// Makes the chain that ends at pindexTip the best chain: the next links along it, the genesis entry, the tip,
// its height, hash and chain trust, and no remembered height lookup. Next links of entries off that chain are
// the caller's to clear. Takes cs_main.
inline void LinkBestChain(CBlockIndexEntry* pindexTip) {
    LOCK(cs_main);
    CBlockIndexEntry* pindex = pindexTip;
    for (; pindex->pprev != nullptr; pindex = pindex->pprev)
        pindex->pprev->pnextBest = pindex;
    pindexGenesisBlock = pindex;
    pindexChainTip = pindexTip;
    nBestHeight = pindexTip->nBlockHeight;
    hashBestChain = pindexTip->BlockHash();
    nTipChainTrust = pindexTip->nTrustSum;
    pindexLastHeightLookup = nullptr;
}

// No genesis entry, no tip: height -1, zero hash and trust, no remembered height lookup. Takes cs_main.
inline void ForgetBestTip() {
    LOCK(cs_main);
    pindexGenesisBlock = nullptr;
    pindexChainTip = nullptr;
    pindexLastHeightLookup = nullptr;
    nBestHeight = -1;
    hashBestChain = 0;
    nTipChainTrust = 0;
}
