// Messages from a peer, through the chain's message dispatch on a small chain (common/fuzzchain.h): the
// version handshake, addresses, pings, inventories, data requests, locators, transactions and blocks, and any
// other command. The fuzz build skips the proof-of-work and block-signature rules (chain/checkblock.h).
//
// Input: a flag byte (bit 0: the peer has done its handshake at version 60013 before the first message), then
// up to MAX_MESSAGES records, reading stopping at the first incomplete one:
//   record := command_len:uint8 command[command_len]  payload_len:uint16 payload[payload_len]
// The command is cut to 12 characters, as a header carries it. Each message must be handled without a crash:
// the stream failures of short or oversized payloads are the only exceptions; the peer's score never falls; the
// tip stays consistent. The chain, the pool, the orphans and the relay state are restored after each input.
#include "fuzzchain.h"

#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/mempool.h"
#include "chain/orphanblocks.h"
#include "chain/orphantx.h"
#include "net/bans.h"
#include "net/chainmessages.h"
#include "net/inventory.h"
#include "net/node.h"
#include "util/streams.h"
#include "util/time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>
#include <vector>

namespace {

constexpr int MAX_MESSAGES = 16;
constexpr uint8_t FLAG_HANDSHAKE_DONE = 1;

void Check(bool f) {
    if (!f) std::abort();
}

void CheckTip() {
    Check(pindexChainTip != nullptr && pindexChainTip->BlockHash() == hashBestChain);
    Check(pindexChainTip->nBlockHeight == nBestHeight && mapBlockIndex.count(hashBestChain) == 1);
}

void ForgetInputState() {
    LOCK(cs_main);
    txMemPool.clear();
    std::vector<uint256> vOrphans;
    for (const auto& [hash, tx] : mapOrphanTxs)
        vOrphans.push_back(hash);
    for (const uint256& hash : vOrphans)
        DropOrphanTx(hash);
    ResetRequestSchedule(); // the last request time too: an input replays alike whatever ran before it
    {
        LOCK(cs_mapRelay);
        mapRelay.clear();
        vRelayExpiration.clear();
    }
    LOCK(cs_setBanned);
    setBanned.clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TOVALINT_FUZZING
    fFuzzSkipProofChecks = true;
#endif
    FuzzChain::SetUp();
    ResetChainMessageState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string strInput(reinterpret_cast<const char*>(data), size);
    size_t nPos = 0;
    const uint8_t nFlags = static_cast<uint8_t>(strInput[nPos++]);

    CNetNode node(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 9134)), "", true);
    if (nFlags & FLAG_HANDSHAKE_DONE) {
        node.nVersion = NODE_PROTOCOL_VERSION;
        node.fSuccessfullyConnected = true;
        LOCK(node.cs_vRecvMsg);
        node.SetReceiveVersion(NODE_PROTOCOL_VERSION);
    }
    for (int i = 0; i < MAX_MESSAGES && nPos < strInput.size(); ++i) {
        const size_t nCommandLen = static_cast<uint8_t>(strInput[nPos++]);
        if (nPos + nCommandLen + 2 > strInput.size()) break;
        std::string strCommand = strInput.substr(nPos, nCommandLen).substr(0, COMMAND_SIZE);
        nPos += nCommandLen;
        const size_t nPayloadLen = static_cast<uint8_t>(strInput[nPos]) | static_cast<uint8_t>(strInput[nPos + 1]) << 8;
        nPos += 2;
        if (nPos + nPayloadLen > strInput.size()) break;
        int nRecvVersion;
        {
            LOCK(node.cs_vRecvMsg);
            nRecvVersion = node.nRecvVersion;
        }
        CDataStream vRecv(strInput.substr(nPos, nPayloadLen), STREAM_NETWORK, nRecvVersion);
        nPos += nPayloadLen;

        const int32_t nScoreBefore = node.nMisbehavior;
        {
            LOCK2(node.cs_vRecvMsg, cs_main);
            try {
                (void)ProcessMessage(&node, strCommand, vRecv, GetTimeMicrosecs());
            } catch (const std::ios_base::failure&) {
                // A payload shorter than its parts or with an oversized count: the message counts as failed.
            }
            CheckTip();
        }
        Check(node.nMisbehavior >= nScoreBefore);
        {
            LOCK(node.cs_vSend);
            node.vSendQueue.clear();
            node.nSendSize = 0;
            node.nSendOffset = 0;
        }
        if (node.fDisconnect) break;
    }
    ForgetInputState();
    FuzzChain::RestoreIfChanged();
    return 0;
}
