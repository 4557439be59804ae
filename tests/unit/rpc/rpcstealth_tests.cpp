// The stealth-address commands, run through the command table on a test chain whose funding coinbase pays the
// main wallet (key 1) twice 1,000 coins. The main wallet pays its own stealth addresses, so that it is payer and
// receiver at once.
#include "rpc/rpcstealth.h"

#include "chain/mempool.h"
#include "chain/notifications.h"
#include "rpcrun.h"
#include "rpcwalletfixture.h"
#include "script/base58.h"
#include "script/stealth.h"
#include "testutil/testchain.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/chainscan.h"
#include "wallet/stealthwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace {

const char SCAN_HEX[] = "0101010101010101010101010101010101010101010101010101010101010101";
const char SPEND_HEX[] = "0202020202020202020202020202020202020202020202020202020202020202";

class RpcStealthTest : public RpcWalletTest {
protected:
    RpcStealthTest() : RpcWalletTest(53) {}

    // A stealth address of the two secrets, as the import makes it.
    static CStealthAddress AddressOf(const std::string& strScanHex, const std::string& strSpendHex) {
        CStealthAddress sxAddr;
        EcSecret scan;
        EcSecret spend;
        const std::vector<unsigned char> vchScan = ParseHexBytes(strScanHex);
        const std::vector<unsigned char> vchSpend = ParseHexBytes(strSpendHex);
        std::copy(vchScan.begin(), vchScan.end(), scan.begin());
        std::copy(vchSpend.begin(), vchSpend.end(), spend.begin());
        EXPECT_EQ(SecretToPublicKey(scan, sxAddr.vchScanPubKey), 0);
        EXPECT_EQ(SecretToPublicKey(spend, sxAddr.vchSpendPubKey), 0);
        return sxAddr;
    }

    static std::string Result(const std::string& strText) {
        JsonObject object;
        object.push_back("result", strText);
        return WriteJsonCompact(object);
    }
};

} // namespace

TEST_F(RpcStealthTest, NewAddressesAreListedWithAndWithoutSecrets) {
    const std::string strAddress = ParseJson(RunRpc("getnewstealthaddress", {"donations"})).getStr();
    CStealthAddress sxAddr;
    ASSERT_TRUE(sxAddr.SetEncoded(strAddress));
    EXPECT_TRUE(IsStealthAddressText(strAddress));

    // Another's address, known for paying, is not listed.
    CStealthAddress sxOther = AddressOf(SPEND_HEX, SCAN_HEX);
    ASSERT_TRUE(pwallet->UpdateStealthAddress(sxOther.ToBase58(), "friend", true));

    EXPECT_EQ(RunRpc("liststealthaddresses"), "[{\"label\":\"donations\",\"address\":\"" + strAddress + "\"}]");
    EXPECT_EQ(RunRpc("liststealthaddresses", {"no"}), RunRpc("liststealthaddresses"));
    const JsonValue listed = ParseJson(RunRpc("liststealthaddresses", {"1"}));
    ASSERT_EQ(listed.getArray().size(), 1u);
    const JsonObject& entry = listed.getArray()[0].getObject();
    LOCK(pwallet->cs_wallet);
    const CStealthAddress& sxHeld = *pwallet->setStealthAddresses.find(sxAddr);
    EXPECT_EQ(entry.find("scan-secret")->getStr(), ToHexString(sxHeld.vchScanSecret));
    EXPECT_EQ(entry.find("spend-secret")->getStr(), ToHexString(sxHeld.vchSpendSecret));
    EXPECT_EQ(RunRpc("getnewstealthaddress", {"a", "b"}), RpcUsage("getnewstealthaddress"));
}

