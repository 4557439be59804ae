/*
 * Checks how a wallet transaction is stored as a record and how a wallet values transactions. The
 * record tests build the expected bytes by hand, compare them with what the writers give, then
 * read them back and look at each member. RecordValue supplies values that the writer itself would
 * not produce, such as repeated keys or a spent text longer than the outputs. The amount tests run
 * on a wallet without a file that owns two fixture keys: Store places a transaction in its map,
 * and Spending builds one that refers to stored outputs but stays outside the map. Whether an
 * input is owned therefore depends on what was stored before.
 */
#include "wallet/wallettx.h"

#include "chain/chainparams.h"
#include "script/standard.h"
#include "testutil/loggedtext.h"
#include "testutil/scriptfixtures.h"
#include "wallet/wallet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using ::testing::HasSubstr;

// Whether a wallet owns the output depends only on whether it holds this key, so tests pick owned
// or foreign outputs by the fixture number.
CScript PayTo(const CKey& key) {
    CScript script;
    script.PayToDestination(CDestination(key.GetPubKey().ComputeKeyID()));
    return script;
}

// The same destination that PayTo's script pays, for use as an address book key and in the
// expected amount lists.
CDestination DestOf(const CKey& key) { return CDestination(key.GetPubKey().ComputeKeyID()); }

// Output i pays i + 1 coins, so three outputs pay 1, 2 and 3. The seed becomes the hash of the
// spent transaction, so two calls with different seeds give transactions with different hashes.
CTransaction TxWithOutputs(size_t nOutputs, uint32_t nSeed = 1) {
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.emplace_back(uint256(nSeed), 0, CScript() << OP_0);
    for (size_t i = 0; i < nOutputs; i++)
        tx.vout.emplace_back(static_cast<int64_t>(i + 1) * COIN_UNITS, PayTo(FixtureKey(9)));
    return tx;
}

// Goes through the stream operator on a const object, whereas Written calls SerializeTo on one it
// may change. The tests hold the two results against each other.
template <typename T> std::string Bytes(const T& obj) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.UnreadBytes();
}

// A record value with a value map of its own making, written field by field as the record grammar gives it.
std::string RecordValue(const CTransaction& tx, const std::vector<std::pair<std::string, std::string>>& vExtra,
                        uint8_t nAnySpent) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << tx << uint256() << std::vector<uint256>() << int32_t{-1};
    WriteCompactSizeTo(ss, 0); // supporting transactions
    // The entries come from a vector and not a map, so a test can repeat a key and the order on
    // disk is the order given.
    WriteCompactSizeTo(ss, vExtra.size());
    for (const auto& [k, v] : vExtra)
        ss << k << v;
    WriteCompactSizeTo(ss, 0); // order form
    // In order: the received-at-transaction-time field, the time received, the sent-by-me flag and
    // the any-spent byte. Together they take 4 + 4 + 1 + 1 = 10 bytes.
    ss << uint32_t{0} << uint32_t{1700000000} << uint8_t{0} << nAnySpent;
    return ss.UnreadBytes();
}

// The stream must be empty afterwards: a reader that stops early and leaves bytes behind fails
// here even if the members look right.
CWalletTx ReadBack(const std::string& strValue) {
    CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
    CWalletTx wtx;
    ss >> wtx;
    EXPECT_TRUE(ss.empty());
    return wtx;
}

// Takes a non-const reference because writing can change the object: a "version" entry leaves
// mapExtra once it has been written.
std::string Written(CWalletTx& wtx) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    wtx.SerializeTo(ss);
    return ss.UnreadBytes();
}

