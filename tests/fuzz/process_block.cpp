// Blocks from a peer, through the whole of block acceptance on a small chain (common/fuzzchain.h): the
// context-free checks, the orphan store, the contextual rules, the block files, the index and the best-chain
// switch with its connection and reorganisation. The fuzz build skips the proof-of-work and block-signature
// rules, which random input never meets (chain/checkblock.h); the replay of the seed corpus in other builds
// runs them, and the seeds meet them.
//
// Input: up to MAX_BLOCKS blocks in the network form, offered in order; reading stops at the first one that
// does not read. Every offer must decide without crashing; a refusal carries a score of 0 to 100 and an
// acceptance none; an accepted block is indexed or kept as an orphan; the tip stays consistent and its chain
// trust never falls. The chain is restored after an input that changed it.
#include "fuzzchain.h"

#include "chain/accept.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/orphanblocks.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

constexpr int MAX_BLOCKS = 8;

void Check(bool f) {
    if (!f) std::abort();
}

void CheckTip() {
    Check(pindexChainTip != nullptr && pindexChainTip->BlockHash() == hashBestChain);
    Check(pindexChainTip->nBlockHeight == nBestHeight && pindexChainTip->nTrustSum == nTipChainTrust);
    Check(mapBlockIndex.count(hashBestChain) == 1);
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
    {
        LOCK(cs_main);
        for (int i = 0; i < MAX_BLOCKS && !s.empty(); i++) {
            CBlock block;
            try {
                s >> block;
            } catch (const std::ios_base::failure&) {
                break;
            }
            const uint256 trustBefore = nTipChainTrust;
            const uint256 hash = block.GetHash();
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
