/*
 * Answers clock reads from one atomic mock time when it is non-zero and from the system otherwise,
 * and turns the times peers report into a correction of the local clock. A reported time becomes a
 * clamped offset from the local clock and joins the samples once per address; at odd counts from
 * MIN_SAMPLES on, the median decides the new correction. cs_filter guards the samples, the address
 * set and the warning flag, while the correction is atomic, so GetNetworkAdjustedTime adds it
 * without locking.
 */
#include "util/time.h"

#include "util/coreuisignals.h"
#include "util/logging.h"

#include <chrono>
#include <cinttypes>
#include <ctime>
#include <limits>

namespace {

// Microseconds since 1970; 0 when the clocks follow the system.
std::atomic<int64_t> nMockTimeMicros{0};

constexpr size_t FORMAT_TIME_BUFFER_SIZE = 200;

int64_t SystemTimeMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Peers choose their reported time freely; keep the difference representable and its absolute value defined.
int64_t SaturatingOffset(int64_t nPeerTime, int64_t nNow) {
    int64_t nOffset;
    // Only operands of opposite sign can overflow here, so the sign of nPeerTime tells the
    // direction: the int64 minimum less 1000 becomes minus the maximum.
    if (__builtin_sub_overflow(nPeerTime, nNow, &nOffset))
        nOffset = nPeerTime < 0 ? -std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::max();
    // A difference can land exactly on the minimum without overflowing, and Abs64 could not negate
    // it.
    if (nOffset == std::numeric_limits<int64_t>::min()) nOffset = -std::numeric_limits<int64_t>::max();
    return nOffset;
}

int64_t Abs64(int64_t n) { return n < 0 ? -n : n; }

const char CLOCK_WARNING_TEXT[] = "Warning: Please check that your computer's date and time are correct! If your "
                                  "clock is wrong Tovalint will not work properly.";

} // namespace

int64_t GetUnixTime() {
    int64_t nMock = nMockTimeMicros.load(std::memory_order_relaxed);
    if (nMock != 0) return nMock / 1000000;
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t GetTimeMillisecs() {
    int64_t nMock = nMockTimeMicros.load(std::memory_order_relaxed);
    return (nMock != 0 ? nMock : SystemTimeMicros()) / 1000;
}

int64_t GetTimeMicrosecs() {
    int64_t nMock = nMockTimeMicros.load(std::memory_order_relaxed);
    return nMock != 0 ? nMock : SystemTimeMicros();
}

void SetMockTime(int64_t nUnixTime) { nMockTimeMicros.store(nUnixTime * 1000000, std::memory_order_relaxed); }

void SetMockTimeMicros(int64_t nUnixTimeMicros) { nMockTimeMicros.store(nUnixTimeMicros, std::memory_order_relaxed); }

std::string FormatUtcDateTime(const char* pszFormat, int64_t nTime) {
    std::time_t t = static_cast<std::time_t>(nTime);
    std::tm tmUtc;
    char buf[FORMAT_TIME_BUFFER_SIZE];
    // A time beyond what the calendar can show formats as an empty text.
    if (gmtime_r(&t, &tmUtc) == nullptr) return std::string();
    // strftime returns 0 when the text and its terminator do not fit, so an overlong result comes
    // out empty, not cut.
    size_t n = std::strftime(buf, sizeof(buf), pszFormat, &tmUtc);
    return std::string(buf, n);
}

CTimeOffsetFilter::CTimeOffsetFilter() : samples(MAX_SAMPLES, 0) {}

void CTimeOffsetFilter::AddSample(const std::string& strAddress, int64_t nPeerTime) {
    int64_t nSample = SaturatingOffset(nPeerTime, GetUnixTime());
    bool fUpdated = false;
    bool fWarn = false;
    int64_t nOffset = 0;
    size_t nSamples;
    std::vector<int64_t> vSorted;
    {
        std::lock_guard<std::mutex> lock(cs_filter);
        // The insert both tests and records the address under the lock, so two threads reporting
        // it at once cannot both add a sample.
        if (!setKnownAddresses.insert(strAddress).second) return;
        samples.AddSample(nSample);
        nSamples = samples.size();
        // Only at odd counts: the median is then one real sample, not the mean of two.
        if (nSamples >= MIN_SAMPLES && nSamples % 2 == 1) {
            fUpdated = true;
            int64_t nMedian = samples.Median();
            vSorted = samples.sorted();
            if (Abs64(nMedian) <= MAX_TRUSTED_OFFSET) {
                // A median of 4199 becomes the offset; one of 4200 leaves nOffset at 0.
                nOffset = nMedian;
            } else if (!fClockWarningGiven) {
                bool fPeerClose = false;
                for (int64_t s : vSorted)
                    if (s != 0 && Abs64(s) < CLOSE_PEER_SECONDS) fPeerClose = true;
                // Set under the lock, so only one thread gets fWarn.
                if (!fPeerClose) fClockWarningGiven = fWarn = true;
            }
            // Also stored when the median is not trusted, which replaces an earlier correction
            // with 0.
            nTimeOffset.store(nOffset, std::memory_order_relaxed);
        }
    }

    // Logging and the message box run after cs_filter is released, so a handler that reads the
    // filter on this thread cannot deadlock on the non-recursive mutex.
    DebugLogPrintf("Added time data, samples %d, offset %+" PRId64 " (%+" PRId64 " minutes)\n",
                   static_cast<int>(nSamples), nSample, nSample / 60);
    if (!fUpdated) return;
    if (fWarn) {
        std::string strMessage = TranslateText(CLOCK_WARNING_TEXT);
        SetStatusWarning(strMessage);
        DebugLogPrintf("*** %s\n", strMessage.c_str());
        coreUiSignals.ShowMessageBox(strMessage + " ", "Tovalint", MSGBOX_CLOCK_WARNING);
    }
    if (fVerboseLog) {
        for (int64_t s : vSorted)
            DebugLogPrintf("%+" PRId64 "  ", s);
        DebugLogPrintf("|  ");
    }
    DebugLogPrintf("nTimeOffset = %+" PRId64 "  (%+" PRId64 " minutes)\n", nOffset, nOffset / 60);
}

std::vector<int64_t> CTimeOffsetFilter::GetSortedSamples() const {
    std::lock_guard<std::mutex> lock(cs_filter);
    return samples.sorted();
}

bool CTimeOffsetFilter::ClockWarningGiven() const {
    std::lock_guard<std::mutex> lock(cs_filter);
    return fClockWarningGiven;
}

CTimeOffsetFilter& NetworkTimeFilter() {
    // Never destroyed: peers may still report while the process exits.
    static CTimeOffsetFilter* p = new CTimeOffsetFilter;
    return *p;
}

void AddPeerTimeSample(const std::string& strAddress, int64_t nPeerTime) {
    NetworkTimeFilter().AddSample(strAddress, nPeerTime);
}

int64_t GetNetworkTimeOffset() { return NetworkTimeFilter().GetOffset(); }

// The stored offset is 0 or a trusted median, so peers can move this clock by at most 4199 seconds
// either way.
int64_t GetNetworkAdjustedTime() { return GetUnixTime() + GetNetworkTimeOffset(); }
