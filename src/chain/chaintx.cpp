#include "chain/chaintx.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/mempool.h"
#include "chain/outpointlookup.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "crypto/hash.h"
#include "util/logging.h"
#include "util/sync.h"

#include <algorithm>
#include <cstring>

namespace {

// Every field that the id covers, compared directly.
bool SameTransaction(const CTransaction& a, const CTransaction& b) {
    return a.nVersion == b.nVersion && a.nTime == b.nTime && a.vin == b.vin && a.vout == b.vout &&
           a.nLockTime == b.nLockTime;
}

// Entries of the merkle tree of nTx transactions: every level, each half the size of the one below rounded up.
size_t MerkleTreeSize(size_t nTx) {
    size_t nSize = nTx;
    for (size_t n = nTx; n > 1; n = (n + 1) / 2)
        nSize += (n + 1) / 2;
    return nSize;
}

// The best-chain entry of a block hash, or null.
CBlockIndexEntry* BestChainEntry(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const auto it = mapBlockIndex.find(hash);
    if (it == mapBlockIndex.end() || it->second == nullptr || !it->second->IsOnBestChain()) return nullptr;
    return it->second;
}

int DepthBelowTip(const CBlockIndexEntry* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (pindexChainTip == nullptr) return 0;
    return pindexChainTip->nBlockHeight - pindex->nBlockHeight + 1;
}

bool IsPooled(const uint256& hash) {
    CTransaction txPooled;
    return txMemPool.findTx(hash, txPooled);
}

} // namespace

void CChainTx::InitChainFields() {
    hashBlock = 0;
    vMerkleBranch.clear();
    nIndex = -1;
    fMerkleVerified = false;
}

uint256 MerkleRootFromBranch(const uint256& hashLeaf, const std::vector<uint256>& vBranch, int32_t nIndex) {
    uint256 hash = hashLeaf;
    // The position's low bit says on which side of the pair the running hash sits at each level.
    uint32_t k = static_cast<uint32_t>(nIndex);
    for (const uint256& hashSibling : vBranch) {
        unsigned char pair[2 * 32];
        const bool fRight = (k & 1) != 0;
        std::memcpy(pair, (fRight ? hashSibling : hash).begin(), 32);
        std::memcpy(pair + 32, (fRight ? hash : hashSibling).begin(), 32);
        hash = DoubleSha256(std::span<const unsigned char>(pair, sizeof(pair)));
        k >>= 1;
    }
    return hash;
}

int CChainTx::SetMerkleBranch(const CBlock* pblock) {
    AssertLockHeld(cs_main);
    CBlock blockRead;
    if (pblock == nullptr) {
        CTxDB txdb("r");
        CTxIndexEntry txindex;
        if (!txdb.ReadTxIndex(GetHash(), txindex)) return 0;
        if (!blockRead.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, true)) return 0;
        pblock = &blockRead;
    }

    hashBlock = pblock->GetHash();

    const auto itTx = std::find_if(pblock->vtx.begin(), pblock->vtx.end(),
                                   [this](const CTransaction& tx) { return SameTransaction(tx, *this); });
    if (itTx == pblock->vtx.end()) {
        vMerkleBranch.clear();
        nIndex = -1;
        ReportError("SetMerkleBranch() : couldn't find tx in block");
        return 0;
    }
    nIndex = static_cast<int32_t>(itTx - pblock->vtx.begin());

    // A tree that does not fit the transactions (none built yet, or built before they changed) is rebuilt, so
    // the walk below stays inside it.
    if (pblock->vMerkleTree.size() != MerkleTreeSize(pblock->vtx.size())) pblock->MakeMerkleTree();
    vMerkleBranch.clear();
    size_t j = 0; // start of the current level in the tree
    size_t i = static_cast<size_t>(nIndex);
    for (size_t nSize = pblock->vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        // An odd level pairs its last hash with itself.
        vMerkleBranch.push_back(pblock->vMerkleTree[j + std::min(i ^ 1, nSize - 1)]);
        i >>= 1;
        j += nSize;
    }

    const CBlockIndexEntry* pindex = BestChainEntry(hashBlock);
    return pindex != nullptr ? DepthBelowTip(pindex) : 0;
}

int CChainTx::MerkleDepth(CBlockIndexEntry*& pindexRet) const {
    AssertLockHeld(cs_main);
    if (!hashBlock || nIndex == -1) return 0;
    CBlockIndexEntry* pindex = BestChainEntry(hashBlock);
    if (pindex == nullptr) return 0;
    if (!fMerkleVerified) {
        if (MerkleRootFromBranch(GetHash(), vMerkleBranch, nIndex) != pindex->hashMerkleRoot) return 0;
        fMerkleVerified = true;
    }
    pindexRet = pindex;
    return DepthBelowTip(pindex);
}

int CChainTx::MerkleDepth() const {
    AssertLockHeld(cs_main);
    CBlockIndexEntry* pindex = nullptr;
    return MerkleDepth(pindex);
}

int CChainTx::ConfirmationDepth(CBlockIndexEntry*& pindexRet) const {
    AssertLockHeld(cs_main);
    const int nDepth = MerkleDepth(pindexRet);
    if (nDepth != 0) return nDepth;
    return IsPooled(GetHash()) ? 0 : -1;
}

int CChainTx::ConfirmationDepth() const {
    AssertLockHeld(cs_main);
    CBlockIndexEntry* pindex = nullptr;
    return ConfirmationDepth(pindex);
}

int CChainTx::BlocksUntilMature() const {
    AssertLockHeld(cs_main);
    if (!IsCoinbaseTx() && !IsCoinstakeTx()) return 0;
    // The memory pool checks a spend's maturity against the tip (ConnectInputs with the tip as the block): the
    // coin's block must lie nGeneratedMaturity blocks below it, a depth of nGeneratedMaturity + 1 with the tip
    // counted as 1. The next block would take the spend one block sooner, but a payment reaches that block only
    // through the pool, so a coin is mature for the wallet once the pool takes it: what the wallet counts as
    // spendable is then what it can pay and stake with.
    return std::max(0, nGeneratedMaturity + 1 - ConfirmationDepth());
}

int CTxIndexEntry::ChainDepth() const {
    AssertLockHeld(cs_main);
    CBlock block;
    if (!block.ReadFromDisk(pos.nFile, pos.nBlockPos, false)) return 0;
    const CBlockIndexEntry* pindex = BestChainEntry(block.GetHash());
    if (pindex == nullptr) return 0;
    return nBestHeight - pindex->nBlockHeight + 1;
}

bool LookupTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlockRet) {
    LOCK(cs_main);
    if (txMemPool.findTx(hash, txOut)) return true;

    CTxDB txdb("r");
    CTxIndexEntry txindex;
    if (!LoadByOutpointWithIndex(txOut, txdb, COutPoint(hash, 0), txindex)) return false;
    CBlock block;
    if (block.ReadFromDisk(txindex.pos.nFile, txindex.pos.nBlockPos, false)) hashBlockRet = block.GetHash();
    return true;
}
