// The side-stake commands through the command table, on a side-stake wallet whose file lives in the test's
// database environment.
#include "rpc/rpcsidestake.h"

#include "rpcrun.h"
#include "script/base58.h"
#include "testutil/chainfixtures.h"
#include "testutil/scriptfixtures.h"
#include "util/sync.h"
#include "wallet/sidestakefile.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same number is expected to give the same key, so a test can name one entry as DestOf(2) in
// the maps and as AddressOf(2) in a command or a file record.
CDestination DestOf(int n) { return CDestination(FixtureKey(n).GetPubKey().ComputeKeyID()); }
std::string AddressOf(int n) { return CBase58Address(DestOf(n)).Encode(); }

// The success reply is a JSON string, so it is compared in written form, with its quotes and the
// escaped leading line break. strPercent is the text as stored, not as typed: ".5" is expected
// back as "0.5".
std::string Written(const std::string& strName, int nKey, const std::string& strPercent) {
    return WriteJsonCompact(JsonValue("\n Successfully written " + strName + ", Tovalint Address:" + AddressOf(nKey) +
                                      " side-stake " + strPercent + "% to stake.dat!"));
}

std::string Plain(const std::string& strMessage) { return RpcErrorText(RpcMiscError, strMessage); }

const char NOT_REAL[] = "Please only use real numbers with no special characters for Percentage\n";
// This is only the fixed front of the message; the tests append the room that is left, written
// with six decimals, such as "10.000000".
const char OVER_HUNDRED[] = "Stake Percentage would increase total Stakeout over 100%\nPlease Reduce Stakeout "
                            "Percentage or Delete another Stakeout to make room.\nCurrent Available Stakeout "
                            "Percentage: ";

class RpcSideStakeTest : public ChainTest {
protected:
    // Declared before stakeWallet so that it is destroyed after it: the wallet works on a file
    // inside this environment.
    CDBEnv env;
    std::unique_ptr<CWallet> stakeWallet;
    // Read when the fixture object is built, which is before SetUp points the global at the test's
    // own wallet.
    CWallet* pSavedStakeWallet = pStakeWallet;

    void SetUp() override {
        ChainTest::SetUp();
        SelectChainParameters(true);
        { CStakeDB create("stake.dat", "cr+", env); }
        // The block above creates the file and ends the lifetime of its handle before the wallet
        // is made on it. Without an existing file the commands could not save, which is the state
        // that AFailedFileChangeLeavesTheListAsItWas sets up with a second wallet.
        stakeWallet = std::make_unique<CWallet>("stake.dat", env);
        pStakeWallet = stakeWallet.get();
    }
    // The order matters: the global pointer is put back before the wallet it named is destroyed,
    // and the environment is flushed once that wallet is gone, before the base class takes down
    // what lies beneath.
    void TearDown() override {
        pStakeWallet = pSavedStakeWallet;
        stakeWallet.reset();
        env.Flush(true);
        ChainTest::TearDown();
    }

    // Both records of the address text in the file; empty texts when missing.
    std::pair<std::string, std::string> FileEntry(const std::string& strAddress) {
        // A handle opened for each call reads what the commands left in the file, independently of
        // the wallet's maps, so the two can be checked against each other.
        CStakeDB db("stake.dat", "r", env);
        std::string strLabel, strPercent;
        db.ReadStake(strAddress, strLabel, strPercent);
        return {strLabel, strPercent};
    }
    // Every "percent" record's address text.
    std::vector<std::string> FilePercentKeys() {
        std::vector<std::string> vKeys;
        CStakeDB db("stake.dat", "r", env);
        Dbc* pcursor = db.OpenCursor();
        for (;;) {
            // New streams for each record: the address of a skipped record stays unread in ssKey
            // and must not run into the next key.
            CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER), ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
            if (db.CursorNext(pcursor, ssKey, ssValue) != 0) break;
            std::string strKind, strAddress;
            // A key starts with the kind of the record, followed by the address text. The kind has
            // to be read first, as it decides whether the address is wanted.
            ssKey >> strKind;
            if (strKind != STAKE_RECORD_PERCENT) continue;
            ssKey >> strAddress;
            vKeys.push_back(strAddress);
        }
        // Berkeley DB wants a cursor closed before its database handle, and db closes at the end
        // of this function.
        pcursor->close();
        return vKeys;
    }
    std::map<CDestination, std::string> Percents() {
        // The copy is made while the lock is held, so the caller compares a stable map and holds
        // no lock when it runs the next command.
        LOCK(stakeWallet->cs_wallet);
        return stakeWallet->mapSideStakePercent;
    }
};

} // namespace

