// Median of the most recent samples: the peer time-offset filter and the peers' reported chain heights.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

template <typename T> class CRollingMedian {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 8, "signed integer samples");

    std::deque<T> vValues;  // in arrival order
    std::vector<T> vSorted; // the same, ascending
    unsigned int nCapacity;

public:
    // Never empty: it starts with one sample, which counts like any other until it is rolled out.
    CRollingMedian(unsigned int nCapacityIn, T initialValue) : nCapacity(nCapacityIn > 0 ? nCapacityIn : 1) {
        vValues.push_back(initialValue);
        vSorted.push_back(initialValue);
    }

    void AddSample(T value) {
        while (vValues.size() >= nCapacity)
            vValues.pop_front();
        vValues.push_back(value);
        vSorted.assign(vValues.begin(), vValues.end());
        std::sort(vSorted.begin(), vSorted.end());
    }

    // The middle sample; for an even count the mean of the two middle ones, truncated toward zero. The mean
    // is taken in a wider type: peers choose the samples, and their sum must not overflow.
    T Median() const {
        size_t n = vSorted.size();
        if (n % 2 == 1) return vSorted[n / 2];
        using Wide = std::conditional_t<(sizeof(T) < 8), int64_t, __int128>;
        return static_cast<T>((static_cast<Wide>(vSorted[n / 2 - 1]) + static_cast<Wide>(vSorted[n / 2])) / 2);
    }

    size_t size() const { return vValues.size(); }
    std::vector<T> sorted() const { return vSorted; }
};
