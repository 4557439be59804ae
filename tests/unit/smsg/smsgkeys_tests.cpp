#include "smsgfixture.h"

#include "smsg/smsgkeys.h"
#include "util/testnet.h"

#include "testutil/loggedtext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SecMsgKeysTest : public SecMsgTest {};

std::string ScriptAddress() { return CBase58Address(CDestination(CScriptID(uint160(0x0707070707070707ULL)))).Encode(); }

} // namespace

TEST_F(SecMsgKeysTest, InsertKeepsTheFirstKey) {
    const CKey key = MakeSeededKey(*random);
    const CKey other = MakeSeededKey(*random);
    const CKeyID keyId = key.GetPubKey().ComputeKeyID();
    EXPECT_EQ(SecureMsgInsertAddress(keyId, key.GetPubKey()), 0);
    std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgInsertAddress(keyId, key.GetPubKey()), 4); });
    EXPECT_EQ(strLog, "");
    strLog = LoggedText([&] { EXPECT_EQ(SecureMsgInsertAddress(keyId, other.GetPubKey()), 4); });
    EXPECT_EQ(strLog, "DB already contains existing public key that does not match .\n");
    CPublicKey pubKey;
    ASSERT_EQ(SecureMsgGetStoredKey(keyId, pubKey), 0);
    EXPECT_EQ(pubKey, key.GetPubKey());

    // Inside a batch the pending key counts as stored.
    LOCK(cs_smsgDB);
    SecMsgDB db;
    ASSERT_TRUE(db.open("cr+"));
    ASSERT_TRUE(db.BeginBatch());
    const CKeyID otherId = other.GetPubKey().ComputeKeyID();
    EXPECT_EQ(SecureMsgInsertAddress(otherId, other.GetPubKey(), db), 0);
    EXPECT_EQ(SecureMsgInsertAddress(otherId, other.GetPubKey(), db), 4);
    ASSERT_TRUE(db.CommitBatch());
    EXPECT_TRUE(db.HasPK(otherId));
}

TEST_F(SecMsgKeysTest, StoredKeyLookup) {
    const CKey key = MakeSeededKey(*random);
    const CKeyID keyId = key.GetPubKey().ComputeKeyID();
    CPublicKey pubKey;
    EXPECT_EQ(SecureMsgGetStoredKey(keyId, pubKey), 1); // no database yet: a read-only open makes none
    ASSERT_EQ(SecureMsgInsertAddress(CKeyID(), key.GetPubKey()), 0);
    EXPECT_EQ(SecureMsgGetStoredKey(keyId, pubKey), 2);
    ASSERT_EQ(SecureMsgInsertAddress(keyId, key.GetPubKey()), 0);
    EXPECT_EQ(SecureMsgGetStoredKey(keyId, pubKey), 0);
}

TEST_F(SecMsgKeysTest, AddPeerKey) {
    const CKey key = MakeSeededKey(*random);
    CKey uncompressed = key;
    uncompressed.UseUncompressedForm();
    const CKey other = MakeSeededKey(*random);
    const std::string strAddress = AddressOf(key);
    const std::string strKeyText = EncodeBase58(key.GetPubKey().Raw());
    struct Case {
        std::string strAddress;
        std::string strPubKey;
        int nResult;
        const char* pszLog;
    };
    const std::vector<Case> cases = {
        {"not an address", strKeyText, 5, "Address is not valid: not an address.\n"},
        {ScriptAddress(), strKeyText, 5, "coinAddress.GetKeyID failed: "},
        {strAddress, "0OIl", 2, "SetPubKey failed.\n"},
        {strAddress, EncodeBase58(std::vector<unsigned char>(33, 5)), 2, "SetPubKey failed.\n"},
        {strAddress, EncodeBase58(other.GetPubKey().Raw()), 3, "Public key does not hash to address, addressT "},
        {strAddress, strKeyText, 0, ""},
        {strAddress, strKeyText, 4, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.strAddress + " " + test.strPubKey);
        const std::string strLog =
            LoggedText([&] { EXPECT_EQ(SecureMsgAddPeerKey(test.strAddress, test.strPubKey), test.nResult); });
        EXPECT_EQ(strLog.substr(0, std::string(test.pszLog).size()), test.pszLog);
    }

    // An uncompressed key is checked by its compressed form's address and stored as given.
    const CKey third = MakeSeededKey(*random);
    CKey thirdUncompressed = third;
    thirdUncompressed.UseUncompressedForm();
    ASSERT_EQ(SecureMsgAddPeerKey(AddressOf(third), EncodeBase58(thirdUncompressed.GetPubKey().Raw())), 0);
    CPublicKey pubKey;
    ASSERT_EQ(SecureMsgGetStoredKey(third.GetPubKey().ComputeKeyID(), pubKey), 0);
    EXPECT_EQ(pubKey.Raw().size(), 65u);

    // An address of the other network is not one of ours.
    fTestNet = true;
    const std::string strTestAddress = AddressOf(other);
    fTestNet = false;
    EXPECT_EQ(SecureMsgAddPeerKey(strTestAddress, EncodeBase58(other.GetPubKey().Raw())), 5);
}

TEST_F(SecMsgKeysTest, LocalKeys) {
    CKey key;
    const std::string strAddress = NewWalletAddress(&key, false);
    CKey compressed = key;
    compressed.UseCompressedForm();

    CPublicKey pubKey;
    ASSERT_EQ(SecureMsgGetLocalKey(key.GetPubKey().ComputeKeyID(), pubKey), 0);
    EXPECT_EQ(pubKey, compressed.GetPubKey()); // the wallet's uncompressed key, given compressed
    EXPECT_EQ(SecureMsgGetLocalKey(MakeSeededKey(*random).GetPubKey().ComputeKeyID(), pubKey), 4);

    std::string strText;
    ASSERT_EQ(SecureMsgLocalKeyBase58(strAddress, strText), 0);
    EXPECT_EQ(strText, EncodeBase58(compressed.GetPubKey().Raw()));
    EXPECT_EQ(SecureMsgLocalKeyBase58("garbage", strText), 2);
    EXPECT_EQ(SecureMsgLocalKeyBase58(ScriptAddress(), strText), 3);
    EXPECT_EQ(SecureMsgLocalKeyBase58(AddressOf(MakeSeededKey(*random)), strText), 4);
}