// Every expected byte is spelled out here instead of being compared with a second write, so a
// change of the layout that reader and writer share still fails.
TEST(WalletTxRecord, ValueIsWrittenFieldByFieldWithThePackedMembers) {
    CWalletTx wtx(nullptr, TxWithOutputs(2));
    wtx.hashBlock = uint256(77);
    wtx.vMerkleBranch = {uint256(5)};
    wtx.nIndex = 3;
    CChainTx parent(TxWithOutputs(1, 2));
    wtx.vSupportingTx = {parent};
    wtx.mapExtra["comment"] = "hi";
    wtx.vOrderEntries = {{"a", "b"}};
    wtx.fReceivedAtTxTime = 1;
    wtx.nReceivedTime = 1700000001;
    wtx.nSmartTime = 1700000002;
    wtx.fSentByMe = true;
    wtx.strSourceAccount = "acct";
    // The 5 stands for any nonzero flag. It is written as the character 1, so it reads back as 1
    // and not as 5.
    wtx.vSpentFlags = {0, 5};
    wtx.nOrderPosition = 7;

    CDataStream expected(STREAM_DISK, CLIENT_VERSION_NUMBER);
    expected << static_cast<const CTransaction&>(wtx) << uint256(77) << std::vector<uint256>{uint256(5)} << int32_t{3};
    WriteCompactSizeTo(expected, 1);
    // A supporting transaction is stored with its chain part alone: the transaction, a null block
    // hash, an empty branch and index -1. None of the wallet members follow it.
    expected << static_cast<const CTransaction&>(parent) << uint256() << std::vector<uint256>() << int32_t{-1};
    // One entry of the user plus four packed members. They are merged in key order, so "comment"
    // comes before "fromaccount" and the rest.
    WriteCompactSizeTo(expected, 5);
    expected << std::string("comment") << std::string("hi") << std::string("fromaccount") << std::string("acct")
             << std::string("n") << std::string("7") << std::string("spent") << std::string("01")
             << std::string("timesmart") << std::string("1700000002");
    WriteCompactSizeTo(expected, 1);
    expected << std::string("a") << std::string("b");
    // The last byte is the any-spent byte, 1 because the second output is flagged.
    expected << uint32_t{1} << uint32_t{1700000001} << uint8_t{1} << uint8_t{1};

    EXPECT_EQ(Written(wtx), expected.UnreadBytes());
    // The map in memory never keeps the packed keys; the const writer gives the same bytes.
    EXPECT_EQ(wtx.mapExtra, (std::map<std::string, std::string>{{"comment", "hi"}}));
    EXPECT_EQ(Bytes(wtx), expected.UnreadBytes());

    const CWalletTx back = ReadBack(expected.UnreadBytes());
    EXPECT_EQ(back.GetHash(), wtx.GetHash());
    EXPECT_EQ(back.hashBlock, uint256(77));
    EXPECT_EQ(back.nIndex, 3);
    ASSERT_EQ(back.vSupportingTx.size(), 1u);
    EXPECT_EQ(back.vSupportingTx[0].GetHash(), parent.GetHash());
    EXPECT_EQ(back.mapExtra, wtx.mapExtra);
    EXPECT_EQ(back.vOrderEntries, wtx.vOrderEntries);
    EXPECT_EQ(back.fReceivedAtTxTime, 1u);
    EXPECT_EQ(back.nReceivedTime, 1700000001u);
    EXPECT_EQ(back.nSmartTime, 1700000002u);
    EXPECT_TRUE(back.fSentByMe);
    EXPECT_EQ(back.strSourceAccount, "acct");
    EXPECT_EQ(back.vSpentFlags, (std::vector<char>{0, 1}));
    EXPECT_EQ(back.nOrderPosition, 7);
    // The record holds no wallet pointer, so whoever reads one has to attach the wallet
    // afterwards.
    EXPECT_EQ(back.pwallet, nullptr);
    // The smart time wins over the time received, which is one second earlier here.
    EXPECT_EQ(back.DisplayTime(), 1700000002u);
}