TEST_F(RpcSideStakeTest, AddStakeOutNormalisesThePercentageAndRefusesWhatIsNoPercentage) {
    const struct {
        std::string strText;
        std::string strStored; // empty: refused with strError
        std::string strError;
    } cases[] = {
        {"12.5", "12.5", ""},
        {".5", "0.5", ""},
        {"33.3333333", "33.333333", ""},
        {"12,5", "12.5", ""},
        {"12%", "12.", ""},
        {"100", "100", ""},
        // Cut to six decimals before it is read: exactly 100.
        {"100.0000009", "100.000000", ""},
        // Last of the accepted ones, so that the entry leaves room for the cases below.
        {"0", "0", ""},
        {"1.2.3", "", NOT_REAL},
        {"abc", "", NOT_REAL},
        {"", "", NOT_REAL},
        {".", "", NOT_REAL},
        {"-5", "", "Negative Percentages are not allowed"},
        {"100.5", "", "Please use a percentage between 0 and 100"},
        {"250", "", "Please use a percentage between 0 and 100"},
    };
    // One address throughout: each accepted case replaces the entry, so the total never stands in the way.
    for (const auto& c : cases) {
        // The typed text passes through several changes before it is stored: ".5" gains a zero,
        // "12,5" gets a point for its comma, "12%" ends as "12." and "33.3333333" loses its
        // seventh decimal.
        const std::string strResult = RunRpc("addstakeout", {"pool", AddressOf(2), c.strText});
        if (c.strStored.empty()) {
            EXPECT_EQ(strResult, Plain(c.strError)) << c.strText;
            continue;
        }
        // Reply, file and memory must all carry the same text. The map is compared whole, so an
        // entry left over from an earlier case would fail the test too.
        EXPECT_EQ(strResult, Written("pool", 2, c.strStored)) << c.strText;
        EXPECT_EQ(FileEntry(AddressOf(2)), std::make_pair(std::string("pool"), c.strStored)) << c.strText;
        EXPECT_EQ(Percents(), (std::map<CDestination, std::string>{{DestOf(2), c.strStored}})) << c.strText;
    }

    // The two sides of the name limit: 101 characters are refused and 100 are accepted.
    EXPECT_EQ(RunRpc("addstakeout", {std::string(101, 'n'), AddressOf(3), "1"}),
              Plain("Please use a shorter name for this address"));
    EXPECT_EQ(RunRpc("addstakeout", {std::string(100, 'n'), AddressOf(3), "1"}),
              Written(std::string(100, 'n'), 3, "1"));
    EXPECT_EQ(RunRpc("addstakeout", {"x", "nonsense", "1"}), Plain("Please enter a valid Tovalint address."));
    // The percentage has to arrive as a JSON string; the number 5 is a type error, although the
    // text "5" would be a valid percentage.
    EXPECT_EQ(RunRpc("addstakeout", {"x", AddressOf(3), 5}), Plain("value is type int, expected str"));
    EXPECT_EQ(RunRpc("addstakeout", {"x", AddressOf(3)}), RpcUsage("addstakeout"));
}

TEST_F(RpcSideStakeTest, TheTotalOfAllEntriesStaysAtOrBelowAHundredPercent) {
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "60"}), Written("a", 2, "60"));
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "30"}), Written("b", 3, "30"));
    // 60 + 30 leaves 10, so 15 would make 105. The refused address must not show up in the map
    // either.
    EXPECT_EQ(RunRpc("addstakeout", {"c", AddressOf(4), "15"}), Plain(std::string(OVER_HUNDRED) + "10.000000"));
    EXPECT_EQ(Percents().count(DestOf(4)), 0u);
    // The address's own old entry is replaced, so it does not count.
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "40"}), Written("a", 2, "40"));
    // 70 + 15 = 85 fits and leaves exactly 15, so the next line is over by 0.000001, the smallest
    // step that six decimals can express.
    EXPECT_EQ(RunRpc("addstakeout", {"c", AddressOf(4), "15"}), Written("c", 4, "15"));
    EXPECT_EQ(RunRpc("addstakeout", {"d", AddressOf(5), "15.000001"}), Plain(std::string(OVER_HUNDRED) + "15.000000"));
}

