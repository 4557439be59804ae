#include "net/resolve.h"

#include "platform/sockets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::atomic<bool> fNameLookup{false};

namespace {

// The ports a text may name; 0 and anything above keep the default.
constexpr long MIN_PORT = 1;
constexpr long MAX_PORT = 65535;

// The colon that starts the port of a host text, or npos. A bare IPv6 address has several colons and none of
// them starts a port.
size_t PortColon(const std::string& strIn) {
    const size_t nColon = strIn.rfind(':');
    if (nColon != std::string::npos && (nColon == 0 || (strIn[0] == '[' && strIn[nColon - 1] == ']') ||
                                        strIn.rfind(':', nColon - 1) == std::string::npos))
        return nColon;
    return std::string::npos;
}

} // namespace

bool IsPortText(const std::string& str) {
    if (str.empty() || str.find_first_not_of("0123456789") != std::string::npos) return false;
    // Leading zeros do not count (the split reads "0080" as 80); past five digits the value is out of range.
    const std::string strDigits = str.substr(std::min(str.find_first_not_of('0'), str.size()));
    if (strDigits.size() > 5) return false;
    const long n = std::strtol(strDigits.c_str(), nullptr, 10);
    return n >= MIN_PORT && n <= MAX_PORT;
}

bool FindPortText(const std::string& strIn, std::string& strPortOut) {
    const size_t nColon = PortColon(strIn);
    if (nColon == std::string::npos) return false;
    strPortOut = strIn.substr(nColon + 1);
    return true;
}

void ParseHostAndPort(const std::string& strIn, int& portOut, std::string& hostOut) {
    std::string strHost = strIn;
    const size_t nColon = PortColon(strIn);
    if (nColon != std::string::npos) {
        const std::string strPort = strIn.substr(nColon + 1);
        // The C conversion stops at an embedded NUL; such a port text was not read whole.
        const char* pszPort = strPort.c_str();
        char* pEnd = nullptr;
        const long n = std::strtol(pszPort, &pEnd, 10);
        if (pEnd == pszPort + strPort.size() && n >= 0) {
            strHost = strIn.substr(0, nColon);
            if (n >= MIN_PORT && n <= MAX_PORT) portOut = static_cast<int>(n);
        }
    }
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']')
        hostOut = strHost.substr(1, strHost.size() - 2);
    else
        hostOut = strHost;
}

bool ResolveHostInternal(const std::string& strHost, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                         bool fAllowLookup) {
    vIP.clear();
    {
        CNetAddr addr;
        if (addr.SetOverlayName(strHost)) {
            vIP.push_back(addr);
            return true;
        }
    }
    // The resolver reads a C string: a text with a NUL inside would be taken for its first part.
    if (strHost.find('\0') != std::string::npos) return false;
    std::vector<sockaddr_storage> vAddrs;
    if (!platform::ResolveHostAddresses(strHost, !fAllowLookup, vAddrs)) return false;
    for (const sockaddr_storage& sa : vAddrs) {
        if (nMaxSolutions > 0 && vIP.size() >= nMaxSolutions) break;
        if (sa.ss_family == AF_INET) {
            sockaddr_in addr;
            std::memcpy(&addr, &sa, sizeof(addr));
            vIP.push_back(CNetAddr(addr.sin_addr));
        } else if (sa.ss_family == AF_INET6) {
            sockaddr_in6 addr;
            std::memcpy(&addr, &sa, sizeof(addr));
            vIP.push_back(CNetAddr(addr.sin6_addr));
        }
    }
    return !vIP.empty();
}

bool ResolveHost(const std::string& strName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                 bool fAllowLookup) {
    if (strName.empty()) return false;
    std::string strHost = strName;
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']')
        strHost = strHost.substr(1, strHost.size() - 2);
    return ResolveHostInternal(strHost, vIP, nMaxSolutions, fAllowLookup);
}

bool ResolveServices(const std::string& strName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
                     unsigned int nMaxSolutions) {
    if (strName.empty()) return false;
    int port = portDefault;
    std::string strHost;
    ParseHostAndPort(strName, port, strHost);
    std::vector<CNetAddr> vIP;
    if (!ResolveHostInternal(strHost, vIP, nMaxSolutions, fAllowLookup)) return false;
    vAddr.clear();
    for (const CNetAddr& ip : vIP)
        vAddr.push_back(CService(ip, port));
    return true;
}

bool ResolveService(const std::string& strName, CService& addr, int portDefault, bool fAllowLookup) {
    std::vector<CService> vService;
    if (!ResolveServices(strName, vService, portDefault, fAllowLookup, 1)) return false;
    addr = vService[0];
    return true;
}

bool ParseLiteralService(const std::string& strName, CService& addr, int portDefault) {
    return ResolveService(strName, addr, portDefault, false);
}
