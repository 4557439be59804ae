#include "qt/corestatus.h"

#include "chain/catchingup.h"
#include "chain/chainstate.h"
#include "chain/reward.h"
#include "mining/miner.h"
#include "net/peerlist.h"
#include "rpc/rpcblockchain.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/time.h"
#include "wallet/wallet.h"

namespace CoreStatus {

bool TryReadStakeWeight(uint64_t* nWeightOut) {
    CWallet* wallet = pwalletMain;
    if (!wallet) return false;
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet) return false;
    uint64_t nMinWeight = 0, nMaxWeight = 0, nWeight = 0;
    wallet->ComputeStakeWeight(nMinWeight, nMaxWeight, nWeight);
    *nWeightOut = nWeight;
    return true;
}

bool TryReadNetworkWeight(uint64_t* nWeightOut) {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    AssertLockHeld(cs_main);
    const double dWeight = EstimateNetStakeWeight();
    // A double beyond the integer's range would not convert.
    constexpr double MAX_WEIGHT = 18446744073709549568.0; // the largest double below 2^64
    *nWeightOut = dWeight > 0 ? (dWeight >= MAX_WEIGHT ? uint64_t(MAX_WEIGHT) : uint64_t(dWeight)) : 0;
    return true;
}

bool TryReadCatchingUp(bool* fCatchingUpOut) {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    *fCatchingUpOut = IsCatchingUp();
    return true;
}

int64_t LastStakeSearchSpan() { return nLastStakeSearchSpan.load(); }

bool IsFlashHourNow() { return IsFlashHour(uint32_t(GetUnixTime())); }

bool MainWalletLocked() {
    CWallet* wallet = pwalletMain;
    return wallet && wallet->IsEncrypted() && wallet->IsLocked();
}

bool AnyPeerConnected() {
    LOCK(cs_vNodes);
    return !vNodes.empty();
}

bool StakingEnabled() { return GetOptionBool("-staking", true); }

int64_t NowSeconds() { return GetUnixTime(); }

} // namespace CoreStatus
