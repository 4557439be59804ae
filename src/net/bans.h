// Banned network addresses. A peer whose misbehaviour score (CNetNode::Misbehaving) reaches -banscore has its
// address banned for -bantime seconds; inbound connections from a banned address are refused and none is
// opened to one. The list lives as long as the process: it is not saved, and an entry whose time has passed
// stays but no longer bans.
#pragma once

#include "net/netaddr.h"
#include "util/sync.h"

#include <cstdint>
#include <map>

// -banscore: the misbehaviour score at which a peer is banned.
inline constexpr int64_t DEFAULT_BAN_SCORE = 100;
// -bantime: seconds a ban lasts (one day).
inline constexpr int64_t DEFAULT_BAN_TIME = 86400;

// Taken last: nothing is locked while it is held.
extern CRecursiveMutex cs_setBanned;
// Address (the port does not matter) -> end of its ban, seconds since 1970.
extern std::map<CNetAddr, int64_t> setBanned GUARDED_BY(cs_setBanned);

// The address has an entry whose end is still ahead.
bool IsAddressBanned(const CNetAddr& ip);