// An address given with blanks around it decodes to the same destination: it names the same entry, in memory and
// in the file, so that it can neither escape the total nor be left behind as a record nothing removes.
TEST_F(RpcSideStakeTest, AnAddressWithBlanksNamesTheSameEntry) {
    const std::string strPadded = "  " + AddressOf(2) + " ";
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "60"}), Written("a", 2, "60"));
    // Taken as a second entry, this would make 60 + 70 = 130 and be refused. It replaces the 60
    // instead, and the reply shows the address without its blanks.
    EXPECT_EQ(RunRpc("addstakeout", {"a", strPadded, "70"}), Written("a", 2, "70"));
    EXPECT_EQ(FilePercentKeys(), std::vector<std::string>{AddressOf(2)});
    EXPECT_EQ(FileEntry(AddressOf(2)).second, "70");
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "31"}), Plain(std::string(OVER_HUNDRED) + "30.000000"));
    // The expected text is parsed and written again so that both sides have the same compact form.
    EXPECT_EQ(RunRpc("liststakeout"), WriteJsonCompact(ParseJson("[{\"Name: \":\"a\",\"Address: \":\"" + AddressOf(2) +
                                                                 "\",\"Percentage: \":\"70%\"}]")));

    EXPECT_EQ(RunRpc("delstakeout", {strPadded}),
              WriteJsonCompact(JsonValue("\n Successfully deleted a, Tovalint Address:" + AddressOf(2) +
                                         " side-stake 70% from stake.dat.")));
    EXPECT_TRUE(FilePercentKeys().empty());
    EXPECT_TRUE(Percents().empty());
    EXPECT_EQ(RunRpc("liststakeout"), "[]");
}

TEST_F(RpcSideStakeTest, ListAndDeleteFollowTheAddressBook) {
    EXPECT_EQ(RunRpc("liststakeout"), "[]");
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "2.5"}), Written("b", 3, "2.5"));
    {
        LOCK(stakeWallet->cs_wallet);
        // An address book entry without a percentage. It is listed all the same, with a bare "%",
        // because the listing follows the address book and not the percentages.
        stakeWallet->mapAddressBook[DestOf(4)] = "label only";
    }
    JsonArray expected;
    // A map sorts the two destinations as the wallet's address book does, so the expected order
    // does not depend on how the fixture keys happen to compare.
    for (const auto& [dest, strName] :
         std::map<CDestination, std::string>{{DestOf(3), "b"}, {DestOf(4), "label only"}}) {
        JsonObject entry;
        entry.push_back("Name: ", strName);
        entry.push_back("Address: ", CBase58Address(dest).Encode());
        entry.push_back("Percentage: ", dest == DestOf(3) ? "2.5%" : "%");
        expected.push_back(entry);
    }
    EXPECT_EQ(RunRpc("liststakeout"), WriteJsonCompact(JsonValue(expected)));
    EXPECT_EQ(RunRpc("liststakeout", {1}), RpcUsage("liststakeout"));

    EXPECT_EQ(RunRpc("delstakeout", {"nonsense"}), Plain("Invalid address"));
    EXPECT_EQ(RunRpc("delstakeout", {AddressOf(5)}), Plain("Address not in stake database"));
    EXPECT_EQ(RunRpc("delstakeout", {AddressOf(3)}),
              WriteJsonCompact(JsonValue("\n Successfully deleted b, Tovalint Address:" + AddressOf(3) +
                                         " side-stake 2.5% from stake.dat.")));
    // A delete has to remove both the label record and the percentage record.
    EXPECT_EQ(FileEntry(AddressOf(3)), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(RunRpc("delstakeout", {AddressOf(3)}), Plain("Address not in stake database"));
    EXPECT_EQ(RunRpc("delstakeout", {}), RpcUsage("delstakeout"));
}

