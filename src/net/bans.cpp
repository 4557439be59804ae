/*
 * Adds up a peer's misbehaviour score and, once it reaches -banscore, records a ban for its
 * address and disconnects it. IsAddressBanned compares the recorded end with the clock.
 */
#include "net/bans.h"

#include "net/node.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/time.h"

#include <cstdint>
#include <limits>

CRecursiveMutex cs_setBanned;
std::map<CNetAddr, int64_t> setBanned;

namespace {

// a + b for a score or a time, stopping at the type's end instead of wrapping.
template <typename T> T SaturatingAdd(T a, int64_t b) {
    const int64_t nMax = std::numeric_limits<T>::max();
    const int64_t nMin = std::numeric_limits<T>::min();
    // Tested by subtraction, so the check cannot overflow itself: for int32_t, 2147483000 plus
    // 1000 exceeds the limit, as 2147483000 > 2147482647, and gives 2147483647.
    if (b > 0 && a > nMax - b) return static_cast<T>(nMax);
    if (b < 0 && a < nMin - b) return static_cast<T>(nMin);
    return static_cast<T>(a + b);
}

} // namespace

bool CNetNode::Misbehaving(unsigned int nHowMuch) {
    // Local peers gain no score at all.
    if (addr.IsLocal()) {
        DebugLogPrintf("Warning: Local node %s misbehaving (delta: %u)!\n", addrName.c_str(), nHowMuch);
        return false;
    }

    const int32_t nOld = nMisbehavior;
    const int32_t nNew = SaturatingAdd<int32_t>(nOld, nHowMuch);
    nMisbehavior = nNew;
    if (nNew < GetOptionInt64("-banscore", DEFAULT_BAN_SCORE)) {
        DebugLogPrintf("Misbehaving: %s (%d -> %d)\n", addr.Format().c_str(), nOld, nNew);
        return false;
    }

    const int64_t nBanEnd = SaturatingAdd<int64_t>(GetUnixTime(), GetOptionInt64("-bantime", DEFAULT_BAN_TIME));
    DebugLogPrintf("Misbehaving: %s (%d -> %d) DISCONNECTING\n", addr.Format().c_str(), nOld, nNew);
    {
        LOCK(cs_setBanned);
        int64_t& nEnd = setBanned[CNetAddr(addr)];
        // A new entry starts at 0, and an existing ban is only ever extended, never shortened.
        if (nEnd < nBanEnd) nEnd = nBanEnd;
    }
    Disconnect();
    return true;
}

void CNetNode::Misbehaving(int nHowMuch) {
    // Negative amounts are dropped; converted to unsigned, they would become huge scores.
    if (nHowMuch >= 0) (void)Misbehaving(static_cast<unsigned int>(nHowMuch));
}

bool IsAddressBanned(const CNetAddr& ip) {
    LOCK(cs_setBanned);
    const auto it = setBanned.find(ip);
    return it != setBanned.end() && GetUnixTime() < it->second;
}
