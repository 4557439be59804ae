/*
 * Checks how wallet notifications reach registered wallets, using two recording wallets that write
 * to one shared call list. Tests register wallets in the global set, send a notification, then
 * compare the recorded calls or the request counts each wallet keeps.
 */
#include "chain/notifications.h"

#include "chain/walletinterface.h"
#include "testutil/recordingwallet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

class WalletNotificationsTest : public ::testing::Test {
protected:
    // Declared before the wallets because members are initialised in declaration order and both
    // wallets are constructed with it. Sharing one list also shows the order of calls between
    // wallets.
    std::vector<std::string> calls;
    // In one array, so that their addresses (the set's order) follow their names.
    CRecordingWallet wallets[2] = {{"first", calls}, {"second", calls}};

    // The registered set outlives the fixture, so both wallets must leave it before they are
    // destroyed. Removing one that a test already removed does nothing.
    void TearDown() override {
        RemoveWalletListener(&wallets[0]);
        RemoveWalletListener(&wallets[1]);
    }
};

} // namespace

TEST_F(WalletNotificationsTest, RegisteringTwiceHoldsTheWalletOnce) {
    AddWalletListener(&wallets[0]);
    AddWalletListener(&wallets[0]);
    EXPECT_EQ(registeredWallets.size(), 1u);
    RemoveWalletListener(&wallets[0]);
    EXPECT_TRUE(registeredWallets.empty());
    RemoveWalletListener(&wallets[0]); // not registered: nothing happens
    EXPECT_TRUE(registeredWallets.empty());

    ResendAllWalletTransactions(true);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WalletNotificationsTest, ResendReachesEveryWalletInOrder) {
    // Registered in reverse, so the expected order can't come from the order of registration.
    AddWalletListener(&wallets[1]);
    AddWalletListener(&wallets[0]);
    ResendAllWalletTransactions(false);
    ResendAllWalletTransactions(true);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "first ResendWalletTransactions(false)", "second ResendWalletTransactions(false)",
                         "first ResendWalletTransactions(true)", "second ResendWalletTransactions(true)"}));
}

TEST_F(WalletNotificationsTest, InventoryCountsOnlyTrackedHashes) {
    LOCK(cs_main);
    const uint256 hashTracked(1), hashOther(2), hashSecondOnly(3);
    // An entry marks a hash as tracked, even with a count of 0.
    wallets[0].mapPeerRequests[hashTracked] = 0;
    wallets[1].mapPeerRequests[hashTracked] = 5;
    wallets[1].mapPeerRequests[hashSecondOnly] = std::numeric_limits<int32_t>::max();
    AddWalletListener(&wallets[0]);
    AddWalletListener(&wallets[1]);

    NotifyWalletsOfInventory(hashTracked);
    NotifyWalletsOfInventory(hashTracked);
    NotifyWalletsOfInventory(hashOther);
    NotifyWalletsOfInventory(hashSecondOnly);

    // Comparing whole maps also proves that hashOther gained no entry. The first wallet goes from
    // 0 to 2, the second from 5 to 7.
    EXPECT_EQ(wallets[0].mapPeerRequests, (std::map<uint256, int32_t>{{hashTracked, 2}}));
    // The count stops at its largest value.
    EXPECT_EQ(wallets[1].mapPeerRequests,
              (std::map<uint256, int32_t>{{hashTracked, 7}, {hashSecondOnly, std::numeric_limits<int32_t>::max()}}));
    EXPECT_TRUE(calls.empty());

    // An unregistered wallet hears nothing.
    RemoveWalletListener(&wallets[0]);
    // Only the second wallet is still registered, so its count alone moves, from 7 to 8.
    NotifyWalletsOfInventory(hashTracked);
    EXPECT_EQ(wallets[0].mapPeerRequests[hashTracked], 2);
    EXPECT_EQ(wallets[1].mapPeerRequests[hashTracked], 8);
}
