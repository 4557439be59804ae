// Work and stake submission and the staking loop on a test chain whose blocks lie 1,000 s apart, so that a stake
// modifier exists for the funding coinbase and its outputs are old enough to stake. The wallet double searches
// kernels with the chain's kernel code; the loop's sleeps advance the mock clock instead of sleeping.
#include "mining/stakeloop.h"

#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainpeer.h"
#include "chain/chainstate.h"
#include "chain/kernel.h"
#include "mining/blocksubmit.h"
#include "mining/miner.h"
#include "net/netthreads.h"
#include "platform/threads.h"
#include "testutil/grindnonce.h"
#include "testutil/loggedtext.h"
#include "testutil/minerwallet.h"
#include "testutil/testchain.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/testnet.h"
#include "util/threads.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t BLOCK_GAP = 1000;
constexpr int CHAIN_HEIGHT = 20;

class CTestPeer : public CChainPeer {
public:
    void QueueMessage(const char*, const CDataStream&) override {}
    void RequestBlockInventory(const CBlockIndexEntry*, const uint256&) override {}
    void RequestBlock(const uint256&) override {}
    void QueueBlockInventory(const uint256&) override {}
    void Misbehaving(int) override {}
};
class CTestPeerList : public CChainPeerList {
public:
    std::vector<CTestPeer> vPeers;
    void ForEachPeer(const std::function<void(CChainPeer&)>& fn) override {
        for (CTestPeer& peer : vPeers)
            fn(peer);
    }
};

class StakeTest;
StakeTest* pCurrent = nullptr;

class StakeTest : public TestChain {
protected:
    std::unique_ptr<CTestMinerWallet> minerWallet;
    CTestPeerList peers;
    CChainPeerList* pPrevPeers = nullptr;
    BlockSubmitter prevSubmitter = nullptr;
    std::vector<int64_t> vSleeps;
    // The thread's priority class at each sleep and at each submission (true: the lowest).
    std::vector<bool> vIdleAtSleep;
    std::vector<bool> vIdleAtSubmit;
    // Called by the sleeper after each recorded sleep; ends the loop when it returns true.
    std::function<bool()> stopAfterSleep;
    CBigNum bnSavedStakeLimit;

    void SetUp() override {
        TestChain::SetUp();
        pCurrent = this;
        bnSavedStakeLimit = bnStakeTargetLimit;
        // Every kernel meets this target, so a search finds one in its first second.
        bnStakeTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
        minerWallet = std::make_unique<CTestMinerWallet>(keystore, FixtureKey(1));
        nStakeSearchedUntil = 0;
        nLastStakeSearchSpan = 0;
        fNodeShutdown = false;
        prevSubmitter = SetBlockSubmitter(&StakeTest::Accept);
        SetMillisecondSleeper(&StakeTest::Sleep);
        pPrevPeers = SetChainPeerList(&peers);
        peers.vPeers.resize(1);

        // Above height 16 the coinbase's height push alone is long enough for a valid coinbase script.
        for (int h = 1; h <= CHAIN_HEIGHT; h++)
            ExtendAt(CHAIN_TEST_TIME + BLOCK_GAP * h);
        {
            // A modifier generated at height 10, more than the selection interval after the funding block.
            LOCK(cs_main);
            CBlockIndexEntry* pmod = BlockIndexAtHeight(10);
            pmod->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
            pmod->nModifier = 0x0123456789abcdefULL;
        }
        minerWallet->vStakeable = {COutPoint(FundingCoinbase().GetHash(), 1)};
        SetMockTime(CHAIN_TEST_TIME + BLOCK_GAP * (CHAIN_HEIGHT + 1));
        ResetCatchingUpState();
    }
    void TearDown() override {
        platform::SetCurrentThreadNormalPriority();
        SetChainPeerList(pPrevPeers);
        SetMillisecondSleeper(nullptr);
        SetBlockSubmitter(prevSubmitter);
        fNodeShutdown = false;
        fTestNet = true;
        bnStakeTargetLimit = bnSavedStakeLimit;
        peerStartHeights = CRollingMedian<int32_t>(8, 0);
        pCurrent = nullptr;
        TestChain::TearDown();
    }

