// Proof of work for the blocks that tests and benchmarks build. Each try is one block hash, so the caller picks a
// target it can afford: most tests lower the work limit until half of all hashes meet it.
#pragma once

#include "chain/block.h"
#include "util/bignum.h"
#include "util/uint256.h"

// Raises the block's nonce until its hash meets the target that its nBits encodes. The merkle root must be
// final: it is part of the hash.
inline void GrindNonce(CBlock& block) {
    CBigNum bnTarget;
    bnTarget.AssignCompact(block.nBits);
    const uint256 target = bnTarget.ToUint256();
    while (block.GetHash() > target)
        block.nNonce++;
}
