/*
 * Runs the wallet's reporting, address and account commands through RunRpc and compares the
 * replies with exact text or member order, then calls the helpers behind them directly. The
 * fixture points pwalletMain at the wallet of WalletTest, so commands and helpers work on the same
 * object that the tests inspect through AddressBook, Pool and HasKey. Two tests redirect
 * pwalletMain to an encrypted wallet of their own and count on TearDown to put the saved pointer
 * back. Options live in the global mapOptions, so those set here are erased there too.
 */
#include "rpc/rpcwalletinfo.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "rpc/rpcwallethelpers.h"
#include "rpcrun.h"
#include "script/base58.h"
#include "testutil/chainreset.h"
#include "testutil/scriptfixtures.h"
#include "unit/wallet/walletfixture.h"
#include "util/strencodings.h"
#include "wallet/accounts.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

// Keeps the order in which the object holds its members, so comparing the result with a vector
// checks order as well as presence.
std::vector<std::string> MemberNames(const JsonValue& value) {
    std::vector<std::string> names;
    for (const auto& [strName, member] : value.getObject())
        names.push_back(strName);
    return names;
}

// Ties the global main wallet, the chain parameters and the options to one test's lifetime. A test
// that sets a further option must have it erased in TearDown, or later tests in the same process
// would see it.
class RpcWalletInfo : public WalletTest {
protected:
    // Read while the fixture is constructed, before SetUp redirects the global, so it holds what
    // was there before the test.
    CWallet* pSavedWallet = pwalletMain;

    void SetUp() override {
        WalletTest::SetUp();
        // The test network is selected because the tests expect "testnet" to be true and script
        // addresses to have that network's version byte.
        SelectChainParameters(true);
        ForgetChainState();
        // A target of 3 makes a full pool hold 4 keys, one more than the target, which is the
        // keypoolsize expected from getinfo.
        mapOptions["-keypool"] = "3";
        pwalletMain = wallet.get();
    }
    // The pointer is restored before WalletTest::TearDown, so the global no longer refers to the
    // fixture's wallet, or to a test's local one, while the base class tears down.
    void TearDown() override {
        pwalletMain = pSavedWallet;
        mapOptions.erase("-keypool");
        mapOptions.erase("-enableaccounts");
        mapOptions.erase("-staking");
        SelectChainParameters(false);
        WalletTest::TearDown();
    }
    // For tests that read single members of a reply. Where the exact text matters, as with errors
    // and usage, RunRpc is compared directly.
    JsonValue Run(const std::string& strMethod, const JsonArray& params = {}) {
        return ParseJson(RunRpc(strMethod, params));
    }
    // Returns a copy made under cs_wallet, so a caller can search it without holding the lock. It
    // is a snapshot: labels added later need a new call.
    std::map<CDestination, std::string> AddressBook() {
        LOCK(wallet->cs_wallet);
        return wallet->mapAddressBook;
    }
};

