// The sending and wallet-control commands, run through the command table on a test chain whose funding coinbase
// pays the main wallet (key 1) twice 1,000 coins.
#include "rpc/rpcsend.h"

#include "chain/mempool.h"
#include "rpcrun.h"
#include "rpcwalletfixture.h"
#include "script/base58.h"
#include "script/stealth.h"
#include "testutil/testchain.h"
#include "util/options.h"
#include "util/random.h"
#include "wallet/accounts.h"
#include "wallet/chainscan.h"
#include "wallet/coinselection.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

namespace {

std::string AddressOf(int nKey) {
    return CBase58Address(CDestination(FixtureKey(nKey).GetPubKey().ComputeKeyID())).Encode();
}

// Builds the object by appending, so a name given twice stays in it twice. The duplicate check of
// sendmany can be tested only because of this; a map would have dropped the second entry.
JsonObject Recipients(const std::vector<std::pair<std::string, JsonValue>>& vMembers) {
    JsonObject object;
    for (const auto& [strName, value] : vMembers)
        object.push_back(strName, value);
    return object;
}

class RpcSendTest : public RpcWalletTest {
protected:
    RpcSendTest() : RpcWalletTest(35) {}

    // Parsing removes the JSON quotes around the id. An error result is an object and not a
    // string, so it does not yield an id.
    std::string Txid(const std::string& strResult) { return ParseJson(strResult).getStr(); }

    // Returns a copy made under the wallet lock, so the caller can read it without holding the
    // lock. An id the wallet does not know makes at() throw, which fails the test.
    CWalletTx Stored(const std::string& strTxid) {
        LOCK(pwallet->cs_wallet);
        return pwallet->mapWallet.at(uint256(strTxid));
    }

    // Reads the entries back from the database and not from the wallet in memory, so it shows what
    // the command really stored.
    std::list<CAccountLedgerEntry> Entries() {
        std::list<CAccountLedgerEntry> entries;
        CWalletDB walletdb("wallet.dat", "r", env);
        walletdb.ListAccountCreditDebit("*", entries);
        return entries;
    }
};

} // namespace