TEST(WalletTxRecord, UnpackingRules) {
    const CTransaction tx3 = TxWithOutputs(3);

    // "spent" with four characters for three outputs: four flags, the text decides.
    CWalletTx wtx = ReadBack(RecordValue(tx3, {{"spent", "0110"}}, 0));
    EXPECT_EQ(wtx.vSpentFlags, (std::vector<char>{0, 1, 1, 0}));
    // The inner handler checks the text and throws again, so that the outer macro still sees the
    // exception. Index 3 is refused although a fourth flag exists: the limit is the number of
    // outputs, not of flags.
    EXPECT_THROW(
        {
            try {
                wtx.IsSpent(3);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "CWalletTx::IsSpent() : nOut out of range");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(wtx.IsSpent(1));
    EXPECT_FALSE(wtx.IsSpent(0));
    // Marking first fits the flags to the three outputs: {0, 1, 1, 0} loses its surplus flag, then
    // output 0 is set, which gives {1, 1, 1}.
    wtx.MarkSpent(0);
    EXPECT_EQ(wtx.vSpentFlags, (std::vector<char>{1, 1, 1}));
    EXPECT_THROW(wtx.MarkSpent(3), std::runtime_error);
    EXPECT_THROW(wtx.MarkUnspent(3), std::runtime_error);
    // The refused calls did not grow the flags to make room for index 3.
    EXPECT_EQ(wtx.vSpentFlags.size(), 3u);

    // Without "spent" the any-spent byte marks every output.
    EXPECT_EQ(ReadBack(RecordValue(tx3, {}, 1)).vSpentFlags, (std::vector<char>{1, 1, 1}));
    EXPECT_EQ(ReadBack(RecordValue(tx3, {}, 0)).vSpentFlags, (std::vector<char>{0, 0, 0}));

    // Texts of the order position and the smart time; keys erased after reading, the first of repeated keys
    // kept.
    wtx = ReadBack(RecordValue(tx3,
                               {{"fromaccount", "x"},
                                {"n", "  -5x"},
                                {"note", "first"},
                                {"note", "second"},
                                {"timesmart", "4294967297"},
                                {"version", "3"}},
                               0));
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // -5x" gives -5.
    EXPECT_EQ(wtx.nOrderPosition, -5);
    // 4294967297 is 2^32 + 1, and the 32-bit member keeps only the low part, 1.
    EXPECT_EQ(wtx.nSmartTime, 1u);
    EXPECT_EQ(wtx.strSourceAccount, "x");
    EXPECT_EQ(wtx.mapExtra, (std::map<std::string, std::string>{{"note", "first"}}));
    // Saturating at the limits, as the C library's conversion does.
    EXPECT_EQ(ReadBack(RecordValue(tx3, {{"n", "99999999999999999999"}}, 0)).nOrderPosition, INT64_MAX);
    // Without "n" the position is -1, the value that means none was assigned.
    EXPECT_EQ(ReadBack(RecordValue(tx3, {}, 0)).nOrderPosition, -1);

    // A value that ends early throws the stream's failure.
    const std::string strGood = RecordValue(tx3, {}, 0);
    // The cuts remove the any-spent byte, then also the sent-by-me flag, then the whole fixed tail
    // of 10 bytes, and finally everything but the first byte.
    for (size_t nCut : {size_t{1}, size_t{2}, size_t{10}, strGood.size() - 1}) {
        CDataStream ss(strGood.substr(0, strGood.size() - nCut), STREAM_DISK, CLIENT_VERSION_NUMBER);
        CWalletTx partial;
        EXPECT_THROW(ss >> partial, std::ios_base::failure) << nCut;
    }
}

// An unset order position (-1) and smart time (0) are left out of the map on disk, while
// "fromaccount" and "spent" are written even when empty.
TEST(WalletTxRecord, PackedKeysOnlyWhenSetAndUserVersionGoesAtTheNextWrite) {
    CWalletTx wtx(nullptr, TxWithOutputs(1));
    wtx.mapExtra["version"] = "mine";
    wtx.mapExtra["to"] = "bob";
    const std::string strValue = Written(wtx);
    // The write already dropped "version" from memory, yet the bytes it produced still carry it.
    // It is the following write that no longer has it.
    EXPECT_EQ(wtx.mapExtra, (std::map<std::string, std::string>{{"to", "bob"}}));
    CDataStream ss(strValue, STREAM_DISK, CLIENT_VERSION_NUMBER);
    // The value is taken apart in record order. The chain part and the count of supporting
    // transactions have to be consumed before the stream stands at the map.
    CChainTx chain;
    ss >> chain;
    ASSERT_EQ(ReadCompactSize(ss), 0u);
    std::map<std::string, std::string> mapOnDisk;
    UnserializeStringMap(ss, mapOnDisk);
    EXPECT_EQ(mapOnDisk, (std::map<std::string, std::string>{
                             {"fromaccount", ""}, {"spent", ""}, {"to", "bob"}, {"version", "mine"}}));
    const CWalletTx back = ReadBack(strValue);
    EXPECT_EQ(back.nOrderPosition, -1);
    EXPECT_EQ(back.nSmartTime, 0u);
    EXPECT_EQ(back.mapExtra, (std::map<std::string, std::string>{{"to", "bob"}}));
}

// Init clears what the wallet adds, including the cached credit and its valid flag. A valid flag
// left standing would let an old amount be returned for the reset object.
TEST(WalletTxRecord, InitResetsEveryWalletMemberAndKeepsTheChainPart) {
    CWalletTx wtx(nullptr, TxWithOutputs(1));
    wtx.hashBlock = uint256(3);
    wtx.mapExtra["a"] = "b";
    wtx.nOrderPosition = 4;
    wtx.nSmartTime = 5;
    wtx.vSpentFlags = {1};
    wtx.nCreditCache = 9;
    wtx.fCreditCacheValid = true;
    wtx.Init(nullptr);
    EXPECT_EQ(wtx.hashBlock, uint256(3));
    EXPECT_TRUE(wtx.mapExtra.empty());
    EXPECT_EQ(wtx.nOrderPosition, -1);
    EXPECT_EQ(wtx.nSmartTime, 0u);
    EXPECT_TRUE(wtx.vSpentFlags.empty());
    EXPECT_FALSE(wtx.fCreditCacheValid);
    EXPECT_EQ(wtx.nCreditCache, 0);
    // With a smart time of 0 the display time falls back to the time received.
    wtx.nReceivedTime = 1000;
    EXPECT_EQ(wtx.DisplayTime(), 1000u);
    wtx.nSmartTime = 2000;
    EXPECT_EQ(wtx.DisplayTime(), 2000u);
}

// A wallet without file that owns keys 1 and 2, with key 2's address labelled.
class WalletAmounts : public ::testing::Test {
protected:
    CWallet wallet;

    void SetUp() override {
        ASSERT_TRUE(wallet.AddKey(FixtureKey(1)));
        ASSERT_TRUE(wallet.AddKey(FixtureKey(2)));
        LOCK(wallet.cs_wallet);
        // The label is what separates the two owned keys: an output to key 2 is a payment to a
        // known address, one to key 1 counts as change.
        wallet.mapAddressBook[DestOf(FixtureKey(2))] = "savings";
    }

    // Stores a transaction paying the values to the scripts, and returns its stored copy.
    CWalletTx& Store(const std::vector<std::pair<int64_t, CScript>>& vOut, uint32_t nSeed) {
        CTransaction tx;
        tx.nTime = FIXTURE_TX_TIME;
        tx.vin.emplace_back(uint256(nSeed), 0, CScript() << OP_0);
        for (const auto& [nValue, script] : vOut)
            tx.vout.emplace_back(nValue, script);
        LOCK(wallet.cs_wallet);
        // The map is keyed by the transaction hash, so equal outputs with an equal seed would
        // overwrite the earlier entry. Callers pass a new seed for each transaction they want to
        // keep.
        CWalletTx& wtx = wallet.mapWallet[tx.GetHash()];
        wtx = CWalletTx(&wallet, tx);
        return wtx;
    }

    // The result is not put in the wallet. Its inputs count as owned only where the referenced
    // transaction is in mapWallet and the output pays a key of the wallet.
    CTransaction Spending(const std::vector<COutPoint>& vPrev, const std::vector<std::pair<int64_t, CScript>>& vOut) {
        CTransaction tx;
        tx.nTime = FIXTURE_TX_TIME;
        for (const COutPoint& prev : vPrev)
            tx.vin.emplace_back(prev.hash, prev.n, CScript() << OP_0);
        for (const auto& [nValue, script] : vOut)
            tx.vout.emplace_back(nValue, script);
        return tx;
    }
};

TEST_F(WalletAmounts, DebitCreditAndChange) {
    // The values are chosen so that each combination has its own sum, and a wrong total shows
    // which outputs were counted.
    const CWalletTx& prev = Store({{5 * COIN_UNITS, PayTo(FixtureKey(1))},
                                   {7 * COIN_UNITS, PayTo(FixtureKey(3))},
                                   {11 * COIN_UNITS, PayTo(FixtureKey(2))}},
                                  1);
    const uint256 hashPrev = prev.GetHash();
    const CTransaction tx = Spending({COutPoint(hashPrev, 0), COutPoint(hashPrev, 1), COutPoint(hashPrev, 2),
                                      COutPoint(hashPrev, 3), COutPoint(uint256(99), 0)},
                                     {{1 * COIN_UNITS, PayTo(FixtureKey(1))},
                                      {2 * COIN_UNITS, PayTo(FixtureKey(2))},
                                      {4 * COIN_UNITS, PayTo(FixtureKey(3))}});

    EXPECT_TRUE(wallet.OwnsInput(tx.vin[0]));
    EXPECT_FALSE(wallet.OwnsInput(tx.vin[1])); // not our key
    EXPECT_TRUE(wallet.OwnsInput(tx.vin[2]));
    EXPECT_FALSE(wallet.OwnsInput(tx.vin[3])); // beyond the outputs
    EXPECT_FALSE(wallet.OwnsInput(tx.vin[4])); // unknown transaction
    // 5 + 11 from the outputs to keys 1 and 2. The foreign output, the index past the end and the
    // unknown transaction add nothing and raise no error.
    EXPECT_EQ(wallet.GetDebit(tx), 16 * COIN_UNITS);
    EXPECT_EQ(wallet.GetCredit(tx), 3 * COIN_UNITS);
    // Only the owned output to an address without a label is change.
    EXPECT_TRUE(wallet.IsChangeOutput(tx.vout[0]));
    EXPECT_FALSE(wallet.IsChangeOutput(tx.vout[1]));
    EXPECT_FALSE(wallet.IsChangeOutput(tx.vout[2]));
    EXPECT_EQ(wallet.GetChange(tx), 1 * COIN_UNITS);
}

TEST_F(WalletAmounts, ValuesBeyondTheMoneyLimitThrowAndCacheNothing) {
    struct Case {
        std::vector<std::pair<int64_t, CScript>> vOut;
        const char* pszCredit; // nullptr: no error
        const char* pszChange;
    };
    // Each half is within the limit by itself, but two of them exceed it, so this case reaches the
    // check on the running sum.
    const int64_t nHalf = WALLET_MONEY_LIMIT / 2 + 1;
    // Exactly the limit is accepted. In the second case the excessive output pays a foreign key
    // and still throws, so credit and change check the range of every output, owned or not.
    const std::vector<Case> cases = {
        {{{WALLET_MONEY_LIMIT, PayTo(FixtureKey(1))}}, nullptr, nullptr},
        {{{WALLET_MONEY_LIMIT + 1, PayTo(FixtureKey(3))}},
         "CWallet::GetCredit() : value out of range",
         "CWallet::GetChange() : value out of range"},
        {{{nHalf, PayTo(FixtureKey(1))}, {nHalf, PayTo(FixtureKey(1))}},
         "CWallet::GetCredit() : value out of range",
         "CWallet::GetChange() : value out of range"},
    };
    uint32_t nSeed = 10;
    for (const Case& c : cases) {
        // A new seed per case gives a new record, whose change cache has not been filled by an
        // earlier case.
        const CWalletTx& wtx = Store(c.vOut, nSeed++);
        // Returns an empty text when nothing was thrown. Any other exception type passes through
        // and fails the test.
        auto Message = [](auto f) -> std::string {
            try {
                f();
            } catch (const std::runtime_error& e) {
                return e.what();
            }
            return "";
        };
        EXPECT_EQ(Message([&] { wallet.GetCredit(static_cast<const CTransaction&>(wtx)); }),
                  c.pszCredit ? c.pszCredit : "");
        EXPECT_EQ(Message([&] { wallet.GetChange(wtx); }), c.pszChange ? c.pszChange : "");
        EXPECT_EQ(Message([&] { wtx.GetChangeCached(); }), c.pszChange ? c.pszChange : "");
        // The cache becomes valid only when the sum was completed. A throw must leave it invalid,
        // or the next call would return an amount that was never computed.
        EXPECT_EQ(wtx.fChangeCacheValid, c.pszChange == nullptr);

        // Spending the outputs: the debit sums them and throws beyond the limit.
        std::vector<COutPoint> vPrev;
        for (uint32_t i = 0; i < c.vOut.size(); i++)
            vPrev.emplace_back(wtx.GetHash(), i);
        // Only the case with two outputs has owned money over the limit. The single excessive
        // output belongs to key 3, so its debit is 0 and does not throw, unlike its credit.
        const bool fOwnedOverLimit = c.vOut.size() == 2;
        EXPECT_EQ(Message([&] {
                      wallet.GetDebit(Spending(vPrev, {{1, CScript()}}));
                  }),
                  fOwnedOverLimit ? "CWallet::GetDebit() : value out of range" : "");
    }
}

TEST_F(WalletAmounts, AmountsOfPaymentsAndOfAnOwnCoinstake) {
    const CWalletTx& prev = Store({{50 * COIN_UNITS, PayTo(FixtureKey(1))}}, 1);
    const uint256 hashPrev = prev.GetHash();

    // Sent by us: 10 to a stranger, 5 to our labelled address, 34 change, a note; fee 1.
    CWalletTx pay(&wallet, Spending({COutPoint(hashPrev, 0)}, {{10 * COIN_UNITS, PayTo(FixtureKey(3))},
                                                               {5 * COIN_UNITS, PayTo(FixtureKey(2))},
                                                               {34 * COIN_UNITS, PayTo(FixtureKey(1))},
                                                               {0, CScript() << OP_RETURN << OP_1}}));
    pay.strSourceAccount = "spender";
    std::list<CTxAmountEntry> listReceived, listSent;
    int64_t nFee = 0;
    std::string strAccount;
    pay.GetAmounts(listReceived, listSent, nFee, strAccount);
    // 50 in, and 10 + 5 + 34 + 0 out, leaves 1.
    EXPECT_EQ(nFee, 1 * COIN_UNITS);
    EXPECT_EQ(strAccount, "spender");
    // The labelled own address appears as sent and as received. The change of 34 and the note are
    // in neither list.
    EXPECT_EQ(listSent, (std::list<CTxAmountEntry>{{DestOf(FixtureKey(3)), 10 * COIN_UNITS},
                                                   {DestOf(FixtureKey(2)), 5 * COIN_UNITS}}));
    EXPECT_EQ(listReceived, (std::list<CTxAmountEntry>{{DestOf(FixtureKey(2)), 5 * COIN_UNITS}}));

    int64_t nReceived = 0, nSent = 0;
    pay.AccountAmounts("spender", nReceived, nSent, nFee);
    // The source account bears everything sent, 10 + 5, and the fee. The 5 received belong to the
    // account named by the label, "savings".
    EXPECT_EQ(std::make_tuple(nReceived, nSent, nFee), std::make_tuple(int64_t{0}, 15 * COIN_UNITS, COIN_UNITS));
    pay.AccountAmounts("savings", nReceived, nSent, nFee);
    // The results are overwritten and not added to: the 15 sent and the fee of the previous call
    // are back to 0.
    EXPECT_EQ(std::make_tuple(nReceived, nSent, nFee), std::make_tuple(5 * COIN_UNITS, int64_t{0}, int64_t{0}));

    // Received from others: only our outputs, each counted for the account of its label ("" without one).
    const CWalletTx& income =
        Store({{3 * COIN_UNITS, PayTo(FixtureKey(1))}, {4 * COIN_UNITS, PayTo(FixtureKey(3))}}, 3);
    // The lists still hold the entries of the payment, so this also shows that GetAmounts empties
    // them first.
    income.GetAmounts(listReceived, listSent, nFee, strAccount);
    EXPECT_EQ(nFee, 0);
    EXPECT_TRUE(listSent.empty());
    EXPECT_EQ(listReceived, (std::list<CTxAmountEntry>{{DestOf(FixtureKey(1)), 3 * COIN_UNITS}}));
    income.AccountAmounts("", nReceived, nSent, nFee);
    EXPECT_EQ(nReceived, 3 * COIN_UNITS);

    // An own coinstake: a negative fee (the minted amount) and no entry for its empty first output.
    CWalletTx stake(&wallet,
                    Spending({COutPoint(hashPrev, 0)}, {{0, CScript()}, {52 * COIN_UNITS, PayTo(FixtureKey(3))}}));
    // Guards the setup: the empty first output makes this a coinstake, and without that the
    // negative fee below would not be tested.
    ASSERT_TRUE(stake.IsCoinstakeTx());
    stake.GetAmounts(listReceived, listSent, nFee, strAccount);
    // 50 went in and 52 came out, so the fee is 50 - 52 = -2.
    EXPECT_EQ(nFee, -2 * COIN_UNITS);
    EXPECT_EQ(listSent, (std::list<CTxAmountEntry>{{DestOf(FixtureKey(3)), 52 * COIN_UNITS}}));
    EXPECT_TRUE(listReceived.empty());
}

TEST_F(WalletAmounts, PeerRequestCounts) {
    const CWalletTx& wtxConst = Store({{COIN_UNITS, PayTo(FixtureKey(1))}}, 1);
    // The copy can be given a block hash for each case while the stored record stays unchanged.
    CWalletTx wtx = wtxConst;
    const uint256 hash = wtx.GetHash();
    const uint256 hashBlock(1234);
    // Replaces the whole map, so no count of one case is left for the next.
    auto Requests = [&](std::map<uint256, int32_t> m) {
        LOCK(wallet.cs_wallet);
        wallet.mapPeerRequests = std::move(m);
    };
    struct Case {
        std::map<uint256, int32_t> mapRequests;
        bool fInBlock;
        int32_t nExpected;
    };
    // A nonzero count under the transaction's own hash decides. When it is 0 and the transaction
    // is in a block, the block's count is used, or 1 if the block has none. With no entry at all
    // the answer is -1.
    const std::vector<Case> cases = {
        {{}, false, -1},
        {{{hash, 3}}, false, 3},
        {{{hash, 0}}, false, 0},
        {{{hash, 0}}, true, 1},                 // in somebody's block: it reached the network
        {{{hash, 0}, {hashBlock, 6}}, true, 6}, // the block's own count
        {{{hash, 2}, {hashBlock, 6}}, true, 2},
    };
    for (const Case& c : cases) {
        Requests(c.mapRequests);
        wtx.hashBlock = c.fInBlock ? hashBlock : uint256();
        EXPECT_EQ(wtx.PeerRequestCount(), c.nExpected);
    }

    // A coinstake counts by its block alone.
    CWalletTx stake(&wallet, Spending({COutPoint(hash, 0)}, {{0, CScript()}, {2 * COIN_UNITS, PayTo(FixtureKey(1))}}));
    // The count of 5 under the coinstake's own hash is ignored, and without a block the answer is
    // -1.
    Requests({{stake.GetHash(), 5}});
    EXPECT_EQ(stake.PeerRequestCount(), -1);
    stake.hashBlock = hashBlock;
    // A block without a count still gives -1 here, where an ordinary transaction with a count of 0
    // gives 1.
    EXPECT_EQ(stake.PeerRequestCount(), -1);
    Requests({{hashBlock, 4}});
    EXPECT_EQ(stake.PeerRequestCount(), 4);
}

} // namespace
