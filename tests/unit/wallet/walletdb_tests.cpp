#include "wallet/walletdb.h"

#include "chain/locator.h"
#include "crypto/keycrypter.h"
#include "script/stealth.h"
#include "testutil/scriptfixtures.h"
#include "util/strencodings.h"
#include "walletfixture.h"

#include <functional>

namespace {

using WalletRecords = WalletTest;

std::string Hex(const std::string& str) { return ToHexString(str.begin(), str.end()); }

template <typename T> std::string Bytes(const T& obj) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.UnreadBytes();
}

TEST(WalletRecordKeys, PoolKeyOfIndexOneAndTheOtherKeyForms) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    SerializeKeyTypeIndex(ss, WALLET_RECORD_POOL, 1);
    EXPECT_EQ(Hex(ss.UnreadBytes()), "04706f6f6c0100000000000000");
    // The handle's own key of the same record is the same bytes.
    EXPECT_EQ(Bytes(std::make_pair(std::string(WALLET_RECORD_POOL), int64_t{1})), ss.UnreadBytes());

    CDataStream ssEntry(STREAM_DISK, CLIENT_VERSION_NUMBER);
    SerializeLedgerEntryKey(ssEntry, "ab", 258);
    EXPECT_EQ(Hex(ssEntry.UnreadBytes()), "07616365"
                                          "6e747279"
                                          "026162"
                                          "0201000000000000");

    CDataStream ssType(STREAM_DISK, CLIENT_VERSION_NUMBER);
    SerializeKeyType(ssType, WALLET_RECORD_DEFAULTKEY);
    SerializeKeyTypeId160(ssType, WALLET_RECORD_SXKEYMETA, uint160(1));
    SerializeKeyTypeHash(ssType, WALLET_RECORD_TX, uint256(2));
    EXPECT_EQ(ssType.size(), (1u + 10) + (1 + 9 + 20) + (1 + 2 + 32));
}

