/*
 * Switches the global chain parameters between the main, test and development networks and
 * compares what each choice installs with literal values and with the genesis block built for it.
 * SelectChainParameters rewrites shared globals such as the magic, the work limit and the genesis
 * hash, so a test has to select a network before it reads them. The tests that switch end with the
 * main network selected again. The last two tests cover the checkpoint master key, a global that
 * one of them replaces and then puts back.
 */
#include "testutil/chainfixtures.h"

#include "chain/chainparams.h"
#include "chain/difficulty.h"
#include "chain/genesis.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "util/bignum.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/testnet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ChainParamsTest : public ChainTest {};

TEST_F(ChainParamsTest, GenesisBlocksCarryTheKeptConstants) {
    struct Network {
        bool fTest, fDev;
        uint32_t nBits, nNonce;
        const unsigned char* pchMagic;
        unsigned short nPeerPort, nRpcPort;
    };
    // The development row sets both flags, because fDev takes effect only together with fTest.
    const Network networks[] = {
        {false, false, 0x1e0fffffu, 6777712u, NET_MAGIC_MAIN, 9134, 9135},
        {true, false, 0x1f00ffffu, 26710u, NET_MAGIC_TEST, 19134, 19135},
        {true, true, 0x207fffffu, 0u, NET_MAGIC_DEV, 29134, 29135},
    };
    for (const Network& n : networks) {
        SCOPED_TRACE(n.fDev ? "development" : n.fTest ? "test" : "main");
        SelectChainParameters(n.fTest, n.fDev);
        EXPECT_EQ(fTestNet, n.fTest);
        EXPECT_EQ(fDevNet, n.fDev);
        EXPECT_EQ(std::memcmp(pchNetMagic, n.pchMagic, NET_MAGIC_SIZE), 0);
        EXPECT_EQ(DefaultPeerPort(), n.nPeerPort);
        EXPECT_EQ(DefaultRpcPort(), n.nRpcPort);
        const CBlock genesis = BuildGenesisBlock();
        EXPECT_EQ(genesis.hashMerkleRoot, hashGenesisMerkleRoot);
        // Recomputes the root from the transactions, so a stored root that merely equals the
        // constant is not enough.
        EXPECT_EQ(genesis.MakeMerkleTree(), hashGenesisMerkleRoot);
        EXPECT_EQ(genesis.GetHash(), NetworkGenesisHash());
        EXPECT_EQ(genesis.nBits, n.nBits);
        EXPECT_EQ(genesis.nNonce, n.nNonce);
        EXPECT_TRUE(CheckProofOfWork(genesis.GetHash(), genesis.nBits));
        // Repeats the work check by hand: the compact bits are expanded to a full target, and a
        // hash equal to the target still passes.
        CBigNum bnTarget;
        bnTarget.AssignCompact(genesis.nBits);
        EXPECT_LE(genesis.GetHash(), bnTarget.ToUint256());
    }
    SelectChainParameters(false);
    EXPECT_NE(hashGenesisBlock, hashGenesisBlockTestNet);
    EXPECT_NE(hashGenesisBlockDevNet, hashGenesisBlockTestNet);
    // The development network is a kind of test network: asking for it alone gives the main network.
    SelectChainParameters(false, true);
    EXPECT_FALSE(fDevNet);
    EXPECT_EQ(NetworkGenesisHash(), hashGenesisBlock);
}

TEST_F(ChainParamsTest, HalfOfAllHashesMeetTheDevelopmentWorkLimit) {
    SelectChainParameters(true, true);
    // Shifting by one leaves 2^255 - 1, so a hash is within the limit exactly when its top bit is
    // clear.
    EXPECT_EQ(bnWorkTargetLimit.ToUint256(), ~uint256(0) >> 1);
    const CBlock genesis = BuildGenesisBlock();
    int nMet = 0;
    // The block is fixed and only the nonce varies, so the count is the same on every run. The
    // expected count is 32 with a standard deviation of 4, which puts the bounds below three
    // deviations out.
    for (uint32_t nNonce = 0; nNonce < 64; nNonce++) {
        CBlock block = genesis;
        block.nNonce = nNonce;
        nMet += CheckProofOfWork(block.GetHash(), block.nBits) ? 1 : 0;
    }
    // 64 draws of a fair coin: 20..44 holds with odds of about 999 in 1,000.
    EXPECT_GE(nMet, 20);
    EXPECT_LE(nMet, 44);
    SelectChainParameters(false);
}

TEST_F(ChainParamsTest, GenesisCoinbaseLayout) {
    const CBlock genesis = BuildGenesisBlock();
    ASSERT_EQ(genesis.vtx.size(), 1u);
    const CTransaction& coinbase = genesis.vtx[0];
    EXPECT_TRUE(coinbase.IsCoinbaseTx());
    EXPECT_EQ(coinbase.nTime, GENESIS_TIME);
    EXPECT_EQ(genesis.nTime, GENESIS_TIME);
    EXPECT_EQ(std::strlen(GENESIS_MESSAGE), GENESIS_MESSAGE_SIZE);
    const CScript& scriptSig = coinbase.vin[0].scriptSig;
    ASSERT_EQ(scriptSig.size(), 109u);
    // Script bytes: 00 pushes an empty value, 01 2a pushes the single byte 42, and 4c 68 announces
    // a push of 0x68 = 104 bytes. The message fills the rest: 5 + 104 = 109.
    EXPECT_EQ(ToHexString(scriptSig.begin(), scriptSig.begin() + 5), "00012a4c68");
    EXPECT_EQ(std::string(scriptSig.begin() + 5, scriptSig.end()), GENESIS_MESSAGE);
    EXPECT_EQ(coinbase.vin[0].nSequence, 0xFFFFFFFFu);
    ASSERT_EQ(coinbase.vout.size(), 1u);
    EXPECT_TRUE(coinbase.vout[0].IsEmpty());
    EXPECT_EQ(coinbase.nLockTime, 0u);
    EXPECT_TRUE(!genesis.hashPrevBlock && genesis.vchBlockSig.empty());
    // An ordinary change to the block moves it off its target.
    CBlock other = genesis;
    other.nNonce++;
    EXPECT_NE(other.GetHash(), hashGenesisBlock);
}

