/*
 * Drives the commands that encrypt, unlock and relock the wallet, and checks what they leave
 * behind: the lock state, the relock time and the number of running lock threads. Time stands
 * still until Advance moves the mock clock and wakes the sleeping relock threads;
 * WaitForWalletLockThreads then lets them end before the result is read. Most tests call Encrypt
 * first, since the unlock commands refuse an unencrypted wallet. The threads, the relock time and
 * the staking flag are global, so the fixture clears them after each test.
 */
#include "rpc/rpcwalletlock.h"

#include "rpc/rpcwallethelpers.h"
#include "rpc/rpcwalletinfo.h"
#include "rpcrun.h"
#include "unit/wallet/walletfixture.h"
#include "util/options.h"
#include "wallet/walletcrypt.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Long enough for any thread of these tests to end; only reached when something hangs.
constexpr int64_t HANG_LIMIT_MILLIS = 20000;

// Each reading is 500 above the last (500, 1000, 1500), so work timed with this clock seems to
// take equally long on a fast and a slow machine. The atomic keeps each step whole if several
// threads read it.
std::atomic<int64_t> nStepClock{0};
int64_t SteppingClock() { return nStepClock += 500; }

// Holds the wallet under test together with the clock its relock threads wait on. Whatever starts
// a thread must leave it to TearDown, or to a wait in the test, to see that thread end.
class RpcWalletLock : public WalletTest {
protected:
    CWallet* pSavedWallet = pwalletMain;
    DeriveClockFn pfnPreviousClock = nullptr;
    // The test's own record of the pinned clock in seconds, changed only by Advance; expected
    // relock times are worked out from it.
    int64_t nNow = WALLET_TEST_TIME;

    void SetUp() override {
        WalletTest::SetUp();
        pfnPreviousClock = SetDeriveClock(SteppingClock);
        mapOptions["-keypool"] = "2";
        {
            LOCK(wallet->cs_wallet);
            wallet->GenerateNewKey();
        }
        pwalletMain = wallet.get();
        fUnlockedForStakingOnly = false;
    }
    // The threads are stopped first, while the wallet they would lock still exists. A stop also
    // makes later starts fail, so the reset must follow or the next test could not unlock its
    // wallet.
    void TearDown() override {
        StopWalletLockThreads();
        ResetWalletLockThreads();
        SetRpcMainWallet(nullptr);
        {
            LOCK(cs_walletRelock);
            // A test may end with a relock time still set, for example after a stop. Left
            // standing, it would show up in the next test, which expects 0.
            nWalletRelockTime = 0;
        }
        fUnlockedForStakingOnly = false;
        pwalletMain = pSavedWallet;
        mapOptions.erase("-keypool");
        SetDeriveClock(pfnPreviousClock);
        WalletTest::TearDown();
    }

    // Leaves the wallet locked under the passphrase "pass". The reply announces a server stop, yet
    // the tests go on with the same wallet object. A failed ASSERT here returns only from this
    // helper, not from the calling test.
    void Encrypt() {
        ASSERT_EQ(RunRpc("encryptwallet", {"pass"}),
                  "\"wallet encrypted; Tovalint server stopping, restart to run with encrypted wallet.  The keypool "
                  "has been flushed, you need to make a new backup.\"");
    }
    // Moves the pinned clock on and lets sleeping relockers see it.
    void Advance(int64_t nSeconds) {
        // The clock is set before the wake-up: a relocker woken first could still read the old
        // time and go back to sleep.
        nNow += nSeconds;
        SetMockTime(nNow);
        WakeWalletRelockers();
    }
    // In milliseconds, while the timeouts and nNow are in seconds; 0 means that no relock time is
    // set. Read under its own lock because relock threads write it too.
    static int64_t RelockTime() {
        LOCK(cs_walletRelock);
        return nWalletRelockTime;
    }
    bool Locked() const { return IsWalletLocked(*wallet); }
};

