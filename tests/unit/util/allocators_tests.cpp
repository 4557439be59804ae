#include "util/allocators.h"

#include <gtest/gtest.h>

#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records every lock and unlock instead of calling the system, so that reference counts can be checked exactly and
// ranges need not be real memory.
class CRecordingPageLocker : public CPageLocker {
public:
    explicit CRecordingPageLocker(std::size_t nPageSizeIn) : nPageSize(nPageSizeIn) {}

    bool Lock(const void* p, std::size_t n) override {
        Note(p, n);
        const auto page = reinterpret_cast<std::uintptr_t>(p);
        vEvents.push_back("L" + std::to_string((page - nBase) / nPageSize));
        mapLocked[page]++;
        return true;
    }
    bool Unlock(const void* p, std::size_t n) override {
        Note(p, n);
        const auto page = reinterpret_cast<std::uintptr_t>(p);
        vEvents.push_back("U" + std::to_string((page - nBase) / nPageSize));
        if (--mapLocked[page] == 0) mapLocked.erase(page);
        if (onUnlock) onUnlock(page);
        return true;
    }

    // Events since the last call, as "L<page>" / "U<page>" with pages counted from nBase.
    std::vector<std::string> Take() { return std::exchange(vEvents, {}); }

    std::size_t nPageSize;
    std::uintptr_t nBase = 0;
    // Pages currently locked, with how often each was locked; a page locked twice without an unlock is a fault.
    std::map<std::uintptr_t, int> mapLocked;
    int nBadCalls = 0;
    std::function<void(std::uintptr_t page)> onUnlock;

private:
    // The manager locks whole single pages, one call each.
    void Note(const void* p, std::size_t n) {
        if (n != nPageSize || reinterpret_cast<std::uintptr_t>(p) % nPageSize != 0) nBadCalls++;
    }
    std::vector<std::string> vEvents;
};

constexpr std::size_t PAGE = 4096;
// A made-up, page-aligned address: the recording locker never touches the memory.
constexpr std::uintptr_t BASE = 0x40000000;

const void* At(std::size_t nOffset) { return reinterpret_cast<const void*>(BASE + nOffset); }

struct Step {
    char op; // 'A' acquire, 'R' release
    std::size_t nOffset;
    std::size_t n;
    std::vector<std::string> expect;
};

struct RangeCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(PageLockManager, ReferenceCounts) {
    const RangeCase cases[] = {
        {"two 16-byte secrets on one page",
         {{'A', 0, 16, {"L0"}}, {'A', 16, 16, {}}, {'R', 0, 16, {}}, {'R', 16, 16, {"U0"}}}},
        {"release order does not matter",
         {{'A', 0, 16, {"L0"}}, {'A', 16, 16, {}}, {'R', 16, 16, {}}, {'R', 0, 16, {"U0"}}}},
        {"last byte of a page is one page", {{'A', PAGE - 1, 1, {"L0"}}, {'R', PAGE - 1, 1, {"U0"}}}},
        {"two bytes across a boundary are two pages",
         {{'A', PAGE - 1, 2, {"L0", "L1"}}, {'R', PAGE - 1, 2, {"U0", "U1"}}}},
        {"a whole aligned page is one page", {{'A', PAGE, PAGE, {"L1"}}, {'R', PAGE, PAGE, {"U1"}}}},
        {"overlapping ranges share the middle page",
         {{'A', 100, 2 * PAGE, {"L0", "L1", "L2"}},
          {'A', 2 * PAGE + 10, PAGE, {"L3"}},
          {'R', 100, 2 * PAGE, {"U0", "U1"}},
          {'R', 2 * PAGE + 10, PAGE, {"U2", "U3"}}}},
        {"the same block twice counts twice",
         {{'A', 8, 8, {"L0"}}, {'A', 8, 8, {}}, {'R', 8, 8, {}}, {'R', 8, 8, {"U0"}}}},
        {"a page unlocked and locked again",
         {{'A', 0, 1, {"L0"}}, {'R', 0, 1, {"U0"}}, {'A', 0, 1, {"L0"}}, {'R', 0, 1, {"U0"}}}},
        {"zero length does nothing",
         {{'A', 0, 0, {}},
          {'R', 0, 0, {}},
          {'R', 5 * PAGE, 0, {}},
          {'A', 0, 16, {"L0"}},
          {'R', 0, 0, {}},
          {'R', 0, 16, {"U0"}}}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingPageLocker locker(PAGE);
        locker.nBase = BASE;
        CPageLockManager manager(locker, PAGE);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << step.op << " +" << step.nOffset << " n=" << step.n);
            if (step.op == 'A')
                manager.AcquireRange(At(step.nOffset), step.n);
            else
                manager.ReleaseRange(At(step.nOffset), step.n);
            EXPECT_EQ(locker.Take(), step.expect);
        }
        EXPECT_TRUE(locker.mapLocked.empty());
        EXPECT_EQ(locker.nBadCalls, 0);
    }
}

