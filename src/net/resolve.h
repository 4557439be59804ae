// Host texts into addresses and services: splitting off the port, overlay names, and the system resolver.
#pragma once

#include "net/netaddr.h"

#include <atomic>
#include <string>
#include <vector>

// Whether host names may be looked up (-dns); false until start-up sets it. Without it host texts are read
// only as literal addresses and overlay names.
extern std::atomic<bool> fNameLookup;

// Splits "host", "host:port", "[host]:port" or "[host]". The port is cut off only when the colon cannot belong
// to an IPv6 address (the colon is the first character, the host is bracketed, or it is the only colon) and the
// digits after it read whole as a non-negative number; portOut changes only for a port in 1..65535.
void ParseHostAndPort(const std::string& strIn, int& portOut, std::string& hostOut);
// The text after the colon that starts a port by ParseHostAndPort's rule (it may be empty or no number); false
// when no colon starts one.
bool FindPortText(const std::string& strIn, std::string& strPortOut);
// Whether a text is a port number: decimal digits alone (no sign, no space), from 1 to 65535.
bool IsPortText(const std::string& str);

// The addresses of a host text, in the resolver's order: an overlay name gives its one address without the
// resolver; with fAllowLookup false only literal addresses are accepted. nMaxSolutions 0 means no limit.
// False, with vIP empty, when nothing resolves.
bool ResolveHostInternal(const std::string& strHost, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                         bool fAllowLookup);
// The same for a text that may be bracketed ("[::1]"); false for an empty text.
bool ResolveHost(const std::string& strName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup);

// One service per address of "host[:port]", all with the port of the text (or portDefault). vAddr is replaced
// only when something resolved.
bool ResolveServices(const std::string& strName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
                     unsigned int nMaxSolutions);
// The first of them; addr changes only on success.
bool ResolveService(const std::string& strName, CService& addr, int portDefault, bool fAllowLookup);
// A literal address with an optional port, never a name lookup.
bool ParseLiteralService(const std::string& strName, CService& addr, int portDefault);
