// The minting reports: mining figures, the staking state of the main wallet, and the proof-of-work subsidy.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstdint>
#include <functional>

// The main wallet's stake weights.
struct CRpcStakeWeight {
    uint64_t nMinWeight = 0;
    uint64_t nMaxWeight = 0;
    uint64_t nWeight = 0;
};
// Fills the weights and returns true, or returns false (the weights then count as 0). Called under cs_main and
// the main wallet's cs_wallet. Node start-up installs the wallet's stake-weight computation; until one is
// installed (null) every weight is 0.
typedef std::function<bool(CRpcStakeWeight&)> RpcStakeWeightSource;
void SetRpcStakeWeightSource(RpcStakeWeightSource source);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcGetMiningInfo(const JsonArray& params, bool fHelp);
JsonValue RpcGetStakingInfo(const JsonArray& params, bool fHelp);
JsonValue RpcGetSubsidy(const JsonArray& params, bool fHelp);
