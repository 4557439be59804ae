#include "mining/blocksubmit.h"

#include "chain/accept.h"

namespace {

// Blocks this node made enter the chain by the same road as a peer's, with no peer to blame.
bool ChainAcceptance(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return ProcessBlock(nullptr, block); }

BlockSubmitter submitter = nullptr;

} // namespace

bool SubmitBlock(const CBlock& block) {
    AssertLockHeld(cs_main);
    return submitter != nullptr ? submitter(block) : ChainAcceptance(block);
}

BlockSubmitter SetBlockSubmitter(BlockSubmitter submitterIn) {
    BlockSubmitter prev = submitter;
    submitter = submitterIn;
    return prev;
}