TEST_F(RpcStealthTest, ImportCases) {
    const CStealthAddress sxAddr = AddressOf(SCAN_HEX, SPEND_HEX);
    const std::string strAddress = sxAddr.ToBase58();
    const std::string strScanBase58 = EncodeBase58(ParseHexBytes(SCAN_HEX));

    // Known without secrets first: the import updates it.
    ASSERT_TRUE(pwallet->UpdateStealthAddress(strAddress, "watch", true));
    const struct {
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {{"zz!", SPEND_HEX}, RpcErrorText(RpcMiscError, "Could not decode scan secret as hex or base58.")},
        {{SCAN_HEX, "0O"}, RpcErrorText(RpcMiscError, "Could not decode spend secret as hex or base58.")},
        {{"0101", "zz!"}, RpcErrorText(RpcMiscError, "Could not decode spend secret as hex or base58.")},
        {{"0101", SPEND_HEX}, RpcErrorText(RpcMiscError, "Scan secret is not 32 bytes.")},
        {{SCAN_HEX, "02"}, RpcErrorText(RpcMiscError, "Spend secret is not 32 bytes.")},
        {{std::string(64, '0'), SPEND_HEX}, RpcErrorText(RpcMiscError, "Could not get scan public key.")},
        {{SCAN_HEX, 2}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
        {{strScanBase58, SPEND_HEX, "mine", "ignored"}, Result("Success, updated " + strAddress)},
        {{SCAN_HEX, SPEND_HEX}, Result("Import failed - stealth address exists.")},
        {{SPEND_HEX, SCAN_HEX, "second"}, Result("Success, imported " + AddressOf(SPEND_HEX, SCAN_HEX).ToBase58())},
        {{SCAN_HEX}, RpcUsage("importstealthaddress")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("importstealthaddress", c.params), c.strExpected) << WriteJsonCompact(JsonValue(c.params));

    LOCK(pwallet->cs_wallet);
    ASSERT_EQ(pwallet->setStealthAddresses.size(), 2u);
    const CStealthAddress& sxHeld = *pwallet->setStealthAddresses.find(sxAddr);
    EXPECT_EQ(ToHexString(sxHeld.vchSpendSecret), SPEND_HEX);
    EXPECT_EQ(sxHeld.strLabel, "mine");
    CWalletDB walletdb("wallet.dat", "r", env);
    CStealthAddress sxStored;
    sxStored.vchScanPubKey = sxAddr.vchScanPubKey;
    ASSERT_TRUE(walletdb.LoadStealthAddress(sxStored));
    EXPECT_EQ(ToHexString(sxStored.vchScanSecret), SCAN_HEX);
}

TEST_F(RpcStealthTest, ALockedWalletRefusesAnImportAndKeepsTheEntry) {
    const CStealthAddress sxAddr = AddressOf(SCAN_HEX, SPEND_HEX);
    ASSERT_TRUE(pwallet->UpdateStealthAddress(sxAddr.ToBase58(), "watch", true));
    CLockedBytes vMasterKey(32, 7);
    ASSERT_TRUE(pwallet->EncryptAllKeys(vMasterKey));
    ASSERT_TRUE(pwallet->IsLocked());

    for (const char* pszCommand : {"getnewstealthaddress", "importstealthaddress"}) {
        const JsonArray params =
            std::string(pszCommand) == "importstealthaddress" ? JsonArray{SCAN_HEX, SPEND_HEX} : JsonArray{};
        EXPECT_EQ(RunRpc(pszCommand, params), RpcErrorText(RpcMiscError, "Failed: Wallet must be unlocked."));
    }
    EXPECT_EQ(RunRpc("liststealthaddresses", {"yes"}), RpcErrorText(RpcMiscError, "Failed: Wallet must be unlocked."));
    EXPECT_EQ(RunRpc("liststealthaddresses"), "[]");
    EXPECT_EQ(RunRpc("sendtostealthaddress", {sxAddr.ToBase58(), 1.0}),
              RpcErrorText(RpcUnlockNeeded, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    LOCK(pwallet->cs_wallet);
    ASSERT_EQ(pwallet->setStealthAddresses.size(), 1u);
    EXPECT_EQ(pwallet->setStealthAddresses.begin()->strLabel, "watch");
    EXPECT_TRUE(pwallet->setStealthAddresses.begin()->vchScanSecret.empty());
}

TEST_F(RpcStealthTest, PaymentsThroughBothCommandsAreFoundAndScanned) {
    // No later than the next block's time, so that the payments can go into it.
    SetMockTime(CHAIN_TEST_TIME + 12);
    const std::string strAddress = ParseJson(RunRpc("getnewstealthaddress", {"self"})).getStr();

    const struct {
        const char* pszCommand;
        JsonArray params;
        std::string strExpected;
    } refusals[] = {
        {"sendtostealthaddress", {"nonsense", 1.0}, Result("Invalid Tovalint stealth address.")},
        {"sendtostealthaddress", {"nonsense", 0.0}, RpcErrorText(RpcTypeError, "Invalid amount")},
        {"sendtostealthaddress", {strAddress, 5000.0}, RpcErrorText(RpcWalletError, "Insufficient funds")},
        {"sendtostealthaddress",
         {strAddress, 1.0, "", "", std::string(25, 'n')},
         RpcErrorText(RpcMiscError, "Note must be 24 characters or less.")},
        {"sendtoaddress", {strAddress, 5000.0}, RpcErrorText(RpcWalletError, "Insufficient funds")},
        {"sendtostealthaddress", {strAddress}, RpcUsage("sendtostealthaddress")},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(RunRpc(c.pszCommand, c.params), c.strExpected) << c.pszCommand;

    const std::string strTxid1 =
        ParseJson(RunRpc("sendtostealthaddress", {strAddress, 2.0, "gift", "", "first"})).getStr();
    const std::string strTxid2 = ParseJson(RunRpc("sendtoaddress", {strAddress, 3.0, "", "", "second"})).getStr();
    for (const auto& [strTxid, strNote, nValue] :
         {std::tuple{strTxid1, "first", 2 * COIN}, std::tuple{strTxid2, "second", 3 * COIN}}) {
        CWalletTx wtx;
        ASSERT_TRUE(pwallet->CopyWalletTx(uint256(strTxid), wtx));
        EXPECT_TRUE(txMemPool.exists(wtx.GetHash()));
        bool fFound = false;
        for (size_t j = 0; j < wtx.vout.size(); j++) {
            CDestination dest;
            if (wtx.vout[j].nValue != nValue || !ExtractDestination(wtx.vout[j].scriptPubKey, dest)) continue;
            fFound = pwallet->HasKey(std::get<CKeyID>(dest));
            EXPECT_EQ(wtx.mapExtra.at(NoteKey(j)), strNote);
        }
        EXPECT_TRUE(fFound) << strTxid;
    }

    // A payment to an address whose secrets the wallet learns only later.
    const std::string strTxid3 =
        ParseJson(RunRpc("sendtostealthaddress", {AddressOf(SCAN_HEX, SPEND_HEX).ToBase58(), 4.0})).getStr();

    // All three in a block; once the secrets are imported, a scan from the start finds the third payment, and a
    // second scan nothing new.
    {
        LOCK(cs_main);
        std::vector<CTransaction> vtx;
        for (const std::string& strTxid : {strTxid1, strTxid2, strTxid3}) {
            CWalletTx wtx;
            ASSERT_TRUE(pwallet->CopyWalletTx(uint256(strTxid), wtx));
            vtx.push_back(wtx);
        }
        Extend(pindexChainTip, vtx);
    }
    const int64_t nBalanceBefore = pwallet->SpendableBalance();
    RunRpc("importstealthaddress", {SCAN_HEX, SPEND_HEX});
    auto scanned = [](const char* pszFound) {
        JsonObject expected;
        expected.push_back("result", "Scan complete.");
        expected.push_back("found", pszFound);
        return WriteJsonCompact(expected);
    };
    EXPECT_EQ(RunRpc("scanforstealthtxns"), scanned("1 new stealth transactions."));
    EXPECT_EQ(pwallet->SpendableBalance(), nBalanceBefore + 4 * COIN);
    EXPECT_EQ(RunRpc("scanforstealthtxns", {1000}), scanned("0 new stealth transactions."));
    LOCK(pwallet->cs_wallet);
    EXPECT_EQ(pwallet->nStealthTxFound, 3u);
    EXPECT_EQ(RunRpc("scanforstealthtxns", {"x"}), RpcErrorText(RpcMiscError, "value is type str, expected int"));
}
