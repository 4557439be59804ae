#include "rpc/rpcmininginfo.h"

#include "chain/reward.h"
#include "mining/miner.h"
#include "rpc/rpcblockchain.h"
#include "rpcrun.h"
#include "testutil/testchain.h"
#include "util/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> MemberNames(const JsonObject& object) {
    std::vector<std::string> vNames;
    for (const auto& member : object)
        vNames.push_back(member.first);
    return vNames;
}

class RpcMiningInfoTest : public TestChain {
protected:
    OptionMap savedOptions = mapOptions;

    void SetUp() override {
        TestChain::SetUp();
        ExtendTo(3);
        nLastStakeSearchSpan = 0;
    }
    void TearDown() override {
        SetRpcStakeWeightSource(nullptr);
        nLastStakeSearchSpan = 0;
        mapOptions = savedOptions;
        TestChain::TearDown();
    }
    static JsonObject Object(const std::string& strMethod, const JsonArray& params = {}) {
        return rpcCommandTable.run(strMethod, params).getObject();
    }
};

TEST_F(RpcMiningInfoTest, MiningInfoMembersInOrder) {
    SetRpcStakeWeightSource([](CRpcStakeWeight& weight) {
        weight = {1, 5, 9};
        return true;
    });
    const JsonObject info = Object("getmininginfo");
    EXPECT_EQ(MemberNames(info), (std::vector<std::string>{"blocks", "currentblocksize", "currentblocktx", "difficulty",
                                                           "blockvalue", "netmhashps", "netstakeweight", "errors",
                                                           "pooledtx", "stakeweight", "testnet"}));
    EXPECT_EQ(info.find("blocks")->getInt64(), 3);
    EXPECT_EQ(
        MemberNames(info.find("difficulty")->getObject()),
        (std::vector<std::string>{"proof-of-work", "proof-of-stake", "proof-of-stake(flash)", "search-interval"}));
    EXPECT_EQ(info.find("blockvalue")->getInt64(), GetProofOfWorkReward(4, 0));
    EXPECT_EQ(WriteJsonCompact(*info.find("stakeweight")), "{\"minimum\":1,\"maximum\":5,\"combined\":9}");
    EXPECT_EQ(WriteJsonCompact(*info.find("testnet")), "true");
    EXPECT_EQ(RunRpc("getmininginfo", {1}), RpcUsage("getmininginfo"));
}

TEST_F(RpcMiningInfoTest, StakingInfoWithAndWithoutWeight) {
    const JsonObject idle = Object("getstakinginfo");
    EXPECT_EQ(MemberNames(idle),
              (std::vector<std::string>{"enabled", "staking", "errors", "currentblocksize", "currentblocktx",
                                        "pooledtx", "difficulty", "difficulty (flash)", "search-interval", "weight",
                                        "netstakeweight", "expectedtime"}));
    EXPECT_EQ(WriteJsonCompact(*idle.find("enabled")), "true");
    EXPECT_EQ(WriteJsonCompact(*idle.find("staking")), "false");
    EXPECT_EQ(idle.find("weight")->getInt64(), 0);
    EXPECT_EQ(idle.find("expectedtime")->getInt64(), -1);
    // A search under way but a failed weight computation: weights count as 0, so not staking.
    nLastStakeSearchSpan = 16;
    SetRpcStakeWeightSource([](CRpcStakeWeight& weight) {
        weight = {1, 5, 9};
        return false;
    });
    EXPECT_EQ(WriteJsonCompact(*Object("getstakinginfo").find("staking")), "false");
    SetRpcStakeWeightSource([](CRpcStakeWeight& weight) {
        weight = {1, 5, 9};
        return true;
    });
    mapOptions["-staking"] = "0";
    const JsonObject staking = Object("getstakinginfo");
    EXPECT_EQ(WriteJsonCompact(*staking.find("enabled")), "false");
    EXPECT_EQ(WriteJsonCompact(*staking.find("staking")), "true");
    EXPECT_EQ(staking.find("weight")->getInt64(), 9);
    EXPECT_EQ(staking.find("search-interval")->getInt64(), 16);
    // No stake blocks in this chain: no network weight, so a stake is expected at once.
    EXPECT_EQ(staking.find("netstakeweight")->getInt64(), 0);
    EXPECT_EQ(staking.find("expectedtime")->getInt64(), 0);
}

TEST_F(RpcMiningInfoTest, SubsidyOfAHeightText) {
    struct Case {
        JsonArray params;
        int32_t nHeight;
    };
    const Case cases[] = {{{}, 4}, {{"1"}, 1}, {{"abc"}, 0}, {{"100000"}, 100000}, {{"99999999999999"}, INT32_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("getsubsidy", c.params), std::to_string(GetProofOfWorkReward(c.nHeight, 0)))
            << WriteJsonCompact(c.params);
    EXPECT_EQ(RunRpc("getsubsidy", {5}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
    EXPECT_EQ(RunRpc("getsubsidy", {"1", "2"}), RpcUsage("getsubsidy"));
}

} // namespace
