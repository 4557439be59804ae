// The address, validation, balance and listing commands, run through the command table on a test chain whose
// funding coinbase pays the main wallet (key 1) twice 1,000 coins.
#include "rpc/rpcaddresses.h"
#include "rpc/rpclistings.h"

#include "crypto/hash.h"
#include "rpcrun.h"
#include "rpcwalletfixture.h"
#include "script/base58.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/chainscan.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both texts are compared whole, trailing newline included. The first is the reply while
// -enableaccounts is missing, the second once that option is on but -staking is not yet 0.
const char DEPRECATED_TEXT[] =
    "Accounting API is deprecated and will be removed in future.\nIt can easily result in negative or odd balances "
    "if misused or misunderstood, which has happened in the field.\nIf you still want to enable it, add to your "
    "config file enableaccounts=1\n";
const char STAKING_TEXT[] =
    "If you want to use accounting API, staking must be disabled, add to your config file staking=0\n";

// The address hashes the serialized public key, so the compressed and uncompressed forms of one
// key have different addresses. This helper gives the compressed one, and a test that needs the
// other must encode it itself.
std::string AddressOf(int nKey) {
    return CBase58Address(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID())).Encode();
}

// A compressed key gives 33 bytes, or 66 hex digits; an uncompressed one gives 65 bytes, or 130
// digits.
std::string PubKeyHexOf(int nKey, bool fCompressed = true) {
    return ToHexString(FixtureKey(nKey, fCompressed).GetPubKey().Raw());
}

// Keeps the order of the reply and any repeated name, so a comparison with a vector checks both. A
// set would hide the doubled "iscompressed" of validatepubkey.
std::vector<std::string> MemberNames(const JsonValue& value) {
    std::vector<std::string> names;
    for (const auto& [strName, member] : value.getObject())
        names.push_back(strName);
    return names;
}

// A missing member records a failure but does not stop the test; the static null keeps the
// returned reference valid in that case. Otherwise the reference points into the passed value, so
// a result taken from a temporary has to be copied within the same statement.
const JsonValue& Member(const JsonValue& value, const char* pszName) {
    const JsonValue* p = value.getObject().find(pszName);
    EXPECT_NE(p, nullptr) << pszName;
    static const JsonValue null;
    return p != nullptr ? *p : null;
}

class RpcListingsTest : public RpcWalletTest {
protected:
    RpcListingsTest() : RpcWalletTest(34) {}
    // Parses the reply so that single members can be read. Expected errors and exact layouts are
    // compared as raw text through RunRpc instead.
    JsonValue Run(const std::string& strMethod, const JsonArray& params = {}) {
        return ParseJson(RunRpc(strMethod, params));
    }
    // Both options are needed: with -enableaccounts alone the account commands still answer with
    // the staking text.
    void EnableAccounting() {
        mapOptions["-enableaccounts"] = "1";
        mapOptions["-staking"] = "0";
    }
};

} // namespace

