/*
 * Checks that messages are signed and verified for exactly one address and one text, both through
 * the command table and at the level of the hash that is signed. The fixture puts its own wallet,
 * holding a compressed and an uncompressed key, into the global wallet pointer. Tests also switch
 * the chain parameters and the staking-only flag, which are global as well, so everything is reset
 * around each test. The last test needs none of this and covers small helpers for scripts and text
 * buffers.
 */
#include "rpc/rpcmessages.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "rpc/rpcwallethelpers.h"
#include "rpcrun.h"
#include "script/base58.h"
#include "script/opcodes.h"
#include "testutil/scriptfixtures.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The encoding depends on the selected chain parameters, so the same key gives another address
// while the test network is selected.
std::string AddressOf(const CKey& key) { return CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode(); }

std::string Base64(const std::vector<unsigned char>& vch) { return EncodeBase64String(vch.data(), vch.size()); }

std::vector<unsigned char> FromBase64(const std::string& str) { return DecodeBase64String(str.c_str()); }

class RpcMessagesTest : public ::testing::Test {
protected:
    // Set when the fixture is constructed, before SetUp replaces the global pointer, so that
    // TearDown can put the old wallet back.
    CWallet* pSavedWallet = pwalletMain;
    CWallet wallet;
    const CKey key = FixtureKey(1);
    const CKey keyUncompressed = FixtureKey(2, false);

    void SetUp() override {
        SelectChainParameters(false);
        ASSERT_TRUE(wallet.AddKey(key));
        ASSERT_TRUE(wallet.AddKey(keyUncompressed));
        pwalletMain = &wallet;
        fUnlockedForStakingOnly = false;
    }
    // Runs even after a failed assertion, while the fixture's wallet still exists, so the global
    // pointer is never left on a destroyed wallet for the next test.
    void TearDown() override {
        fUnlockedForStakingOnly = false;
        pwalletMain = pSavedWallet;
        SelectChainParameters(false);
    }

    // Calls the command table directly, because the tests need the signature itself. Expected
    // failures go through RunRpc, which gives the error as text.
    std::string Sign(const CKey& keyFor, const std::string& strMessage) {
        return rpcCommandTable.run("signmessage", {AddressOf(keyFor), strMessage}).getStr();
    }
    static std::string Verify(const std::string& strAddress, const std::string& strSig, const std::string& strMsg) {
        return RunRpc("verifymessage", {strAddress, strSig, strMsg});
    }
};