TEST_F(ChainParamsTest, NetworkColumns) {
    // The bytes are spelled out here instead of using the NET_MAGIC constants, so an edit to those
    // constants fails this test.
    const unsigned char mainMagic[] = {0xf2, 0xf4, 0xf9, 0xfb}, testMagic[] = {0x02, 0x04, 0x05, 0x0d};
    // A copy taken before any switch, to show that neither network changes the stake limit.
    const CBigNum bnStakeLimit = bnStakeTargetLimit;
    // The main network comes last, so the checks after the loop run with it selected.
    for (bool fTestNetwork : {true, false}) {
        SelectChainParameters(fTestNetwork);
        EXPECT_EQ(fTestNet.load(), fTestNetwork);
        EXPECT_EQ(std::memcmp(pchNetMagic, fTestNetwork ? testMagic : mainMagic, 4), 0);
        EXPECT_EQ(nGeneratedMaturity, fTestNetwork ? 10 : 20);
        EXPECT_EQ(bnWorkTargetLimit.ToUint256(), ~uint256(0) >> (fTestNetwork ? 16 : 20));
        // The compact form keeps only the top three bytes. A shift of 20 leaves 30 bytes starting
        // 0f ff ff, giving 1e0fffff. A shift of 16 would start with ff, which sets the sign bit,
        // so the mantissa becomes 00ffff and the size goes up to 1f.
        EXPECT_EQ(bnWorkTargetLimit.ToCompact(), fTestNetwork ? 0x1f00ffffu : 0x1e0fffffu);
        EXPECT_EQ(bnStakeTargetLimit, bnStakeLimit);
        EXPECT_EQ(nStakeAgeFloor, 3600u);
    }
    EXPECT_EQ(bnStakeTargetLimit.ToUint256(), ~uint256(0) >> 10);
    EXPECT_EQ(bnFlashStakeTargetLimit, bnStakeTargetLimit);
    // Equal in value but two separate objects, so assigning to one leaves the other alone.
    EXPECT_EQ(&bnFlashStakeTargetLimit == &bnStakeTargetLimit, false);
    EXPECT_EQ(MONEY_CAP, 50000000000000000LL);
    EXPECT_EQ(strSignedMessageHeader, "Tovalint Signed Message:\n");
    EXPECT_TRUE(scriptCoinbaseFlags.empty());
}

TEST_F(ChainParamsTest, CheckpointMasterKeyIsAnUncompressedPublicKey) {
    EXPECT_EQ(checkpointMasterPubKeyHex, CHECKPOINT_MASTER_PUBKEY_HEX);
    const std::vector<unsigned char> vchPubKey = ParseHexBytes(CHECKPOINT_MASTER_PUBKEY_HEX);
    // One prefix byte, 04, and two 32-byte coordinates.
    ASSERT_EQ(vchPubKey.size(), 65u);
    EXPECT_EQ(vchPubKey[0], 0x04);
    CKey key;
    EXPECT_TRUE(key.SetPubKey(CPublicKey(vchPubKey)));
}

TEST_F(ChainParamsTest, TestsInstallTheirOwnCheckpointKeyPair) {
    CSeededRandomSource seeded(8);
    CRandomSource* pPrevious = SetRandomSource(&seeded);
    CKey authority;
    authority.MakeNewKey(false);
    // The seeded source is a local object, so the global pointer must be put back before this test
    // returns.
    SetRandomSource(pPrevious);

    const std::string strOwn = ToHexString(authority.GetPubKey().Raw());
    // Installing a key returns the one it replaces, which is kept for restoring at the end.
    const std::string strBuiltIn = InstallCheckpointMasterPubKeyForTest(strOwn);
    EXPECT_EQ(strBuiltIn, CHECKPOINT_MASTER_PUBKEY_HEX);
    EXPECT_EQ(checkpointMasterPubKeyHex, strOwn);

    const uint256 hash = DoubleSha256(std::span<const unsigned char>(hashGenesisBlock.begin(), 32));
    std::vector<unsigned char> vchSig;
    ASSERT_TRUE(authority.SignHash(hash, vchSig));
    // Built only from the installed hex text, so a successful verification shows that the global
    // holds the public half of the signing key.
    CKey verifier;
    ASSERT_TRUE(verifier.SetPubKey(CPublicKey(ParseHexBytes(checkpointMasterPubKeyHex))));
    EXPECT_TRUE(verifier.VerifyHash(hash, vchSig));

    EXPECT_EQ(InstallCheckpointMasterPubKeyForTest(strBuiltIn), strOwn);
    EXPECT_EQ(checkpointMasterPubKeyHex, CHECKPOINT_MASTER_PUBKEY_HEX);
}

} // namespace