    // A work block stamped nTime on the tip, made with the clock at that time.
    void ExtendAt(int64_t nTime) {
        SetMockTime(nTime);
        CBlock block = MakeBlock(pindexChainTip, {});
        block.nTime = static_cast<uint32_t>(nTime);
        // The coinbase carries the block's own time: block checks refuse a coinbase stamped too early.
        block.vtx[0].nTime = block.nTime;
        block.hashMerkleRoot = block.MakeMerkleTree();
        GrindNonce(block);
        ASSERT_TRUE(Offer(block, Index(block, pindexChainTip)));
    }

    // Block acceptance as this test needs it: a block on a known parent is indexed and offered to the best
    // chain; true when it became the tip.
    static bool Accept(const CBlock& block) {
        const auto it = mapBlockIndex.find(block.hashPrevBlock);
        if (mapBlockIndex.count(block.GetHash()) != 0 || it == mapBlockIndex.end()) return false;
        pCurrent->vIdleAtSubmit.push_back(platform::IsCurrentThreadIdlePriority());
        CBlockIndexEntry* pindex = pCurrent->Index(block, it->second);
        if (block.IsStakeBlock()) pindex->nEntryFlags |= ENTRY_STAKE;
        return pCurrent->Offer(block, pindex) && pindexChainTip == pindex;
    }

    static void Sleep(int64_t nMilliseconds) {
        StakeTest& t = *pCurrent;
        t.vSleeps.push_back(nMilliseconds);
        t.vIdleAtSleep.push_back(platform::IsCurrentThreadIdlePriority());
        SetMockTime(GetUnixTime() + (nMilliseconds + 999) / 1000);
        if (t.vSleeps.size() > 50 || (t.stopAfterSleep && t.stopAfterSleep())) fNodeShutdown = true;
    }
};

TEST_F(StakeTest, WorkTargetBoundary) {
    const uint32_t nBits = 0x1d00ffff;
    const uint256 target = CBigNum().AssignCompact(nBits).ToUint256();
    EXPECT_TRUE(WorkMeetsTarget(target, nBits));
    EXPECT_TRUE(WorkMeetsTarget(target - 1, nBits));
    EXPECT_FALSE(WorkMeetsTarget(target + 1, nBits));
}

TEST_F(StakeTest, CheckWorkAcceptsKeepsTheKeyAndRefuses) {
    struct Case {
        const char* pszName;
        std::function<void(CBlock&)> edit;
        const char* pszError; // null: accepted
    };
    const Case cases[] = {
        {"above target", [](CBlock& b) { b.nBits = 0x03000001; }, "CheckWork() : proof-of-work not meeting target"},
        {"stale", [](CBlock& b) { b.hashPrevBlock = pindexChainTip->pprev->BlockHash(); },
         "CheckWork() : generated block is stale"},
        {"solved", [](CBlock&) {}, nullptr},
    };
    for (const Case& c : cases) {
        auto reservekey = minerWallet->ReserveKey();
        CPublicKey pubKey;
        ASSERT_TRUE(reservekey->GetReservedKey(pubKey));
        auto pblock = CreateNewBlock(*minerWallet, false);
        ASSERT_NE(pblock, nullptr);
        uint32_t nExtraNonce = 0;
        BumpExtraNonce(*pblock, pindexChainTip, nExtraNonce);
        c.edit(*pblock);
        if (c.pszError == nullptr || std::string(c.pszName) == "stale") GrindNonce(*pblock);
        const size_t nLog = dataDir.ReadLog().size();
        const bool fOk = CheckWork(*pblock, *minerWallet, *reservekey);
        EXPECT_EQ(fOk, c.pszError == nullptr) << c.pszName;
        if (c.pszError != nullptr) {
            EXPECT_NE(dataDir.ReadLog(nLog).find(std::string("ERROR: ") + c.pszError), std::string::npos) << c.pszName;
        } else {
            EXPECT_EQ(hashBestChain, pblock->GetHash());
            EXPECT_EQ(minerWallet->mapPeerRequests.at(pblock->GetHash()), 0);
        }
    }
    // Each template gave its own reservation back; only the found block's key was kept.
    EXPECT_EQ(minerWallet->vReservations,
              (std::vector<std::string>{"returned", "returned", "returned", "returned", "returned", "kept"}));
}

