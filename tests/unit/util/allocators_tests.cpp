/*
 * Tests that pages holding secrets are locked while in use, unlocked when their last user goes,
 * and wiped before that unlock. A recording locker stands in for the system calls in both halves.
 * The manager tests hand it to a manager of their own and compare the lock events of each step
 * with a script, using addresses that are never read. The fixture tests install it behind the
 * process-wide manager, then use real strings, byte vectors and raw buffers whose allocations
 * reach it. There an unlock hook reads the memory between wipe and free, and an empty map of
 * locked pages at the end shows that locks and unlocks were balanced.
 */
#include "util/allocators.h"
#include "util/lockedbuffer.h"

#include <gtest/gtest.h>

#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records every lock and unlock instead of calling the system, so that reference counts can be checked exactly and
// ranges need not be real memory.
class CRecordingPageLocker : public CPageLocker {
public:
    // The page size must match the one given to the manager under test, since Note checks calls
    // against it and the event names are computed by dividing by it.
    explicit CRecordingPageLocker(std::size_t nPageSizeIn) : nPageSize(nPageSizeIn) {}

    bool Lock(const void* p, std::size_t n) override {
        Note(p, n);
        const auto page = reinterpret_cast<std::uintptr_t>(p);
        vEvents.push_back("L" + std::to_string((page - nBase) / nPageSize));
        // The count goes up on each call, so a second lock of a held page leaves 2 here and one
        // unlock would not clear the entry.
        mapLocked[page]++;
        return true;
    }
    bool Unlock(const void* p, std::size_t n) override {
        Note(p, n);
        const auto page = reinterpret_cast<std::uintptr_t>(p);
        vEvents.push_back("U" + std::to_string((page - nBase) / nPageSize));
        // An unlock without a lock creates an entry at 0 and takes it to -1. The entry then stays
        // in the map, so a final check that the map is empty catches surplus unlocks as well as
        // missing ones.
        if (--mapLocked[page] == 0) mapLocked.erase(page);
        // Runs after the map is updated but before control returns to the manager, so the hook
        // sees the memory as it is at the moment of unlocking.
        if (onUnlock) onUnlock(page);
        return true;
    }

    // Events since the last call, as "L<page>" / "U<page>" with pages counted from nBase.
    std::vector<std::string> Take() { return std::exchange(vEvents, {}); }

    std::size_t nPageSize;
    // Subtracted from addresses so that the scripts can say "L0" for the first page. The fixture
    // leaves it at 0, because its tests check only whether there were events, not their page
    // numbers.
    std::uintptr_t nBase = 0;
    // Pages currently locked, with how often each was locked; a page locked twice without an unlock is a fault.
    std::map<std::uintptr_t, int> mapLocked;
    // Counted here and compared with 0 at the end of a test, so a malformed call does not
    // interrupt the sequence being recorded.
    int nBadCalls = 0;
    // Optional; an empty function is skipped. A hook that reads a block must be reset once that
    // block is freed, or a later unlock would make it read freed memory.
    std::function<void(std::uintptr_t page)> onUnlock;

private:
    // The manager locks whole single pages, one call each.
    void Note(const void* p, std::size_t n) {
        if (n != nPageSize || reinterpret_cast<std::uintptr_t>(p) % nPageSize != 0) nBadCalls++;
    }
    std::vector<std::string> vEvents;
};

// Page size for the managers the tests build themselves. It is independent of the system's page
// size, which the fixture asks for separately.
constexpr std::size_t PAGE = 4096;
// A made-up, page-aligned address: the recording locker never touches the memory.
constexpr std::uintptr_t BASE = 0x40000000;

// The result is good for address arithmetic only and must not be dereferenced. The base is a
// multiple of 64 KiB too, so the larger page size also starts on a boundary.
const void* At(std::size_t nOffset) { return reinterpret_cast<const void*>(BASE + nOffset); }