// The members present depend on what the wallet knows: key 1 is owned and labelled, key 2 is only
// labelled, and key 3 is neither.
TEST_F(RpcListingsTest, ValidationReportsKeepTheirMemberOrder) {
    ASSERT_TRUE(pwallet->SetAddressLabel(CDestination(FixtureKey(1).GetPubKey().ComputeKeyID()), "mine"));
    ASSERT_TRUE(pwallet->SetAddressLabel(CDestination(FixtureKey(2).GetPubKey().ComputeKeyID()), "friend"));

    const JsonValue owned = Run("validateaddress", {AddressOf(1)});
    EXPECT_EQ(MemberNames(owned), (std::vector<std::string>{"isvalid", "address", "ismine", "isscript", "pubkey",
                                                            "iscompressed", "account"}));
    EXPECT_EQ(Member(owned, "pubkey").getStr(), PubKeyHexOf(1));
    EXPECT_EQ(Member(owned, "account").getStr(), "mine");
    // A label is enough for the account member, but without the key itself the wallet cannot
    // report the script or public key details.
    const JsonValue foreign = Run("validateaddress", {AddressOf(2)});
    EXPECT_EQ(MemberNames(foreign), (std::vector<std::string>{"isvalid", "address", "ismine", "account"}));
    EXPECT_FALSE(Member(foreign, "ismine").getBool());
    // Comparing the raw text also proves that an address without a label gets no account member at
    // all, rather than an empty one.
    EXPECT_EQ(RunRpc("validateaddress", {AddressOf(3)}),
              "{\"isvalid\":true,\"address\":\"" + AddressOf(3) + "\",\"ismine\":false}");

    // An owned compressed key reports its compression twice: once for the given key, once for the stored one.
    const JsonValue pubkey = Run("validatepubkey", {PubKeyHexOf(1)});
    EXPECT_EQ(MemberNames(pubkey), (std::vector<std::string>{"isvalid", "address", "ismine", "iscompressed", "isscript",
                                                             "pubkey", "iscompressed", "account"}));
    EXPECT_EQ(Member(pubkey, "address").getStr(), AddressOf(1));
    // Key 4 is not in the wallet, so only the form of the given key is reported and "iscompressed"
    // appears once.
    const JsonValue uncompressed = Run("validatepubkey", {PubKeyHexOf(4, false)});
    EXPECT_EQ(MemberNames(uncompressed), (std::vector<std::string>{"isvalid", "address", "ismine", "iscompressed"}));
    EXPECT_FALSE(Member(uncompressed, "iscompressed").getBool());

    // An empty strExpected stands for the reply already stored in pubkey. A reply that is an empty
    // JSON string is written with its two quotes, so the two cannot be confused.
    const struct {
        const char* pszMethod;
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {"validateaddress", {"nonsense"}, "{\"isvalid\":false}"},
        {"validatepubkey", {PubKeyHexOf(1).substr(2)}, "{\"isvalid\":false}"}, // 32 bytes
        {"validatepubkey", {std::string(128, 'a')}, "{\"isvalid\":false}"},    // 64 bytes
        {"validatepubkey", {std::string(132, 'a')}, "{\"isvalid\":false}"},    // 66 bytes
        {"validatepubkey", {PubKeyHexOf(1), 7}, ""},                           // the second parameter is ignored
        {"validateaddress", {}, RpcUsage("validateaddress")},
        {"validateaddress", {5}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
        {"getaccount", {"nonsense"}, RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address")},
        {"getaccount", {AddressOf(3)}, "\"\""},
        {"getaccount", {AddressOf(2)}, "\"friend\""},
        {"setaccount", {AddressOf(2), "*"}, RpcErrorText(RpcInvalidAccountName, "Invalid account name")},
    };
    for (const auto& c : cases) {
        const std::string strGot = RunRpc(c.pszMethod, c.params);
        if (c.strExpected.empty())
            EXPECT_EQ(strGot, WriteJsonCompact(pubkey)) << c.pszMethod;
        else
            EXPECT_EQ(strGot, c.strExpected) << c.pszMethod << " " << WriteJsonCompact(JsonValue(c.params));
    }
}

// An account keeps handing out one current address until that address is paid or is moved to
// another account.
TEST_F(RpcListingsTest, AccountAddressStaysUntilPaidAndMovesWithSetAccount) {
    const std::string strFirst = Run("getaccountaddress", {"rent"}).getStr();
    EXPECT_EQ(Run("getaccountaddress", {"rent"}).getStr(), strFirst);
    EXPECT_EQ(Run("getaccount", {strFirst}).getStr(), "rent");

    // Paying the address makes the account hand out a new one.
    ASSERT_EQ(ParseJson(RunRpc("sendtoaddress", {strFirst, 1.0})).getStr().size(), 64u);
    // No block is mined after the payment, so a transaction that is still unconfirmed is enough to
    // count the address as used.
    const std::string strSecond = Run("getaccountaddress", {"rent"}).getStr();
    EXPECT_NE(strSecond, strFirst);
    EXPECT_EQ(Run("getaccount", {strSecond}).getStr(), "rent");

    // Moving the current address away gives the old account a fresh one; one parameter means the default account.
    EXPECT_EQ(RunRpc("setaccount", {strSecond, "food"}), "null");
    // The label moves at once, so the address now belongs to "food". Asking for the address of
    // "rent" must then give neither this one nor the first, which was already paid.
    EXPECT_EQ(Run("getaccount", {strSecond}).getStr(), "food");
    const std::string strThird = Run("getaccountaddress", {"rent"}).getStr();
    EXPECT_NE(strThird, strSecond);
    EXPECT_NE(strThird, strFirst);
    EXPECT_EQ(RunRpc("setaccount", {strSecond}), "null");
    EXPECT_EQ(Run("getaccount", {strSecond}).getStr(), "");
    // The star means all accounts in getbalance, so it is refused as the name of a single account.
    EXPECT_EQ(RunRpc("getaccountaddress", {"*"}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
}

// Keys may be given as addresses or as hex public keys. An address only works if the wallet can
// supply the full public key behind it, as it can for key 1.
TEST_F(RpcListingsTest, MultisigAddressesAndTheirKeyLimits) {
    const std::string strReply =
        RunRpc("addmultisigaddress", {2, JsonArray{AddressOf(1), PubKeyHexOf(2), PubKeyHexOf(3, false)}, "joint"});
    // The raw reply is 37 characters: two JSON quotes around a 35-character address. An error text
    // would stop the test here, before it is parsed as an address.
    ASSERT_EQ(strReply.size(), 37u) << strReply;
    const std::string strAddress = ParseJson(strReply).getStr();
    const JsonValue info = Run("validateaddress", {strAddress});
    EXPECT_EQ(MemberNames(info), (std::vector<std::string>{"isvalid", "address", "ismine", "isscript", "script", "hex",
                                                           "addresses", "sigsrequired", "account"}));
    EXPECT_EQ(Member(info, "script").getStr(), "multisig");
    EXPECT_EQ(Member(info, "sigsrequired").getInt64(), 2);
    // The addresses follow the order of the keys in the request. Key 3 was given uncompressed, so
    // its expected address is encoded from that form and differs from AddressOf(3).
    EXPECT_EQ(WriteJsonCompact(Member(info, "addresses")),
              "[\"" + AddressOf(1) + "\",\"" + AddressOf(2) + "\",\"" +
                  CBase58Address(CDestination(FixtureKey(3, false).GetPubKey().ComputeKeyID())).Encode() + "\"]");
    EXPECT_EQ(Member(info, "account").getStr(), "joint");
    EXPECT_EQ(Member(info, "hex").getStr().substr(0, 2), "52"); // OP_2

    // Fifteen compressed keys still fit the largest redeem script the store takes; sixteen reach the builder but
    // not the store; seventeen are refused before any key is read.
    JsonArray fifteen, sixteen, seventeen;
    // In the redeem script each compressed key takes 34 bytes with its push opcode, and the two
    // counts and the final opcode add three more. Fifteen keys give 15 * 34 + 3 = 513 bytes and
    // sixteen give 547, so the limit of the store lies between them.
    for (int i = 1; i <= 17; i++) {
        if (i <= 15) fifteen.push_back(PubKeyHexOf(i));
        if (i <= 16) sixteen.push_back(PubKeyHexOf(i));
        seventeen.push_back(PubKeyHexOf(i));
    }
    const std::string strFifteen = RunRpc("addmultisigaddress", {15, fifteen});
    ASSERT_EQ(strFifteen.size(), 37u) << strFifteen;
    EXPECT_TRUE(CBase58Address(ParseJson(strFifteen).getStr()).IsValidForNetwork());
    EXPECT_EQ(RunRpc("addmultisigaddress", {16, sixteen}), RpcErrorText(RpcMiscError, "AddCScript() failed"));

    // The cases also fix the order of the checks. Seventeen entries that are no keys at all still
    // get the error about their number, so that check comes before parsing. A script address names
    // no single key, while the address of key 5 does, but the wallet has no public key for it. Hex
    // that is too short and text that is not hex share one message.
    const struct {
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {{0, JsonArray{PubKeyHexOf(1)}},
         RpcErrorText(RpcMiscError, "a multisignature address must require at least one key to redeem")},
        {{3, JsonArray{PubKeyHexOf(1), PubKeyHexOf(2)}},
         RpcErrorText(RpcMiscError, "not enough keys supplied (got 2 keys, but need at least 3 to redeem)")},
        {{1, JsonArray(17, JsonValue("not even read"))},
         RpcErrorText(RpcInvalidParameter, "too many keys supplied (got 17 keys, but at most 16 can be used)")},
        {{1, seventeen},
         RpcErrorText(RpcInvalidParameter, "too many keys supplied (got 17 keys, but at most 16 can be used)")},
        {{17, seventeen},
         RpcErrorText(RpcInvalidParameter, "too many keys supplied (got 17 keys, but at most 16 can be used)")},
        {{1, JsonArray{strAddress}}, RpcErrorText(RpcMiscError, strAddress + " does not refer to a key")},
        {{1, JsonArray{AddressOf(5)}}, RpcErrorText(RpcMiscError, "no full public key for address " + AddressOf(5))},
        {{1, JsonArray{"02ab"}}, RpcErrorText(RpcMiscError, " Invalid public key: 02ab")},
        {{1, JsonArray{"zz"}}, RpcErrorText(RpcMiscError, " Invalid public key: zz")},
        {{1, JsonArray{7}}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
        {{1, JsonArray{PubKeyHexOf(1)}, "*"}, RpcErrorText(RpcInvalidAccountName, "Invalid account name")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("addmultisigaddress", c.params), c.strExpected) << WriteJsonCompact(JsonValue(c.params));
}

// The count and the offset are both measured from the newest entry, but the chosen window is
// returned oldest first.
TEST_F(RpcListingsTest, ListTransactionsTakesItsWindowFromTheNewestEnd) {
    EnableAccounting();
    // Each move also debits the default account, but the listings below ask for "box" alone and so
    // see five entries, with the amounts 1 to 5.
    for (int i = 1; i <= 5; i++)
        ASSERT_EQ(RunRpc("move", {"", "box", static_cast<double>(i)}), "true");
    // Newest first the entries of "box" are 5, 4, 3, 2, 1; skipping one and taking two gives 3 and 4, oldest first.
    const JsonValue window = Run("listtransactions", {"box", 2, 1});
    // Stops the test before the indexing below would read past a shorter array.
    ASSERT_EQ(window.getArray().size(), 2u);
    EXPECT_EQ(Member(window.getArray()[0], "amount").getReal(), 3.0);
    EXPECT_EQ(Member(window.getArray()[1], "amount").getReal(), 4.0);
    EXPECT_EQ(Member(window.getArray()[0], "category").getStr(), "move");

    // An offset at or beyond the five entries gives an empty list, not an error, and so does a
    // count of zero. Negative numbers are refused with a message for each parameter, and a
    // fraction is refused by its type.
    const struct {
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {{"box", 0}, "[]"},
        {{"box", 2, 5}, "[]"},
        {{"box", 2, 50}, "[]"},
        {{"box", -1}, RpcErrorText(RpcInvalidParameter, "Negative count")},
        {{"box", 1, -1}, RpcErrorText(RpcInvalidParameter, "Negative from")},
        {{"box", 1.5}, RpcErrorText(RpcMiscError, "value is type real, expected int")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("listtransactions", c.params), c.strExpected) << WriteJsonCompact(JsonValue(c.params));
    // A count larger than what remains is cut down: after three skipped entries only the amounts 2
    // and 1 are left.
    EXPECT_EQ(Run("listtransactions", {"box", 10, 3}).getArray().size(), 2u);
}

// The fee belongs to the transaction as a whole, yet it is repeated in each send entry. Adding up
// the fees of the entries would therefore count it once per recipient.
TEST_F(RpcListingsTest, EverySendEntryCarriesTheWholeFee) {
    // Neither recipient key is in the wallet, so both outputs are listed as sends. The change
    // output gets no entry, which is why two details are expected below.
    JsonObject recipients;
    recipients.push_back(AddressOf(2), 3.0);
    recipients.push_back(AddressOf(3), 4.0);
    const std::string strTxid = ParseJson(RunRpc("sendmany", {"", recipients})).getStr();
    ASSERT_EQ(strTxid.size(), 64u);

    const JsonValue tx = Run("gettransaction", {strTxid});
    const double dFee = Member(tx, "fee").getReal();
    EXPECT_LT(dFee, 0.0);
    // The amount leaves out the fee, which has its own member: -3 and -4 give exactly -7.
    EXPECT_DOUBLE_EQ(Member(tx, "amount").getReal(), -7.0);
    EXPECT_EQ(Member(tx, "confirmations").getInt64(), 0);
    // An unconfirmed transaction has no block, so the member is absent rather than empty.
    EXPECT_EQ(tx.getObject().find("blockhash"), nullptr);
    const JsonArray& details = Member(tx, "details").getArray();
    ASSERT_EQ(details.size(), 2u);
    for (const JsonValue& entry : details) {
        EXPECT_EQ(MemberNames(entry), (std::vector<std::string>{"account", "address", "category", "amount", "fee"}));
        EXPECT_EQ(Member(entry, "category").getStr(), "send");
        EXPECT_DOUBLE_EQ(Member(entry, "fee").getReal(), dFee);
    }

    // Without parameters the listing covers all accounts, so the entries of the funding coinbase
    // appear too and the loop has to skip them.
    const JsonArray listed = Run("listtransactions").getArray();
    int nSends = 0;
    for (const JsonValue& entry : listed) {
        if (Member(entry, "category").getStr() != "send") continue;
        nSends++;
        EXPECT_DOUBLE_EQ(Member(entry, "fee").getReal(), dFee);
        EXPECT_EQ(Member(entry, "txid").getStr(), strTxid);
    }
    EXPECT_EQ(nSends, 2);
    // The funding coinbase's two outputs come first, then the two sends.
    ASSERT_EQ(listed.size(), 4u);
    // The entries run from oldest to newest, so the coinbase leads the list. Its outputs are
    // already spendable, as the send above needed, and are therefore reported as "generate".
    EXPECT_EQ(Member(listed[0], "category").getStr(), "generate");
    EXPECT_TRUE(Member(listed[0], "generated").getBool());

    // Without a block to start from, the reply reaches back over the whole history: the same four
    // entries as above, together with the hash of the current tip.
    const JsonValue since = Run("listsinceblock");
    EXPECT_EQ(MemberNames(since), (std::vector<std::string>{"transactions", "lastblock"}));
    EXPECT_EQ(Member(since, "transactions").getArray().size(), 4u);
    EXPECT_EQ(Member(since, "lastblock").getStr(), Run("getbestblockhash").getStr());
    // The block hash is valid here, so the refusal comes from the zero in the second parameter.
    EXPECT_EQ(RunRpc("listsinceblock", {Run("getbestblockhash").getStr(), 0}),
              RpcErrorText(RpcInvalidParameter, "Invalid parameter"));
    // A string too short to be a transaction id gets the same answer as an unknown transaction.
    EXPECT_EQ(RunRpc("gettransaction", {"00"}),
              RpcErrorText(RpcInvalidAddressOrKey, "No information available about transaction"));
}

// A stake returns the staked coins together with the reward. Listing its outputs one by one would
// show 600 and 401 coins as income, while the wallet gained just one.
TEST_F(RpcListingsTest, ACoinStakeGivesOneEntryWithItsWholeReward) {
    const CTransaction funding = FundingCoinbase();
    CTransaction stake;
    stake.nTime = funding.nTime + 1;
    // Spends the first funding output, worth 1,000 coins, which the wallet knows and can count as
    // its own input.
    stake.vin.emplace_back(funding.GetHash(), 0);
    // The empty first output is what marks the transaction as a coinstake, so it must stay in
    // front of the paying outputs.
    stake.vout.emplace_back(0, CScript());
    // The two outputs pay the same script 600 + 401 = 1,001 coins. Less the 1,000 staked, this
    // leaves the reward of 1 in the single entry expected below.
    stake.vout.emplace_back(600 * COIN_UNITS, funding.vout[0].scriptPubKey);
    stake.vout.emplace_back(401 * COIN_UNITS, funding.vout[0].scriptPubKey);
    // Without this check a mistake in the layout would have the test examine an ordinary
    // transaction.
    ASSERT_TRUE(stake.IsCoinstakeTx());
    // A labelled key: unlabelled owned outputs of a transaction the wallet pays into count as change.
    ASSERT_TRUE(pwallet->SetAddressLabel(CDestination(FixtureKey(1).GetPubKey().ComputeKeyID()), "staker"));
    const CWalletTx wtx(pwallet.get(), stake);
    JsonArray entries;
    {
        // The function is called directly and not through the command table, so the test takes the
        // locks itself, cs_main before the wallet lock.
        LOCK2(cs_main, pwallet->cs_wallet);
        AppendWalletTxEntries(wtx, "*", -1, false, entries);
    }
    // Outside the chain and the pool: an orphan, with the reward above the staked 1,000 coins.
    EXPECT_EQ(WriteJsonCompact(JsonValue(entries)), "[{\"account\":\"staker\",\"address\":\"" + AddressOf(1) +
                                                        "\",\"category\":\"orphan\",\"amount\":1.00000000}]");
}

// The commands pass two gates in turn, first -enableaccounts and then -staking, and each gate has
// its own error text.
TEST_F(RpcListingsTest, AccountingCommandsNeedTheAccountingOptions) {
    // The same calls run twice, once for each gate. "savings" has no entries yet, so the error is
    // shown to come before any account lookup.
    const struct {
        const char* pszMethod;
        JsonArray params;
    } gated[] = {
        {"getbalance", {""}},          {"getbalance", {"savings", 1}}, {"getreceivedbyaccount", {""}},
        {"listreceivedbyaccount", {}}, {"listaccounts", {}},
    };
    for (const auto& c : gated)
        EXPECT_EQ(RunRpc(c.pszMethod, c.params), RpcErrorText(RpcMiscError, DEPRECATED_TEXT)) << c.pszMethod;
    // Only the first option is set, so the calls get past the first gate and stop at the second.
    mapOptions["-enableaccounts"] = "1";
    for (const auto& c : gated)
        EXPECT_EQ(RunRpc(c.pszMethod, c.params), RpcErrorText(RpcMiscError, STAKING_TEXT)) << c.pszMethod;
    // All accounts together need no accounting, and neither do the address reports.
    mapOptions.erase("-enableaccounts");
    // The two funding outputs of 1,000 coins each.
    EXPECT_EQ(Run("getbalance", {"*"}).getReal(), 2000.0);
    EXPECT_EQ(Run("getbalance").getReal(), 2000.0);
    EXPECT_EQ(Run("getreceivedbyaddress", {AddressOf(1)}).getReal(), 0.0); // coinbase outputs never count
    // An address that the wallet does not own is answered with zero, whereas text that is no
    // address is an error.
    EXPECT_EQ(Run("getreceivedbyaddress", {AddressOf(2)}).getReal(), 0.0);
    EXPECT_EQ(RunRpc("getreceivedbyaddress", {"nonsense"}),
              RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address"));

    mapOptions["-enableaccounts"] = "1";
    mapOptions["-staking"] = "0";
    // No address has a label in this test, so the default account holds the whole balance.
    EXPECT_EQ(Run("getbalance", {""}).getReal(), 2000.0);
    EXPECT_EQ(RunRpc("getreceivedbyaccount", {"*"}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    EXPECT_EQ(RunRpc("listaccounts"), "{\"\":2000.00000000}");
    ASSERT_EQ(RunRpc("move", {"", "savings", 5.0}), "true");
    // A move only shifts amounts between accounts: 1,995 and 5 still add up to 2,000, and no fee
    // is taken.
    EXPECT_EQ(RunRpc("listaccounts"), "{\"\":1995.00000000,\"savings\":5.00000000}");
    EXPECT_EQ(Run("getbalance", {"savings", 0}).getReal(), 5.0);
}

// The wallet pays itself, so one transaction shows how confirmations, labels, change and coinbase
// outputs affect the receipts.
TEST_F(RpcListingsTest, ReceiptsCountOnlyPlainPaymentsToOwnedAddresses) {
    const std::string strOwn = Run("getaccountaddress", {"inbox"}).getStr();
    const std::string strTxid = ParseJson(RunRpc("sendtoaddress", {strOwn, 2.5})).getStr();
    ASSERT_EQ(strTxid.size(), 64u);
    // A minimum of zero confirmations lets the unconfirmed payment count. The next call leaves the
    // minimum out and the payment drops out.
    EXPECT_EQ(Run("getreceivedbyaddress", {strOwn, 0}).getReal(), 2.5);
    EXPECT_EQ(Run("getreceivedbyaddress", {strOwn}).getReal(), 0.0); // still in the pool
    const JsonArray byAddress = Run("listreceivedbyaddress", {0}).getArray();
    // One row only: neither the change of the payment nor the coinbase key is listed.
    ASSERT_EQ(byAddress.size(), 1u);
    EXPECT_EQ(WriteJsonCompact(byAddress[0]),
              "{\"address\":\"" + strOwn + "\",\"account\":\"inbox\",\"amount\":2.50000000,\"confirmations\":0}");
    // Key 1 has received nothing but coinbase outputs, which do not count. The label makes it an
    // address that is listed with a zero amount once empty ones are asked for.
    ASSERT_TRUE(pwallet->SetAddressLabel(CDestination(FixtureKey(1).GetPubKey().ComputeKeyID()), "empty"));
    EXPECT_EQ(Run("listreceivedbyaddress", {0, true}).getArray().size(), 2u);

    // Enabled only at this point, because the address reports above work without accounting while
    // the account reports below do not.
    EnableAccounting();
    EXPECT_EQ(Run("getreceivedbyaccount", {"inbox", 0}).getReal(), 2.5);
    // The rows come sorted by account name, and "empty" is present only because the second
    // parameter asks for accounts without receipts.
    EXPECT_EQ(RunRpc("listreceivedbyaccount", {0, true}),
              "[{\"account\":\"empty\",\"amount\":0.00000000,\"confirmations\":0},"
              "{\"account\":\"inbox\",\"amount\":2.50000000,\"confirmations\":0}]");

    // The payment to oneself shows a send and a receive entry for the same output.
    const JsonArray details = Member(Run("gettransaction", {strTxid}), "details").getArray();
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(Member(details[0], "category").getStr(), "send");
    EXPECT_EQ(Member(details[1], "category").getStr(), "receive");
    EXPECT_EQ(Member(details[1], "account").getStr(), "inbox");

    // The coinbase key and the new address were spent together with the change: one group.
    const JsonArray groups = Run("listaddressgroupings").getArray();
    ASSERT_FALSE(groups.empty());
    // A group is an array of lines, and the first element of each line is the address. The search
    // goes through all of them, so it does not depend on the order of groups or lines.
    bool fFoundCoinbaseKey = false;
    for (const JsonValue& group : groups)
        for (const JsonValue& line : group.getArray())
            if (line.getArray()[0].getStr() == AddressOf(1)) fFoundCoinbaseKey = true;
    EXPECT_TRUE(fFoundCoinbaseKey);
}