TEST_F(RpcWalletInfo, InfoReportsHaveTheirMembersInOrderAndTheRelockTimeOnlyWhenEncrypted) {
    ASSERT_TRUE(wallet->TopUpKeyPool());
    const std::vector<std::string> info = {
        "version",       "protocolversion", "walletversion", "balance",  "newmint", "stake",      "blocks",
        "timeoffset",    "moneysupply",     "connections",   "proxy",    "ip",      "difficulty", "testnet",
        "keypoololdest", "keypoolsize",     "paytxfee",      "mininput", "errors"};
    const JsonValue getinfo = Run("getinfo");
    EXPECT_EQ(MemberNames(getinfo), info);
    const JsonObject& obj = getinfo.getObject();
    EXPECT_EQ(obj.find("protocolversion")->getInt64(), 60013);
    EXPECT_EQ(obj.find("keypoolsize")->getInt64(), 4);
    EXPECT_EQ(obj.find("testnet")->getBool(), true);
    EXPECT_EQ(obj.find("proxy")->getStr(), "");
    EXPECT_EQ(obj.find("ip")->getStr(), "0.0.0.0");
    EXPECT_EQ(MemberNames(*obj.find("difficulty")),
              (std::vector<std::string>{"proof-of-work", "proof-of-stake", "proof-of-stake (flash)"}));

    const std::vector<std::string> walletinfo = {"walletversion", "balance", "txcount", "keypoololdest", "keypoolsize"};
    EXPECT_EQ(MemberNames(Run("getwalletinfo")), walletinfo);
    // The pool was filled while the clock stood at WALLET_TEST_TIME, so its oldest key carries
    // that time.
    EXPECT_EQ(Run("getwalletinfo").getObject().find("keypoololdest")->getInt64(), WALLET_TEST_TIME);

    // An encrypted wallet (without keys, so that it may enter the mode here).
    CWallet encrypted;
    ASSERT_TRUE(encrypted.EnterEncryptedMode());
    // From here the commands report on the local wallet. It has no pool and no transactions, so
    // only member names and the relock time are compared.
    pwalletMain = &encrypted;
    std::vector<std::string> infoEncrypted = info;
    // getinfo keeps "errors" last, and end() - 1 points at it, so the relock time is expected just
    // before it. getwalletinfo has no such closing member and gets the time at its end.
    infoEncrypted.insert(infoEncrypted.end() - 1, "unlocked_until");
    EXPECT_EQ(MemberNames(Run("getinfo")), infoEncrypted);
    std::vector<std::string> walletinfoEncrypted = walletinfo;
    walletinfoEncrypted.push_back("unlocked_until");
    const JsonValue reply = Run("getwalletinfo");
    EXPECT_EQ(MemberNames(reply), walletinfoEncrypted);
    // The member is present as soon as the wallet is encrypted; 0 says that no relock is pending,
    // as the wallet was never unlocked.
    EXPECT_EQ(reply.getObject().find("unlocked_until")->getInt64(), 0);

    EXPECT_EQ(RunRpc("getinfo", {1}), RpcUsage("getinfo"));
    EXPECT_THAT(rpcCommandTable.helpText("getwalletinfo"), HasSubstr(" \"unlocked_until\": ttt, (numeric)"));
}

