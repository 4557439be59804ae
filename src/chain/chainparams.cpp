/*
 * Holds the network-dependent parameters as globals that start out with the main network's values.
 * SelectChainParameters overwrites the network flags, the message magic, the work limit, the stake
 * age floor and the maturity, while the spacings and stake limits keep their initial values here.
 * NetworkGenesisHash reads the flags at each call, so its answer follows the latest selection. A
 * value copied out before the selection stays at the main network's setting.
 */
#include "chain/chainparams.h"

#include <cstring>

unsigned char pchNetMagic[NET_MAGIC_SIZE] = {NET_MAGIC_MAIN[0], NET_MAGIC_MAIN[1], NET_MAGIC_MAIN[2],
                                             NET_MAGIC_MAIN[3]};
int32_t nGeneratedMaturity = 20;
uint32_t nStakeAgeFloor = 60 * 60;
uint32_t nStakeAgeCap = 60 * 60 * 24 * 30;
uint32_t nStakeModifierPeriod = 5 * 60;
int32_t nWorkSpacing = 2 * 60;
int32_t nStakeSpacing = 6 * 60;
int32_t nFlashStakeSpacing = 60;

namespace {

// Main and test network values of the parameters that SelectChainParameters switches.
constexpr int32_t GENERATED_MATURITY_MAIN = 20;
constexpr int32_t GENERATED_MATURITY_TEST = 10;
constexpr uint32_t STAKE_AGE_FLOOR = 60 * 60;
// Right shifts of 2^256 - 1 that give the target limits.
constexpr unsigned int WORK_LIMIT_SHIFT_MAIN = 20;
constexpr unsigned int WORK_LIMIT_SHIFT_TEST = 16;
constexpr unsigned int WORK_LIMIT_SHIFT_DEV = 1;
constexpr unsigned int STAKE_LIMIT_SHIFT = 10;

// A larger shift gives a smaller and so harder limit: 20 leaves 236 one bits, five leading zero
// hex digits, while 1 clears just the top bit.
CBigNum AllOnesShiftedRight(unsigned int nShift) { return CBigNum().AssignUint256(~uint256(0) >> nShift); }

} // namespace

CBigNum bnWorkTargetLimit = AllOnesShiftedRight(WORK_LIMIT_SHIFT_MAIN);
CBigNum bnWorkTargetLimitTestNet = AllOnesShiftedRight(WORK_LIMIT_SHIFT_TEST);
CBigNum bnStakeTargetLimit = AllOnesShiftedRight(STAKE_LIMIT_SHIFT);
CBigNum bnFlashStakeTargetLimit = AllOnesShiftedRight(STAKE_LIMIT_SHIFT);
int64_t nUserTxFee = 10000;

void SelectChainParameters(bool fTestNetwork, bool fDevNetwork) {
    // The dev network is a variant of the test network: asked for without it, the dev flag is
    // dropped and main is selected. So fDevNet implies fTestNet, and dev also gets the test
    // maturity of 10.
    fDevNetwork = fDevNetwork && fTestNetwork;
    fTestNet = fTestNetwork;
    fDevNet = fDevNetwork;
    std::memcpy(pchNetMagic,
                fDevNetwork    ? NET_MAGIC_DEV
                : fTestNetwork ? NET_MAGIC_TEST
                               : NET_MAGIC_MAIN,
                NET_MAGIC_SIZE);
    // The main limit is computed anew because bnWorkTargetLimit may still hold another network's
    // limit from an earlier call.
    bnWorkTargetLimit = fDevNetwork    ? AllOnesShiftedRight(WORK_LIMIT_SHIFT_DEV)
                        : fTestNetwork ? bnWorkTargetLimitTestNet
                                       : AllOnesShiftedRight(WORK_LIMIT_SHIFT_MAIN);
    nStakeAgeFloor = STAKE_AGE_FLOOR;
    nGeneratedMaturity = fTestNetwork ? GENERATED_MATURITY_TEST : GENERATED_MATURITY_MAIN;
}

// Found by tools/genesis (sentence 449,544 of its candidates; the test-network nonce 26,710 is in the header): the
// sentence for which the main network's genesis header meets its target at GENESIS_NONCE.
const char GENESIS_MESSAGE[GENESIS_MESSAGE_SIZE + 1] =
    "On 5 February 2017 Tovalint opened its own chain with a coinbase that pays nothing, in sentence 0449544.";
const uint256 hashGenesisMerkleRoot("25eeada3b55610419dfa5f2a5ed8d2141751326210c6017f0811509cc7937b5c");
const uint256 hashGenesisBlock("000000064ec480c253af4ad65194840f103e6f304abbf946e73c1103ddc19144");
const uint256 hashGenesisBlockTestNet("000086edb41656ecd563717e12e113f6be602360b1da625e40c1cdefab09df96");

const uint256 hashGenesisBlockDevNet("0ed34c0d1dea91e66f3b53965790b9fb4a7f56cdf7d0b420cd3e777540d6c768");
const uint256& NetworkGenesisHash() {
    // fDevNet must be tested first, since fTestNet is set on the dev network too.
    return fDevNet ? hashGenesisBlockDevNet : fTestNet ? hashGenesisBlockTestNet : hashGenesisBlock;
}

const std::string strSignedMessageHeader = "Tovalint Signed Message:\n";
CScript scriptCoinbaseFlags;

const char CHECKPOINT_MASTER_PUBKEY_HEX[] = "04c9a458d0bd43d7141d32ec90cf739d685a30010e6618ab236b6b42253d89fcbe7aedd"
                                            "a1647b71e22ad94cd410868d7aeb38a2756c7909fb93db192e4c91b422d";
std::string checkpointMasterPubKeyHex = CHECKPOINT_MASTER_PUBKEY_HEX;

// Returns the replaced key so that a test can put it back with a second call;
// CHECKPOINT_MASTER_PUBKEY_HEX itself never changes.
std::string InstallCheckpointMasterPubKeyForTest(const std::string& strPubKeyHex) {
    std::string strPrevious = checkpointMasterPubKeyHex;
    checkpointMasterPubKeyHex = strPubKeyHex;
    return strPrevious;
}
