/*
 * Tests how the wallet stores account ledger entries and account records. The packing test needs
 * no database: it writes entries to a stream, compares the bytes with hand-built ones and reads
 * them back. The other tests use the fixture's database environment and go through CWalletDB,
 * checking listing order, balances, entry numbering and failed reads. Entry numbers come from the
 * global nLedgerEntryNumber, so a test that expects particular numbers sets it first.
 */
#include "wallet/accounts.h"

#include "testutil/scriptfixtures.h"
#include "walletfixture.h"

#include <list>

namespace {

using Accounts = WalletTest;

constexpr int64_t COIN = 100000000;

// The bytes an entry takes in a disk stream, used to compare two entries as wholes, unknown
// trailing bytes included.
std::string ValueOf(const CAccountLedgerEntry& entry) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << entry;
    return ss.UnreadBytes();
}

// A string as the stream writes it, length first, so that the expected bytes below need no
// hand-counted lengths.
std::string Text(const std::string& str) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << str;
    return ss.UnreadBytes();
}

TEST(LedgerEntryPacking, TheCommentCarriesTheNoteTheExtrasAndTheOrderPosition) {
    // The part that is the same in all cases, with integers in little-endian order. The lengths
    // are passed explicitly because the literals hold zero bytes, at which a plain C string would
    // end.
    const std::string strHead = std::string("\x92\xAB\x1E\x00", 4)                   // stream version 2010002
                                + std::string("\x05\x00\x00\x00\x00\x00\x00\x00", 8) // amount 5
                                + std::string("\x09\x00\x00\x00\x00\x00\x00\x00", 8) // time 9
                                + Text("other");
    struct Case {
        std::string strNote;
        int64_t nOrderPosition;
        std::map<std::string, std::string> mapExtra;
        std::vector<char> vchExtraBytes;
        std::string strComment; // the packed comment as stored
        std::string strNoteAfter;
    };
    // The comment is the note, then, if there is anything to pack, a zero byte, the map of extras
    // and the unknown bytes. The order position travels in that map as decimal text under the key
    // "n"; -1 means none and is not written. For "hello" and 7 that makes 5 + 1 + 5 = 11 bytes:
    // the note, the zero byte, one map item, key length 1, n, value length 1, "7". The literal
    // with "12" is split because a hex escape would otherwise swallow the digits after it.
    const std::vector<Case> cases = {
        {"hello", -1, {}, {}, "hello", "hello"},
        {"hello", 7, {}, {}, std::string("hello\0\x01\x01n\x01\x37", 11), "hello"}, // 0x37: the text "7"
        {"hi", -1, {{"k", "v"}}, {'X', 'Y'}, std::string("hi\0\x01\x01k\x01vXY", 10), "hi"},
        {"",
         12,
         {},
         {},
         std::string("\0\x01\x01n\x02"
                     "12",
                     7),
         ""},
        // A zero byte in the note ends the note: what follows it could not be told from packed extras, and a
        // record holding it would not read back.
        {std::string("ab\0cd", 5), -1, {}, {}, "ab", "ab"},
        {std::string("ab\0cd", 5), 3, {}, {}, std::string("ab\0\x01\x01n\x01\x33", 8), "ab"},
    };
    for (const Case& c : cases) {
        CAccountLedgerEntry entry;
        entry.nAmount = 5;
        entry.nTime = 9;
        entry.strOtherAccountName = "other";
        entry.strNote = c.strNote;
        entry.nOrderPosition = c.nOrderPosition;
        entry.mapExtra = c.mapExtra;
        entry.vchExtraBytes = c.vchExtraBytes;

        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        entry.SerializeTo(ss);
        EXPECT_EQ(ss.UnreadBytes(), strHead + Text(c.strComment)) << c.strNote;
        // Writing restores the object, except that the note is cut at its first zero byte.
        EXPECT_EQ(entry.strNote, c.strNoteAfter);
        // The "n" used for packing must not stay behind in the caller's map.
        EXPECT_EQ(entry.mapExtra, c.mapExtra);
        EXPECT_EQ(entry.nOrderPosition, c.nOrderPosition);

        CAccountLedgerEntry back;
        // Reads from the stream just written; that it ends up empty shows that reading takes
        // exactly the bytes writing made.
        back.UnserializeFrom(ss);
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(back.nAmount, 5);
        EXPECT_EQ(back.nTime, 9);
        EXPECT_EQ(back.strOtherAccountName, "other");
        EXPECT_EQ(back.strNote, c.strNoteAfter) << c.strNote;
        EXPECT_EQ(back.nOrderPosition, c.nOrderPosition);
        // Reading moves "n" out of the map into nOrderPosition, so only the caller's own extras
        // remain.
        EXPECT_EQ(back.mapExtra, c.mapExtra);
        EXPECT_EQ(back.vchExtraBytes, c.vchExtraBytes);
        // Written again, it is the same value, unknown bytes included.
        EXPECT_EQ(ValueOf(back), ValueOf(entry)) << c.strNote;
    }

    // A hashing stream carries no stream version.
    CAccountLedgerEntry entry;
    // What is left is 8 bytes of amount, 8 of time and one length byte for each of the two empty
    // strings. The untouched entry has no order position, which would have lengthened the comment.
    CDataStream ssHash(STREAM_HASHING, CLIENT_VERSION_NUMBER);
    entry.SerializeTo(ssHash);
    EXPECT_EQ(ssHash.size(), 8u + 8 + 1 + 1);
}