// One call on the manager and the exact events it must cause. Events are taken after each step, so
// an empty list means that this step touched no page's lock state, for example because another
// range still holds the page.
struct Step {
    char op; // 'A' acquire, 'R' release
    std::size_t nOffset;
    std::size_t n;
    std::vector<std::string> expect;
};

// The steps run in order against a fresh manager and must release all they acquire, since the test
// expects no locked page after the last one.
struct RangeCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(PageLockManager, ReferenceCounts) {
    // Offsets count from the base address. In the overlap case the first range covers bytes 100 to
    // 8291, pages 0 to 2, and the second covers 8202 to 12297, pages 2 and 3. Page 2 thus has a
    // count of 2: the second acquire locks just page 3, and the first release unlocks just pages 0
    // and 1.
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
        // A new locker and manager per case keep the counts of one script out of the next. The
        // locker is declared first so that it outlives the manager that refers to it.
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
    // The two bytes lie on pages 0 and 1. Page 0 is already held by the first range, so its count
    // rises to 2 and only page 1 is locked.
    manager.AcquireRange(At(nPage - 1), 2);
    EXPECT_EQ(locker.Take(), (std::vector<std::string>{"L1"}));
    manager.ReleaseRange(At(PAGE - 1), 5000);
    manager.ReleaseRange(At(nPage - 1), 2);
    // The first release takes page 0 from 2 to 1 and causes no event; the second takes both pages
    // to 0, so both unlocks appear here together.
    EXPECT_EQ(locker.Take(), (std::vector<std::string>{"U0", "U1"}));
    EXPECT_EQ(locker.nBadCalls, 0);
}

TEST(PageLockManagerDeathTest, PageSizeMustBeAPowerOfTwo) {
    // A power of two shares no bit with the number below it, while these do: 4097 & 4096 is 4096,
    // and 6144 & 6143 is 4096. Such a size would break the masking that rounds an address down to
    // its page.
    for (std::size_t nPage : {std::size_t(3000), std::size_t(4097), std::size_t(6144)}) {
        SCOPED_TRACE(nPage);
        CRecordingPageLocker locker(nPage);
        EXPECT_DEATH(CPageLockManager(locker, nPage), "!\\(page_size & \\(page_size-1\\)\\)");
    }
    // Zero needs a check of its own, because 0 & (0 - 1) is 0 and so passes the power-of-two test.
    CRecordingPageLocker locker(0);
    EXPECT_DEATH(CPageLockManager(locker, 0), "page_size != 0");
}