TEST_F(RpcWalletLock, UnencryptedWalletRefusesTheLockCommandsAndHidesTheirHelp) {
    for (const char* pszCommand : {"walletlock", "walletpassphrasechange", "walletpassphrase"}) {
        SCOPED_TRACE(pszCommand);
        // The wallet's state is checked before the parameters: the two passphrase commands are
        // called here without any and still report the unencrypted wallet, not their usage.
        EXPECT_EQ(RunRpc(pszCommand), RpcErrorText(-15, std::string("Error: running with an unencrypted wallet, but ") +
                                                            pszCommand + " was called."));
        EXPECT_EQ(rpcCommandTable.helpText(pszCommand), std::string("help: unknown command: ") + pszCommand);
    }
    // An empty passphrase is treated like a missing one, so it cannot encrypt the wallet.
    EXPECT_EQ(RunRpc("encryptwallet", {""}), RpcUsage("encryptwallet"));
    EXPECT_EQ(RunRpc("encryptwallet"), RpcUsage("encryptwallet"));
    EXPECT_FALSE(wallet->IsEncrypted());

    Encrypt();
    EXPECT_TRUE(Locked());
    EXPECT_EQ(RunRpc("encryptwallet", {"again"}),
              RpcErrorText(-15, "Error: running with an encrypted wallet, but encryptwallet was called."));
    // Help follows the state both ways: once the wallet is encrypted, encryptwallet is the command
    // that disappears.
    EXPECT_EQ(rpcCommandTable.helpText("encryptwallet"), "help: unknown command: encryptwallet");
    EXPECT_EQ(RunRpc("walletlock", {1}), RpcUsage("walletlock"));
}

TEST_F(RpcWalletLock, MalformedUnlocksLeaveTheWalletLockedAndStartNoThread) {
    Encrypt();
    const std::string strBounds = RpcErrorText(-1, "timeout is out of bounds");
    struct Case {
        JsonArray params;
        std::string strReply;
    };
    // The timeout limits are tested from outside: 0 is too low and MAX_UNLOCK_SECONDS + 1 is the
    // first value too high. An empty passphrase gets an error with its own text, while a missing
    // timeout gets the usage.
    const Case cases[] = {
        {{"pass", 10, "yes"}, RpcErrorText(-1, "value is type str, expected bool")},
        {{"pass", 10, 1}, RpcErrorText(-1, "value is type int, expected bool")},
        {{"pass", "10"}, RpcErrorText(-1, "value is type str, expected int")},
        {{"pass", 0}, strBounds},
        {{"pass", MAX_UNLOCK_SECONDS + 1}, strBounds},
        {{"", 10},
         RpcErrorText(-1, "walletpassphrase <passphrase> <timeout>\nStores the wallet decryption key in memory for "
                          "<timeout> seconds.")},
        {{"wrong", 10}, RpcErrorText(-14, "Error: The wallet passphrase entered was incorrect.")},
        {{"pass"}, RpcUsage("walletpassphrase")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WriteJsonCompact(c.params));
        EXPECT_EQ(RunRpc("walletpassphrase", c.params), c.strReply);
        // A refused call must leave nothing half done: no open wallet, no thread waiting to lock
        // it and no relock time.
        EXPECT_TRUE(Locked());
        EXPECT_EQ(WalletLockThreadsRunning(), 0u);
        EXPECT_EQ(RelockTime(), 0);
    }
    // The longest timeout is taken.
    EXPECT_EQ(RunRpc("walletpassphrase", {"pass", MAX_UNLOCK_SECONDS}), "null");
    EXPECT_FALSE(Locked());
    EXPECT_EQ(RelockTime() / 1000, nNow + MAX_UNLOCK_SECONDS);
}