TEST(WalletRecordHelpers, StringMapsOrderPositionsAndKeyRecordTypes) {
    std::map<std::string, std::string> map = {{"b", "2"}, {"a", std::string("x\0y", 3)}};
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    SerializeStringMap(ss, map);
    EXPECT_EQ(Hex(ss.UnreadBytes()), "020161037800790162"
                                     "0132");
    std::map<std::string, std::string> back = {{"stale", "gone"}};
    UnserializeStringMap(ss, back);
    EXPECT_EQ(back, map);

    struct Case {
        int64_t nPosition;
        bool fStored;
        const char* pszText;
    };
    for (const Case& c : {Case{-1, false, ""}, Case{0, true, "0"}, Case{7, true, "7"},
                          Case{INT64_MAX, true, "9223372036854775807"}, Case{-2, true, "-2"}}) {
        std::map<std::string, std::string> mapValue;
        PackOrderPosition(c.nPosition, mapValue);
        EXPECT_EQ(mapValue.count("n"), c.fStored ? 1u : 0u) << c.nPosition;
        if (c.fStored) {
            EXPECT_EQ(mapValue["n"], c.pszText);
        }
        EXPECT_EQ(UnpackOrderPosition(mapValue), c.nPosition);
    }

    // A forged count fails at the end of the real data.
    CDataStream ssForged(STREAM_DISK, CLIENT_VERSION_NUMBER);
    WriteCompactSizeTo(ssForged, 1000000);
    ssForged << uint256(1) << uint256(2);
    std::vector<uint256> vHashes;
    EXPECT_THROW(UnserializeHashVector(ssForged, vHashes), std::ios_base::failure);
    CDataStream ssTwo(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ssTwo << std::vector<uint256>{uint256(1), uint256(2)};
    UnserializeHashVector(ssTwo, vHashes);
    EXPECT_EQ(vHashes, (std::vector<uint256>{uint256(1), uint256(2)}));

    for (const char* psz : {"key", "wkey", "mkey", "ckey"})
        EXPECT_TRUE(IsKeyRecordType(psz)) << psz;
    for (const char* psz : {"keymeta", "pool", "cscript", "Key", ""})
        EXPECT_FALSE(IsKeyRecordType(psz)) << psz;
}

// One write of every writable record type: its key after the type, its value, whether it replaces an existing
// record and whether it counts as a file update.
TEST_F(WalletRecords, EveryRecordTypeHasItsKeyValueOverwriteAndCount) {
    const CKey key = FixtureKey(1, false);
    const CPublicKey pub = key.GetPubKey();
    CMasterKey master;
    master.vchCryptedKey = {1, 2, 3};
    master.vchSalt = {9, 9, 9, 9, 9, 9, 9, 9};
    CStealthAddress sx;
    sx.vchScanPubKey = FixtureKey(2).GetPubKey().Raw();
    sx.vchSpendPubKey = FixtureKey(3).GetPubKey().Raw();
    sx.strLabel = "sx";
    CStealthKeyInfo sxInfo;
    sxInfo.pkEphemeral = {2, 3};
    sxInfo.pkScan = {4};
    CChainLocator locator;
    locator.vBlockHashes = {uint256(5), uint256(6)};
    CScript script;
    script << std::vector<unsigned char>{7, 7};
    const CScriptID scriptId(uint160(8));

    struct Case {
        const char* pszType;
        std::string strKeyPart;
        std::string strValue;
        bool fOverwrite;
        bool fCounted;
        std::function<bool(CWalletDB&)> write;
    };
    const std::string strVersion = Bytes(int32_t{CLIENT_VERSION_NUMBER});
    CWalletTx wtx;
    wtx.nTime = 1234;
    wtx.mapExtra["comment"] = "tx body";
    const std::vector<Case> cases = {
        {WALLET_RECORD_NAME, Bytes(std::string("addr")), Bytes(std::string("label")), true, true,
         [](CWalletDB& db) { return db.WriteLabel("addr", "label"); }},
        {WALLET_RECORD_TX, Bytes(uint256(9)), Bytes(wtx), true, true,
         [&](CWalletDB& db) { return db.StoreTxRecord(uint256(9), wtx); }},
        {WALLET_RECORD_MKEY, Bytes(uint32_t{1}), Bytes(master), true, true,
         [&](CWalletDB& db) { return db.StoreMasterKeyRecord(1, master); }},
        {WALLET_RECORD_CSCRIPT, Bytes(static_cast<const uint160&>(scriptId)), Bytes(script), false, true,
         [&](CWalletDB& db) { return db.StoreScriptRecord(scriptId, script); }},
        {WALLET_RECORD_DEFAULTKEY, "", Bytes(pub), true, true,
         [&](CWalletDB& db) { return db.StoreDefaultKeyRecord(pub); }},
        {WALLET_RECORD_POOL, Bytes(int64_t{3}), strVersion + Bytes(int64_t{44}) + Bytes(pub), true, true,
         [&](CWalletDB& db) { return db.StorePoolRecord(3, CKeyPoolEntry(44, pub)); }},
        {WALLET_RECORD_VERSION, "", Bytes(int32_t{60000}), true, false,
         [](CWalletDB& db) { return db.StoreVersion(60000); }},
        {WALLET_RECORD_MINVERSION, "", Bytes(int32_t{60000}), true, false,
         [](CWalletDB& db) { return db.StoreMinVersion(60000); }},
        {WALLET_RECORD_ORDERPOSNEXT, "", Bytes(int64_t{12}), true, true,
         [](CWalletDB& db) { return db.StoreOrderPositionNext(12); }},
        {WALLET_RECORD_BESTBLOCK, "", strVersion + "\x02" + Bytes(uint256(5)) + Bytes(uint256(6)), true, true,
         [&](CWalletDB& db) { return db.StoreBestBlock(locator); }},
        {WALLET_RECORD_SXADDR, Bytes(sx.vchScanPubKey), Bytes(sx), true, true,
         [&](CWalletDB& db) { return db.WriteStealthAddress(sx); }},
        {WALLET_RECORD_SXKEYMETA, Bytes(static_cast<const uint160&>(pub.ComputeKeyID())),
         std::string("\x02\x02\x03\x01\x04", 5), true, true,
         [&](CWalletDB& db) { return db.WriteStealthKeyMeta(pub.ComputeKeyID(), sxInfo); }},
        {WALLET_RECORD_STAKESPLIT, "", Bytes(uint64_t{250}), true, true,
         [](CWalletDB& db) { return db.StoreStakeSplitThreshold(250); }},
    };
    CWalletDB db("wallet.dat", "r+", env);
    for (const Case& c : cases) {
        const unsigned int nUpdatesBefore = nWalletFileUpdates;
        EXPECT_TRUE(c.write(db)) << c.pszType;
        EXPECT_EQ(nWalletFileUpdates - nUpdatesBefore, c.fCounted ? 1u : 0u) << c.pszType;
        const std::string strKey = Bytes(std::string(c.pszType)) + c.strKeyPart;
        RawRecords records = ReadAll("wallet.dat");
        ASSERT_EQ(records.count(strKey), 1u) << c.pszType;
        EXPECT_EQ(Hex(records[strKey]), Hex(c.strValue)) << c.pszType;
        EXPECT_EQ(c.write(db), c.fOverwrite) << c.pszType << ": a second write";
    }

    // Read back what the readers have.
    CKeyPoolEntry entry;
    ASSERT_TRUE(db.LoadPoolRecord(3, entry));
    EXPECT_EQ(entry.nTime, 44);
    EXPECT_EQ(entry.vchPubKey, pub);
    CChainLocator locatorBack;
    ASSERT_TRUE(db.LoadBestBlock(locatorBack));
    EXPECT_EQ(locatorBack.vBlockHashes, locator.vBlockHashes);
    CStealthAddress sxBack;
    sxBack.vchScanPubKey = sx.vchScanPubKey;
    ASSERT_TRUE(db.LoadStealthAddress(sxBack));
    EXPECT_EQ(sxBack.strLabel, "sx");
    EXPECT_EQ(sxBack.vchSpendPubKey, sx.vchSpendPubKey);

    // Erasing counts, and a missing record erases fine.
    for (int i = 0; i < 2; i++) {
        const unsigned int nUpdatesBefore = nWalletFileUpdates;
        EXPECT_TRUE(db.EraseLabel("addr"));
        EXPECT_TRUE(db.DropPoolRecord(3));
        EXPECT_TRUE(db.EraseStealthKeyMeta(pub.ComputeKeyID()));
        EXPECT_TRUE(db.EraseTxRecord(uint256(9)));
        EXPECT_EQ(nWalletFileUpdates - nUpdatesBefore, 4u);
    }
    EXPECT_FALSE(db.LoadPoolRecord(3, entry));
}

TEST_F(WalletRecords, PlainKeysAreWrittenOnceAndEncryptionReplacesThem) {
    const CKey key = FixtureKey(1, false);
    const CPublicKey pub = key.GetPubKey();
    const std::string strKeyPart = Bytes(pub);
    CWalletDB db("wallet.dat", "r+", env);
    EXPECT_TRUE(db.StorePlainKeyRecord(pub, key.GetPrivKey(), CKeyMetaRecord(100)));
    // The metadata is replaced, the key itself is not, and the call says so.
    EXPECT_FALSE(db.StorePlainKeyRecord(pub, FixtureKey(2, false).GetPrivKey(), CKeyMetaRecord(200)));
    RawRecords records = ReadAll("wallet.dat");
    EXPECT_EQ(records[Bytes(std::string("keymeta")) + strKeyPart], Bytes(int32_t{1}) + Bytes(int64_t{200}));
    EXPECT_EQ(records[Bytes(std::string("key")) + strKeyPart], Bytes(key.GetPrivKey()));

    // A legacy record of the same key goes with the plain one.
    EXPECT_TRUE(db.Write(std::make_pair(std::string("wkey"), pub), CWalletKey()));
    const std::vector<unsigned char> vchCrypted(48, 0xAB);
    EXPECT_TRUE(db.StoreEncryptedKeyRecord(pub, vchCrypted, CKeyMetaRecord(300)));
    EXPECT_TRUE(db.StoreEncryptedKeyRecord(pub, vchCrypted, CKeyMetaRecord(300))); // replaced
    records = ReadAll("wallet.dat");
    EXPECT_EQ(records.count(Bytes(std::string("key")) + strKeyPart), 0u);
    EXPECT_EQ(records.count(Bytes(std::string("wkey")) + strKeyPart), 0u);
    EXPECT_EQ(records[Bytes(std::string("ckey")) + strKeyPart], Bytes(vchCrypted));
    EXPECT_EQ(records[Bytes(std::string("keymeta")) + strKeyPart], Bytes(int32_t{1}) + Bytes(int64_t{300}));
}

TEST_F(WalletRecords, AHandleWithoutFileOrReadOnlyRefusesEveryOperation) {
    const CPublicKey pub = FixtureKey(1).GetPubKey();
    for (const char* pszMode : {"r+", "r"}) {
        std::unique_ptr<CWalletDB> pdb;
        if (std::string(pszMode) == "r+")
            pdb = std::make_unique<CWalletDB>(std::string(), "r+", env); // no file name: a handle on nothing
        else
            pdb = std::make_unique<CWalletDB>("wallet.dat", "r", env);
        CWalletDB& db = *pdb;
        EXPECT_FALSE(db.WriteLabel("a", "b"));
        EXPECT_FALSE(db.EraseLabel("a"));
        EXPECT_FALSE(db.StorePoolRecord(1, CKeyPoolEntry(1, pub)));
        EXPECT_FALSE(db.DropPoolRecord(1));
        EXPECT_FALSE(db.StoreDefaultKeyRecord(pub));
        EXPECT_FALSE(db.StoreMinVersion(60000));
        EXPECT_FALSE(db.StoreEncryptedKeyRecord(pub, {1}, CKeyMetaRecord()));
        CKeyPoolEntry entry;
        EXPECT_FALSE(db.LoadPoolRecord(1, entry));
    }
}

} // namespace
