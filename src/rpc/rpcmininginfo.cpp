#include "rpc/rpcmininginfo.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/difficulty.h"
#include "chain/mempool.h"
#include "chain/reward.h"
#include "chain/warnings.h"
#include "mining/miner.h"
#include "rpc/rpcblockchain.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/time.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

// Seconds between stake blocks that the expected time to a stake is reckoned with.
constexpr uint64_t STAKE_SPACING = 360;
constexpr uint64_t FLASH_STAKE_SPACING = 60;

CRecursiveMutex cs_stakeWeightSource;
RpcStakeWeightSource stakeWeightSource GUARDED_BY(cs_stakeWeightSource);

CRpcStakeWeight MainWalletStakeWeight() {
    CRpcStakeWeight weight;
    LOCK(cs_stakeWeightSource);
    if (stakeWeightSource && !stakeWeightSource(weight)) weight = CRpcStakeWeight();
    return weight;
}

} // namespace

void SetRpcStakeWeightSource(RpcStakeWeightSource source) {
    LOCK(cs_stakeWeightSource);
    stakeWeightSource = std::move(source);
}

JsonValue RpcGetMiningInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getmininginfo\nReturns an object containing mining-related information.");
    LOCK(cs_main);
    const CRpcStakeWeight weight = MainWalletStakeWeight();
    JsonObject result;
    result.push_back("blocks", nBestHeight);
    result.push_back("currentblocksize", nLastTemplateSize.load());
    result.push_back("currentblocktx", nLastTemplateTxCount.load());
    JsonObject difficulty;
    difficulty.push_back("proof-of-work", DifficultyOf(nullptr));
    difficulty.push_back("proof-of-stake", StakeDifficulty());
    difficulty.push_back("proof-of-stake(flash)", FlashStakeDifficulty());
    difficulty.push_back("search-interval", static_cast<int32_t>(nLastStakeSearchSpan.load()));
    result.push_back("difficulty", std::move(difficulty));
    result.push_back("blockvalue", static_cast<uint64_t>(GetProofOfWorkReward(nBestHeight + 1, 0)));
    result.push_back("netmhashps", EstimatePowHashRate());
    result.push_back("netstakeweight", EstimateNetStakeWeight());
    result.push_back("errors", GetWarnings("statusbar"));
    result.push_back("pooledtx", static_cast<uint64_t>(txMemPool.size()));
    JsonObject stakeWeight;
    stakeWeight.push_back("minimum", weight.nMinWeight);
    stakeWeight.push_back("maximum", weight.nMaxWeight);
    stakeWeight.push_back("combined", weight.nWeight);
    result.push_back("stakeweight", std::move(stakeWeight));
    result.push_back("testnet", fTestNet.load());
    return result;
}

JsonValue RpcGetStakingInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getstakinginfo\nReturns an object containing staking-related information.");
    LOCK(cs_main);
    const CRpcStakeWeight weight = MainWalletStakeWeight();
    // A negative or enormous estimate has no unsigned meaning: it counts as no network weight.
    const double dNetWeight = EstimateNetStakeWeight();
    const uint64_t nNetworkWeight =
        dNetWeight > 0.0 && dNetWeight < 18446744073709551616.0 ? static_cast<uint64_t>(dNetWeight) : 0;
    const int64_t nSearchSpan = nLastStakeSearchSpan.load();
    const bool fStaking = nSearchSpan != 0 && weight.nWeight != 0;
    int32_t nExpectedTime = -1;
    if (fStaking) {
        const uint64_t nSpacing =
            IsFlashHour(static_cast<uint32_t>(GetUnixTime())) ? FLASH_STAKE_SPACING : STAKE_SPACING;
        nExpectedTime = static_cast<int32_t>(nSpacing * nNetworkWeight / weight.nWeight);
    }
    JsonObject result;
    result.push_back("enabled", GetOptionBool("-staking", true));
    result.push_back("staking", fStaking);
    result.push_back("errors", GetWarnings("statusbar"));
    result.push_back("currentblocksize", nLastTemplateSize.load());
    result.push_back("currentblocktx", nLastTemplateTxCount.load());
    result.push_back("pooledtx", static_cast<uint64_t>(txMemPool.size()));
    result.push_back("difficulty", StakeDifficulty());
    result.push_back("difficulty (flash)", FlashStakeDifficulty());
    result.push_back("search-interval", static_cast<int32_t>(nSearchSpan));
    result.push_back("weight", weight.nWeight);
    result.push_back("netstakeweight", nNetworkWeight);
    result.push_back("expectedtime", nExpectedTime);
    return result;
}

JsonValue RpcGetSubsidy(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getsubsidy [nTarget]\nReturns proof-of-work subsidy value for the specified value of target.");
    int32_t nHeight = 0;
    if (!params.empty()) {
        // atoi's overflow is undefined: read wide and clamp to the height range, which atoi gave on this platform
        // only by accident.
        const long long nParsed = std::strtoll(params[0].getStr().c_str(), nullptr, 10);
        nHeight = nParsed > INT32_MAX ? INT32_MAX : nParsed < INT32_MIN ? INT32_MIN : static_cast<int32_t>(nParsed);
    } else {
        LOCK(cs_main);
        nHeight = nBestHeight + 1;
    }
    return static_cast<uint64_t>(GetProofOfWorkReward(nHeight, 0));
}
