// The road by which a block this node made or imported enters the chain: block acceptance with no sending peer.
// The caller holds cs_main.
#pragma once

#include "chain/block.h"
#include "chain/chainstate.h"

// Block acceptance for a block of no peer; true when it was accepted or kept as an orphan.
bool SubmitBlock(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Tests install their own acceptance, which SubmitBlock calls under cs_main; nullptr restores the chain's. Returns
// the one installed before.
typedef bool (*BlockSubmitter)(const CBlock& block);
BlockSubmitter SetBlockSubmitter(BlockSubmitter submitter);
