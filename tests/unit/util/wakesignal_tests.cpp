#include "util/wakesignal.h"

#include "util/shutdown.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// An hour: a wait that returns is one that was woken (ctest's time limit ends a test that never is).
constexpr int64_t LONG_WAIT_MS = 3600 * 1000;

TEST(WakeSignalTest, AWakeEndsOneWaitWhetherItComesBeforeOrDuring) {
    CWakeSignal signal;
    EXPECT_FALSE(signal.WaitFor(0));
    EXPECT_FALSE(signal.IsPending());
    signal.Wake();
    signal.Wake(); // two wakes before a wait are one
    EXPECT_TRUE(signal.IsPending());
    EXPECT_TRUE(signal.WaitFor(LONG_WAIT_MS));
    EXPECT_FALSE(signal.WaitFor(0));

    std::thread waker([&] { signal.Wake(); });
    EXPECT_TRUE(signal.WaitFor(LONG_WAIT_MS));
    waker.join();
}

TEST(WakeSignalTest, TheShutdownWakesEverySignal) {
    CWakeSignal first;
    CWakeSignal second;
    WakeShutdownSleepers();
    EXPECT_TRUE(first.WaitFor(LONG_WAIT_MS));
    EXPECT_TRUE(second.WaitFor(LONG_WAIT_MS));
}

} // namespace
