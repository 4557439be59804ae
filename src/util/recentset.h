// A set that remembers at most a fixed number of its most recent insertions: what a peer is already known to have
// (addresses, inventory), so that the node neither resends it nor lets the memory grow without bound.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <utility>

// The arrival queue counts insertions, not members. An element erased directly keeps its place in the queue; when
// that place reaches the front, the element is erased from the members again (even if it was inserted once more in
// the meantime). Peers only see this as an item forgotten a little early, which costs at most one resend.
template <typename T> class CRecentSet {
public:
    using key_type = T;
    using value_type = T;
    using size_type = typename std::set<T>::size_type;
    using iterator = typename std::set<T>::const_iterator;
    using const_iterator = iterator;

    // A capacity of 0 never forgets.
    explicit CRecentSet(size_type nCapacityIn = 0) : nCapacity(nCapacityIn) {}

    iterator begin() const { return setMembers.begin(); }
    iterator end() const { return setMembers.end(); }
    size_type size() const { return setMembers.size(); }
    bool empty() const { return setMembers.empty(); }
    iterator find(const T& x) const { return setMembers.find(x); }
    size_type count(const T& x) const { return setMembers.count(x); }

    // Returns the member's position and whether it was new. A new member pushes the oldest arrival out once the
    // queue holds the capacity.
    std::pair<iterator, bool> insert(const T& x) {
        iterator it = setMembers.find(x);
        if (it != setMembers.end()) return {it, false};
        // The eviction comes before the insertion: when the front arrival is x itself (erased earlier, now
        // inserted again), evicting afterwards would drop x at once and hand back a dangling position.
        if (nCapacity != 0 && queueArrivals.size() >= nCapacity) {
            setMembers.erase(queueArrivals.front());
            queueArrivals.pop_front();
        }
        it = setMembers.insert(x).first;
        queueArrivals.push_back(x);
        return {it, true};
    }

    // Removes x from the members only; its arrival stays queued.
    size_type erase(const T& x) { return setMembers.erase(x); }

    void clear() {
        setMembers.clear();
        queueArrivals.clear();
    }

    size_type GetCapacity() const { return nCapacity; }

    // A smaller non-zero capacity drops the oldest arrivals until the queue fits.
    void SetCapacity(size_type nCapacityIn) {
        nCapacity = nCapacityIn;
        if (nCapacity == 0) return;
        while (queueArrivals.size() > nCapacity) {
            setMembers.erase(queueArrivals.front());
            queueArrivals.pop_front();
        }
    }

private:
    std::set<T> setMembers;
    std::deque<T> queueArrivals;
    size_type nCapacity;
};
