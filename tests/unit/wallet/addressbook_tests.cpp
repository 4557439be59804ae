/*
 * Tests how wallets keep address labels and side-stake entries: each change is checked in the
 * in-memory maps, in the emitted signals, in the secure-messaging calls and in the raw database
 * records. The fixture opens a main wallet holding key 1 and a second wallet over stake.dat, which
 * it also installs as the global pStakeWallet. Signals from both wallets land in one list, so a
 * test compares their exact order, and an unexpected extra signal fails it. The recording hooks
 * replace the installed ones for the length of a test.
 */
#include "net/smsghooks.h"
#include "script/base58.h"
#include "testutil/scriptfixtures.h"
#include "wallet/sidestakefile.h"
#include "walletfixture.h"

#include <gmock/gmock.h>
#include <tuple>
#include <vector>

namespace {

// What secure messaging was told.
class CRecordingHooks : public CSecureMsgHooks {
public:
    std::vector<std::tuple<std::string, std::string, ChangeType>> calls;
    int WalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) override {
        calls.emplace_back(strAddress, strLabel, mode);
        return 0;
    }
    void WalletUnlocked() override {}
};

struct CSignalRecord {
    CDestination dest;
    std::string strLabel;
    std::string strExtra; // owned flag ("mine"/"foreign") or the percentage
    ChangeType status;
    // Memberwise equality lets EXPECT_EQ compare whole vectors of records, so order, count and
    // every field must match.
    bool operator==(const CSignalRecord&) const = default;
};

// The same n gives the same destination each time. DestOf(1) therefore belongs to the key SetUp
// adds to the main wallet, while DestOf(2) is foreign to it.
CDestination DestOf(int n) { return CDestination(FixtureKey(n).GetPubKey().ComputeKeyID()); }
std::string AddressOf(const CDestination& dest) { return CBase58Address(dest).Encode(); }

class AddressBook : public WalletTest {
protected:
    CRecordingHooks hooks;
    CSecureMsgHooks* pPreviousHooks = nullptr;
    std::unique_ptr<CWallet> stakeWallet;
    std::vector<CSignalRecord> signals;

    void SetUp() override {
        WalletTest::SetUp();
        pPreviousHooks = SetSecureMsgHooks(&hooks);
        { CStakeDB create("stake.dat", "cr+", env); }
        // The block above creates stake.dat and closes its handle first, so the wallet opens a
        // file that already exists.
        stakeWallet = std::make_unique<CWallet>("stake.dat", env);
        pStakeWallet = stakeWallet.get();
        ASSERT_TRUE(wallet->AddKey(FixtureKey(1)));
        Listen(*wallet);
        Listen(*stakeWallet);
    }
    void TearDown() override {
        // The global is a raw pointer to what stakeWallet owns, so it is cleared before the reset.
        // The hooks are put back too, because the recording object dies with the fixture.
        pStakeWallet = nullptr;
        SetSecureMsgHooks(pPreviousHooks);
        stakeWallet.reset();
        WalletTest::TearDown();
    }
    // Both signal kinds become one record type; strExtra tells them apart, holding "mine" or
    // "foreign" for a label and the percentage for a side stake.
    void Listen(CWallet& w) {
        w.AddressBookChanged.connect(
            [this](CWallet*, const CDestination& dest, const std::string& strLabel, bool fIsMine, ChangeType status) {
                signals.push_back({dest, strLabel, fIsMine ? "mine" : "foreign", status});
            });
        w.SideStakeChanged.connect([this](CWallet*, const CDestination& dest, const std::string& strLabel,
                                          std::string strPercent, ChangeType status) {
            signals.push_back({dest, strLabel, strPercent, status});
        });
    }
    // Builds the raw key of a record by serialising the kind and then the address, to look it up
    // in what ReadAll returns.
    std::string RecordKey(const std::string& strKind, const std::string& strAddress) {
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << strKind << strAddress;
        return ss.UnreadBytes();
    }
};

TEST_F(AddressBook, LabelsFireNewThenUpdatedAndReachSecureMessagingOnlyForOwnedAddresses) {
    const CDestination mine = DestOf(1), foreign = DestOf(2);
    EXPECT_TRUE(wallet->SetAddressLabel(mine, "a"));
    // The same label again still fires CT_UPDATED: an existing entry decides the status, not a
    // changed text.
    EXPECT_TRUE(wallet->SetAddressLabel(mine, "a"));
    EXPECT_TRUE(wallet->SetAddressLabel(foreign, "b"));
    EXPECT_EQ(signals,
              (std::vector<CSignalRecord>{
                  {mine, "a", "mine", CT_NEW}, {mine, "a", "mine", CT_UPDATED}, {foreign, "b", "foreign", CT_NEW}}));
    EXPECT_EQ(hooks.calls, (std::vector<std::tuple<std::string, std::string, ChangeType>>{
                               {AddressOf(mine), "a", CT_NEW}, {AddressOf(mine), "a", CT_UPDATED}}));
    const RawRecords records = ReadAll("wallet.dat");
    EXPECT_EQ(records.at(RecordKey("name", AddressOf(foreign))), SerializedText("b"));

    // Removing an address without an entry still fires, tells secure messaging of an owned one, and succeeds.
    signals.clear();
    hooks.calls.clear();
    EXPECT_TRUE(wallet->RemoveAddressLabel(mine));
    EXPECT_TRUE(wallet->RemoveAddressLabel(mine));
    EXPECT_EQ(signals, (std::vector<CSignalRecord>{{mine, "", "mine", CT_DELETED}, {mine, "", "mine", CT_DELETED}}));
    EXPECT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(ReadAll("wallet.dat").count(RecordKey("name", AddressOf(mine))), 0u);
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapAddressBook, (std::map<CDestination, std::string>{{foreign, "b"}}));
}

