// Whether the node is still downloading the chain. Block files (how often they are committed), the best-chain
// switch (wallet locators, the version check, -blocknotify), block acceptance (asking peers for more) and the
// staking loop ask it; it reads only the tip and the fixed checkpoint table, so it sits below all of them.
#pragma once

#include <cstdint>

// While new tips keep arriving and are older than this, the node counts as catching up...
inline constexpr int64_t CATCHING_UP_TIP_AGE_SECONDS = 8 * 60 * 60;
// ...unless the tip stayed the same for this long since a call first saw it.
inline constexpr int64_t CATCHING_UP_SETTLE_SECONDS = 15;

// Whether the node is still downloading the chain: no tip, a tip below the last fixed checkpoint, or a tip
// older than eight hours that arrived less than 15 seconds before. Takes cs_main; costs a few clock reads.
bool IsCatchingUp();
// Forgets the tip that IsCatchingUp saw last, as at process start. For tests, whose index entries come and go.
void ResetCatchingUpState();
