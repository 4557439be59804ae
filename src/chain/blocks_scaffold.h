// SCAFFOLD (dropped when the difficulty rules and the catching-up test land): stand-ins with their final names
// and behaviour, so that the block files can be built and tested first.
#pragma once

#include "util/uint256.h"

#include <cstdint>

// Whether the hash meets the compact target, which must be positive and no easier than bnWorkTargetLimit.
bool CheckProofOfWork(const uint256& hash, uint32_t nBits);

// Whether the node is still downloading the chain. The stand-in answers fScaffoldCatchingUp (false at start).
bool IsCatchingUp();
extern bool fScaffoldCatchingUp;