// The staking thread reads the list under the side-stake wallet's lock: the commands change it under that lock.
TEST_F(RpcSideStakeTest, TheListChangesUnderTheSideStakeWalletsLock) {
    std::vector<bool> vHeldElsewhere;
    // Runs once for each change, while the command is still at work. It fills a local by
    // reference, so no change may be signalled after this test body ends.
    stakeWallet->SideStakeChanged.connect(
        [&](CWallet* pwallet, const CDestination&, const std::string&, std::string, ChangeType) {
            bool fFree = false;
            // The try comes from a second thread because one made by the thread that owns the lock
            // would prove nothing: a recursive lock lets its owner in again. The join makes fFree
            // ready to read.
            std::thread other([&] {
                TRY_LOCK(pwallet->cs_wallet, lockOther);
                fFree = lockOther.owns_lock();
            });
            other.join();
            vHeldElsewhere.push_back(!fFree);
        });
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "5"}), Written("a", 2, "5"));
    EXPECT_NE(RunRpc("delstakeout", {AddressOf(2)}).find("Successfully deleted"), std::string::npos);
    // One signal for the add and one for the delete, each sent with the lock held.
    EXPECT_EQ(vHeldElsewhere, (std::vector<bool>{true, true}));
}

// A side-stake file that cannot be written leaves the list as it was.
TEST_F(RpcSideStakeTest, AFailedFileChangeLeavesTheListAsItWas) {
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "5"}), Written("a", 2, "5"));
    // A second wallet on a file that this test never creates. Its maps are filled by hand, so that
    // there is an entry to replace and to delete.
    CWallet missing("missing.dat", env);
    {
        LOCK(missing.cs_wallet);
        missing.mapAddressBook[DestOf(2)] = "a";
        missing.mapSideStakePercent[DestOf(2)] = "5";
    }
    pStakeWallet = &missing;
    // The three ways to change the list each have to fail: a new address, a new percentage for a
    // known one, and a delete.
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "6"}),
              Plain("Failed to save stake information, please debug."));
    EXPECT_EQ(RunRpc("addstakeout", {"c", AddressOf(2), "7"}),
              Plain("Failed to save stake information, please debug."));
    EXPECT_EQ(RunRpc("delstakeout", {AddressOf(2)}), Plain("Failed to erase stake. Please debug."));
    // Taken only after the last command, and declared after the wallet, so it is released before
    // the wallet is destroyed.
    LOCK(missing.cs_wallet);
    EXPECT_EQ(missing.mapAddressBook, (std::map<CDestination, std::string>{{DestOf(2), "a"}}));
    EXPECT_EQ(missing.mapSideStakePercent, (std::map<CDestination, std::string>{{DestOf(2), "5"}}));
}

// The C library's reading in the "C" locale is the oracle; a process locale with a decimal comma changes nothing.
TEST(SideStakePercentValue, ReadsAsTheCLocalesTextToDoubleWhateverTheProcessLocale) {
    const char* const texts[] = {"12.5",   "0.5",  " \t12.5x", "+3",  "-2.25", "12.",   ".",
                                 "abc",    "",     "--5",      "+-5", "1e2",   "1e999", "-1e999",
                                 "1e-999", "0x10", "0x",       "0xg", "007",   "12,5",  "inf"};
    // strtod follows the process locale, so the expected values are worked out in "C" before the
    // locale changes.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    std::vector<double> vExpected;
    for (const char* psz : texts)
        vExpected.push_back(std::strtod(psz, nullptr));
    // Returns null and changes nothing where this locale is not installed; the comparison below
    // then simply runs in "C".
    const bool fGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Exact equality is meant, and it holds for infinities too, as for "1e999". "12,5" has to stay
    // 12 even where the locale reads a comma.
    for (size_t i = 0; i < std::size(texts); i++)
        EXPECT_EQ(SideStakePercentValue(texts[i]), vExpected[i]) << '"' << texts[i] << '"';
    if (fGerman) {
        // The locale is in force: the library itself now reads the comma.
        EXPECT_EQ(std::strtod("12,5", nullptr), 12.5);
        // The locale belongs to the whole process and would otherwise reach later tests. The
        // checks above do not return early, so this line is reached.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST_F(RpcSideStakeTest, TheAvailablePercentageIsWrittenWithAPointInAnyLocale) {
    EXPECT_EQ(RunRpc("addstakeout", {"a", AddressOf(2), "99.5"}), Written("a", 2, "99.5"));
    const bool fGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // 100 - 99.5 leaves 0.5. Written by the locale's rules it would read "0,500000".
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "1"}), Plain(std::string(OVER_HUNDRED) + "0.500000"));
    // Fills the total to exactly 100, which also needs both "99.5" and "0.5" to be read with a
    // point under this locale.
    EXPECT_EQ(RunRpc("addstakeout", {"b", AddressOf(3), "0.5"}), Written("b", 3, "0.5"));
    if (fGerman) std::setlocale(LC_NUMERIC, "C");
}
