// The road by which a block this node made or imported enters the chain: block acceptance with no sending peer.
// The caller holds cs_main.
#pragma once

#include "chain/block.h"

// Block acceptance for a block of no peer; true when it was accepted or kept as an orphan.
bool SubmitBlock(const CBlock& block);

// Tests install their own acceptance; nullptr restores the chain's. Returns the one installed before.
typedef bool (*BlockSubmitter)(const CBlock& block);
BlockSubmitter SetBlockSubmitter(BlockSubmitter submitter);