TEST_F(RpcWalletInfo, NewAddressesAndKeysAreLabelledWithTheirAccount) {
    ASSERT_TRUE(wallet->RaiseMinVersion(WALLET_VERSION_COMPRESSED)); // new keys compressed
    const std::string strAddress = Run("getnewaddress", {"savings"}).getStr();
    CBase58Address address(strAddress);
    ASSERT_TRUE(address.IsValidForNetwork());
    EXPECT_EQ(AddressBook().at(address.ToDestination()), "savings");
    EXPECT_EQ(RecordsOfType("name").size(), 1u);

    const std::string strPubKey = Run("getnewpubkey").getStr();
    // A compressed public key has 33 bytes, so 66 hex digits. An uncompressed one would give 130,
    // which is why the wallet version is raised first.
    EXPECT_EQ(strPubKey.size(), 66u);
    const CPublicKey pubKey(ParseHexBytes(strPubKey));
    // Without a parameter the key goes to the default account, whose name is the empty string.
    // at() throws if the key got no label at all.
    EXPECT_EQ(AddressBook().at(CDestination(pubKey.ComputeKeyID())), "");
    EXPECT_TRUE(wallet->HasKey(pubKey.ComputeKeyID()));

    const std::string strSecond = Run("getnewaddress", {"savings"}).getStr();
    EXPECT_NE(strSecond, strAddress);
    const JsonValue listed = Run("getaddressesbyaccount", {"savings"});
    ASSERT_EQ(listed.getArray().size(), 2u);
    // Compared as sets, because the listing need not follow the order in which the addresses were
    // made.
    const std::set<std::string> got = {listed.getArray()[0].getStr(), listed.getArray()[1].getStr()};
    EXPECT_EQ(got, (std::set<std::string>{strAddress, strSecond}));
    // Account names are case sensitive, and an account nobody has used gives an empty array, not
    // an error.
    EXPECT_EQ(RunRpc("getaddressesbyaccount", {"Savings"}), "[]");
    const std::string strKeyAddress = CBase58Address(CDestination(pubKey.ComputeKeyID())).Encode();
    // The empty name is an account of its own and no wildcard: it lists the getnewpubkey key but
    // neither "savings" address.
    EXPECT_EQ(RunRpc("getaddressesbyaccount", {""}), "[\"" + strKeyAddress + "\"]");
    // A refused account name takes no key from the pool.
    const size_t nPool = Pool().size();
    EXPECT_EQ(RunRpc("getnewaddress", {"*"}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    EXPECT_EQ(Pool().size(), nPool);

    struct Case {
        const char* pszMethod;
        JsonArray params;
        std::string strExpected;
    };
    // The rows cover the reserved name "*", a wrong JSON type, one parameter too many and a
    // missing required one. A wrong type is reported under RpcMiscError, while a wrong count gets
    // the usage text.
    const std::vector<Case> cases = {
        {"getnewaddress", {"*"}, RpcErrorText(RpcInvalidAccountName, "Invalid account name")},
        {"getaddressesbyaccount", {"*"}, RpcErrorText(RpcInvalidAccountName, "Invalid account name")},
        {"getnewpubkey", {1}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
        {"getnewaddress", {"a", "b"}, RpcUsage("getnewaddress")},
        {"getaddressesbyaccount", {}, RpcUsage("getaddressesbyaccount")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc(c.pszMethod, c.params), c.strExpected) << c.pszMethod;
}

// Nothing has filled the pool here, and a locked wallet cannot make a new key to fill it, so both
// commands have to fail with the pool error.
TEST_F(RpcWalletInfo, ALockedWalletWithAnEmptyPoolHasNoNewKey) {
    ASSERT_TRUE(wallet->EnterEncryptedMode());
    EXPECT_EQ(RunRpc("getnewaddress"),
              RpcErrorText(RpcKeyPoolRanOut, "Error: Keypool ran out, please call keypoolrefill first"));
    EXPECT_EQ(RunRpc("getnewpubkey"),
              RpcErrorText(RpcKeyPoolRanOut, "Error: Keypool ran out, please call keypoolrefill first"));
    // The failure has to come before the address book is touched, or a label would remain for an
    // address that was never handed out.
    EXPECT_TRUE(AddressBook().empty());
}

TEST_F(RpcWalletInfo, RedeemScriptsBecomeLabelledScriptAddresses) {
    CScript script;
    script.PayToDestination(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()));
    const std::string strHex = ToHexString(script.begin(), script.end());
    const std::string strAddress = Run("addredeemscript", {strHex, "multi"}).getStr();
    // The script's ID is the hash of its bytes, worked out here apart from the command so that the
    // returned address is checked against an independent value.
    const CScriptID scriptId(KeyHash160(script.begin(), script.end()));
    EXPECT_EQ(strAddress, CBase58Address(CDestination(scriptId)).Encode());
    EXPECT_EQ(CBase58Address(strAddress).GetVersion(), 196);
    EXPECT_TRUE(wallet->HasRedeemScript(scriptId));
    EXPECT_EQ(AddressBook().at(CDestination(scriptId)), "multi");
    // "zz" has the right length but no hex digits, and "abc" has hex digits but an odd number of
    // them. Both are refused with the offending text quoted.
    EXPECT_EQ(RunRpc("addredeemscript", {"zz"}),
              RpcErrorText(RpcInvalidParameter, "redeemScript must be hexadecimal string (not 'zz')"));
    EXPECT_EQ(RunRpc("addredeemscript", {"abc"}),
              RpcErrorText(RpcInvalidParameter, "redeemScript must be hexadecimal string (not 'abc')"));
    // The file holds the script already: the store keeps it, the command fails.
    EXPECT_EQ(RunRpc("addredeemscript", {strHex}), RpcErrorText(RpcMiscError, "AddCScript() failed"));
    EXPECT_TRUE(wallet->HasRedeemScript(scriptId));
    // The script is already known, so a command that stored first would answer "AddCScript()
    // failed". This reply shows that the account name is checked before that.
    EXPECT_EQ(RunRpc("addredeemscript", {strHex, "*"}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
}

TEST_F(RpcWalletInfo, KeyPairsAreFreshUncompressedAndNotStored) {
    const JsonValue pair = Run("makekeypair", {"prefix"});
    EXPECT_EQ(MemberNames(pair), (std::vector<std::string>{"PrivateKey", "PublicKey"}));
    const std::string strPub = pair.getObject().find("PublicKey")->getStr();
    // Uncompressed form: the byte 04 and two coordinates of 32 bytes, 65 bytes in all, so 130 hex
    // digits.
    EXPECT_EQ(strPub.size(), 130u);
    EXPECT_EQ(strPub.substr(0, 2), "04");
    const std::vector<unsigned char> vchDer = ParseHexBytes(pair.getObject().find("PrivateKey")->getStr());
    CKey key;
    ASSERT_TRUE(key.LoadDerPrivateKey(CLockedBytes(vchDer.begin(), vchDer.end())));
    // The reply gives the public key uncompressed, so the key read back is put into that form
    // first. In compressed form its hex would be shorter and the comparison would fail for a
    // matching pair.
    key.UseUncompressedForm();
    EXPECT_EQ(ToHexString(key.GetPubKey().Raw()), strPub);
    // The pair exists only in the reply: the wallet must not be able to sign with it unless it is
    // imported.
    EXPECT_FALSE(wallet->HasKey(key.GetPubKey().ComputeKeyID()));
    EXPECT_NE(Run("makekeypair").getObject().find("PublicKey")->getStr(), strPub);
    EXPECT_EQ(RunRpc("makekeypair", {1}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
}

TEST_F(RpcWalletInfo, StakeReports) {
    EXPECT_EQ(RunRpc("getstakeoutinfo"), "\"Currently under development.\"");
    // The member name ends in a space, and the whole text is compared, so even that space is part
    // of the reply callers depend on.
    EXPECT_EQ(RunRpc("getstakesplitthreshold"), "{\"split stake threshold set to \":1000}");
    {
        LOCK(wallet->cs_wallet);
        wallet->nStakeSplitThreshold = 999999;
    }
    // The command reads the wallet's present value on each call, so a change made directly in the
    // field shows at once.
    EXPECT_EQ(RunRpc("getstakesplitthreshold"), "{\"split stake threshold set to \":999999}");
    EXPECT_EQ(RunRpc("getstakesplitthreshold", {1}), RpcUsage("getstakesplitthreshold"));
}

// ---- The shared helpers ----

TEST_F(RpcWalletInfo, AccountNamesAndTheAccountingSwitch) {
    EXPECT_EQ(AccountNameParam(""), "");
    // Only the exact name "*" is reserved; a name that merely contains it passes unchanged.
    EXPECT_EQ(AccountNameParam("**"), "**");
    // Two kinds of exception leave this helper: a std::runtime_error for a wrong JSON type, and a
    // JsonValue holding the error object for a refused name. A handler for one does not catch the
    // other.
    EXPECT_THROW(AccountNameParam(JsonValue(5)), std::runtime_error);
    try {
        AccountNameParam("*");
        ADD_FAILURE();
    } catch (const JsonValue& error) {
        EXPECT_EQ(WriteJsonCompact(error), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    }

    struct Case {
        const char* pszEnable;
        const char* pszStaking;
        const char* pszError; // null: returns
    };
    // Staking has to be switched off explicitly: with accounts enabled, an unset -staking is
    // refused just like "1". The accounts switch is checked first, so {"0", "0"} reports the
    // deprecated API although staking is off.
    const std::vector<Case> cases = {
        {nullptr, nullptr, "Accounting API is deprecated"},
        {"0", "0", "Accounting API is deprecated"},
        {"1", nullptr, "staking must be disabled"},
        {"1", "1", "staking must be disabled"},
        {"1", "0", nullptr},
    };
    for (const Case& c : cases) {
        // Both options are erased before each row, so that a null means unset and not the value
        // left by the row before.
        mapOptions.erase("-enableaccounts");
        mapOptions.erase("-staking");
        if (c.pszEnable != nullptr) mapOptions["-enableaccounts"] = c.pszEnable;
        if (c.pszStaking != nullptr) mapOptions["-staking"] = c.pszStaking;
        try {
            EnsureAccountingEnabled();
            EXPECT_EQ(c.pszError, nullptr);
        } catch (const std::runtime_error& e) {
            // Stops the test before HasSubstr would build a string from a null pointer, in case a
            // row that should return throws instead.
            ASSERT_NE(c.pszError, nullptr);
            EXPECT_THAT(e.what(), HasSubstr(c.pszError));
        }
    }
}

TEST_F(RpcWalletInfo, AnAccountKeepsItsAddressUntilAPaymentUsesIt) {
    const CBase58Address first = AccountReceiveAddress("rent", false);
    EXPECT_EQ(AddressBook().at(first.ToDestination()), "rent");
    // The account's current key is remembered in one "acc" record, which is how the next unforced
    // call can return the same address.
    EXPECT_EQ(RecordsOfType("acc").size(), 1u);
    EXPECT_EQ(AccountReceiveAddress("rent", false).Encode(), first.Encode());
    // Forcing draws a new key although the first was never paid, and the new one becomes the
    // account's current address.
    const CBase58Address forced = AccountReceiveAddress("rent", true);
    EXPECT_NE(forced.Encode(), first.Encode());

    // A wallet transaction paying the current key: the next call draws another.
    CScript script;
    script.PayToDestination(forced.ToDestination());
    CWalletTx wtx;
    wtx.vout.emplace_back(COIN_UNITS, script);
    {
        LOCK(wallet->cs_wallet);
        // Being in mapWallet is enough for a payment to count as use of the key; this transaction
        // has no inputs and is in no block.
        wallet->mapWallet[wtx.GetHash()] = wtx;
    }
    const CBase58Address after = AccountReceiveAddress("rent", false);
    EXPECT_NE(after.Encode(), forced.Encode());
    // The replacement was recorded as the current key, so it is kept in its turn until something
    // pays it.
    EXPECT_EQ(AccountReceiveAddress("rent", false).Encode(), after.Encode());

    CWallet locked;
    ASSERT_TRUE(locked.EnterEncryptedMode());
    // The helper works on pwalletMain, so it now meets a locked wallet with an empty pool. A new
    // account needs a key, and the same error object as for getnewaddress is thrown.
    pwalletMain = &locked;
    try {
        AccountReceiveAddress("other", false);
        ADD_FAILURE();
    } catch (const JsonValue& error) {
        EXPECT_EQ(WriteJsonCompact(error),
                  RpcErrorText(RpcKeyPoolRanOut, "Error: Keypool ran out, please call keypoolrefill first"));
    }
}

TEST_F(RpcWalletInfo, AnAccountBalanceCountsItsEntriesAndNoTransactionOutsideChainAndPool) {
    {
        CWalletDB db("wallet.dat", "r+", env);
        // The numbers keep the two entries of "a" apart as separate records. They add up to 500 -
        // 200 = 300, and the 7 of "b" must not be mixed in.
        for (auto [nNumber, strAccount, nAmount] :
             std::vector<std::tuple<uint64_t, std::string, int64_t>>{{1, "a", 500}, {2, "a", -200}, {3, "b", 7}}) {
            CAccountLedgerEntry entry;
            entry.strAccountName = strAccount;
            entry.nAmount = nAmount;
            ASSERT_TRUE(db.WriteLedgerEntryNumbered(nNumber, entry));
        }
    }
    // Neither in the chain nor in the pool: depth -1, so neither its credit nor its debit counts.
    CScript script;
    // The output pays an address of "a", so if the transaction were counted, that balance would be
    // COIN_UNITS higher than 300.
    script.PayToDestination(AccountReceiveAddress("a", false).ToDestination());
    CWalletTx wtx;
    wtx.vout.emplace_back(COIN_UNITS, script);
    // Set before the transaction goes into the map, because the map holds a copy and later changes
    // to wtx would not reach it.
    wtx.pwallet = wallet.get();
    {
        LOCK(wallet->cs_wallet);
        wallet->mapWallet[wtx.GetHash()] = wtx;
    }
    // Even a minimum depth of 0 leaves out a transaction at depth -1, so only the ledger entries
    // remain.
    EXPECT_EQ(AccountBalance("a", 0), 300);
    EXPECT_EQ(AccountBalance("b", 1), 7);
    CWalletDB db("wallet.dat", "r+", env);
    // The overload with an open database gives 0 for an account that has neither entries nor
    // addresses, not an error.
    EXPECT_EQ(AccountBalance(db, "c", 0), 0);
}

TEST_F(RpcWalletInfo, TransactionEntryAndAddressFields) {
    CWalletTx wtx;
    wtx.vin.emplace_back(uint256(1), 0, CScript());
    wtx.vout.emplace_back(COIN_UNITS, CScript());
    wtx.nReceivedTime = 1600000000;
    // Five seconds later than the received time, so that a mix-up shows: "time" must come from
    // this value and "timereceived" from the other.
    wtx.nSmartTime = 1600000005;
    // Listed with "to" first, while the reply has the extra members sorted by name, "comment"
    // before "to".
    wtx.mapExtra = {{"to", "bob"}, {"comment", "rent"}};
    JsonObject fields;
    AddWalletTxFields(wtx, fields);
    EXPECT_EQ(MemberNames(fields),
              (std::vector<std::string>{"confirmations", "txid", "time", "timereceived", "comment", "to"}));
    EXPECT_EQ(fields.find("confirmations")->getInt64(), -1);
    EXPECT_EQ(fields.find("txid")->getStr(), wtx.GetHash().ToHex());
    EXPECT_EQ(fields.find("time")->getInt64(), 1600000005);
    EXPECT_EQ(fields.find("timereceived")->getInt64(), 1600000000);

    CAccountLedgerEntry entry;
    entry.strAccountName = "a";
    // Amounts are printed in coins with eight decimals: -150000000 / 100000000 gives -1.50000000.
    entry.nAmount = -150000000;
    entry.nTime = 1600000000;
    entry.strOtherAccountName = "b";
    entry.strNote = "note";
    // "*" matches whatever the account. "b" gives nothing although it is the entry's other
    // account, because a move is listed only under the account that holds the entry.
    for (auto [strFilter, nExpected] : std::vector<std::pair<std::string, size_t>>{{"*", 1}, {"a", 1}, {"b", 0}}) {
        JsonArray result;
        AccountingEntryJson(entry, strFilter, result);
        // Must stop the test on a mismatch, since result[0] below needs an element.
        ASSERT_EQ(result.size(), nExpected) << strFilter;
        if (nExpected == 1) {
            EXPECT_EQ(WriteJsonCompact(result[0]),
                      "{\"account\":\"a\",\"category\":\"move\",\"time\":1600000000,"
                      "\"amount\":-1.50000000,\"otheraccount\":\"b\",\"comment\":\"note\"}");
        }
    }

    const CKeyID keyId = FixtureKey(1).GetPubKey().ComputeKeyID();
    const CScriptID scriptId(KeyHash160(keyId.begin(), keyId.end()));
    for (const CDestination& dest : {CDestination(keyId), CDestination(scriptId), CDestination(CNoDestination()),
                                     CDestination(CStealthAddress())}) {
        JsonObject object;
        AddAddressField(object, dest);
        // Only kinds 1 and 2 have a Base58 address to show. For the others the object must stay
        // empty, rather than get an empty "address" or raise an error.
        const bool fAddress = dest.GetKind() == 1 || dest.GetKind() == 2;
        ASSERT_EQ(object.size(), fAddress ? 1u : 0u);
        if (fAddress) {
            EXPECT_EQ(object.find("address")->getStr(), CBase58Address(dest).Encode());
        }
    }
}

} // namespace