TEST(PageLockManagerDeathTest, ReleasingAnUnacquiredPageIsFatal) {
    // A regular expression matched against the error output of the dying process, hence the
    // escaped parentheses. It ties the test to the text of the assertion in the manager.
    const char* const pszText = "it != histogram.end\\(\\)";
    EXPECT_DEATH(
        {
            CRecordingPageLocker locker(PAGE);
            CPageLockManager manager(locker, PAGE);
            manager.ReleaseRange(At(0), 1);
        },
        pszText);
    // The first release takes the count to 0 and drops the page's entry, so the second finds
    // nothing to count down.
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
    // SetPageLocker hands back the locker it replaces, and its address is kept for TearDown. The
    // recording locker is a member of the fixture, so it has to be taken out again before the
    // fixture is destroyed.
    void SetUp() override { pPrevious = &CPageLockManager::Instance().SetPageLocker(locker); }
    void TearDown() override { CPageLockManager::Instance().SetPageLocker(*pPrevious); }

    // Every page that [p, p + n) touches is currently locked.
    bool AllPagesLocked(const void* p, std::size_t n) const {
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        // The mask rounds down to a page start and relies on a power-of-two page size. With
        // 4096-byte pages, a block at 0x1010 of 0x2000 bytes ends at 0x3010, so pages 0x1000,
        // 0x2000 and 0x3000 are looked up.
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
        // The start and length are captured by value because the hook outlives this call. It stays
        // installed until the caller resets it.
        locker.onUnlock = [this, start, n](std::uintptr_t page) {
            // Clips the page to the block. For 0x200 bytes at 0x1f00 and 4096-byte pages, page
            // 0x1000 gives 0x1f00 to 0x2000 and page 0x2000 gives 0x2000 to 0x2100. A page outside
            // the block gives an empty range and adds nothing to the count.
            const std::uintptr_t from = std::max(start, page), to = std::min(start + n, page + nPage);
            for (std::uintptr_t a = from; a < to; a++) {
                if (*reinterpret_cast<const unsigned char*>(a) != 0) fWatchedAllZero = false;
                nWatchedBytesChecked++;
            }
        };
    }

    // The block [p, p + nBlock) of the object is locked; deleting the object wipes every byte of it before its
    // pages are unlocked, and leaves no page locked.
    template <typename T> void DeleteAndExpectWiped(T* pObject, const unsigned char* p, std::size_t nBlock) {
        EXPECT_TRUE(AllPagesLocked(p, nBlock));
        WatchWipe(p, nBlock);
        delete pObject;
        // The flag alone would stay true if no unlock ever ran, so the count proves that the whole
        // block was looked at. This needs the block to be the last user of its pages: a page
        // shared with another live secret would not be unlocked, and the count would fall short.
        EXPECT_EQ(nWatchedBytesChecked, nBlock);
        EXPECT_TRUE(fWatchedAllZero);
        EXPECT_TRUE(locker.mapLocked.empty());
        locker.onUnlock = nullptr;
    }

    // The characters of s are not stored inside the string object itself.
    static bool OutsideObject(const CLockedString& s) {
        // The built-in < gives no dependable answer for pointers into unrelated objects, whereas
        // std::less is guaranteed to order them all.
        const std::less<const void*> less;
        const void* pObject = &s;
        const void* pObjectEnd = reinterpret_cast<const char*>(&s) + sizeof(s);
        return less(s.data(), pObject) || !less(s.data(), pObjectEnd);
    }

    // The process-wide manager works with the system's page size.
    const std::size_t nPage = platform::PageSize();
    CRecordingPageLocker locker{nPage};
    CPageLocker* pPrevious = nullptr;
    std::size_t nWatchedBytesChecked = 0;
    bool fWatchedAllZero = true;
};

TEST_F(LockedAllocatorTest, BytesAreLockedWhileAliveAndWipedBeforeFree) {
    // With 4 KiB pages, 5000 bytes touch at least two pages and 3 * PAGE + 7 at least four, so the
    // wipe is also checked across page boundaries.
    for (std::size_t n : {std::size_t(1), std::size_t(32), std::size_t(5000), std::size_t(3 * PAGE + 7)}) {
        SCOPED_TRACE(n);
        auto* pSecret = new CLockedBytes(n, 0xA5);
        const unsigned char* p = pSecret->data();
        // The capacity, not the size, is the length of the allocated block. Pointer and length are
        // read now because the object is gone when they are compared.
        const std::size_t nBlock = pSecret->capacity();
        DeleteAndExpectWiped(pSecret, p, nBlock);
    }
}

TEST_F(LockedAllocatorTest, StringIsLockedAndWiped) {
    // 1 and 15 characters would fit inside a std::string object itself; 16 and 300 need its heap block.
    for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(300)}) {
        SCOPED_TRACE(n);
        auto* pPassphrase = new CLockedString(n, 'x');
        const auto* p = reinterpret_cast<const unsigned char*>(pPassphrase->data());
        EXPECT_TRUE(OutsideObject(*pPassphrase));
        // The extra byte is the terminating NUL, which belongs to the block but is not part of the
        // capacity.
        const std::size_t nBlock = pPassphrase->capacity() + 1;
        EXPECT_GE(nBlock, n + 1);
        DeleteAndExpectWiped(pPassphrase, p, nBlock);
    }
}