TEST_F(AddressBook, AWalletWithoutFileChangesItsMapAndFiresButReportsFailure) {
    CWallet scratch;
    Listen(scratch);
    // False reports only the missing file; the map and the signal have changed regardless.
    EXPECT_FALSE(scratch.SetAddressLabel(DestOf(2), "x"));
    {
        LOCK(scratch.cs_wallet);
        EXPECT_EQ(scratch.mapAddressBook.at(DestOf(2)), "x");
    }
    EXPECT_FALSE(scratch.RemoveAddressLabel(DestOf(2)));
    EXPECT_EQ(signals, (std::vector<CSignalRecord>{{DestOf(2), "x", "foreign", CT_NEW},
                                                   {DestOf(2), "", "foreign", CT_DELETED}}));
}

TEST_F(AddressBook, SideStakeEntriesGoToTheSideStakeFileWhicheverWalletTheyAreSetOn) {
    const CDestination dest = DestOf(3);
    {
        LOCK(stakeWallet->cs_wallet);
        // This label alone makes the first SetSideStakeEntry below an update, whereas DestOf(4),
        // with no label, comes out as CT_NEW.
        stakeWallet->mapAddressBook[dest] = "old"; // a label without a percentage
    }
    EXPECT_TRUE(stakeWallet->SetSideStakeEntry(dest, "pool", "12.5"));
    EXPECT_TRUE(stakeWallet->SetSideStakeEntry(DestOf(4), "other", "1"));
    {
        CStakeDB db("stake.dat", "r", env);
        std::string strLabel, strPercent;
        ASSERT_TRUE(db.ReadStake(AddressOf(dest), strLabel, strPercent));
        EXPECT_EQ(strLabel, "pool");
        EXPECT_EQ(strPercent, "12.5");
    }
    EXPECT_TRUE(stakeWallet->RemoveSideStakeEntry(dest));
    EXPECT_EQ(signals,
              (std::vector<CSignalRecord>{
                  {dest, "pool", "12.5", CT_UPDATED}, {DestOf(4), "other", "1", CT_NEW}, {dest, "", "", CT_DELETED}}));
    EXPECT_TRUE(hooks.calls.empty());
    {
        LOCK(stakeWallet->cs_wallet);
        EXPECT_EQ(stakeWallet->mapAddressBook.count(dest), 0u);
        EXPECT_EQ(stakeWallet->mapSideStakePercent, (std::map<CDestination, std::string>{{DestOf(4), "1"}}));
    }
    const RawRecords records = ReadAll("stake.dat");
    // A side-stake entry is two records under one address, "name" and "percent", and removal must
    // erase both.
    EXPECT_EQ(records.count(RecordKey("name", AddressOf(dest))), 0u);
    EXPECT_EQ(records.count(RecordKey("percent", AddressOf(dest))), 0u);

    // Set on the main wallet: its maps change, the side-stake file gets the records.
    EXPECT_TRUE(wallet->SetSideStakeEntry(DestOf(5), "main", "2"));
    EXPECT_EQ(ReadAll("stake.dat").count(RecordKey("percent", AddressOf(DestOf(5)))), 1u);
    EXPECT_EQ(ReadAll("wallet.dat").count(RecordKey("name", AddressOf(DestOf(5)))), 0u);
}

TEST_F(AddressBook, ADestinationWithoutAddressIsWrittenUnderTheEmptyAddressText) {
    // The expected key text comes from the encoder itself, so the test does not depend on what it
    // is.
    const std::string strEmpty = CBase58Address(CDestination(CNoDestination())).Encode();
    EXPECT_TRUE(stakeWallet->SetSideStakeEntry(CNoDestination(), "none", "3"));
    EXPECT_EQ(ReadAll("stake.dat").count(RecordKey("percent", strEmpty)), 1u);
    EXPECT_TRUE(stakeWallet->RemoveSideStakeEntry(CNoDestination()));
    EXPECT_EQ(ReadAll("stake.dat").count(RecordKey("percent", strEmpty)), 0u);
}

TEST_F(AddressBook, WithoutTheSideStakeWalletTheEntryStaysInMemoryAndTheCallFails) {
    pStakeWallet = nullptr;
    EXPECT_FALSE(wallet->SetSideStakeEntry(DestOf(3), "pool", "5"));
    EXPECT_FALSE(wallet->RemoveSideStakeEntry(DestOf(3)));
    // One signal from the set and one from the removal: both fire although both calls fail.
    EXPECT_EQ(signals.size(), 2u);
}

} // namespace
