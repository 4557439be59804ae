/*
 * Tests how GetWarnings picks one text for the status bar and one for RPC, and how EnsureDiskSpace
 * stops the node when room runs out. The first fixture feeds alerts through a replaceable source,
 * while the second swaps the free-space query for a stub and records the user interface signals.
 * Both work on process-wide state such as options, shutdown flags and the status warning, so their
 * TearDown methods put it back for the tests that follow.
 */
#include "chain/warnings.h"

#include "chain/checkpoints.h"
#include "testutil/tempdatadir.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Alerts as (priority, status-bar text), all applicable, in the order given (the store's hash order).
class CAlertList : public CAlertWarningSource {
public:
    std::vector<std::pair<int32_t, std::string>> alerts;
    // Order is passed on unchanged because results depend on it: between equal priorities the
    // first alert delivered wins.
    void ForEachApplicableAlert(const std::function<void(int32_t, const std::string&)>& fn) override {
        for (const auto& [nPriority, strText] : alerts)
            fn(nPriority, strText);
    }
};

class GetWarningsTest : public ::testing::Test {
protected:
    CAlertList alertList;
    // Copied when the fixture is constructed, before a test body can change an option, and written
    // back in TearDown.
    OptionMap savedOptions = mapOptions;

    void SetUp() override { SetAlertWarningSource(&alertList); }
    void TearDown() override {
        // The source points at a member of this fixture, so it must be unregistered before the
        // fixture is destroyed.
        SetAlertWarningSource(nullptr);
        SetStatusWarning("");
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        Checkpoints::hashSyncCheckpointInvalid = 0;
        mapOptions = savedOptions;
    }
};

} // namespace

TEST_F(GetWarningsTest, Priorities) {
    struct Case {
        const char* pszName;
        std::string strMisc;
        bool fInvalidCheckpoint;
        std::vector<std::pair<int32_t, std::string>> alerts;
        std::string strStatusBar;
        std::string strRpc;
    };
    const std::string strInvalid = INVALID_CHECKPOINT_WARNING;
    // The rows pin the thresholds from both sides. The miscellaneous warning ranks at 1000, so an
    // alert of 1000 loses to it and 1001 wins; the invalid checkpoint ranks at 3000, so 3000 loses
    // and 3001 wins. RPC text ignores the miscellaneous warning and alerts up to 1000, which is
    // why a lone alert of 500 shows in the status bar only.
    const Case cases[] = {
        {"nothing", "", false, {}, "", ""},
        {"miscellaneous only", "misc", false, {}, "misc", ""},
        {"alert of equal priority loses", "misc", false, {{1000, "a1000"}}, "misc", ""},
        {"alert above it wins both", "misc", false, {{1001, "a1001"}}, "a1001", "a1001"},
        {"low alert alone: status bar only", "", false, {{500, "a500"}}, "a500", ""},
        {"invalid checkpoint over the miscellaneous", "misc", true, {}, strInvalid, strInvalid},
        {"invalid checkpoint over alerts up to 3000",
         "",
         true,
         {{3000, "a3000"}, {2000, "a2000"}},
         strInvalid,
         strInvalid},
        {"alert above 3000 over the invalid checkpoint", "misc", true, {{3001, "a3001"}}, "a3001", "a3001"},
        {"ties among alerts: the first", "", false, {{1500, "first"}, {1500, "second"}}, "first", "first"},
        {"later higher alert wins", "", false, {{600, "low"}, {1200, "high"}, {900, "mid"}}, "high", "high"},
        {"low alert after a high one", "", false, {{1200, "high"}, {1300, "higher"}, {800, "low"}}, "higher", "higher"},
        {"rpc text keeps the last alert above 1000", "", false, {{1100, "a1100"}, {1200, "a1200"}}, "a1200", "a1200"},
    };
    for (const Case& c : cases) {
        // Each row sets all three inputs, even to empty or zero, so nothing carries over from the
        // row before.
        SetStatusWarning(c.strMisc);
        {
            LOCK(Checkpoints::cs_hashSyncCheckpoint);
            // Zero means no invalid checkpoint; 42 is just a nonzero hash. The inner block
            // releases the lock before GetWarnings is called.
            Checkpoints::hashSyncCheckpointInvalid = c.fInvalidCheckpoint ? uint256(42) : uint256(0);
        }
        alertList.alerts = c.alerts;
        EXPECT_EQ(GetWarnings("statusbar"), c.strStatusBar) << c.pszName;
        EXPECT_EQ(GetWarnings("rpc"), c.strRpc) << c.pszName;
    }
}

TEST_F(GetWarningsTest, TestSafeModeText) {
    mapOptions["-testsafemode"] = "1";
    SetStatusWarning("misc");
    EXPECT_EQ(GetWarnings("statusbar"), "misc");
    // The option affects the RPC text alone; the status bar still shows the miscellaneous warning.
    EXPECT_EQ(GetWarnings("rpc"), "test");
    alertList.alerts = {{2000, "serious"}};
    // The alert of 2000 replaces the option's text.
    EXPECT_EQ(GetWarnings("rpc"), "serious");
    // Without an alert source only the node's own warnings count.
    SetAlertWarningSource(nullptr);
    // alertList still holds the alert of 2000, so "misc" can come back only if the source is no
    // longer consulted.
    EXPECT_EQ(GetWarnings("statusbar"), "misc");
}

