// The single-program hand-off of payment URIs: which arguments are URIs, what a starting program hands to a live
// listener, what it does with a queue left by a program that died or with one that is not this user's alone, and
// the listener's whole road from ipcInit to the hub and back out at shutdown.
#include "qt/uriqueue.h"

#include "platform/sharedobject.h"
#include "util/coreuisignals.h"
#include "util/shutdown.h"

#include <boost/interprocess/creation_tags.hpp>
#include <boost/interprocess/permissions.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace bip = boost::interprocess;

namespace {

// Command lines as argv.
class Arguments {
public:
    Arguments(std::initializer_list<std::string> args) : vStrings(args) {
        for (std::string& s : vStrings)
            vPointers.push_back(s.data());
    }
    int argc() const { return static_cast<int>(vPointers.size()); }
    char** argv() { return vPointers.data(); }

private:
    std::vector<std::string> vStrings;
    std::vector<char*> vPointers;
};

// Every URI the hub receives.
class HubUris {
public:
    HubUris() {
        connection = coreUiSignals.HandlePaymentUri.connect([this](const std::string& strUri) {
            std::lock_guard<std::mutex> lock(cs);
            vUris.push_back(strUri);
            cv.notify_all();
        });
    }
    ~HubUris() { connection.disconnect(); }
    // Waits until n URIs arrived (at most 10 s); what arrived.
    std::vector<std::string> WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(cs);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return vUris.size() >= n; });
        return vUris;
    }

private:
    std::mutex cs;
    std::condition_variable cv;
    std::vector<std::string> vUris;
    boost::signals2::connection connection;
};

// Each test has a queue name of its own, so that no test reaches a program the user runs or another test.
class UriQueueTest : public ::testing::Test {
protected:
    std::string name;

    void SetUp() override {
        static int nCounter = 0;
        const std::string base = "TovalintURITest-" + std::to_string(getpid()) + "-" + std::to_string(++nCounter);
        setenv(URI_QUEUE_NAME_ENVIRONMENT, base.c_str(), 1);
        name = UriQueueName();
        fNodeShutdown = false;
    }
    void TearDown() override {
        StopListener();
        bip::message_queue::remove(name.c_str());
        unsetenv(URI_QUEUE_NAME_ENVIRONMENT);
    }

    // A queue as another program of this user makes it, optionally with a message waiting.
    std::unique_ptr<bip::message_queue> MakeQueue(unsigned mode = 0600) {
        return std::make_unique<bip::message_queue>(bip::create_only, name.c_str(), URI_QUEUE_MAX_MESSAGES,
                                                    URI_QUEUE_MAX_MESSAGE_SIZE, bip::permissions(mode));
    }
    static std::string Receive(bip::message_queue& queue) {
        char buffer[URI_QUEUE_RECEIVE_BUFFER_SIZE];
        size_t nReceived = 0;
        unsigned nPriority = 0;
        if (!queue.try_receive(buffer, sizeof(buffer), nReceived, nPriority)) return "(nothing)";
        return std::string(buffer, nReceived);
    }
    platform::SharedObjectState State() const { return platform::ProbeSharedObject(name); }
    // Shuts the listener down as the program does and waits until it ended.
    void StopListener() {
        SetNodeShutdown();
        ipcShutdown();
        fNodeShutdown = false;
    }
};