TEST(PageLockManager, LargerPageSize) {
    const std::size_t nPage = 65536;
    CRecordingPageLocker locker(nPage);
    locker.nBase = BASE;
    CPageLockManager manager(locker, nPage);
    // 5,000 bytes past a 4 KiB boundary stay within one 64 KiB page.
    manager.AcquireRange(At(PAGE - 1), 5000);
    EXPECT_EQ(locker.Take(), (std::vector<std::string>{"L0"}));
    manager.AcquireRange(At(nPage - 1), 2);
    EXPECT_EQ(locker.Take(), (std::vector<std::string>{"L1"}));
    manager.ReleaseRange(At(PAGE - 1), 5000);
    manager.ReleaseRange(At(nPage - 1), 2);
    EXPECT_EQ(locker.Take(), (std::vector<std::string>{"U0", "U1"}));
    EXPECT_EQ(locker.nBadCalls, 0);
}

TEST(PageLockManagerDeathTest, PageSizeMustBeAPowerOfTwo) {
    for (std::size_t nPage : {std::size_t(3000), std::size_t(4097), std::size_t(6144)}) {
        SCOPED_TRACE(nPage);
        CRecordingPageLocker locker(nPage);
        EXPECT_DEATH(CPageLockManager(locker, nPage), "!\\(page_size & \\(page_size-1\\)\\)");
    }
    CRecordingPageLocker locker(0);
    EXPECT_DEATH(CPageLockManager(locker, 0), "page_size != 0");
}

TEST(PageLockManagerDeathTest, ReleasingAnUnacquiredPageIsFatal) {
    const char* const pszText = "it != histogram.end\\(\\)";
    EXPECT_DEATH(
        {
            CRecordingPageLocker locker(PAGE);
            CPageLockManager manager(locker, PAGE);
            manager.ReleaseRange(At(0), 1);
        },
        pszText);
    EXPECT_DEATH(
        {
            CRecordingPageLocker locker(PAGE);
            CPageLockManager manager(locker, PAGE);
            manager.AcquireRange(At(0), 16);
            manager.ReleaseRange(At(0), 16);
            manager.ReleaseRange(At(0), 16);
        },
        pszText);
    // Released with a longer length than acquired: the second page was never counted.
    EXPECT_DEATH(
        {
            CRecordingPageLocker locker(PAGE);
            CPageLockManager manager(locker, PAGE);
            manager.AcquireRange(At(0), 16);
            manager.ReleaseRange(At(0), PAGE + 1);
        },
        pszText);
}

// Puts a recording locker behind the process-wide manager for one test.
class LockedAllocatorTest : public testing::Test {
protected:
    void SetUp() override { pPrevious = &CPageLockManager::Instance().SetPageLocker(locker); }
    void TearDown() override { CPageLockManager::Instance().SetPageLocker(*pPrevious); }

