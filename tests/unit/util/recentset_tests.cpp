#include "util/recentset.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// One step of a scenario: "+x" inserts x and expects it to be new, "=x" inserts x and expects it to be known
// already, "-x" erases x, "#n" sets the capacity to n.
struct Scenario {
    const char* name;
    size_t nCapacity;
    std::vector<std::string> steps;
    std::vector<char> expectMembers; // in order
};

std::vector<char> Members(const CRecentSet<char>& set) { return std::vector<char>(set.begin(), set.end()); }

TEST(RecentSet, Scenarios) {
    const Scenario cases[] = {
        {"oldest is forgotten", 3, {"+a", "+b", "+c", "+d"}, {'b', 'c', 'd'}},
        {"forgetting follows arrival, not value", 3, {"+d", "+c", "+b", "+a", "+e"}, {'a', 'b', 'e'}},
        {"known insert changes nothing", 3, {"+a", "+b", "+c", "+d", "=b", "+e"}, {'c', 'd', 'e'}},
        {"capacity 0 never forgets", 0, {"+a", "+b", "+c", "+d", "+e", "=a"}, {'a', 'b', 'c', 'd', 'e'}},
        {"capacity 1", 1, {"+a", "+b", "=b", "+c"}, {'c'}},
        // The erased b still holds a place in the queue, so c pushes a out although only a is a member.
        {"erased element keeps its arrival", 2, {"+a", "+b", "-b", "+c"}, {'c'}},
        // a was inserted again after its erasure; its first arrival reaching the front removes it once more.
        {"erase then reinsert is forgotten early", 3, {"+a", "+b", "-a", "+a", "+c"}, {'b', 'c'}},
        {"first arrival removes the reinserted member", 2, {"+a", "-a", "+a", "+b"}, {'b'}},
        // The oldest arrival is the element being inserted again: it must end up a member.
        {"reinsert whose old arrival is at the front", 1, {"+a", "-a", "+a"}, {'a'}},
        {"reinsert at the front with room for two", 2, {"+a", "+b", "-a", "-b", "+a", "+b"}, {'a', 'b'}},
        {"erase of a non-member", 2, {"+a", "-z", "+b"}, {'a', 'b'}},
        {"smaller capacity drops oldest", 5, {"+a", "+b", "+c", "+d", "+e", "#2"}, {'d', 'e'}},
        {"smaller capacity then inserts", 5, {"+a", "+b", "+c", "#2", "+d"}, {'c', 'd'}},
        {"larger capacity keeps all", 2, {"+a", "+b", "#4", "+c", "+d"}, {'a', 'b', 'c', 'd'}},
        {"capacity 0 keeps all", 2, {"+a", "+b", "#0", "+c", "+d"}, {'a', 'b', 'c', 'd'}},
        {"capacity trim counts queued arrivals", 5, {"+a", "+b", "-b", "+c", "#2"}, {'c'}},
        {"capacity trim repeats erasure", 5, {"+a", "-a", "+a", "+b", "#2"}, {'b'}},
    };
    for (const Scenario& c : cases) {
        SCOPED_TRACE(c.name);
        CRecentSet<char> set(c.nCapacity);
        for (const std::string& step : c.steps) {
            SCOPED_TRACE(step);
            ASSERT_EQ(step.size(), 2u);
            const char x = step[1];
            switch (step[0]) {
            case '+':
            case '=': {
                auto [it, fNew] = set.insert(x);
                EXPECT_EQ(fNew, step[0] == '+');
                ASSERT_NE(it, set.end());
                EXPECT_EQ(*it, x);
                EXPECT_EQ(set.count(x), 1u);
                break;
            }
            case '-':
                set.erase(x);
                EXPECT_EQ(set.count(x), 0u);
                break;
            case '#':
                set.SetCapacity(static_cast<size_t>(x - '0'));
                break;
            default:
                FAIL() << "bad step";
            }
        }
        EXPECT_EQ(Members(set), c.expectMembers);
        EXPECT_EQ(set.size(), c.expectMembers.size());
    }
}

TEST(RecentSet, LookupsAndClear) {
    CRecentSet<int> set(2);
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.GetCapacity(), 2u);
    set.insert(1);
    set.insert(2);
    EXPECT_EQ(*set.find(2), 2);
    EXPECT_EQ(set.find(3), set.end());
    EXPECT_EQ(set.erase(2), 1u);
    EXPECT_EQ(set.erase(2), 0u);

    // clear empties the arrival queue too: three fresh inserts keep the last two, not fewer.
    set.clear();
    EXPECT_TRUE(set.empty());
    set.insert(5);
    set.insert(6);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{5, 6}));
    set.insert(7);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{6, 7}));
}

TEST(RecentSet, LargeCapacityKeepsExactlyTheNewest) {
    const int nCapacity = 5000;
    CRecentSet<int> set(nCapacity);
    for (int i = 0; i < 3 * nCapacity; i++)
        ASSERT_TRUE(set.insert(i).second);
    ASSERT_EQ(set.size(), static_cast<size_t>(nCapacity));
    EXPECT_EQ(*set.begin(), 2 * nCapacity);
    EXPECT_EQ(*std::prev(set.end()), 3 * nCapacity - 1);
}

} // namespace
