// SCAFFOLD (dropped when the catching-up test lands): a stand-in with its final name and behaviour, so that the
// block files can be built and tested first. The proof-of-work check is the real one of chain/difficulty.h,
// included here for the files that still reach it through this header.
#pragma once

#include "chain/difficulty.h"

// Whether the node is still downloading the chain. The stand-in answers fScaffoldCatchingUp (false at start).
bool IsCatchingUp();
extern bool fScaffoldCatchingUp;
