// Messages from a peer, through the chain's message dispatch on a small chain (common/fuzzchain.h): the
// version handshake, addresses, pings, inventories, data requests, locators, transactions and blocks, any
// other command (secure messaging takes those, as in a node, and scans every block for public keys). The fuzz
// build skips the proof-of-work and block-signature rules (chain/checkblock.h).
//
// Input: a flag byte, then what the peer sent in one of two forms.
//   bit 0 (FLAG_HANDSHAKE_DONE): the peer has done its handshake at version 60013 before the first message.
//   bit 1 (FLAG_WIRE): the rest is the byte stream off the peer's socket: it goes through the receive framing
//     and the message loop's processing (magic, header, checksum, the exceptions a message throws), as the
//     message thread hands it over, pass after pass, until nothing is left or MAX_MESSAGES passes ran.
//   otherwise: up to MAX_MESSAGES records, reading stopping at the first incomplete one, each handed to the
//     dispatch directly, so that a mutated payload needs no checksum:
//       record := command_len:uint8 command[command_len]  payload_len:uint16 payload[payload_len]
//     The command is cut to 12 characters, as a header carries it.
// Each message must be handled without a crash: in the record form the stream failures of short or oversized
// payloads are the only exceptions; the peer's score never falls; the tip stays consistent. The chain, the pool,
// the orphans, the relay state and the key directory are restored after each input.
#include "fuzzchain.h"
#include "fuzzsmsg.h"

#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/orphanblocks.h"
#include "net/chainmessages.h"
#include "net/node.h"
#include "smsg/smsgprotocol.h"
#include "smsg/smsgstate.h"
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
constexpr uint8_t FLAG_WIRE = 2;

void Check(bool f) {
    if (!f) std::abort();
}

void CheckTip() {
    Check(pindexChainTip != nullptr && pindexChainTip->BlockHash() == hashBestChain);
    Check(pindexChainTip->nBlockHeight == nBestHeight && mapBlockIndex.count(hashBestChain) == 1);
}

void ClearSendQueue(CNetNode& node) {
    LOCK(node.cs_vSend);
    node.vSendQueue.clear();
    node.nSendSize = 0;
    node.nSendOffset = 0;
}

// The record form: each message straight into the dispatch.
void DispatchRecords(CNetNode& node, const std::string& strInput, size_t nPos) {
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
        ClearSendQueue(node);
        if (node.fDisconnect) break;
    }
}

// The wire form: the bytes through the framing, then the message loop's passes over the peer, each its
// processing and its send turn (the trickle turn every second pass).
void ProcessWire(CNetNode& node, const std::string& strInput, size_t nPos) {
    {
        LOCK(node.cs_vRecvMsg);
        // Refused (a payload announced above the limit): the socket loop drops such a peer, and the messages
        // completed before it are never processed.
        if (!node.AcceptReceivedBytes(strInput.data() + nPos, static_cast<int>(strInput.size() - nPos))) return;
    }
    CChainMessageHandler handler;
    for (int i = 0; i < MAX_MESSAGES && !node.fDisconnect; i++) {
        const int32_t nScoreBefore = node.nMisbehavior;
        bool fOk;
        size_t nLeft;
        bool fLastIncomplete;
        {
            LOCK(node.cs_vRecvMsg);
            fOk = handler.ProcessMessages(&node);
            nLeft = node.vRecvMsg.size();
            fLastIncomplete = nLeft == 1 && !node.vRecvMsg.front().IsComplete();
        }
        // The loop holds no lock of the chain between its steps.
        Check(!cs_main.IsHeldByCurrentThread());
        {
            LOCK(cs_main);
            CheckTip();
        }
        if (!node.fDisconnect) {
            LOCK(node.cs_vSend);
            handler.SendPeerMessages(&node, i % 2 == 1);
        }
        Check(node.nMisbehavior >= nScoreBefore);
        ClearSendQueue(node);
        // A wrong magic ends the connection; an incomplete last message waits for bytes that never come.
        if (!fOk || nLeft == 0 || fLastIncomplete) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TOVALINT_FUZZING
    fFuzzSkipProofChecks = true;
#endif
    FuzzChain::SetUp();
    ResetChainMessageState();
    // Secure messaging as a node runs it: it takes the commands the chain does not and scans every block.
    RegisterSecureMsgPeerHooks();
    secMsgEnabled = true;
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
    if (nFlags & FLAG_WIRE)
        ProcessWire(node, strInput, nPos);
    else
        DispatchRecords(node, strInput, nPos);
    // The keys that the block scans found go: the next input starts without them.
    ForgetSecureMsg();
    secMsgEnabled = true;
    FuzzChain::ForgetPoolAndPeers();
    FuzzChain::RestoreIfChanged();
    return 0;
}