    // Every page that [p, p + n) touches is currently locked.
    bool AllPagesLocked(const void* p, std::size_t n) const {
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        for (std::uintptr_t page = start & ~(nPage - 1); page < start + n; page += nPage)
            if (!locker.mapLocked.count(page)) return false;
        return true;
    }

    // Arranges that each unlock checks the part of [p, p + n) on the unlocked page: it must already be wiped, and
    // it is still ours to read, because the block goes back to the heap only after its pages are released.
    void WatchWipe(const unsigned char* p, std::size_t n) {
        nWatchedBytesChecked = 0;
        fWatchedAllZero = true;
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        locker.onUnlock = [this, start, n](std::uintptr_t page) {
            const std::uintptr_t from = std::max(start, page), to = std::min(start + n, page + nPage);
            for (std::uintptr_t a = from; a < to; a++) {
                if (*reinterpret_cast<const unsigned char*>(a) != 0) fWatchedAllZero = false;
                nWatchedBytesChecked++;
            }
        };
    }

    // The process-wide manager works with the system's page size.
    const std::size_t nPage = platform::PageSize();
    CRecordingPageLocker locker{nPage};
    CPageLocker* pPrevious = nullptr;
    std::size_t nWatchedBytesChecked = 0;
    bool fWatchedAllZero = true;
};

TEST_F(LockedAllocatorTest, BytesAreLockedWhileAliveAndWipedBeforeFree) {
    for (std::size_t n : {std::size_t(1), std::size_t(32), std::size_t(5000), std::size_t(3 * PAGE + 7)}) {
        SCOPED_TRACE(n);
        auto* pSecret = new CLockedBytes(n, 0xA5);
        const unsigned char* p = pSecret->data();
        const std::size_t nBlock = pSecret->capacity();
        EXPECT_TRUE(AllPagesLocked(p, nBlock));
        WatchWipe(p, nBlock);
        delete pSecret;
        EXPECT_EQ(nWatchedBytesChecked, nBlock);
        EXPECT_TRUE(fWatchedAllZero);
        EXPECT_TRUE(locker.mapLocked.empty());
        locker.onUnlock = nullptr;
    }
}

TEST_F(LockedAllocatorTest, StringIsLockedAndWiped) {
    // Long enough to live on the heap rather than inside the string object.
    auto* pPassphrase = new CLockedString(300, 'x');
    const auto* p = reinterpret_cast<const unsigned char*>(pPassphrase->data());
    const std::size_t nBlock = pPassphrase->capacity() + 1;
    EXPECT_TRUE(AllPagesLocked(p, nBlock));
    WatchWipe(p, nBlock);
    delete pPassphrase;
    EXPECT_EQ(nWatchedBytesChecked, nBlock);
    EXPECT_TRUE(fWatchedAllZero);
    EXPECT_TRUE(locker.mapLocked.empty());
}

TEST_F(LockedAllocatorTest, GrowingCopyingAndMovingStayBalanced) {
    {
        CLockedBytes a;
        for (int i = 0; i < 20000; i++)
            a.push_back(static_cast<unsigned char>(i));
        CLockedBytes b = a;
        CLockedBytes c = std::move(a);
        b.resize(3);
        b.shrink_to_fit();
        EXPECT_TRUE(AllPagesLocked(b.data(), b.capacity()));
        EXPECT_TRUE(AllPagesLocked(c.data(), c.capacity()));
        CLockedString s(100, 'p');
        s += std::string(5000, 'q');
        EXPECT_TRUE(AllPagesLocked(s.data(), s.capacity() + 1));
    }
    // Every page locked on the way was unlocked exactly as often.
    EXPECT_TRUE(locker.mapLocked.empty());
    EXPECT_EQ(locker.nBadCalls, 0);
}

TEST_F(LockedAllocatorTest, EmptyBlocksLockNothing) {
    CLockedAllocator<unsigned char> alloc;
    unsigned char* p = alloc.allocate(0);
    alloc.deallocate(p, 0);
    alloc.deallocate(nullptr, 0);
    EXPECT_TRUE(locker.Take().empty());
}

} // namespace