namespace {

// The stub is a free function and cannot reach the fixture, so its answer and its record of calls
// live at namespace scope. SetUp resets the failure flag and the paths but not this value, so a
// test that depends on it sets it first.
uint64_t nStubFreeBytes = 0;
bool fStubFails = false;
std::vector<std::string> stubPaths;

bool StubFreeDiskSpace(const std::string& path, uint64_t& nBytes) {
    stubPaths.push_back(path);
    // The path is already recorded at this point, and nBytes stays untouched on failure.
    if (fStubFails) return false;
    nBytes = nStubFreeBytes;
    return true;
}

class DiskSpaceTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;
    std::vector<std::tuple<std::string, std::string, int>> messageBoxes;
    int nQuitRequests = 0;
    boost::signals2::connection boxConnection;
    boost::signals2::connection quitConnection;

    void SetUp() override {
        SetFreeDiskSpaceQueryForTest(&StubFreeDiskSpace);
        fStubFails = false;
        stubPaths.clear();
        fNodeShutdown = false;
        fShutdownForFailure = false;
        // Both handlers capture this, so TearDown has to disconnect them before the fixture goes
        // away.
        boxConnection = coreUiSignals.ShowMessageBox.connect(
            [this](const std::string& strMessage, const std::string& strCaption, int nStyle) {
                messageBoxes.emplace_back(strMessage, strCaption, nStyle);
            });
        quitConnection = coreUiSignals.RequestQuit.connect([this] { nQuitRequests++; });
    }
    void TearDown() override {
        boxConnection.disconnect();
        quitConnection.disconnect();
        SetFreeDiskSpaceQueryForTest(nullptr);
        fNodeShutdown = false;
        fShutdownForFailure = false;
        SetStatusWarning("");
    }

    // Checks every effect a shutdown would have, so a call that returns true but still warns the
    // user is caught as well.
    void ExpectNoShutdown() {
        EXPECT_FALSE(fNodeShutdown);
        EXPECT_FALSE(fShutdownForFailure);
        EXPECT_TRUE(messageBoxes.empty());
        EXPECT_EQ(nQuitRequests, 0);
        EXPECT_EQ(GetStatusWarning(), "");
    }
    void ExpectShutdown() {
        EXPECT_TRUE(fNodeShutdown);
        // A node stopped for want of disk space has failed: the program exits with status 1.
        EXPECT_TRUE(fShutdownForFailure);
        // A fatal assertion, because the next check indexes the first element; it also rejects a
        // second box for the same failure.
        ASSERT_EQ(messageBoxes.size(), 1u);
        EXPECT_EQ(messageBoxes[0],
                  std::make_tuple(std::string("Warning: Disk space is low!"), std::string("Tovalint"), 0x40104));
        EXPECT_EQ(nQuitRequests, 1);
        EXPECT_EQ(GetStatusWarning(), "Warning: Disk space is low!");
        EXPECT_NE(dataDir.ReadLog().find("*** Warning: Disk space is low!\n"), std::string::npos);
    }
};

} // namespace

TEST_F(DiskSpaceTest, ExactlyTheReserveIsEnough) {
    nStubFreeBytes = DISK_SPACE_RESERVE;
    EXPECT_TRUE(EnsureDiskSpace(0));
    // Taking 1000 bytes from this leaves exactly the reserve, the smallest remainder accepted.
    nStubFreeBytes = DISK_SPACE_RESERVE + 1000;
    EXPECT_TRUE(EnsureDiskSpace(1000));
    ExpectNoShutdown();
    // The volume of the network-specific data directory is the one asked about.
    ASSERT_FALSE(stubPaths.empty());
    EXPECT_EQ(stubPaths[0], GetDataDirectory().string());
}

TEST_F(DiskSpaceTest, OneByteShortStopsTheNode) {
    nStubFreeBytes = DISK_SPACE_RESERVE - 1;
    EXPECT_FALSE(EnsureDiskSpace(0));
    ExpectShutdown();
}

TEST_F(DiskSpaceTest, BlockSizeCountsOnTopOfTheReserve) {
    // After 1000 bytes only DISK_SPACE_RESERVE - 1 would remain, one too few, although the reserve
    // alone would fit.
    nStubFreeBytes = DISK_SPACE_RESERVE + 999;
    EXPECT_FALSE(EnsureDiskSpace(1000));
    ExpectShutdown();
}

TEST_F(DiskSpaceTest, HugeRequestDoesNotWrapAround) {
    nStubFreeBytes = std::numeric_limits<uint64_t>::max();
    // Adding the reserve to this request passes the 64-bit maximum by about half the reserve. A
    // plain sum would wrap to that small number, look smaller than the free space and be accepted.
    EXPECT_FALSE(EnsureDiskSpace(std::numeric_limits<uint64_t>::max() - DISK_SPACE_RESERVE / 2));
    ExpectShutdown();
}

TEST_F(DiskSpaceTest, UnreadableFreeSpaceCountsAsFull) {
    // With no figure to compare, even a request for 0 bytes must be refused and lead to the full
    // shutdown sequence.
    fStubFails = true;
    EXPECT_FALSE(EnsureDiskSpace(0));
    ExpectShutdown();
}

TEST_F(DiskSpaceTest, RealQueryOnTheDataDirectory) {
    // The platform's own query on the temporary directory: some free space, and an absurd request refused.
    SetFreeDiskSpaceQueryForTest(nullptr);
    EXPECT_FALSE(EnsureDiskSpace(std::numeric_limits<uint64_t>::max() / 2));
    EXPECT_TRUE(fNodeShutdown);
}
