// Hostile text through the address and host:port parsers, never with name lookups (so nothing leaves the
// machine): whatever parses must classify consistently and come back unchanged from its own text form.
#include "fuzzdatadir.h"

#include "net/netaddr.h"
#include "net/resolve.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

const int DEFAULT_PORT = 9134;

void CheckClassification(const CNetAddr& addr) {
    Check(addr.IsIPv4() + addr.IsIPv6() + addr.IsTor() + addr.IsI2P() == 1);
    Check(!addr.IsGloballyRoutable() || addr.IsUsable());
    const std::vector<unsigned char> vKey = addr.GroupKey();
    Check(!vKey.empty() && vKey[0] < NET_MAX);
    Check((addr.NetworkKind() == NET_UNROUTABLE) == (vKey.size() == 1 && vKey[0] == NET_UNROUTABLE));
    for (const CNetAddr* pPartner : {&addr, static_cast<const CNetAddr*>(nullptr)}) {
        const int nScore = addr.ReachabilityScore(pPartner);
        Check(nScore >= REACH_UNREACHABLE && nScore <= REACH_PRIVATE);
        Check((nScore == REACH_UNREACHABLE) == !addr.IsGloballyRoutable());
    }
    Check(addr.Hash64() == CNetAddr(addr).Hash64());
}

void CheckSockAddrRoundTrip(const CService& serv) {
    sockaddr_storage storage{};
    socklen_t nLen = sizeof(storage);
    const bool fOk = serv.ToSockAddr(reinterpret_cast<sockaddr*>(&storage), &nLen);
    Check(fOk == !(serv.IsTor() || serv.IsI2P()));
    if (!fOk) return;
    CService back;
    Check(back.FromSockAddr(reinterpret_cast<const sockaddr*>(&storage)));
    Check(back == serv);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing here should log, but whatever does goes into a throw-away data directory.
    FuzzDataDir();
    fNameLookup = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string strText(reinterpret_cast<const char*>(data), size);

    int port = DEFAULT_PORT;
    std::string strHost;
    ParseHostAndPort(strText, port, strHost);
    Check(port >= 1 && port <= 65535);
    Check(strHost.size() <= strText.size());
    Check(port == DEFAULT_PORT || strHost.size() < strText.size());
    // A port that start-up accepts is the one the split takes; one it refuses never reaches the split's port.
    std::string strPort;
    if (FindPortText(strText, strPort)) {
        Check(strPort.size() < strText.size());
        if (IsPortText(strPort))
            Check(port == std::stoi(strPort));
        else
            Check(port == DEFAULT_PORT);
    }

    std::vector<CNetAddr> vIP;
    if (ResolveHost(strText, vIP, 0, false)) {
        Check(!vIP.empty());
        for (const CNetAddr& addr : vIP) {
            CheckClassification(addr);
            // The text form parses back to the same address.
            Check(CNetAddr(addr.FormatIp()) == addr);
        }
    }

    CNetAddr overlay;
    if (overlay.SetOverlayName(strText)) {
        Check(overlay.IsTor() || overlay.IsI2P());
        CNetAddr again;
        Check(again.SetOverlayName(overlay.FormatIp()) && again == overlay);
    } else {
        Check(overlay == CNetAddr());
    }

    CService serv;
    if (ResolveService(strText, serv, DEFAULT_PORT, false)) {
        CheckClassification(serv);
        CheckSockAddrRoundTrip(serv);
        Check(serv.KeyBytes().size() == SERVICE_KEY_SIZE);
        Check(CService(serv.FormatIpPort(), 1, false) == serv);
    } else {
        Check(serv == CService());
    }
    return 0;
}
