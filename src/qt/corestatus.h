#ifndef TOVALINT_QT_CORESTATUS_H
#define TOVALINT_QT_CORESTATUS_H

#include <cstdint>

// What the main window's status bar reads of the core directly (the rest comes through the models). The staking
// indicator refreshes on a timer on the interface thread, so every read that needs cs_main or the main wallet's
// lock only tries them and says when one was busy.
namespace CoreStatus {

// The main wallet's stake weight: false (and nothing read) without a main wallet or when cs_main or its
// cs_wallet is busy.
bool TryReadStakeWeight(uint64_t* nWeightOut);
// The network's stake weight, truncated to an integer; false when cs_main is busy.
bool TryReadNetworkWeight(uint64_t* nWeightOut);
// Whether the node is still downloading the chain; false when cs_main is busy.
bool TryReadCatchingUp(bool* fCatchingUpOut);

// Seconds covered by the staking loop's last search; 0 while it is not searching.
int64_t LastStakeSearchSpan();
bool IsFlashHourNow();
// The main wallet exists, is encrypted and is locked.
bool MainWalletLocked();
bool AnyPeerConnected();
// -staking (on by default).
bool StakingEnabled();
// The node's clock in seconds, which tests pin.
int64_t NowSeconds();

} // namespace CoreStatus

#endif
