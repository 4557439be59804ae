/*
 * Builds one peer's version message: it copies the best height, picks the clock and the two
 * addresses, publishes a fresh nonce, and then writes all fields into ssSend between StartMessage
 * and FinishMessage.
 */
#include "net/versionmessage.h"

#include "chain/chainparams.h"
#include "net/localaddr.h"
#include "net/node.h"
#include "net/proxy.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/time.h"
#include "util/version.h"

#include <cstring>

std::atomic<uint64_t> nLocalHostNonce{0};

void CNetNode::SendVersionMessage() {
    int32_t nHeight;
    {
        // The lock covers just the copy, so cs_main is not held while the message is built.
        LOCK(cs_main);
        nHeight = nBestHeight;
    }
    const int64_t nTime = fInbound ? GetNetworkAdjustedTime() : GetUnixTime();
    const CPeerAddress addrYou = (addr.IsGloballyRoutable() && !IsConfiguredProxy(addr))
                                     ? addr
                                     : CPeerAddress(CService("0.0.0.0", 0), NODE_NETWORK);
    const CPeerAddress addrMe = BestLocalAddressFor(&addr);

    unsigned char nonceBytes[sizeof(uint64_t)];
    GetRandomBytes(nonceBytes, sizeof(nonceBytes));
    uint64_t nNonce;
    std::memcpy(&nNonce, nonceBytes, sizeof(nNonce));
    // Stored before the message is written, so the version handler can already match the nonce if
    // this connection leads back to this node.
    nLocalHostNonce = nNonce;

    DebugLogPrintf("send version message: version %d, blocks=%d, us=%s, them=%s, peer=%s\n", NODE_PROTOCOL_VERSION,
                   nHeight, addrMe.FormatIpPort().c_str(), addrYou.FormatIpPort().c_str(), addr.FormatIpPort().c_str());

    const std::string strSubVer = FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, {});
    StartMessage("version");
    try {
        // The casts fix the field widths at 4 and 8 bytes, whatever types the constants have.
        ssSend << static_cast<int32_t>(NODE_PROTOCOL_VERSION) << static_cast<uint64_t>(nLocalServices) << nTime
               << addrYou << addrMe << nNonce << strSubVer << nHeight;
    } catch (...) {
        // A throw partway through the fields would leave a partial message behind, so it is
        // dropped before the exception goes on to the caller.
        DiscardMessage();
        throw;
    }
    FinishMessage();
}
