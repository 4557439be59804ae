// Blocks from a peer, through the whole of block acceptance on a small chain (common/fuzzchain.h): the
// context-free checks, the orphan store, the contextual rules, the block files, the index and the best-chain
// switch with its connection and reorganisation. The fuzz build skips the proof-of-work and block-signature
// rules, which random input never meets (chain/checkblock.h); the replay of the seed corpus in other builds
// runs them, and the seeds meet them.
//
// Input: up to MAX_BLOCKS blocks in the network form, offered in order; reading stops at the first one that
// does not read. A mutated transaction would never get past the merkle rule, so the target rebuilds each block's
// merkle root from its transactions before offering it (a root of all zero bits stays as given, so that the
// merkle rule itself is still met); where the work is checked (the replay), it then raises the nonce until the
// header meets its nBits again, within a few tries. A later block that named a rebuilt one by its hash as given
// names it by its new hash. Every offer must decide without crashing; a refusal carries a score of 0 to 100 and an
// acceptance none; an accepted block is indexed or kept as an orphan; the tip stays consistent and its chain
// trust never falls. The chain is restored after an input that changed it.
#include "fuzzchain.h"

#include "chain/accept.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/orphanblocks.h"
#include "util/bignum.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <map>
#include <string>

namespace {

constexpr int MAX_BLOCKS = 8;
// Tries of the nonce for a rebuilt header: the fuzz chain's work limit lets every second hash through.
constexpr int MAX_NONCE_TRIES = 32;

void Check(bool f) {
    if (!f) std::abort();
}

void CheckTip() {
    Check(pindexChainTip != nullptr && pindexChainTip->BlockHash() == hashBestChain);
    Check(pindexChainTip->nBlockHeight == nBestHeight && pindexChainTip->nTrustSum == nTipChainTrust);
    Check(mapBlockIndex.count(hashBestChain) == 1);
}

// Gives the block the merkle root of its transactions and, when that or its parent's hash changed its header and
// the proof rules run, a nonce that meets its nBits if one is found in a few tries.
void RebuildHeader(CBlock& block, bool fParentRenamed) {
    bool fChanged = fParentRenamed;
    if (block.hashMerkleRoot != uint256()) {
        const uint256 hashRoot = block.MakeMerkleTree();
        fChanged |= hashRoot != block.hashMerkleRoot;
        block.hashMerkleRoot = hashRoot;
    }
#ifdef TOVALINT_FUZZING
    if (fFuzzSkipProofChecks) return;
#endif
    if (!fChanged || block.IsStakeBlock()) return;
    CBigNum bnTarget;
    bnTarget.AssignCompact(block.nBits);
    const uint256 target = bnTarget.ToUint256();
    for (int n = 0; n < MAX_NONCE_TRIES && block.GetHash() > target; n++)
        block.nNonce++;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TOVALINT_FUZZING
    fFuzzSkipProofChecks = true;
#endif
    FuzzChain::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataStream s(std::string(reinterpret_cast<const char*>(data), size), STREAM_NETWORK, CLIENT_VERSION_NUMBER);
    std::map<uint256, uint256> mapRebuilt; // hash as given -> hash as offered
    {
        LOCK(cs_main);
        for (int i = 0; i < MAX_BLOCKS && !s.empty(); i++) {
            CBlock block;
            try {
                s >> block;
            } catch (const std::ios_base::failure&) {
                break;
            }
            const uint256 hashGiven = block.GetHash();
            const auto itPrev = mapRebuilt.find(block.hashPrevBlock);
            const bool fParentRenamed = itPrev != mapRebuilt.end();
            if (fParentRenamed) block.hashPrevBlock = itPrev->second;
            RebuildHeader(block, fParentRenamed);
            const uint256 trustBefore = nTipChainTrust;
            const uint256 hash = block.GetHash();
            if (hash != hashGiven) mapRebuilt[hashGiven] = hash;
            const bool fOk = ProcessBlock(nullptr, block);
            Check(block.nDoSScore >= 0 && block.nDoSScore <= 100);
            if (fOk) {
                Check(block.nDoSScore == 0);
                Check(mapBlockIndex.count(hash) == 1 || mapOrphanBlockCopies.count(hash) == 1);
            }
            CheckTip();
            Check(!(nTipChainTrust < trustBefore));
        }
    }
    FuzzChain::RestoreIfChanged();
    return 0;
}