TEST_F(RpcWalletLock, UnlockRelocksAtItsTimeAndWalletlockCancelsIt) {
    Encrypt();
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 2}), "null");
    EXPECT_FALSE(Locked());
    EXPECT_EQ(RelockTime(), (nNow + 2) * 1000);
    EXPECT_EQ(WalletRelockTimeMillis(), (nNow + 2) * 1000); // what getinfo and getwalletinfo report
    // Even the right passphrase is refused while the wallet is open, so a second unlock cannot
    // move the pending relock time.
    EXPECT_EQ(RunRpc("walletpassphrase", {"pass", 2}),
              RpcErrorText(-17, "Error: Wallet is already unlocked, use walletlock first if need to change unlock "
                                "settings."));
    EXPECT_NO_THROW(RequireUnlockedWallet());
    Advance(1);
    EXPECT_FALSE(Locked());
    // 1 + 1 reaches the timeout of 2 exactly, so the wallet must lock at its time and not only
    // after it.
    Advance(1);
    // The locking happens on another thread, so the state may be read only once that thread has
    // ended.
    ASSERT_TRUE(WaitForWalletLockThreads(HANG_LIMIT_MILLIS));
    EXPECT_TRUE(Locked());
    EXPECT_EQ(RelockTime(), 0);

    // walletlock at once; the relock thread then ends at its time without locking again.
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 60}), "null");
    EXPECT_EQ(RunRpc("walletlock"), "null");
    EXPECT_TRUE(Locked());
    EXPECT_EQ(RelockTime(), 0);
    EXPECT_EQ(RunRpc("walletlock"), "null"); // already locked
    // The clock has not moved, and the wait is limited to 20 s against a timeout of 60 s, so it is
    // the cancelling by walletlock that ends the thread.
    ASSERT_TRUE(WaitForWalletLockThreads(HANG_LIMIT_MILLIS));

    // Two unlocks separated by a lock: the second, longer one holds.
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 10}), "null");
    EXPECT_EQ(RunRpc("walletlock"), "null");
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 100}), "null");
    // 11 s is past the first timeout of 10 but short of the second of 100, so a relock surviving
    // from the first unlock would show here. A further 90 makes 101, and the second one fires.
    Advance(11);
    EXPECT_FALSE(Locked());
    Advance(90);
    ASSERT_TRUE(WaitForWalletLockThreads(HANG_LIMIT_MILLIS));
    EXPECT_TRUE(Locked());
}

TEST_F(RpcWalletLock, StakingOnlyUnlockRefusesKeyUseUntilAPlainUnlock) {
    Encrypt();
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 30, true}), "null");
    EXPECT_FALSE(Locked());
    EXPECT_TRUE(fUnlockedForStakingOnly);
    // "x" is no address, yet the reply is about the lock state: that check comes before the
    // parameters are looked at. Both refusals have code -13 and differ only in their text.
    EXPECT_EQ(RunRpc("signmessage", {"x", "m"}), RpcErrorText(-13, "Error: Wallet is unlocked for staking only."));
    EXPECT_EQ(RunRpc("walletlock"), "null");
    EXPECT_EQ(RunRpc("signmessage", {"x", "m"}),
              RpcErrorText(-13, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 30}), "null");
    // Leaving out the third parameter clears the flag set by the earlier unlock, so key use is
    // allowed again.
    EXPECT_FALSE(fUnlockedForStakingOnly);
    EXPECT_NO_THROW(RequireUnlockedWallet());
}