// Whatever a string goes through, its characters stay in a locked block outside the string object, followed by a
// NUL; characters it drops are wiped at once; every lock is matched by an unlock.
TEST_F(LockedAllocatorTest, StringOperationsKeepTextInLockedMemory) {
    const char* const SHORT15 = "fifteen chars!!";
    auto fLocked = [this](const CLockedString& s) {
        return OutsideObject(s) && AllPagesLocked(s.data(), s.size() + 1) && s.c_str()[s.size()] == '\0';
    };
    // Reads through a raw pointer into a string's buffer, so it may be used only while the string
    // still owns that same block.
    auto fWiped = [](const char* p, std::size_t n) { return std::all_of(p, p + n, [](char c) { return c == 0; }); };
    // Each operation starts with an empty string and must leave the expected text in it; the
    // checks common to all cases follow in the loop.
    struct OpCase {
        const char* name;
        std::function<void(CLockedString& s)> op;
        const char* expect;
    };
    const OpCase cases[] = {
        {"one character from text", [](CLockedString& s) { s = "k"; }, "k"},
        {"fifteen characters constructed and moved in", [&](CLockedString& s) { s = CLockedString(SHORT15); }, SHORT15},
        {"copy constructed and copy assigned",
         [&](CLockedString& s) {
             const CLockedString a(SHORT15);
             const CLockedString b(a);
             EXPECT_TRUE(fLocked(b));
             EXPECT_NE(b.data(), a.data());
             s = b;
         },
         SHORT15},
        {"move constructed; the source is empty and usable again",
         [&](CLockedString& s) {
             CLockedString a("k");
             CLockedString b(std::move(a));
             EXPECT_TRUE(a.empty());
             EXPECT_STREQ(a.c_str(), "");
             a += "z";
             EXPECT_TRUE(fLocked(a));
             EXPECT_EQ(a, "z");
             s = std::move(b);
         },
         "k"},
        {"copy assigned over longer text wipes the rest",
         [&](CLockedString& s) {
             s = "k";
             CLockedString t(300, 'y');
             const char* q = t.data();
             t = s;
             // If the assignment had replaced the block, q would dangle. ASSERT leaves the lambda
             // before the next line reads through it, though the loop still goes on to its own
             // checks.
             ASSERT_EQ(t.data(), q);
             // Index 0 holds 'k' and index 1 the new NUL. The remaining 299 bytes, up to and
             // including the old terminator at index 300, must be zero.
             EXPECT_TRUE(fWiped(q + 2, 299));
             s = t;
         },
         "k"},
        {"clear wipes and the string is reused",
         [&](CLockedString& s) {
             s = SHORT15;
             const char* p = s.data();
             s.clear();
             EXPECT_TRUE(s.empty());
             EXPECT_TRUE(fWiped(p, 15));
             s += "ab";
         },
         "ab"},
        {"resize down wipes the tail, resize up fills",
         [&](CLockedString& s) {
             s = SHORT15;
             const char* p = s.data();
             s.resize(3);
             EXPECT_TRUE(fWiped(p + 3, 12));
             s.resize(5, '-');
         },
         "fif--"},
        {"reserve then push_back onto an empty string",
         [](CLockedString& s) {
             s.reserve(100);
             EXPECT_GE(s.capacity(), 100u);
             for (char c : std::string("abc"))
                 s.push_back(c);
             s += 'd';
         },
         "abcd"},
        {"append, also from itself",
         [](CLockedString& s) {
             s = "ab";
             s += s;
             // The source lies in the string's own buffer, which may be replaced while growing.
             // The text goes from "ab" to "abab", and the two characters from index 1, "ba", make
             // it "ababba".
             s.append(s.data() + 1, 2);
             s += std::string("xyz");
             s.append(3, '!');
             s.append(std::string_view("12"));
         },
         "ababbaxyz!!!12"},
        {"assign from its own characters",
         [](CLockedString& s) {
             s = "abcdef";
             // The source overlaps the destination here and in the second assign: "abcdef" from
             // index 2 gives "cdef", and two characters from index 1 of that give "de".
             s.assign(s.begin() + 2, s.end());
             EXPECT_EQ(s, "cdef");
             s.assign(s.data() + 1, 2);
         },
         "de"},
        {"ranges of plain and non-contiguous iterators",
         [](CLockedString& s) {
             const std::string src = "range";
             // List iterators cannot be subtracted, so the range functions must find the length by
             // some other way than last - first.
             const std::list<char> lst = {'!', '?'};
             s.assign(src.begin(), src.end());
             s.append(lst.begin(), lst.end());
             EXPECT_EQ(CLockedString(lst.begin(), lst.end()), "!?");
         },
         "range!?"},
        {"indexing writes in place",
         [](CLockedString& s) {
             s = "abc";
             s[1] = 'X';
             EXPECT_EQ(static_cast<const CLockedString&>(s)[2], 'c');
         },
         "aXc"},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Lives in an inner block so that it is destroyed before the check for leftover locks
            // below.
            CLockedString s;
            c.op(s);
            EXPECT_EQ(s, c.expect);
            EXPECT_EQ(std::string_view(s), c.expect);
            EXPECT_EQ(std::string(s.begin(), s.end()), c.expect);
            EXPECT_TRUE(fLocked(s));
        }
        EXPECT_TRUE(locker.mapLocked.empty());
    }
    EXPECT_EQ(locker.nBadCalls, 0);
}