TEST(UriArgument, SchemeOfNineCharactersInAnyCase) {
    const struct {
        const char* psz;
        bool fUri;
    } cases[] = {
        {"tovalint:TAddr?amount=1", true}, {"TOVALINT:TAddr", true},   {"ToVaLiNt:", true},      {"tovalint", false},
        {"tovalint//TAddr", false},        {"-tovalint:TAddr", false}, {"bitcoin:TAddr", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUriArgument(c.psz), c.fUri) << c.psz;
}

TEST_F(UriQueueTest, NameIsPerUserAndTheOverrideIsCheckedWithTheUserIdKept) {
    EXPECT_EQ(name.rfind("-" + std::to_string(geteuid())), name.size() - std::to_string(geteuid()).size() - 1);
    setenv(URI_QUEUE_NAME_ENVIRONMENT, "../etc/x", 1);
    EXPECT_EQ(UriQueueName(), "TovalintURI-" + std::to_string(geteuid()));
    unsetenv(URI_QUEUE_NAME_ENVIRONMENT);
    EXPECT_EQ(UriQueueName(), "TovalintURI-" + std::to_string(geteuid()));
}

TEST_F(UriQueueTest, NoProgramRunsNothingIsHandedAndNoQueueMade) {
    Arguments args{"tovalint-qt", "-devnet", "tovalint:TAddr?amount=1"};
    EXPECT_FALSE(relayUriArguments(args.argc(), args.argv(), true));
    EXPECT_EQ(State(), platform::SharedObjectState::Missing);
    Arguments none{"tovalint-qt"};
    EXPECT_FALSE(relayUriArguments(none.argc(), none.argv(), true));
}

TEST_F(UriQueueTest, StaleQueueOfADeadProgramIsRemovedUnread) {
    auto stale = MakeQueue();
    stale.reset(); // its program died: the queue stays, nobody holds its lock
    ASSERT_EQ(State(), platform::SharedObjectState::Unlocked);
    Arguments args{"tovalint-qt", "tovalint:TAddr?amount=1"};
    EXPECT_FALSE(relayUriArguments(args.argc(), args.argv(), true)) << "the program must start normally";
    EXPECT_EQ(State(), platform::SharedObjectState::Missing);
}

TEST_F(UriQueueTest, LiveListenerTakesTwoUrisAndAFullQueueStopsTheScan) {
    auto queue = MakeQueue();
    platform::SharedObjectLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    Arguments args{"tovalint-qt", "tovalint:First?amount=1", "other", "TOVALINT:Second", "tovalint:Third"};
    EXPECT_TRUE(relayUriArguments(args.argc(), args.argv(), true));
    EXPECT_EQ(Receive(*queue), "tovalint:First?amount=1");
    EXPECT_EQ(Receive(*queue), "TOVALINT:Second");
    EXPECT_EQ(Receive(*queue), "(nothing)");
}

TEST_F(UriQueueTest, UriOfTheLargestSizeGoesWholeALongerOneStopsTheScan) {
    auto queue = MakeQueue();
    platform::SharedObjectLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    const std::string strLargest = "tovalint:" + std::string(URI_QUEUE_MAX_MESSAGE_SIZE - URI_SCHEME_LENGTH, 'a');
    Arguments largest{"tovalint-qt", strLargest};
    EXPECT_TRUE(relayUriArguments(largest.argc(), largest.argv(), true));
    EXPECT_EQ(Receive(*queue), strLargest);

    Arguments tooLong{"tovalint-qt", strLargest + "b", "tovalint:After"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(relayUriArguments(tooLong.argc(), tooLong.argv(), true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("main() - boost interprocess exception #"),
              std::string::npos);
    EXPECT_EQ(Receive(*queue), "(nothing)");
}

TEST_F(UriQueueTest, QueueOthersMayReadIsNeitherUsedNorRemoved) {
    auto queue = MakeQueue(0666);
    platform::SharedObjectLock lock;
    ASSERT_FALSE(lock.Acquire(name));
    Arguments args{"tovalint-qt", "tovalint:TAddr"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(relayUriArguments(args.argc(), args.argv(), true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not this user's alone"), std::string::npos);
    EXPECT_EQ(Receive(*queue), "(nothing)");
    EXPECT_EQ(State(), platform::SharedObjectState::Foreign);

    // A program that starts does not listen on it either.
    ipcInit(args.argc(), args.argv());
    EXPECT_EQ(State(), platform::SharedObjectState::Foreign);
    EXPECT_EQ(Receive(*queue), "(nothing)");
}

TEST_F(UriQueueTest, ListenerTakesItsOwnUrisThenAHandedOneAndEndsAtShutdown) {
    HubUris hub;
    Arguments own{"tovalint-qt", "-devnet", "tovalint:Own?amount=2"};
    ipcInit(own.argc(), own.argv());
    ASSERT_EQ(State(), platform::SharedObjectState::Locked);
    struct stat st = {};
    ASSERT_EQ(stat(platform::SharedObjectPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(hub.WaitFor(1), std::vector<std::string>{"tovalint:Own?amount=2"});

    // A second program started with a URI hands it over and would end with status 0.
    Arguments second{"tovalint-qt", "tovalint:Handed?label=x"};
    EXPECT_TRUE(relayUriArguments(second.argc(), second.argv(), true));
    EXPECT_EQ(hub.WaitFor(2), (std::vector<std::string>{"tovalint:Own?amount=2", "tovalint:Handed?label=x"}));

    StopListener();
    EXPECT_EQ(State(), platform::SharedObjectState::Missing) << "an orderly end leaves no queue behind";
    EXPECT_FALSE(relayUriArguments(second.argc(), second.argv(), true)) << "after shutdown a new program starts";
}

TEST_F(UriQueueTest, StartReplacesAStaleQueueUnreadAndTakesOverALiveOnesMessages) {
    {
        auto stale = MakeQueue();
        ASSERT_TRUE(stale->try_send("tovalint:Stale", 14, 0));
    }
    HubUris hub;
    Arguments plain{"tovalint-qt"};
    ipcInit(plain.argc(), plain.argv());
    ASSERT_EQ(State(), platform::SharedObjectState::Locked);
    Arguments after{"tovalint-qt", "tovalint:After"};
    EXPECT_TRUE(relayUriArguments(after.argc(), after.argv(), true));
    EXPECT_EQ(hub.WaitFor(1), std::vector<std::string>{"tovalint:After"}) << "the stale URI must not be read";
    StopListener();

    // Another program listens with a URI waiting: the new one reads it while it takes the name over.
    auto live = MakeQueue();
    platform::SharedObjectLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    ASSERT_TRUE(live->try_send("tovalint:Waiting", 16, 0));
    ipcInit(plain.argc(), plain.argv());
    EXPECT_EQ(hub.WaitFor(2), (std::vector<std::string>{"tovalint:After", "tovalint:Waiting"}));
    EXPECT_FALSE(lock.NamesHeldObject(name));
    EXPECT_EQ(State(), platform::SharedObjectState::Locked);
}

} // namespace