TEST_F(RpcWalletLock, PassphraseChangeChecksItsParametersAndKeepsTheLockState) {
    Encrypt();
    const std::string strWrong = RpcErrorText(-14, "Error: The wallet passphrase entered was incorrect.");
    EXPECT_EQ(RunRpc("walletpassphrasechange", {"pass", ""}), RpcUsage("walletpassphrasechange"));
    EXPECT_EQ(RunRpc("walletpassphrasechange", {"pass"}), RpcUsage("walletpassphrasechange"));
    EXPECT_EQ(RunRpc("walletpassphrasechange", {"bad", "new"}), strWrong);
    EXPECT_EQ(RunRpc("walletpassphrasechange", {"pass", "new"}), "null");
    // The change is made with the old passphrase alone and does not leave the wallet open.
    EXPECT_TRUE(Locked());
    EXPECT_EQ(RunRpc("walletpassphrase", {"pass", 30}), strWrong);
    ASSERT_EQ(RunRpc("walletpassphrase", {"new", 30}), "null");
    // A wrong old passphrase on an unlocked wallet locks it; the pending relock then finds it locked.
    EXPECT_EQ(RunRpc("walletpassphrasechange", {"pass", "newer"}), strWrong);
    EXPECT_TRUE(Locked());
    // Unlike walletlock, the failed change does not cancel the relock. Its time still stands and
    // its thread runs on until 31 s have passed the timeout of 30.
    EXPECT_NE(RelockTime(), 0);
    Advance(31);
    ASSERT_TRUE(WaitForWalletLockThreads(HANG_LIMIT_MILLIS));
    EXPECT_TRUE(Locked());
}

TEST_F(RpcWalletLock, KeyPoolRefillFillsToTheAskedSize) {
    EXPECT_EQ(RunRpc("keypoolrefill", {-1}), RpcErrorText(-8, "Invalid parameter, expected valid size"));
    EXPECT_EQ(RunRpc("keypoolrefill", {5}), "null");
    // The pool is filled to one more than the asked size, so 5 gives 6 keys. A later call with a
    // smaller target removes none.
    EXPECT_EQ(Pool().size(), 6u);
    EXPECT_EQ(RunRpc("keypoolrefill"), "null"); // -keypool (2): nothing missing
    EXPECT_EQ(Pool().size(), 6u);
    Encrypt();
    EXPECT_EQ(RunRpc("keypoolrefill", {8}),
              RpcErrorText(-13, "Error: Please enter the wallet passphrase with walletpassphrase first."));
    EXPECT_EQ(rpcCommandTable.helpText("keypoolrefill"),
              "keypoolrefill [new-size]\nFills the keypool.\nrequires wallet passphrase to be set with "
              "walletpassphrase first");
}

// walletlock arriving just as the relock time runs out: each side holds the wallet's lock before the relock
// lock, so neither can wait on the other.
TEST_F(RpcWalletLock, WalletlockRacingTheRelockNeverHangs) {
    Encrypt();
    SetRpcMainWallet(wallet.get()); // the command side holds cs_main and cs_wallet, as in the server
    // Which side gets there first differs from round to round, so the race is repeated; both
    // outcomes must end in the same state.
    for (int i = 0; i < 60; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 1}), "null");
        std::thread relockFires([this] { Advance(1); });
        EXPECT_EQ(RunRpc("walletlock"), "null");
        // Joined before the next round, so that nNow is never changed by two threads at once.
        relockFires.join();
        ASSERT_TRUE(WaitForWalletLockThreads(HANG_LIMIT_MILLIS));
        EXPECT_TRUE(Locked());
        EXPECT_EQ(RelockTime(), 0);
    }
}

TEST_F(RpcWalletLock, StopEndsSleepingRelockersWithoutLockingAndRefusesNewOnes) {
    Encrypt();
    ASSERT_EQ(RunRpc("walletpassphrase", {"pass", 600}), "null");
    StopWalletLockThreads();
    // No separate wait is needed: the stop returns only when the threads have ended. Ending this
    // way is not a relock, so the wallet stays open until walletlock is called.
    EXPECT_EQ(WalletLockThreadsRunning(), 0u);
    EXPECT_FALSE(Locked());
    EXPECT_FALSE(StartWalletUnlockThreads(5));
    EXPECT_EQ(RunRpc("walletlock"), "null");
    // Without its relock an unlock is not granted.
    EXPECT_NE(RunRpc("walletpassphrase", {"pass", 5}), "null");
    // The passphrase was right, but with no thread to end the unlock, the wallet would stay open
    // past its timeout, so it has to be locked again.
    EXPECT_TRUE(Locked());
}

} // namespace