TEST_F(StakeTest, StakeAndSignRulesAndCheckStake) {
    // A work template is refused at once.
    auto pwork = CreateNewBlock(*minerWallet, false);
    ASSERT_NE(pwork, nullptr);
    EXPECT_FALSE(StakeAndSign(*pwork, *minerWallet, 0));
    EXPECT_EQ(minerWallet->nCoinStakeCalls, 0);

    int64_t nFees = 0;
    auto pblock = CreateNewBlock(*minerWallet, true, &nFees);
    ASSERT_NE(pblock, nullptr);
    // The first search only marks the time; a second within the same second finds no span either.
    EXPECT_FALSE(StakeAndSign(*pblock, *minerWallet, nFees));
    nLastStakeSearchSpan = 77;
    EXPECT_FALSE(StakeAndSign(*pblock, *minerWallet, nFees));
    EXPECT_EQ(nLastStakeSearchSpan.load(), 77);
    EXPECT_EQ(minerWallet->nCoinStakeCalls, 0);

    // Nothing to stake: the span is published.
    minerWallet->vStakeable.clear();
    SetMockTime(GetUnixTime() + 30);
    EXPECT_FALSE(StakeAndSign(*pblock, *minerWallet, nFees));
    EXPECT_EQ(nLastStakeSearchSpan.load(), 30);
    EXPECT_EQ(minerWallet->nLastSearchInterval, 30);

    minerWallet->vStakeable = {COutPoint(FundingCoinbase().GetHash(), 1)};
    SetMockTime(GetUnixTime() + 5);
    ASSERT_TRUE(StakeAndSign(*pblock, *minerWallet, nFees));
    ASSERT_TRUE(pblock->IsStakeBlock());
    EXPECT_EQ(pblock->nTime, pblock->vtx[1].nTime);
    EXPECT_EQ(pblock->vtx[0].nTime, pblock->vtx[1].nTime);
    EXPECT_EQ(pblock->hashMerkleRoot, pblock->MakeMerkleTree());
    EXPECT_TRUE(FixtureKey(1).VerifyHash(pblock->GetHash(), pblock->vchBlockSig));
    // Already staked: true without another search.
    const int nCalls = minerWallet->nCoinStakeCalls;
    EXPECT_TRUE(StakeAndSign(*pblock, *minerWallet, nFees));
    EXPECT_EQ(minerWallet->nCoinStakeCalls, nCalls);

    // A work block is not a stake block; a stale stake block is dropped; the fresh one is accepted.
    EXPECT_FALSE(CheckStake(*pwork, *minerWallet));
    ExtendAt(GetUnixTime());
    const size_t nLog = dataDir.ReadLog().size();
    EXPECT_FALSE(CheckStake(*pblock, *minerWallet));
    EXPECT_NE(dataDir.ReadLog(nLog).find("ERROR: CheckStake() : generated block is stale"), std::string::npos);
    EXPECT_NE(hashBestChain, pblock->GetHash());
}