TEST_F(Accounts, ListingGroupsByAccountAndBalancesSum) {
    // The counter is global and may hold a value from elsewhere; the numbers 1 to 3 expected below
    // count from this zero.
    nLedgerEntryNumber = 0;
    CWalletDB db("wallet.dat", "r+", env);
    auto Entry = [](const std::string& strAccount, int64_t nAmount) {
        CAccountLedgerEntry entry;
        entry.strAccountName = strAccount;
        entry.nAmount = nAmount;
        return entry;
    };
    // "ab" is written first, so the listing order checked below cannot simply be the order of
    // writing.
    ASSERT_TRUE(db.WriteLedgerEntry(Entry("ab", 1 * COIN)));
    ASSERT_TRUE(db.WriteLedgerEntry(Entry("a", 5 * COIN)));
    ASSERT_TRUE(db.WriteLedgerEntry(Entry("a", -3 * COIN)));
    // A record of another kind, which must not appear in the listings or balances.
    ASSERT_TRUE(db.WriteLabel("zzz", "after the entries"));
    EXPECT_EQ(nLedgerEntryNumber, 3u);

    std::list<CAccountLedgerEntry> entries;
    // "a" is also the beginning of "ab", so the account name has to match as a whole.
    db.ListAccountCreditDebit("a", entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.front().nEntryNumber, 2u);
    EXPECT_EQ(entries.back().nEntryNumber, 3u);
    for (const CAccountLedgerEntry& entry : entries)
        EXPECT_EQ(entry.strAccountName, "a");
    EXPECT_EQ(db.AccountLedgerBalance("a"), 2 * COIN);
    EXPECT_EQ(db.AccountLedgerBalance("ab"), 1 * COIN);
    // An account without entries has balance zero; it is not an error.
    EXPECT_EQ(db.AccountLedgerBalance("b"), 0);

    entries.clear();
    // Names are ordered with their length in front: 01 "a" comes before 02 "ab". The total is 1 +
    // 5 - 3 = 3 coins.
    db.ListAccountCreditDebit(ALL_ACCOUNTS, entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().strAccountName, "a"); // the shorter name first
    EXPECT_EQ(entries.back().strAccountName, "ab");
    EXPECT_EQ(db.AccountLedgerBalance(ALL_ACCOUNTS), 3 * COIN);
}

TEST_F(Accounts, EntryNumbersFollowTheByteOrderOfTheirLittleEndianKeys) {
    CWalletDB db("wallet.dat", "r+", env);
    // The numbers lie on both sides of a byte boundary, where numeric order and byte order part.
    // The amount repeats the number, so the loop below can tell that each number came back with
    // its own entry.
    for (uint64_t n : {1u, 255u, 256u, 512u}) {
        CAccountLedgerEntry entry;
        entry.strAccountName = "a";
        entry.nAmount = static_cast<int64_t>(n);
        ASSERT_TRUE(db.WriteLedgerEntryNumbered(n, entry));
    }
    std::list<CAccountLedgerEntry> entries;
    db.ListAccountCreditDebit("a", entries);
    std::vector<uint64_t> vOrder;
    for (const CAccountLedgerEntry& entry : entries) {
        EXPECT_EQ(entry.nAmount, static_cast<int64_t>(entry.nEntryNumber));
        vOrder.push_back(entry.nEntryNumber);
    }
    // 256 (00 01 ...) and 512 (00 02 ...) come before 1 (01 00 ...) and 255 (FF 00 ...).
    EXPECT_EQ(vOrder, (std::vector<uint64_t>{256, 512, 1, 255}));

    // The next number follows the highest a load found, and is used up even by a write that fails.
    nLedgerEntryNumber = 41;
    CAccountLedgerEntry entry;
    entry.strAccountName = "b";
    // The counter is raised before it is used: 41 becomes 42, and 42 is the number stored.
    ASSERT_TRUE(db.WriteLedgerEntry(entry));
    entries.clear();
    db.ListAccountCreditDebit("b", entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().nEntryNumber, 42u);
    // This handle is opened with "r", so the write is refused, yet the counter still moves from 42
    // to 43.
    CWalletDB readOnly("wallet.dat", "r", env);
    EXPECT_FALSE(readOnly.WriteLedgerEntry(entry));
    EXPECT_EQ(nLedgerEntryNumber, 43u);
}

TEST_F(Accounts, AccountRecordsAndAHostileEntry) {
    CWalletDB db("wallet.dat", "r+", env);
    CAccountRecord account;
    account.vchPubKey = FixtureKey(1).GetPubKey();
    ASSERT_TRUE(db.WriteAccountRecord("savings", account));
    CAccountRecord back;
    // Filled with a different key beforehand, so the match below can only come from the read.
    back.vchPubKey = FixtureKey(2).GetPubKey();
    ASSERT_TRUE(db.ReadAccountRecord("savings", back));
    EXPECT_EQ(back.vchPubKey, account.vchPubKey);
    // Filled again, since an already empty key could not show that a failed read clears it.
    back.vchPubKey = FixtureKey(2).GetPubKey();
    EXPECT_FALSE(db.ReadAccountRecord("other", back));
    EXPECT_TRUE(back.vchPubKey.IsEmpty()); // emptied before the read

    // A value cut short makes the listing fail with the stream's error rather than yield a made-up entry.
    const auto key = std::make_pair(std::string("acentry"), std::make_pair(std::string("bad"), uint64_t{1}));
    // Five bytes: a complete four-byte stream version and the first of the amount's eight bytes,
    // so the stream runs out in the middle of the amount. The key is well formed, so the listing
    // does reach this value.
    ASSERT_TRUE(db.Write(key, std::string("\x12\xAC\x1E\x00\x05", 5)));
    std::list<CAccountLedgerEntry> entries;
    EXPECT_THROW(db.ListAccountCreditDebit("bad", entries), std::ios_base::failure);
}

} // namespace