TEST_F(LockedAllocatorTest, EmptyStringLocksNothing) {
    CLockedString s;
    const CLockedString t = s;
    CLockedString u = std::move(s);
    u = t;
    u.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_STREQ(t.c_str(), "");
    EXPECT_EQ(t, "");
    EXPECT_EQ(t, CLockedString());
    // Checked before the last comparison, whose one-character temporary does need a locked block.
    EXPECT_TRUE(locker.Take().empty());
    EXPECT_NE(t, CLockedString("a"));
}

TEST_F(LockedAllocatorTest, GrowingCopyingAndMovingStayBalanced) {
    {
        CLockedBytes a;
        // Repeated growth moves the contents through a series of blocks, and each abandoned one
        // must give back its page counts.
        for (int i = 0; i < 20000; i++)
            a.push_back(static_cast<unsigned char>(i));
        CLockedBytes b = a;
        CLockedBytes c = std::move(a);
        b.resize(3);
        b.shrink_to_fit();
        // shrink_to_fit is only a request, so the check uses whatever capacity results instead of
        // assuming 3.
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

TEST_F(LockedAllocatorTest, RawLockedBufferIsLockedWhileHeldAndWipedBeforeItsPagesGo) {
    // One and a half pages always touch at least two pages, wherever the block starts.
    const std::size_t nBlock = 3 * nPage / 2;
    unsigned char* p = SecureAllocLocked(nBlock);
    EXPECT_TRUE(AllPagesLocked(p, nBlock));
    EXPECT_TRUE(std::all_of(p, p + nBlock, [](unsigned char c) { return c == 0; }));
    // The buffer arrives zeroed, so it has to be filled with something else for the wipe to be
    // observable.
    std::fill(p, p + nBlock, 0xa5);
    WatchWipe(p, nBlock);
    SecureFreeLocked(p, nBlock);
    EXPECT_EQ(nWatchedBytesChecked, nBlock);
    EXPECT_TRUE(fWatchedAllZero);
    EXPECT_TRUE(locker.mapLocked.empty());
    locker.onUnlock = nullptr;

    // Discards the events of the block above, so that the next check sees just those of the null
    // pointer.
    locker.Take();
    SecureFreeLocked(nullptr, 16); // only "freed"
    EXPECT_TRUE(locker.Take().empty());
}

} // namespace