TEST_F(StakeTest, LoopWaitsForTheWalletAndPeers) {
    struct Case {
        const char* pszName;
        bool fLocked;
        size_t nPeers;
        bool fMainNet;
        int32_t nPeersHeight;
        int64_t nFirstSleep;
    };
    const Case cases[] = {
        {"locked", true, 1, false, 0, STAKE_WAIT_STEP},
        {"no peers", false, 0, false, 0, STAKE_WAIT_STEP},
        {"6 peers on main", false, 6, true, 0, STAKE_CATCH_UP_WAIT},
        {"peers ahead", false, 1, false, 1000, STAKE_CATCH_UP_WAIT},
    };
    for (const Case& c : cases) {
        vSleeps.clear();
        minerWallet->fLocked = c.fLocked;
        minerWallet->nCoinStakeCalls = 0;
        peers.vPeers.resize(c.nPeers);
        fTestNet = !c.fMainNet;
        peerStartHeights = CRollingMedian<int32_t>(8, c.nPeersHeight);
        nLastStakeSearchSpan = 99;
        fNodeShutdown = false;
        stopAfterSleep = [] { return true; };
        StakeMintingLoop(*minerWallet);
        ASSERT_FALSE(vSleeps.empty()) << c.pszName;
        EXPECT_EQ(vSleeps[0], c.nFirstSleep) << c.pszName;
        EXPECT_EQ(minerWallet->nCoinStakeCalls, 0) << c.pszName;
        if (c.nFirstSleep == STAKE_WAIT_STEP) {
            EXPECT_EQ(nLastStakeSearchSpan.load(), 0) << c.pszName;
        }
    }
}

// With seven peers on the main network at the peers' height, the loop finds a kernel, signs the block and gets it
// accepted; the thread runs at the lowest priority except while it submits.
TEST_F(StakeTest, LoopStakesABlockThatIsAccepted) {
    peers.vPeers.resize(STAKE_MIN_PEERS_MAIN);
    fTestNet = false;
    peerStartHeights = CRollingMedian<int32_t>(8, nBestHeight);
    const uint256 hashStart = hashBestChain;
    stopAfterSleep = [hashStart] { return hashBestChain != hashStart; };
    StakeMintingLoop(*minerWallet);
    ASSERT_NE(hashBestChain, hashStart) << dataDir.ReadLog();
    CBlock tip;
    ASSERT_TRUE(tip.ReadFromDisk(pindexChainTip));
    EXPECT_TRUE(tip.IsStakeBlock());
    uint256 hashProof, target;
    {
        LOCK(cs_main);
        EXPECT_TRUE(CheckProofOfStake(tip.vtx[1], tip.nBits, hashProof, target));
    }
    // The first pass only marked the search time and slept -minersleep; the found block was followed by the
    // short pause.
    ASSERT_GE(vSleeps.size(), 2u);
    EXPECT_EQ(vSleeps.front(), DEFAULT_MINER_SLEEP);
    EXPECT_EQ(vSleeps.back(), STAKE_FOUND_PAUSE);
    EXPECT_EQ(minerWallet->mapPeerRequests.count(tip.GetHash()), 1u);
    // Where the system grants the idle class, the loop searches and sleeps in it and submits outside it.
    const bool fIdleGranted = platform::SetCurrentThreadIdlePriority();
    platform::SetCurrentThreadNormalPriority();
    EXPECT_EQ(vIdleAtSubmit, std::vector<bool>{false});
    if (fIdleGranted) {
        EXPECT_EQ(vIdleAtSleep, std::vector<bool>(vSleeps.size(), true));
    }
}

// The block the loop signs goes through the chain's own acceptance road and becomes the tip.
TEST_F(StakeTest, LoopStakesABlockThatProcessBlockAccepts) {
    SetBlockSubmitter(nullptr);
    const uint256 hashStart = hashBestChain;
    stopAfterSleep = [hashStart] { return hashBestChain != hashStart; };
    StakeMintingLoop(*minerWallet);
    ASSERT_NE(hashBestChain, hashStart) << dataDir.ReadLog();
    CBlock tip;
    ASSERT_TRUE(tip.ReadFromDisk(pindexChainTip));
    EXPECT_TRUE(tip.IsStakeBlock());
    EXPECT_TRUE(pindexChainTip->IsStakeEntry());
}

// A wallet whose coinstake search throws, as a broken wallet or a failed allocation would.
class CThrowingMinerWallet : public CTestMinerWallet {
public:
    using CTestMinerWallet::CTestMinerWallet;
    bool fThrowUnknown = false; // a value of no exception type instead of a std::runtime_error

    bool CreateCoinStake(uint32_t, int64_t, int64_t, CTransaction&, CKey&) override {
        ++nCoinStakeCalls;
        if (fThrowUnknown) throw 7;
        throw std::runtime_error("coin selection broke");
    }
};