// The signed data is the header and the message, each preceded by its length, hashed twice with
// SHA-256.
TEST(SignedMessageHash, CoversHeaderAndLengthPrefixedMessage) {
    const std::string strHeader = "Tovalint Signed Message:\n";
    ASSERT_EQ(strSignedMessageHeader, strHeader);
    struct Case {
        std::string strMessage;
        std::vector<unsigned char> vchPrefix; // the message's compact-size length
    };
    // The lengths sit at the steps of the compact-size format: 252 is the last to fit one byte,
    // and 253 needs the marker fd and two bytes. 70000 is 0x11170, written after fe with the
    // lowest byte first as 70 11 01 00.
    const Case cases[] = {
        {"", {0x00}},
        {"hello", {0x05}},
        {std::string(252, 'x'), {0xfc}},
        {std::string(253, 'x'), {0xfd, 0xfd, 0x00}},
        {std::string(70000, 'y'), {0xfe, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        // The header has 25 characters, so its own length always fits in a single byte.
        std::vector<unsigned char> vch = {static_cast<unsigned char>(strHeader.size())};
        vch.insert(vch.end(), strHeader.begin(), strHeader.end());
        vch.insert(vch.end(), c.vchPrefix.begin(), c.vchPrefix.end());
        vch.insert(vch.end(), c.strMessage.begin(), c.strMessage.end());
        EXPECT_EQ(SignedMessageHash(c.strMessage), DoubleSha256(vch.begin(), vch.end())) << c.strMessage.size();
    }
}

TEST_F(RpcMessagesTest, SignedMessagesVerifyOnlyForTheirAddressAndText) {
    for (const CKey* pkey : {&key, &keyUncompressed}) {
        // An empty text and one with a line break and non-ASCII bytes: the message has to be
        // signed byte for byte.
        for (const std::string& strMessage : {std::string(), std::string("pay me\r\n\xc3\xa9")}) {
            const std::string strSig = Sign(*pkey, strMessage);
            // 65 bytes make 21 full groups of three and a rest of two, so base64 gives 22 * 4 = 88
            // characters with one padding sign.
            EXPECT_EQ(strSig.size(), 88u);
            EXPECT_EQ(strSig.back(), '=');
            EXPECT_EQ(Verify(AddressOf(*pkey), strSig, strMessage), "true");
            EXPECT_EQ(Verify(AddressOf(*pkey), strSig, strMessage + "x"), "false");
            EXPECT_EQ(Verify(AddressOf(FixtureKey(3)), strSig, strMessage), "false");
        }
    }
    // The compressed flag of the header byte names which of the key's two addresses signed.
    CKey keyOtherForm = key;
    keyOtherForm.UseUncompressedForm();
    const std::vector<unsigned char> vchSig = FromBase64(Sign(key, "m"));
    ASSERT_EQ(vchSig.size(), 65u);
    // Header bytes 27 to 30 stand for an uncompressed key and 31 to 34 for a compressed one.
    EXPECT_GE(vchSig[0], 31);
    EXPECT_EQ(Verify(AddressOf(keyOtherForm), Base64(vchSig), "m"), "false");
    std::vector<unsigned char> vchFlipped = vchSig;
    // Taking off 4 changes only the form, for example 31 to 27. The same signature then verifies
    // for the uncompressed address and no longer for the compressed one.
    vchFlipped[0] -= 4;
    EXPECT_EQ(Verify(AddressOf(key), Base64(vchFlipped), "m"), "false");
    EXPECT_EQ(Verify(AddressOf(keyOtherForm), Base64(vchFlipped), "m"), "true");
}

TEST_F(RpcMessagesTest, HostileSignaturesAndAddressesAreClearAnswers) {
    const std::string strAddress = AddressOf(key);
    const std::string strSig = Sign(key, "m");
    std::vector<unsigned char> vchSig = FromBase64(strSig);
    std::vector<unsigned char> vchHeaderOut = vchSig;
    // One above 34, the highest valid header byte.
    vchHeaderOut[0] = 35;
    const CScript redeem = CScript() << OP_1;
    const std::string strScriptAddress =
        CBase58Address(CDestination(CScriptID(KeyHash160(redeem.begin(), redeem.end())))).Encode();
    // The switch lasts only for encoding this one address; the checks below must run on the main
    // network, where it is invalid.
    SelectChainParameters(true);
    const std::string strTestNetAddress = AddressOf(key);
    SelectChainParameters(false);
    struct Case {
        std::string strAddress, strSig;
        std::string strResult;
    };
    // Well-formed base64 that holds no matching signature is answered with false, even when it is
    // empty. Text whose length is not a multiple of four, such as 86 or 3 characters, is an error
    // instead, and so is a bad address.
    const Case cases[] = {
        {strAddress, Base64(std::vector<unsigned char>(vchSig.begin(), vchSig.begin() + 64)), "false"},
        {strAddress, Base64(vchHeaderOut), "false"},
        {strAddress, Base64(std::vector<unsigned char>(65, 0)), "false"},
        {strAddress, "", "false"},
        {strAddress, strSig.substr(0, 86), RpcErrorText(RpcInvalidAddressOrKey, "Malformed base64 encoding")},
        {strAddress, "abc", RpcErrorText(RpcInvalidAddressOrKey, "Malformed base64 encoding")},
        {"", strSig, RpcErrorText(RpcTypeError, "Invalid address")},
        {strAddress + "1", strSig, RpcErrorText(RpcTypeError, "Invalid address")},
        {strTestNetAddress, strSig, RpcErrorText(RpcTypeError, "Invalid address")},
        {strScriptAddress, strSig, RpcErrorText(RpcTypeError, "Address does not refer to key")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verify(c.strAddress, c.strSig, "m"), c.strResult) << c.strAddress << " " << c.strSig;
    EXPECT_EQ(RunRpc("signmessage", {strScriptAddress, "m"}),
              RpcErrorText(RpcTypeError, "Address does not refer to key"));
    EXPECT_EQ(RunRpc("signmessage", {strTestNetAddress, "m"}), RpcErrorText(RpcTypeError, "Invalid address"));
    EXPECT_EQ(RunRpc("signmessage", {AddressOf(FixtureKey(3)), "m"}),
              RpcErrorText(RpcWalletError, "Private key not available"));
    EXPECT_EQ(RunRpc("signmessage", {strAddress, 5}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
    EXPECT_EQ(RunRpc("verifymessage", {strAddress, strSig, JsonValue()}),
              RpcErrorText(RpcMiscError, "value is type null, expected str"));
    EXPECT_EQ(RunRpc("signmessage", {strAddress}), RpcUsage("signmessage"));
    EXPECT_EQ(RunRpc("signmessage", {strAddress, "m", "m"}), RpcUsage("signmessage"));
    EXPECT_EQ(RunRpc("verifymessage", {strAddress, strSig}), RpcUsage("verifymessage"));
}

TEST_F(RpcMessagesTest, SigningNeedsAWalletThatMayUseItsKeys) {
    // Signed while the wallet still may use its keys, so that verification can be tried later in
    // the restricted state.
    const std::string strSig = Sign(key, "m");
    // Staking only: refused although the keys are at hand, before the parameters are looked at.
    fUnlockedForStakingOnly = true;
    EXPECT_EQ(RunRpc("signmessage", {"not an address", "m"}),
              RpcErrorText(RpcUnlockNeeded, "Error: Wallet is unlocked for staking only."));
    // Verifying needs no keys.
    EXPECT_EQ(Verify(AddressOf(key), strSig, "m"), "true");
    // Cleared so that the next refusal comes from the locked wallet and not from this flag.
    fUnlockedForStakingOnly = false;
    // This wallet does not hold the key, yet the reply asks for the passphrase, which shows that
    // the lock is checked before the key is looked up.
    CWallet locked;
    ASSERT_TRUE(locked.EnterEncryptedMode());
    pwalletMain = &locked;
    EXPECT_EQ(RunRpc("signmessage", {AddressOf(key), "m"}),
              RpcErrorText(RpcUnlockNeeded, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    EXPECT_EQ(PassphraseHelpSuffix(), "\nrequires wallet passphrase to be set with walletpassphrase first");
    pwalletMain = nullptr;
    EXPECT_EQ(RunRpc("signmessage", {AddressOf(key), "m"}),
              RpcErrorText(RpcWalletError, "Error: No wallet is loaded."));
    EXPECT_EQ(PassphraseHelpSuffix(), "");
}

TEST(WalletHelpers, ScriptFromBytesAndFormatToBuffer) {
    // The zero in the middle shows that the bytes are taken by length and not as a C string.
    const std::vector<unsigned char> vch = {0x51, 0x00, 0xff};
    EXPECT_EQ(ScriptFromBytes(vch), CScript(vch.begin(), vch.end()));
    EXPECT_TRUE(ScriptFromBytes({}).empty());
    char buffer[FORMAT_BUFFER_SIZE];
    FormatToBuffer(buffer, "%s-%d", "a", 7);
    EXPECT_EQ(std::string(buffer), "a-7");
    // Longer output is cut to 255 characters and still ends with a terminating zero, without which
    // building the string from the buffer would read past its end.
    FormatToBuffer(buffer, "%s", std::string(400, 'z').c_str());
    EXPECT_EQ(std::string(buffer), std::string(255, 'z'));
}

} // namespace
