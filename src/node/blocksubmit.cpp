#include "node/blocksubmit.h"

#include "util/logging.h"

namespace {

// SCAFFOLD: block acceptance is not in the tree yet; until it is, the chain's road refuses every block.
bool ChainAcceptance(const CBlock& block) {
    return ReportError("SubmitBlock() : no block acceptance for %s", block.GetHash().ToString().c_str());
}

BlockSubmitter submitter = nullptr;

} // namespace

bool SubmitBlock(const CBlock& block) { return submitter != nullptr ? submitter(block) : ChainAcceptance(block); }

BlockSubmitter SetBlockSubmitter(BlockSubmitter submitterIn) {
    BlockSubmitter prev = submitter;
    submitter = submitterIn;
    return prev;
}