TEST_F(StakeTest, ThreadEntryLogsItsStartAndNormalEnd) {
    minerWallet->fLocked = true;
    int nRunningInside = -1;
    stopAfterSleep = [&nRunningInside] {
        nRunningInside = nThreadsRunning[THREAD_MINER];
        return true;
    };
    const std::string log = LoggedText([&] { ThreadStakeMiner(minerWallet.get()); });
    EXPECT_EQ(log, "ThreadStakeMiner started\nThreadStakeMiner exiting, 0 threads remaining\n");
    EXPECT_EQ(nRunningInside, 1);
    EXPECT_EQ(nThreadsRunning[THREAD_MINER].load(), 0);
}

// An exception out of the loop is logged, written to standard error and kept as the status warning under the
// entry's name, and then passed on unchanged, without the exit line and with the thread no longer counted.
TEST_F(StakeTest, ThreadEntryReportsAnExceptionAndPassesItOn) {
    const std::runtime_error error("coin selection broke");
    const struct Case {
        bool fUnknown;
        std::string report;
    } cases[] = {
        {false, FormatExceptionText(&error, "ThreadStakeMiner()")},
        {true, FormatExceptionText(nullptr, "ThreadStakeMiner()")},
    };
    for (const Case& c : cases) {
        CThrowingMinerWallet wallet(keystore, FixtureKey(1));
        wallet.fThrowUnknown = c.fUnknown;
        nStakeSearchedUntil = 0;
        bool fPassedOn = false;
        testing::internal::CaptureStderr();
        const std::string log = LoggedText([&] {
            try {
                ThreadStakeMiner(&wallet);
            } catch (const std::runtime_error& e) {
                fPassedOn = !c.fUnknown && std::string(e.what()) == "coin selection broke";
            } catch (int n) {
                fPassedOn = c.fUnknown && n == 7;
            }
        });
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string banner = "\n\n************************\n" + c.report + "\n";
        EXPECT_TRUE(fPassedOn) << c.report;
        EXPECT_EQ(wallet.nCoinStakeCalls, 1);
        EXPECT_EQ(log.rfind("ThreadStakeMiner started\n", 0), 0u) << log;
        EXPECT_NE(log.find(banner), std::string::npos) << log;
        EXPECT_EQ(log.find("exiting"), std::string::npos) << log;
        EXPECT_EQ(err, banner);
        EXPECT_EQ(GetStatusWarning(), c.report);
        EXPECT_EQ(nThreadsRunning[THREAD_MINER].load(), 0);
    }
}

// Started as the node starts it, the staking thread's exception ends the process, after its report.
TEST_F(StakeTest, ExceptionOnTheStakingThreadEndsTheProcessAfterItsReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CThrowingMinerWallet wallet(keystore, FixtureKey(1));
    struct CRun {
        CMinerWallet* pwallet;
        std::promise<void> returned; // set only when the entry returns instead
    } run{&wallet, {}};
    EXPECT_DEATH(
        {
            ASSERT_TRUE(StartDetachedThread(
                [](void* p) {
                    CRun& r = *static_cast<CRun*>(p);
                    ThreadStakeMiner(r.pwallet);
                    r.returned.set_value();
                },
                &run));
            run.returned.get_future().wait();
        },
        "EXCEPTION: std::runtime_error.*coin selection broke.*in ThreadStakeMiner\\(\\)");
}

// The real sleep returns at once when shutdown is requested, and does not wait at all for 0.
TEST(SleepMillisecondsTest, WakesOnShutdown) {
    SetMillisecondSleeper(nullptr);
    fNodeShutdown = true;
    WakeShutdownSleepers();
    SleepMilliseconds(3600 * 1000); // would hang the test if the flag were not seen
    SleepMilliseconds(0);
    fNodeShutdown = false;

    // A sleeper already waiting is woken by the shutdown rather than by its hour running out.
    std::thread sleeperThread([] { SleepMilliseconds(3600 * 1000); });
    fNodeShutdown = true;
    WakeShutdownSleepers();
    sleeperThread.join();
    fNodeShutdown = false;
}

} // namespace
