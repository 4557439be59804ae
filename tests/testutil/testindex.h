// Block index entries for chain tests: a best chain that starts at the network's genesis hash, and side
// branches, with no blocks behind them unless a test writes some. Built on the synthetic chain of
// testutil/indexchain.h, with entries named by the caller's hashes and without targets; unlike that chain, this
// one takes the whole chain state back to empty when it is made and when it is destroyed.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/orphanblocks.h"
#include "testutil/besttip.h"
#include "testutil/indexchain.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>

class CTestIndex : private CIndexChain {
public:
    CTestIndex() { ClearChainState(); }
    ~CTestIndex() { ClearChainState(); }
    CTestIndex(const CTestIndex&) = delete;
    CTestIndex& operator=(const CTestIndex&) = delete;

    // A fresh hash that no other entry of this object has (never 0, never a genesis hash).
    uint256 NewHash() { return uint256(FIRST_TEST_HASH + nNextHash++); }

    // Indexes an entry under the hash on top of pprev (none: a chain start), nTime seconds, with no target.
    CBlockIndexEntry* Add(const uint256& hash, CBlockIndexEntry* pprev, uint32_t nTime) {
        LOCK(cs_main);
        return CIndexChain::Add(pprev, nTime, false, 0, hash);
    }

    // A best chain from the network's genesis hash up to nTipHeight, block i at nStartTime + i * nSpacing.
    void BuildBestChain(int32_t nTipHeight, uint32_t nStartTime, uint32_t nSpacing) {
        CBlockIndexEntry* pindex = Add(NetworkGenesisHash(), nullptr, nStartTime);
        for (int32_t i = 1; i <= nTipHeight; i++)
            pindex = Add(NewHash(), pindex, nStartTime + static_cast<uint32_t>(i) * nSpacing);
        SetBestChainTo(pindex);
    }

    // n entries on top of pfork, not on the best chain, nSpacing seconds apart; the last one is returned.
    CBlockIndexEntry* Branch(CBlockIndexEntry* pfork, int32_t n, uint32_t nSpacing = 120) {
        CBlockIndexEntry* pindex = pfork;
        for (int32_t i = 0; i < n; i++)
            pindex = Add(NewHash(), pindex, pindex->nTime + nSpacing);
        return pindex;
    }

    // Makes the chain that ends at pindexTip the best chain (CIndexChain::SetBestChain).
    void SetBestChainTo(CBlockIndexEntry* pindexTip) {
        LOCK(cs_main);
        SetBestChain(pindexTip);
    }

    // The best-chain entry at a height.
    CBlockIndexEntry* AtHeight(int32_t nHeight) {
        LOCK(cs_main);
        return BlockIndexAtHeight(nHeight);
    }

private:
    static constexpr uint64_t FIRST_TEST_HASH = 0x7e570000;
    uint64_t nNextHash = 0;

    static void ClearChainState() {
        LOCK(cs_main);
        mapBlockIndex.clear();
        mapOrphanBlockCopies.clear();
        mapOrphanBlocksByParent.clear();
        ForgetBestTip();
    }
};