TEST_F(RpcSendTest, SendToAddressPaysAndRecordsTheComments) {
    const std::string strTxid = Txid(RunRpc("sendtoaddress", {AddressOf(2), 2.5, "rent", "", "april"}));
    const CWalletTx wtx = Stored(strTxid);
    EXPECT_TRUE(txMemPool.exists(wtx.GetHash()));
    EXPECT_EQ(wtx.mapExtra.at("comment"), "rent");
    EXPECT_EQ(wtx.mapExtra.count("to"), 0u);
    CScript scriptNote = NoteOutputScript("april");
    // Two outputs must match: the payment of 2.5 coins, which is 2.5 * 100,000,000 = 250,000,000
    // units, and the output carrying the note. The change matches neither condition.
    int nPaid = 0;
    for (const CTxOut& txout : wtx.vout)
        if (txout.nValue == 250000000 || txout.scriptPubKey == scriptNote) nPaid++;
    EXPECT_EQ(nPaid, 2);

    // The refused values lie just outside what is accepted or are plainly impossible: a note of 25
    // characters against a limit of 24, an amount of zero, and 5,000 coins from a wallet that was
    // funded with 2,000. A number given as the comment is refused and not turned into text.
    const struct {
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {{"nonsense", 1.0}, RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address")},
        {{AddressOf(2), 0.0}, RpcErrorText(RpcTypeError, "Invalid amount")},
        {{AddressOf(2), 1.0, "", "", std::string(25, 'n')},
         RpcErrorText(RpcMiscError, "Note must be 24 characters or less.")},
        {{AddressOf(2), 5000.0}, RpcErrorText(RpcWalletError, "Insufficient funds")},
        {{AddressOf(2), 1.0, 7}, RpcErrorText(RpcMiscError, "value is type int, expected str")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("sendtoaddress", c.params), c.strExpected) << WriteJsonCompact(JsonValue(c.params));

    // A stealth address text is not read as a plain address: it is paid as a stealth address, a one-time key
    // and a zero-value ephemeral output.
    CStealthAddress sxAddr;
    sxAddr.vchScanPubKey = FixtureKey(5).GetPubKey().Raw();
    sxAddr.vchSpendPubKey = FixtureKey(6).GetPubKey().Raw();
    const CWalletTx wtxStealth = Stored(Txid(RunRpc("sendtoaddress", {sxAddr.ToBase58(), 1.0})));
    int nStealthOutputs = 0;
    // The payment of 1 coin goes to a script of 25 bytes, the size of a pay-to-pubkey-hash script.
    // The other output is 35 bytes: OP_RETURN, one length byte and a compressed public key of 33
    // bytes. Neither output shows the stealth address itself.
    for (const CTxOut& txout : wtxStealth.vout)
        if ((txout.nValue == 100000000 && txout.scriptPubKey.size() == 25) ||
            (txout.nValue == 0 && txout.scriptPubKey.size() == 35 && txout.scriptPubKey[0] == OP_RETURN))
            nStealthOutputs++;
    EXPECT_EQ(nStealthOutputs, 2);

    // A staking-only unlock: the wallet itself refuses.
    fUnlockedForStakingOnly = true;
    // The error code is the general wallet error, because the refusal comes from the wallet while
    // it creates the transaction. For the same state sendfrom answers with the unlock-needed code,
    // as it checks the lock itself.
    EXPECT_EQ(RunRpc("sendtoaddress", {AddressOf(2), 1.0}),
              RpcErrorText(RpcWalletError, "Error: Wallet unlocked for staking only, unable to create transaction."));
}

TEST_F(RpcSendTest, SendFromChecksTheAccountFirst) {
    EXPECT_EQ(RunRpc("sendfrom", {"*", AddressOf(2), 1.0}),
              RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    // The check goes by the balance of the named account. The wallet holds enough coins for this
    // payment, but none of them belong to "savings".
    EXPECT_EQ(RunRpc("sendfrom", {"savings", AddressOf(2), 1.0}),
              RpcErrorText(RpcInsufficientFunds, "Account has insufficient funds"));
    // The note is checked before the lock.
    fUnlockedForStakingOnly = true;
    // Both faults are present in this call, the long note and the staking-only unlock, so the
    // answer shows which check runs first. The next call has no note and reaches the lock.
    EXPECT_EQ(RunRpc("sendfrom", {"", AddressOf(2), 1.0, 1, std::string(25, 'x')}),
              RpcErrorText(RpcMiscError, "Note must be 24 characters or less."));
    EXPECT_EQ(RunRpc("sendfrom", {"", AddressOf(2), 1.0}),
              RpcErrorText(RpcUnlockNeeded, "Error: Wallet is unlocked for staking only."));
    // Has to be cleared before the successful send below, which would otherwise be refused as
    // well.
    fUnlockedForStakingOnly = false;

    // A note of 24 characters is the longest accepted. The order of the arguments differs from
    // sendtoaddress: the note comes before the comment and the comment-to, where sendtoaddress
    // takes it last.
    const CWalletTx wtx = Stored(Txid(RunRpc("sendfrom", {"", AddressOf(2), 1.0, 1, std::string(24, 'x'), "c", "t"})));
    EXPECT_EQ(wtx.strSourceAccount, "");
    EXPECT_EQ(wtx.mapExtra.at("comment"), "c");
    EXPECT_EQ(wtx.mapExtra.at("to"), "t");
}

TEST_F(RpcSendTest, SendManyRefusesDuplicatesAndEmptyLists) {
    // The second amount is negative and would be refused by itself, so the answer shows that a
    // repeated address is noticed before its amount is looked at.
    EXPECT_EQ(RunRpc("sendmany", {"", Recipients({{AddressOf(2), 1.0}, {AddressOf(2), -5.0}})}),
              RpcErrorText(RpcInvalidParameter, "Invalid parameter, duplicated address: " + AddressOf(2)));
    // An empty list passes the checks of the command and fails only when the transaction is
    // created, hence the wallet error and not a parameter error.
    EXPECT_EQ(RunRpc("sendmany", {"", Recipients({})}), RpcErrorText(RpcWalletError, "Transaction creation failed"));
    EXPECT_EQ(RunRpc("sendmany", {"", Recipients({{"bad", 1.0}})}),
              RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address: bad"));
    EXPECT_EQ(RunRpc("sendmany", {"*", Recipients({})}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    EXPECT_EQ(RunRpc("sendmany", {"", Recipients({{AddressOf(2), 3000.0}})}),
              RpcErrorText(RpcInsufficientFunds, "Account has insufficient funds"));

    const std::string strTxid =
        Txid(RunRpc("sendmany", {"", Recipients({{AddressOf(2), 1.0}, {AddressOf(3), 2.0}}), 1, "both"}));
    const CWalletTx wtx = Stored(strTxid);
    EXPECT_TRUE(txMemPool.exists(wtx.GetHash()));
    // Two payments and the change: the coins used are worth far more than the 3 coins sent.
    EXPECT_EQ(wtx.vout.size(), 3u);
    EXPECT_EQ(wtx.mapExtra.at("comment"), "both");

    // Every amount within the money limit, together beyond it: refused before the wallet adds them up.
    JsonObject many;
    // Gives 248 different addresses, so the duplicate check is not what stops the call. The sum is
    // 248 * 499,999,999 = 123,999,999,752 coins, or about 1.24e19 units, which is beyond the
    // largest signed 64-bit number, about 9.22e18. A check made only after adding up could see a
    // wrapped total.
    for (int i = 2; i < 250; i++)
        many.push_back(AddressOf(i), 499999999.0);
    EXPECT_EQ(RunRpc("sendmany", {"", many}), RpcErrorText(RpcTypeError, "Invalid amount"));
}

TEST_F(RpcSendTest, MoveWritesTwoEntriesInOneTransaction) {
    const std::string strDeprecated =
        "Accounting API is deprecated and will be removed in future.\nIt can easily result in negative or odd "
        "balances if misused or misunderstood, which has happened in the field.\nIf you still want to enable it, add "
        "to your config file enableaccounts=1\n";
    EXPECT_EQ(RunRpc("move", {"a", "b", 1.0}), RpcErrorText(RpcMiscError, strDeprecated));
    // The two option checks come one after the other: with accounts enabled the command still
    // refuses until staking is switched off too. The account names are looked at only after both
    // have passed.
    mapOptions["-enableaccounts"] = "1";
    EXPECT_EQ(RunRpc("move", {"a", "b", 1.0}),
              RpcErrorText(RpcMiscError, "If you want to use accounting API, staking must be disabled, add to your "
                                         "config file staking=0\n"));
    mapOptions["-staking"] = "0";
    EXPECT_EQ(RunRpc("move", {"a", "*", 1.0}), RpcErrorText(RpcInvalidAccountName, "Invalid account name"));
    // A null comment is not treated as a comment left out; it fails the type check.
    EXPECT_EQ(RunRpc("move", {"a", "b", 1.0, 1, nullptr}),
              RpcErrorText(RpcMiscError, "value is type null, expected str"));

    // Moving within one account still writes both halves, -1.5 and +1.5, so the two entries add up
    // to 0 and differ in little but their sign and position.
    EXPECT_EQ(RunRpc("move", {"a", "a", 1.5, 6, "same"}), "true");
    const std::list<CAccountLedgerEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.front().nAmount + entries.back().nAmount, 0);
    for (const CAccountLedgerEntry& entry : entries) {
        EXPECT_EQ(entry.strAccountName, "a");
        EXPECT_EQ(entry.strOtherAccountName, "a");
        EXPECT_EQ(entry.strNote, "same");
        EXPECT_EQ(entry.nTime, CHAIN_TEST_TIME + 100);
    }
    // Both entries carry the same time, so the order position is what keeps them apart and in
    // sequence.
    EXPECT_NE(entries.front().nOrderPosition, entries.back().nOrderPosition);

    // The amount is not checked against the ledger of the giving account, which had no entries
    // before and ends at -2 coins.
    EXPECT_EQ(RunRpc("move", {"", "savings", 2.0}), "true");
    CWalletDB walletdb("wallet.dat", "r", env);
    EXPECT_EQ(walletdb.AccountLedgerBalance("savings"), 2 * COIN_UNITS);
    EXPECT_EQ(walletdb.AccountLedgerBalance(""), -2 * COIN_UNITS);
}

TEST_F(RpcSendTest, ReserveBalanceRoundsToACent) {
    // The order of the cases matters, since the reserve set by one is what the next one reports.
    // Amounts are cut down to whole cents and not rounded to the nearest: 1.23456 becomes 1.23,
    // and 0.009 becomes 0, which switches the reserve off.
    const struct {
        JsonArray params;
        std::string strExpected;
    } cases[] = {
        {{}, "{\"reserve\":false,\"amount\":0.00000000}"},
        {{true, 1.23456}, "{\"reserve\":true,\"amount\":1.23000000}"},
        {{}, "{\"reserve\":true,\"amount\":1.23000000}"},
        {{true, 0.009}, "{\"reserve\":false,\"amount\":0.00000000}"},
        {{true}, RpcErrorText(RpcMiscError, "must provide amount to reserve balance.\n")},
        {{false, 1.0}, RpcErrorText(RpcMiscError, "cannot specify amount to turn off reserve.\n")},
        {{true, 5.0}, "{\"reserve\":true,\"amount\":5.00000000}"},
        {{false}, "{\"reserve\":false,\"amount\":0.00000000}"},
        {{true, -1.0}, RpcErrorText(RpcTypeError, "Invalid amount")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("reservebalance", c.params), c.strExpected) << WriteJsonCompact(JsonValue(c.params));
    // The reserve was switched off by the last accepted call, and the refused negative amount
    // after it changed nothing.
    EXPECT_EQ(nStakeReserve, 0);
}

TEST_F(RpcSendTest, StakeSplitThresholdTextsAndRange) {
    const std::string strLexical =
        RpcErrorText(RpcMiscError, "bad lexical cast: source type value could not be interpreted as target");
    // This is an ordinary string result and not an error object, unlike the answer to text that is
    // no number.
    const std::string strOutOfRange = "\"out of range - setting split threshold failed\"";
    // The text is first converted to a 32-bit signed number and then checked against 0 to 999,999.
    // So -2147483648 still converts and is out of range, while 2147483648, one more than the
    // largest such number, fails the conversion.
    const struct {
        std::string strText;
        std::string strExpected;
    } cases[] = {
        {"0", "{\"split stake threshold set to \":0,\"saved to wallet.dat \":\"true\"}"},
        {"999999", "{\"split stake threshold set to \":999999,\"saved to wallet.dat \":\"true\"}"},
        {"+12", "{\"split stake threshold set to \":12,\"saved to wallet.dat \":\"true\"}"},
        {"1000000", strOutOfRange},
        {"-1", strOutOfRange},
        {"-2147483648", strOutOfRange},
        {"12a", strLexical},
        {"", strLexical},
        {"+", strLexical},
        {" 5", strLexical},
        {"2147483648", strLexical},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("setstakesplitthreshold", {c.strText}), c.strExpected) << c.strText;
    EXPECT_EQ(RunRpc("setstakesplitthreshold", {12}), RpcErrorText(RpcMiscError, "value is type int, expected str"));
    {
        LOCK(pwallet->cs_wallet);
        // The value of "+12", the last accepted text, is still in place: none of the refused texts
        // after it changed the threshold. The record read below shows the same for the database.
        EXPECT_EQ(pwallet->nStakeSplitThreshold, 12u);
    }
    CWalletDB walletdb("wallet.dat", "r", env);
    uint64_t nStored = 0;
    ASSERT_TRUE(walletdb.ReadRecord(std::string(WALLET_RECORD_STAKESPLIT), nStored));
    EXPECT_EQ(nStored, 12u);

    // This wallet lives on the stack while the global pointer refers to it, so the pointer must be
    // set back before the test ends. The checks in between are EXPECT and cannot leave the test
    // early.
    CWallet locked;
    ASSERT_TRUE(locked.EnterEncryptedMode());
    pwalletMain = &locked;
    EXPECT_EQ(RunRpc("setstakesplitthreshold", {"5"}),
              RpcErrorText(RpcUnlockNeeded, "Error: Unlock wallet to use this feature"));
    EXPECT_EQ(RunRpc("sendtoaddress", {AddressOf(2), 1.0}),
              RpcErrorText(RpcUnlockNeeded, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    // The number of arguments is checked before the lock, so a call without an amount gets the
    // help text even from a locked wallet.
    EXPECT_EQ(RunRpc("sendtoaddress", {AddressOf(2)}),
              RpcErrorText(RpcMiscError, "sendtoaddress <tovalintaddress> <amount> [comment] [comment-to] [note]\n"
                                         "<amount> is a real and is rounded to the nearest 0.000001\nrequires wallet "
                                         "passphrase to be set with walletpassphrase first"));
    pwalletMain = pwallet.get();
}
