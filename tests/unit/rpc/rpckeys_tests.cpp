// Key dump and import on a test chain with a main wallet on a real file: the text rules of the dump file, the
// four commands' checks and errors, and a dump read back into a fresh wallet.
#include "rpc/rpckeys.h"

#include "rpcrun.h"
#include "script/base58.h"
#include "script/standard.h"
#include "testutil/testchain.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gmock/gmock.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using ::testing::HasSubstr;

// The address is made from the hash of the public key and is encoded for the network in force at
// the time of the call.
std::string AddressOf(const CKey& key) { return CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode(); }

// GetSecret reports through fCompressed which form of public key belongs to the secret. The flag
// has to go into the encoded text, because the two forms hash to different addresses.
std::string SecretOf(const CKey& key) {
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

// getline drops the line break and returns nothing after a final one, so a file ending in a line
// break gives no extra empty element. The line counts checked below depend on this.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> vLines;
    for (std::string strLine; std::getline(in, strLine);)
        vLines.push_back(strLine);
    return vLines;
}

// Replaces any earlier content. The stream closes on return, so the text is in the file before a
// command opens it.
void WriteText(const std::filesystem::path& path, const std::string& strText) {
    std::ofstream out(path, std::ios::binary);
    out << strText;
}

// Bytes up to the space, bytes from 0x80 and the percent sign become two lowercase hex digits;
// 0x7f stays as it is. The row with a zero byte gives its length, since a string built from the
// bare literal would stop there.
TEST(DumpText, LabelsEscapeOnlyWhatWouldSplitOrBreakAField) {
    struct Case {
        std::string strLabel;
        std::string strEscaped;
    };
    const Case cases[] = {
        {"", ""},
        {"a b%", "a%20b%25"},
        {"\xc3\xa9t\xc3\xa9", "%c3%a9t%c3%a9"},
        {std::string("\0\t\n", 3), "%00%09%0a"},
        {"!~\x7f#=", "!~\x7f#="},
        {"\xff\x80 ", "%ff%80%20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeDumpString(c.strLabel), c.strEscaped);
        EXPECT_EQ(UnescapeDumpString(c.strEscaped), c.strLabel);
    }
    // All 256 byte values must survive the round trip, and no space may remain, because spaces
    // separate the fields of a dump line.
    std::string strEveryByte;
    for (int i = 0; i < 256; i++)
        strEveryByte += static_cast<char>(i);
    const std::string strEscaped = EscapeDumpString(strEveryByte);
    EXPECT_EQ(strEscaped.find(' '), std::string::npos);
    EXPECT_EQ(UnescapeDumpString(strEscaped), strEveryByte);
}

// The two characters are not checked for being hex digits, and both letter cases count the same.
// In "%%41" the sum 84 is "T"; in "%zz" the 323 loses 256 and leaves 67, which is "C".
TEST(DumpText, UnescapeTakesAnyTwoCharactersAfterAPercentSign) {
    struct Case {
        std::string strIn;
        std::string strOut;
    };
    const Case cases[] = {
        {"%41%4a%4A", "AJJ"}, {"ab%", "ab%"}, // too few characters after it: copied
        {"ab%4", "ab%4"},     {"%%41", "T1"}, // 16 * v('%') + v('4') = 16 * 5 + 4, then "1" is copied
        {"%zz", "C"},                         // v('z') = 10 + 9 = 19: 16 * 19 + 19 = 323, cut to 8 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeDumpString(c.strIn), c.strOut) << c.strIn;
}

TEST(DumpText, TimesReadInEveryFormatAndUnknownOnesAreFarAway) {
    // 2020-01-02 03:04:05 UTC
    constexpr int64_t nTime = 1577934245;
    // Midnight of the same day: 3 * 3600 + 4 * 60 + 5 = 11045 seconds less than nTime. A date
    // without a time of day means this moment.
    constexpr int64_t nDay = 1577923200;
    struct Case {
        std::string strTime;
        int64_t nExpected;
    };
    const Case cases[] = {
        {"2020-01-02T03:04:05Z", nTime},
        {"2020-01-02 03:04:05", nTime},
        {"2020/01/02 03:04:05", nTime},
        {"02.01.2020 03:04:05", nTime},
        {"2020-01-02", nDay},
        {"1969-12-31T23:59:59Z", -1},
        {"", DUMP_TIME_UNKNOWN},
        {"yesterday", DUMP_TIME_UNKNOWN},
        {"2020-13-45T99:99:99Z", DUMP_TIME_UNKNOWN},
        {DUMP_TIME_UNSHOWABLE, DUMP_TIME_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDumpTime(c.strTime), c.nExpected) << c.strTime;

    EXPECT_EQ(FormatDumpTime(nTime), "2020-01-02T03:04:05Z");
    // Times before 1970 are negative and must survive the round trip too.
    EXPECT_EQ(ParseDumpTime(FormatDumpTime(-86400)), -86400);
    // A time the calendar cannot show still makes one field, which reads back as unknown.
    EXPECT_EQ(FormatDumpTime(INT64_MAX), DUMP_TIME_UNSHOWABLE);

    using namespace boost::posix_time;
    const ptime epoch(boost::gregorian::date(1970, 1, 1));
    // A value that is no date and positive infinity both count as unknown, while negative infinity
    // has a result of its own.
    EXPECT_EQ(PtimeToEpochSeconds(ptime(boost::date_time::not_a_date_time)), DUMP_TIME_UNKNOWN);
    EXPECT_EQ(PtimeToEpochSeconds(ptime(boost::date_time::pos_infin)), DUMP_TIME_UNKNOWN);
    EXPECT_EQ(PtimeToEpochSeconds(ptime(boost::date_time::neg_infin)), DUMP_TIME_MINUS_INFINITY);
    // Whole seconds toward zero on both sides of 1970.
    EXPECT_EQ(PtimeToEpochSeconds(epoch + milliseconds(1999)), 1);
    // -1.999 seconds becomes -1; rounding down would give -2.
    EXPECT_EQ(PtimeToEpochSeconds(epoch - milliseconds(1999)), -1);
}

// The first field is the secret and the second the time; the rest are read in order up to one that
// starts with "#". Both change=1 and reserve=1 clear fSetLabel and label= sets it, so the last of
// them wins: "label=x change=1" keeps the text x but clears the flag. A leading space makes the
// first field empty, which moves K into the time's place, where it reads as unknown. A single
// field is no key line.
TEST(DumpText, KeyLinesGiveSecretTimeAndLabel) {
    struct Case {
        std::string strLine;
        bool fKeyLine;
        std::string strSecret;
        int64_t nTime;
        std::string strLabel;
        bool fSetLabel;
    };
    const Case cases[] = {
        {"K 2020-01-02 label=a%20b # addr=X", true, "K", 1577923200, "a b", true},
        {"K 2020-01-02T03:04:05Z change=1 # addr=X", true, "K", 1577934245, "", false},
        {"K 2020-01-02 reserve=1", true, "K", 1577923200, "", false},
        {"K 2020-01-02 reserve=1 label=x", true, "K", 1577923200, "x", true},
        {"K 2020-01-02 label=x change=1", true, "K", 1577923200, "x", false},
        {"K 2020-01-02 # label=x", true, "K", 1577923200, "", true},
        {"K   2020-01-02    label=x  ", true, "K", 1577923200, "x", true},
        {"K 2020-01-02  #label=y label=x", true, "K", 1577923200, "", true},
        {"K soon label=x", true, "K", DUMP_TIME_UNKNOWN, "x", true},
        {" K 2020-01-02", true, "", DUMP_TIME_UNKNOWN, "", true},
        {"K", false, "", 0, "", true},
        {"", false, "", 0, "", true},
        {"# K 2020-01-02", false, "", 0, "", true},
    };
    for (const Case& c : cases) {
        // A new object for each row, so no field can carry over from the row before.
        CDumpKeyLine line;
        ASSERT_EQ(ParseDumpKeyLine(c.strLine, line), c.fKeyLine) << c.strLine;
        // For a line without a key only the return value is checked; the other columns of such
        // rows are fillers.
        if (!c.fKeyLine) continue;
        EXPECT_EQ(line.strSecret, c.strSecret) << c.strLine;
        EXPECT_EQ(line.nTime, c.nTime) << c.strLine;
        EXPECT_EQ(line.strLabel, c.strLabel) << c.strLine;
        EXPECT_EQ(line.fSetLabel, c.fSetLabel) << c.strLine;
    }
    // A run of spaces is one separator, but spaces at either end still leave an empty field there.
    EXPECT_EQ(SplitDumpLine(" a  b "), (std::vector<std::string>{"", "a", "b", ""}));
}

// Puts a file-backed wallet in pwalletMain for each test. The commands find their wallet through
// that global, so a test can direct them to another wallet by changing the pointer, and must point
// it back before that wallet is freed.
class RpcKeysTest : public TestChain {
protected:
    // Declared before pwallet, so it is destroyed after the wallet that uses it.
    CDBEnv env;
    // Read when the fixture is constructed, before SetUp replaces the global.
    CWallet* pSavedWallet = pwalletMain;
    std::unique_ptr<CWallet> pwallet;
    const CKey key1 = FixtureKey(1);
    const CKey key2 = FixtureKey(2, false);
    const CKey key3 = FixtureKey(3);

    void SetUp() override {
        TestChain::SetUp();
        pwallet = NewWallet("wallet.dat");
        pwalletMain = pwallet.get();
        fUnlockedForStakingOnly = false;
    }
    // The order matters: the global stops pointing at the wallet before the wallet is freed, and
    // the wallet is gone before its environment is flushed. The base class, set up first, is taken
    // down last.
    void TearDown() override {
        fUnlockedForStakingOnly = false;
        pwalletMain = pSavedWallet;
        pwallet.reset();
        env.Flush(true);
        TestChain::TearDown();
    }

    // The inner braces close the handle that creates the file before the wallet is constructed on
    // the same file.
    std::unique_ptr<CWallet> NewWallet(const std::string& strFile) {
        { CWalletDB create(strFile, "cr+", env); }
        return std::make_unique<CWallet>(strFile, env);
    }
    // The time is stored first, so the key already has its date when AddKey runs. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void AddKeyAt(CWallet& wallet, const CKey& key, int64_t nTime) {
        LOCK(wallet.cs_wallet);
        wallet.mapKeyMeta[key.GetPubKey().ComputeKeyID()].nCreatedTime = nTime;
        ASSERT_TRUE(wallet.AddKey(key));
    }
    static std::string LabelOf(CWallet& wallet, const CKey& key) {
        LOCK(wallet.cs_wallet);
        const auto it = wallet.mapAddressBook.find(CDestination(key.GetPubKey().ComputeKeyID()));
        return it == wallet.mapAddressBook.end() ? "<none>" : it->second;
    }
    // Keyed by address text, so a whole address book can be compared with a literal map and an
    // unexpected entry fails the test as well as a missing one.
    static std::map<std::string, std::string> Labels(CWallet& wallet) {
        LOCK(wallet.cs_wallet);
        std::map<std::string, std::string> labels;
        for (const auto& [dest, strLabel] : wallet.mapAddressBook)
            labels[CBase58Address(dest).Encode()] = strLabel;
        return labels;
    }
    static std::set<CKeyID> KeyIds(const CWallet& wallet) {
        std::set<CKeyID> setIds;
        wallet.ListKeyIds(setIds);
        return setIds;
    }
    // A text made while the main network's parameters are in force; the test network's (and this chain's easy
    // work limit) come back afterwards.
    template <typename F> std::string OnMainNetwork(F fn) {
        // Saved before the first switch and written back after the second, because selecting
        // parameters replaces the limit. The callback has to return finished text: anything
        // encoded after it returns would be for the test network.
        const CBigNum bnSavedLimit = bnWorkTargetLimit;
        SelectChainParameters(false);
        std::string str = fn();
        SelectChainParameters(true);
        bnWorkTargetLimit = bnSavedLimit;
        return str;
    }
    std::string PathText(const std::string& strName) const { return (dataDir.Path() / strName).string(); }
    // Tests take the log's size before a command and pass it as nFrom, so they match only what was
    // written afterwards.
    std::string Log(size_t nFrom = 0) const { return dataDir.ReadLog(nFrom); }
};

// The rows follow a request through its checks: parameter count, address text, kind of address,
// and whether the wallet has the key. Only then is the secret returned, as a quoted JSON string.
TEST_F(RpcKeysTest, DumpPrivKeyChecksTheAddressAndRevealsOnlyOwnKeys) {
    AddKeyAt(*pwallet, key1, 1);
    AddKeyAt(*pwallet, key2, 1);
    // A valid address that names a script, so it passes the decoding check and fails the one after
    // it.
    const std::string strScriptAddress = CBase58Address(CDestination(CScriptID(uint160(7)))).Encode();
    const std::string strStranger = AddressOf(FixtureKey(9));
    struct Case {
        JsonArray params;
        std::string strExpected;
    };
    const Case cases[] = {
        {{}, RpcUsage("dumpprivkey")},
        {{AddressOf(key1), 1}, RpcUsage("dumpprivkey")},
        {{"notanaddress"}, RpcErrorText(RpcInvalidAddressOrKey, "Invalid Tovalint address")},
        {{strScriptAddress}, RpcErrorText(RpcTypeError, "Address does not refer to a key")},
        {{strStranger}, RpcErrorText(RpcWalletError, "Private key for address " + strStranger + " is not known")},
        {{AddressOf(key1)}, "\"" + SecretOf(key1) + "\""},
        {{AddressOf(key2)}, "\"" + SecretOf(key2) + "\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRpc("dumpprivkey", c.params), c.strExpected);

    // An address of the other network names no key here.
    const std::string strMainAddress = OnMainNetwork([&] { return AddressOf(key1); });
    // The text still decodes as an address, so the error is the one for a missing key and not
    // "Invalid Tovalint address".
    EXPECT_EQ(RunRpc("dumpprivkey", {strMainAddress}), RpcErrorText(RpcTypeError, "Address does not refer to a key"));

    // The wallet does hold this key; the staking-only state alone blocks it.
    fUnlockedForStakingOnly = true;
    EXPECT_EQ(RunRpc("dumpprivkey", {AddressOf(key1)}),
              RpcErrorText(RpcUnlockNeeded, "Error: Wallet is unlocked for staking only."));
}

TEST_F(RpcKeysTest, ImportPrivKeyAddsTheKeyOnceAndRelabelsAKnownOne) {
    const std::string strMainSecret = OnMainNetwork([&] { return SecretOf(key1); });
    CBase58Payload longPayload;
    // A well-formed Base58 payload of 34 bytes, one more than a 32-byte secret with its
    // compression mark.
    longPayload.Assign(183, std::vector<unsigned char>(34, 1));
    // Four different mistakes with one answer: text that is no key, a secret for the other
    // network, a payload that is too long, and an address in place of a secret.
    for (const std::string& strBad : {std::string("notakey"), strMainSecret, longPayload.Encode(), AddressOf(key1)})
        EXPECT_EQ(RunRpc("importprivkey", {strBad}), RpcErrorText(RpcInvalidAddressOrKey, "Invalid private key"))
            << strBad;
    EXPECT_EQ(RunRpc("importprivkey", {}), RpcUsage("importprivkey"));
    EXPECT_EQ(RunRpc("importprivkey", {SecretOf(key1), "a", "b"}), RpcUsage("importprivkey"));
    fUnlockedForStakingOnly = true;
    EXPECT_EQ(RunRpc("importprivkey", {SecretOf(key1)}),
              RpcErrorText(RpcUnlockNeeded, "Wallet is unlocked for staking only."));
    fUnlockedForStakingOnly = false;
    // Several refused calls carried a usable secret, so this shows that each refusal came before
    // the wallet was changed.
    EXPECT_TRUE(KeyIds(*pwallet).empty());

    // The coins the chain paid the key before the import are found by the rescan.
    ExtendTo(3);
    EXPECT_EQ(RunRpc("importprivkey", {SecretOf(key1), "first"}), "null");
    EXPECT_EQ(KeyIds(*pwallet), std::set<CKeyID>{key1.GetPubKey().ComputeKeyID()});
    EXPECT_EQ(LabelOf(*pwallet, key1), "first");
    // The command takes no date, so the key is given time 1. That is older than every block, which
    // lets the rescan reach the payment in block 1.
    EXPECT_EQ(pwallet->nEarliestKeyTime, 1);
    {
        // The funding coinbase of block 1 is the chain's only payment.
        LOCK(pwallet->cs_wallet);
        EXPECT_EQ(pwallet->mapWallet.size(), 1u);
        EXPECT_EQ(pwallet->mapKeyMeta.at(key1.GetPubKey().ComputeKeyID()).nCreatedTime, 1);
    }
    // Again: only the label changes, to the empty one when none is given.
    EXPECT_EQ(RunRpc("importprivkey", {SecretOf(key1)}), "null");
    EXPECT_EQ(LabelOf(*pwallet, key1), "");
    EXPECT_EQ(KeyIds(*pwallet).size(), 1u);
    // The label reached the file.
    CWalletDB walletdb("wallet.dat", "r", env);
    // The starting value differs from the expected empty label, so a read that stores nothing
    // cannot pass as a match.
    std::string strStored = "<none>";
    EXPECT_TRUE(walletdb.ReadRecord(std::make_pair(std::string(WALLET_RECORD_NAME), AddressOf(key1)), strStored));
    EXPECT_EQ(strStored, "");
}

TEST_F(RpcKeysTest, DumpWalletWritesEveryKeyOwnerOnlyAndImportBringsThemBack) {
    // The times run against the order of adding: key 2 is the oldest although it goes in second,
    // so the dump shows whether lines are sorted by time. Key 3 gets no label on purpose.
    AddKeyAt(*pwallet, key1, CHAIN_TEST_TIME - 200);
    AddKeyAt(*pwallet, key2, 1500000000);
    AddKeyAt(*pwallet, key3, CHAIN_TEST_TIME - 100);
    {
        LOCK(pwallet->cs_wallet);
        pwallet->mapAddressBook[CDestination(key1.GetPubKey().ComputeKeyID())] = "a b%";
        pwallet->mapAddressBook[CDestination(key2.GetPubKey().ComputeKeyID())] = "\xc3\xa9";
    }
    ASSERT_TRUE(pwallet->TopUpKeyPool(1));
    std::set<CKeyID> setPool;
    pwallet->GetAllReserveKeyHashes(setPool);
    // Must hold before the dump is read, because the line numbers below count on exactly two pool
    // keys.
    ASSERT_EQ(setPool.size(), 2u);

    const std::string strDump = PathText("dump.txt");
    EXPECT_EQ(RunRpc("dumpwallet", {strDump}), "null");
    struct stat st;
    ASSERT_EQ(stat(strDump.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> vLines = Lines(strDump);
    // Five header lines, five keys (three added and two from the pool), then an empty line and the
    // end mark.
    ASSERT_EQ(vLines.size(), 5u + 5u + 2u);
    EXPECT_EQ(vLines[0], "# Wallet dump created by Tovalint " + strClientBuild + " (" + strClientDate + ")");
    // The clock is read again here, so the line matches only if the clock has not moved since the
    // dump.
    EXPECT_EQ(vLines[1], "# * Created on " + FormatDumpTime(GetUnixTime()));
    EXPECT_EQ(vLines[2], "# * Best block at time of backup was 0 (" + hashBestChain.ToString() + "),");
    EXPECT_EQ(vLines[3], "#   mined on " + FormatDumpTime(pindexGenesis->BlockTime()));
    EXPECT_EQ(vLines[4], "");
    // By creation time: key 2, key 1, key 3, then the pool keys made at the clock's time.
    EXPECT_EQ(vLines[5], SecretOf(key2) + " 2017-07-14T02:40:00Z label=%c3%a9 # addr=" + AddressOf(key2));
    EXPECT_EQ(vLines[6], SecretOf(key1) + " " + FormatDumpTime(CHAIN_TEST_TIME - 200) +
                             " label=a%20b%25 # addr=" + AddressOf(key1));
    // A key that has no address book entry and is not in the pool is written as change.
    EXPECT_EQ(vLines[7],
              SecretOf(key3) + " " + FormatDumpTime(CHAIN_TEST_TIME - 100) + " change=1 # addr=" + AddressOf(key3));
    // Only the marking is checked, since the two pool keys share a time and their order is not
    // fixed here.
    for (size_t i = 8; i < 10; i++)
        EXPECT_THAT(vLines[i], HasSubstr(" reserve=1 # addr=")) << i;
    EXPECT_EQ(vLines[10], "");
    EXPECT_EQ(vLines[11], "# End of dump");

    // A fresh wallet takes every key with its time and label; change and pool keys stay unlabelled.
    std::unique_ptr<CWallet> pfresh = NewWallet("fresh.dat");
    pwalletMain = pfresh.get();
    EXPECT_EQ(RunRpc("importwallet", {strDump}), "null");
    EXPECT_EQ(KeyIds(*pfresh), KeyIds(*pwallet));
    // Five keys were imported but only two entries exist, because change=1 and reserve=1 clear
    // fSetLabel.
    EXPECT_EQ(Labels(*pfresh),
              (std::map<std::string, std::string>{{AddressOf(key1), "a b%"}, {AddressOf(key2), "\xc3\xa9"}}));
    {
        LOCK2(pwallet->cs_wallet, pfresh->cs_wallet);
        for (const CKeyID& keyID : KeyIds(*pwallet))
            EXPECT_EQ(pfresh->mapKeyMeta.at(keyID).nCreatedTime, pwallet->mapKeyMeta.at(keyID).nCreatedTime);
        // The oldest key is younger than the best block (the genesis block): the block's time is the earliest.
        EXPECT_EQ(pfresh->nEarliestKeyTime, std::min<int64_t>(pindexGenesis->BlockTime(), 1500000000));
    }
    // Read again, every key is there already: one skip line each, and still no error.
    const size_t nLog = Log().size();
    EXPECT_EQ(RunRpc("importwallet", {strDump}), "null");
    for (const CKeyID& keyID : KeyIds(*pwallet))
        EXPECT_THAT(Log(nLog), HasSubstr("Skipping import of " + CBase58Address(CDestination(keyID)).Encode() +
                                         " (key already present)\n"));
    // The chain holds only the genesis block, so the rescan covers one block.
    EXPECT_THAT(Log(nLog), HasSubstr("Rescanning last 1 blocks\n"));
    // The global has to leave the fresh wallet before that wallet is freed.
    pwalletMain = pwallet.get();
    pfresh.reset();
}

// One file mixes usable and unusable lines. The command must still succeed, import what it can,
// and choose the start of its rescan from the dated keys alone.
TEST_F(RpcKeysTest, ImportWalletSkipsWhatItCannotUseAndRescansFromTheOldestKey) {
    ExtendTo(4);
    // Key 1 is dated an hour before block 1, which pays it; key 2's time is unknown and moves nothing.
    int64_t nKey1Time = 0;
    {
        LOCK(cs_main);
        nKey1Time = BlockIndexAtHeight(1)->BlockTime() - 3600;
    }
    const std::string strMainSecret = OnMainNetwork([&] { return SecretOf(key3); });
    // The garbage and the secret for the main network fail as keys. The last line has a valid
    // secret but no time field, so it is no key line and key 3 stays out.
    const std::string strText = "# a comment\n"
                                "\n"
                                "garbage 2020-01-02 label=x\n" +
                                strMainSecret + " 2020-01-02 label=main\n" + SecretOf(key1) + " " +
                                FormatDumpTime(nKey1Time) + " label=one%21\n" + SecretOf(key2) +
                                " whenever reserve=1\n" + SecretOf(key3);
    const std::string strFile = PathText("hand.txt");
    WriteText(strFile, strText);
    const size_t nLog = Log().size();
    EXPECT_EQ(RunRpc("importwallet", {strFile}), "null");
    EXPECT_EQ(KeyIds(*pwallet), (std::set<CKeyID>{key1.GetPubKey().ComputeKeyID(), key2.GetPubKey().ComputeKeyID()}));
    // %21 is "!". Key 2 is missing here because its line says reserve=1.
    EXPECT_EQ(Labels(*pwallet), (std::map<std::string, std::string>{{AddressOf(key1), "one!"}}));
    {
        LOCK(pwallet->cs_wallet);
        EXPECT_EQ(pwallet->mapKeyMeta.at(key2.GetPubKey().ComputeKeyID()).nCreatedTime, DUMP_TIME_UNKNOWN);
        EXPECT_EQ(pwallet->mapWallet.size(), 1u);
        // Key 2 keeps its unknown time in its own record, but that value must not become the
        // wallet's earliest time.
        EXPECT_EQ(pwallet->nEarliestKeyTime, nKey1Time);
    }
    EXPECT_THAT(Log(nLog), HasSubstr("Importing " + AddressOf(key1) + "...\n"));
    // Key 1 is older than block 1, so the scan starts at the genesis block: heights 0 to 4 are
    // five blocks.
    EXPECT_THAT(Log(nLog), HasSubstr("Rescanning last 5 blocks\n"));

    // The directory does not exist, so the path can be neither opened for reading nor created for
    // writing.
    EXPECT_EQ(RunRpc("importwallet", {PathText("missing/file")}),
              RpcErrorText(RpcInvalidParameter, "Cannot open wallet dump file"));
    EXPECT_EQ(RunRpc("dumpwallet", {PathText("missing/file")}),
              RpcErrorText(RpcInvalidParameter, "Cannot open wallet dump file"));
    for (const char* pszCommand : {"importwallet", "dumpwallet"}) {
        EXPECT_EQ(RunRpc(pszCommand, {}), RpcUsage(pszCommand));
        EXPECT_EQ(RunRpc(pszCommand, {strFile, strFile}), RpcUsage(pszCommand));
        fUnlockedForStakingOnly = true;
        EXPECT_EQ(RunRpc(pszCommand, {strFile}),
                  RpcErrorText(RpcUnlockNeeded, "Error: Wallet is unlocked for staking only."));
        // Cleared so that the second command also starts its checks without the staking-only
        // limit.
        fUnlockedForStakingOnly = false;
    }
}

// A dump to a new path gets mode 0600, but one written over an existing file leaves the
// permissions already set there.
TEST_F(RpcKeysTest, DumpOverAnExistingFileKeepsItsMode) {
    const std::string strDump = PathText("shared.txt");
    // Far longer than a dump of one key, so old text would remain behind the end mark if the file
    // were not emptied first.
    WriteText(strDump, std::string(10000, 'x'));
    // Set explicitly, because the mode of a newly created file depends on the process's umask.
    ASSERT_EQ(chmod(strDump.c_str(), 0640), 0);
    AddKeyAt(*pwallet, key1, 1600000000);
    EXPECT_EQ(RunRpc("dumpwallet", {strDump}), "null");
    struct stat st;
    ASSERT_EQ(stat(strDump.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    const std::vector<std::string> vLines = Lines(strDump);
    // Five header lines, one key line, an empty line and the end mark.
    ASSERT_EQ(vLines.size(), 8u);
    EXPECT_EQ(vLines.back(), "# End of dump");
}

} // namespace
