// Clocks, the network-adjusted clock and its peer time-offset filter.
//
// Every clock of the node reads the runtime clock below, which tests pin with SetMockTime: staking, stake
// modifiers, flash hours and peer timing all follow it.
#pragma once

#include "util/rollingmedian.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The usual pattern for FormatUtcDateTime.
inline constexpr const char UTC_TIMESTAMP_FORMAT[] = "%Y-%m-%d %H:%M:%S UTC";

// Seconds, milliseconds and microseconds since 1970-01-01 UTC.
int64_t GetUnixTime();
int64_t GetTimeMillisecs();
int64_t GetTimeMicrosecs();

// Pins every clock above to the given time; 0 lets them follow the system clock again.
void SetMockTime(int64_t nUnixTime);
void SetMockTimeMicros(int64_t nUnixTimeMicros);

// strftime of the time in UTC; the result is at most 199 characters.
std::string FormatUtcDateTime(const char* pszFormat, int64_t nTime);

// Corrects the local clock by the median of the clock offsets that peers report. The median is trusted only
// within MAX_TRUSTED_OFFSET seconds; beyond that the local clock is used and, once per process, the user is
// warned when no peer is close to the local clock.
class CTimeOffsetFilter {
public:
    static constexpr unsigned int MAX_SAMPLES = 200;
    static constexpr size_t MIN_SAMPLES = 5;
    // Just under 70 minutes.
    static constexpr int64_t MAX_TRUSTED_OFFSET = 4199;
    // A peer within this many seconds of the local clock (but not exactly on it) shows the clock is right.
    static constexpr int64_t CLOSE_PEER_SECONDS = 300;

    CTimeOffsetFilter();

    // The time a peer reported in its "version" message. strAddress is the peer's address without the port:
    // each address counts once for the life of the process.
    void AddSample(const std::string& strAddress, int64_t nPeerTime);

    int64_t GetOffset() const { return nTimeOffset.load(std::memory_order_relaxed); }
    std::vector<int64_t> GetSortedSamples() const;
    bool ClockWarningGiven() const;

private:
    mutable std::mutex cs_filter;
    std::set<std::string> setKnownAddresses;
    CRollingMedian<int64_t> samples;
    bool fClockWarningGiven = false;
    // Read by any thread without a lock.
    std::atomic<int64_t> nTimeOffset{0};
};

// The process-wide filter behind the network-adjusted clock.
CTimeOffsetFilter& NetworkTimeFilter();

// Called by the handling of a peer's "version" message when -synctime is on.
void AddPeerTimeSample(const std::string& strAddress, int64_t nPeerTime);
int64_t GetNetworkTimeOffset();
int64_t GetNetworkAdjustedTime();
