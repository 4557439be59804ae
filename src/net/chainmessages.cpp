#include "net/chainmessages.h"

#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/headerhashahead.h"
#include "crypto/hash.h"
#include "net/addrman.h"
#include "net/alert.h"
#include "net/chaindata.h"
#include "net/chainsend.h"
#include "net/framing.h"
#include "net/localaddr.h"
#include "net/outbound.h"
#include "net/peerlist.h"
#include "net/peertext.h"
#include "net/smsghooks.h"
#include "net/versionmessage.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <ios>
#include <optional>
#include <vector>

std::atomic<int32_t> nAddrRelayMaxAgeDays{static_cast<int32_t>(DEFAULT_ADDR_LIFESPAN_DAYS)};

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// An address time at or below the default, or this far ahead, is replaced by one of five days ago.
constexpr int64_t ADDR_MAX_FUTURE_SECONDS = 600;
constexpr int64_t ADDR_UNKNOWN_AGE_SECONDS = 5 * SECONDS_PER_DAY;
// Addresses younger than this are relayed.
constexpr int64_t ADDR_RELAY_AGE_SECONDS = 600;
// Time penalty of addresses learnt from a peer's "addr".
constexpr int64_t ADDR_RECEIVED_PENALTY_SECONDS = 2 * 60 * 60;
// Below this many known addresses a node asks even old peers for theirs.
constexpr size_t ADDRMAN_WANTS_MORE = 1000;
// A version this old disables the pre-handshake "getblocks" quirk of peers 60002 to 60005.
constexpr int32_t GETBLOCKS_SKIP_VERSION_MIN = 60002;
constexpr int32_t GETBLOCKS_SKIP_VERSION_MAX = 60005;
// A peer this many blocks behind is not asked for blocks at the handshake.
constexpr int32_t HANDSHAKE_GETBLOCKS_LAG = 143;
// The misspelt version that old clients announced.
constexpr int32_t VERSION_10300 = 10300;
constexpr int32_t VERSION_10300_MEANS = 300;
constexpr size_t PONG_NONCE_SIZE = sizeof(uint64_t);

int32_t nGetBlocksAtHandshake = 0;
uint256 hashAddrRelaySalt GUARDED_BY(cs_vNodes);

// The peer texts and commands as they reach the log.
std::string LoggedCommand(const CMessageHeader& hdr) { return SanitizePeerText(hdr.CommandName()); }

// The key of a peer for relaying one address: a draw that changes per address, per day and per peer.
uint256 PeerRelayKey(const uint256& hashAddr, const CNetNode* pnode) {
    const uint32_t nPeerId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pnode));
    const uint256 key = hashAddr ^ uint256(static_cast<uint64_t>(nPeerId));
    return DoubleSha256(std::span<const unsigned char>(key.begin(), key.size()));
}

void RelayAddress(const CPeerAddress& addr, bool fReachable) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    LOCK(cs_vNodes);
    if (hashAddrRelaySalt == 0) hashAddrRelaySalt = GetRandomHash256();
    const uint64_t nHash64 = addr.Hash64();
    const uint256 hashA = uint256((nHash64 & 0xffffffffULL) << 32);
    const uint256 hashB = uint256((static_cast<uint64_t>(GetUnixTime()) + nHash64) / SECONDS_PER_DAY);
    const uint256 mixed = hashAddrRelaySalt ^ hashA ^ hashB;
    const uint256 hashAddr = DoubleSha256(std::span<const unsigned char>(mixed.begin(), mixed.size()));

    std::vector<std::pair<uint256, CNetNode*>> vKeyed;
    for (CNetNode* pnode : vNodes)
        if (pnode->nVersion > PEER_ADDRESS_TIME_VERSION - 1) vKeyed.emplace_back(PeerRelayKey(hashAddr, pnode), pnode);
    const size_t nRelayTo = std::min<size_t>(fReachable ? 2 : 1, vKeyed.size());
    std::partial_sort(vKeyed.begin(), vKeyed.begin() + static_cast<std::ptrdiff_t>(nRelayTo), vKeyed.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < nRelayTo; ++i)
        vKeyed[i].second->QueueAddress(addr);
}

bool ProcessVersion(CNetNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (pfrom->nVersion != 0) {
        pfrom->Misbehaving(1);
        return false;
    }
    int32_t nVersion = 0;
    uint64_t nServices = 0;
    int64_t nTime = 0;
    CPeerAddress addrMe;
    CPeerAddress addrFrom;
    uint64_t nNonce = 1;
    vRecv >> nVersion >> nServices >> nTime;
    addrMe.ReadFrom(vRecv, STREAM_NETWORK, INIT_PROTO_VERSION);
    pfrom->nVersion = nVersion;
    pfrom->nServices = nServices;
    if (nVersion < MIN_PEER_PROTO_VERSION) {
        DebugLogPrintf("partner %s using obsolete version %i; disconnecting\n", pfrom->addr.FormatIpPort().c_str(),
                       nVersion);
        pfrom->fDisconnect = true;
        return false;
    }
    if (nVersion == VERSION_10300) pfrom->nVersion = VERSION_10300_MEANS;

    if (!vRecv.empty()) {
        addrFrom.ReadFrom(vRecv, STREAM_NETWORK, INIT_PROTO_VERSION);
        vRecv >> nNonce;
    }
    if (!vRecv.empty()) vRecv >> pfrom->strSubVer;
    if (!vRecv.empty()) vRecv >> pfrom->nStartHeight;

    if (pfrom->fInbound && addrMe.IsGloballyRoutable()) {
        pfrom->addrLocal = addrMe;
        NoteLocalAddressSeen(addrMe);
    }
    if (nNonce == nLocalHostNonce.load() && nNonce > 1) {
        DebugLogPrintf("connected to self at %s, disconnecting\n", pfrom->addr.FormatIpPort().c_str());
        pfrom->fDisconnect = true;
        return true;
    }
    if (addrFrom.IsGloballyRoutable() && addrMe.IsGloballyRoutable()) {
        LOCK(cs_mapLocalHost);
        addrReportedSelf = addrMe;
    }
    if (pfrom->fInbound) pfrom->SendVersionMessage();
    pfrom->fClient = (pfrom->nServices & NODE_NETWORK) == 0;
    if (GetOptionBool("-synctime", true)) AddPeerTimeSample(pfrom->addr.FormatIp(), nTime);

    pfrom->QueueMessage("verack");
    {
        LOCK(pfrom->cs_vSend);
        pfrom->ssSend.SetVersion(std::min(pfrom->nVersion, NODE_PROTOCOL_VERSION));
    }

    if (pfrom->fInbound) {
        if (static_cast<const CNetAddr&>(pfrom->addr) == static_cast<const CNetAddr&>(addrFrom)) {
            addrman.AddOne(addrFrom, addrFrom);
            addrman.RecordSuccess(addrFrom, GetNetworkAdjustedTime());
        }
    } else {
        if (!fNoListen && !IsCatchingUp()) {
            const CPeerAddress addrLocalBest = BestLocalAddressFor(&pfrom->addr);
            if (addrLocalBest.IsGloballyRoutable()) pfrom->QueueAddress(addrLocalBest);
        }
        if (pfrom->fOneShot || pfrom->nVersion >= PEER_ADDRESS_TIME_VERSION || addrman.Size() < ADDRMAN_WANTS_MORE) {
            pfrom->QueueMessage("getaddr");
            pfrom->fGetAddr = true;
        }
        addrman.RecordSuccess(pfrom->addr, GetNetworkAdjustedTime());
    }

    size_t nPeers;
    {
        LOCK(cs_vNodes);
        nPeers = vNodes.size();
    }
    // Besides the first peer, every peer that has more blocks than this node is asked: a node whose first peer was
    // as far behind as itself would otherwise stay behind its other peers until a new block came.
    if (!pfrom->fClient && !pfrom->fOneShot && pfrom->nStartHeight >= nBestHeight - HANDSHAKE_GETBLOCKS_LAG &&
        (pfrom->nVersion < GETBLOCKS_SKIP_VERSION_MIN || pfrom->nVersion > GETBLOCKS_SKIP_VERSION_MAX) &&
        (nGetBlocksAtHandshake < 1 || nPeers <= 1 || pfrom->nStartHeight > nBestHeight)) {
        ++nGetBlocksAtHandshake;
        pfrom->RequestBlockInventory(pindexChainTip, uint256());
    }
    RelayStoredAlerts(pfrom);
    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        if (!Checkpoints::syncCheckpointMessage.IsNullBody())
            (void)Checkpoints::syncCheckpointMessage.SendToPeer(*pfrom);
    }
    pfrom->fSuccessfullyConnected = true;
    DebugLogPrintf("receive version message: version %d, blocks=%d, us=%s, them=%s, peer=%s\n", pfrom->nVersion,
                   pfrom->nStartHeight, addrMe.FormatIpPort().c_str(), addrFrom.FormatIpPort().c_str(),
                   pfrom->addr.FormatIpPort().c_str());
    peerStartHeights.AddSample(pfrom->nStartHeight);
    if (!IsCatchingUp()) Checkpoints::RequestPendingCheckpointBlock(pfrom);
    return true;
}

// False with the refusal logged; true otherwise, also when a shutdown cut the walk short (*pfShutdown set).
bool ProcessAddr(CNetNode* pfrom, CDataStream& vRecv, bool* pfShutdown) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    std::vector<CPeerAddress> vAddr;
    vRecv >> vAddr;
    if (pfrom->nVersion < PEER_ADDRESS_TIME_VERSION && addrman.Size() > ADDRMAN_WANTS_MORE) return true;
    if (vAddr.size() > MAX_ADDR_MESSAGE_SIZE) {
        pfrom->Misbehaving(20);
        return ReportError("message addr size() = %zu", vAddr.size());
    }
    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nSince = nNow - ADDR_RELAY_AGE_SECONDS;
    std::vector<CPeerAddress> vAddrOk;
    for (CPeerAddress& addr : vAddr) {
        if (fNodeShutdown) {
            *pfShutdown = true;
            return true;
        }
        if (addr.nTime <= PEER_ADDRESS_DEFAULT_TIME ||
            static_cast<int64_t>(addr.nTime) > nNow + ADDR_MAX_FUTURE_SECONDS)
            addr.nTime = static_cast<uint32_t>(nNow - ADDR_UNKNOWN_AGE_SECONDS);
        {
            LOCK(pfrom->cs_vAddrToSend);
            pfrom->setAddrKnown.insert(addr);
        }
        const bool fReachable = IsAddressReachable(addr);
        if (static_cast<int64_t>(addr.nTime) > nSince && !pfrom->fGetAddr &&
            vAddr.size() <= MAX_RELAYED_ADDR_MESSAGE_SIZE && addr.IsGloballyRoutable())
            RelayAddress(addr, fReachable);
        if (fReachable) vAddrOk.push_back(addr);
    }
    addrman.AddList(vAddrOk, pfrom->addr, ADDR_RECEIVED_PENALTY_SECONDS);
    if (vAddr.size() < MAX_ADDR_MESSAGE_SIZE) pfrom->fGetAddr = false;
    if (pfrom->fOneShot) pfrom->fDisconnect = true;
    return true;
}

void ProcessGetAddr(CNetNode* pfrom) {
    const int64_t nLifespan = static_cast<int64_t>(nAddrRelayMaxAgeDays.load()) * SECONDS_PER_DAY;
    {
        LOCK(pfrom->cs_vAddrToSend);
        pfrom->vAddrToSend.clear();
    }
    const int64_t nOldest = GetUnixTime() - nLifespan;
    for (const CPeerAddress& addr : addrman.GetAddresses())
        if (static_cast<int64_t>(addr.nTime) > nOldest) pfrom->QueueAddress(addr);
}

void ProcessPong(CNetNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived) {
    const size_t nAvail = vRecv.size();
    bool fFinished = false;
    const char* pszProblem = nullptr;
    uint64_t nNonce = 0;
    const uint64_t nExpected = pfrom->nPingNonceSent.load();
    if (nAvail < PONG_NONCE_SIZE) {
        pszProblem = "Short payload";
        fFinished = true;
    } else {
        vRecv >> nNonce;
        if (nExpected == 0) {
            pszProblem = "Unsolicited pong without ping";
        } else if (nNonce == nExpected) {
            fFinished = true;
            const int64_t nRoundTrip = nTimeReceived - pfrom->nPingUsecStart.load();
            if (nRoundTrip >= 0)
                pfrom->nPingUsecTime = nRoundTrip;
            else
                pszProblem = "Timing mishap";
        } else if (nNonce == 0) {
            pszProblem = "Nonce zero";
            fFinished = true;
        } else {
            pszProblem = "Nonce mismatch";
        }
    }
    if (pszProblem != nullptr)
        DebugLogPrintf("pong %s %s: %s, %" PRIx64 " expected, %" PRIx64 " received, %zu bytes\n",
                       pfrom->addr.FormatIpPort().c_str(), SanitizePeerText(pfrom->strSubVer).c_str(), pszProblem,
                       nExpected, nNonce, nAvail);
    if (fFinished) pfrom->nPingNonceSent = 0;
}

bool ProcessCheckpoint(CNetNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    CSyncCheckpoint checkpoint;
    vRecv >> checkpoint;
    if (checkpoint.ProcessSyncCheckpoint(pfrom)) {
        pfrom->hashKnownCheckpoint = checkpoint.hashCheckpointBlock;
        // The walk runs on this thread, inside this handler's cs_main.
        ForEachChainPeer([&](CChainPeer& peer) {
            AssertLockHeld(cs_main);
            (void)checkpoint.SendToPeer(peer);
        });
    }
    return true;
}

bool IsAddressConnectedCommand(const std::string& strCommand) {
    return strCommand == "version" || strCommand == "addr" || strCommand == "inv" || strCommand == "getdata" ||
           strCommand == "ping";
}

CChainMessageHandler chainMessageHandler;

// The blocks of a peer's run of block messages go into one block file, which stays open from one block to the next
// as in an import, instead of being opened and closed for each block; between the messages cs_main is free.
class CBlockRunAppendScope {
public:
    CBlockRunAppendScope() = default;
    ~CBlockRunAppendScope() {
        if (!scope.has_value()) return;
        LOCK(cs_main);
        scope.reset();
    }
    CBlockRunAppendScope(const CBlockRunAppendScope&) = delete;
    CBlockRunAppendScope& operator=(const CBlockRunAppendScope&) = delete;
    void Begin() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (!scope.has_value()) scope.emplace();
    }

private:
    std::optional<CBlockFileAppendScope> scope;
};

// A "block" message long enough for a block header, whose hash is computed ahead (WaitingBlockHeaders).
bool HasBlockHeader(const CReceivedNetMessage& msg) {
    return msg.hdr.CommandName() == "block" && msg.vRecv.size() >= BLOCK_HEADER_SIZE;
}

BlockHeaderBytes BlockHeaderOf(const CReceivedNetMessage& msg) {
    BlockHeaderBytes header;
    std::copy_n(msg.vRecv.begin(), BLOCK_HEADER_SIZE, reinterpret_cast<char*>(header.data()));
    return header;
}

// The headers of block messages that arrived together, numbered nFirst to nEnd - 1 among the peer's arrivals,
// hashed on the workers from the moment they arrived while the messages before them are processed.
class CArrivedHeaderHashes : public CNetNode::CArrivalWork {
public:
    CArrivedHeaderHashes(uint64_t nFirstIn, std::vector<BlockHeaderBytes> vHeaders)
        : nFirst(nFirstIn), nEnd(nFirstIn + vHeaders.size()), pool(ValidationWorkers()),
          ahead(*pool, std::move(vHeaders)) {}
    const uint64_t nFirst;
    const uint64_t nEnd;
    // Waits for the hashes through the header numbered nArrival (hashing those no worker took yet) and remembers
    // them; the later ones go on being hashed while the blocks before them are processed.
    void FinishThrough(uint64_t nArrival) { ahead.FinishThrough(static_cast<size_t>(nArrival - nFirst)); }

private:
    const std::shared_ptr<CWorkerPool> pool; // outlives the batch on it
    CHeaderHashesAhead ahead;
};

// Before the block message numbered nArrival is processed: its hash is finished, and the batches of messages
// already gone are let go.
void FinishArrivedHeaderHashes(CNetNode* pfrom, uint64_t nArrival) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_vRecvMsg) {
    while (!pfrom->vArrivalWork.empty()) {
        // Only this handler leaves work there.
        auto* phashes = static_cast<CArrivedHeaderHashes*>(pfrom->vArrivalWork.front().get());
        if (phashes->nEnd <= nArrival) {
            pfrom->vArrivalWork.pop_front();
            continue;
        }
        if (phashes->nFirst <= nArrival) phashes->FinishThrough(nArrival);
        return;
    }
}

} // namespace

bool ProcessMessage(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived) {
    AssertLockHeld(cs_main);
    RandAddSeed();
    if (fVerboseLog) DebugLogPrintf("received: %s (%zu bytes)\n", SanitizePeerText(strCommand).c_str(), vRecv.size());
    if (mapOptions.count("-dropmessagestest") != 0) {
        const int64_t nOdds = GetOptionInt64("-dropmessagestest", 0);
        if (nOdds > 0 && GetRandomBelow64(static_cast<uint64_t>(nOdds)) == 0) {
            DebugLogPrintf("dropmessagestest DROPPING RECV MESSAGE\n");
            return true;
        }
    }

    bool fShutdown = false;
    if (strCommand == "version") {
        if (!ProcessVersion(pfrom, vRecv)) return false;
        if (pfrom->fDisconnect) return true;
    } else if (pfrom->nVersion == 0) {
        pfrom->Misbehaving(1);
        return false;
    } else if (strCommand == "verack") {
        // The receive lock is the caller's already (ProcessMessages); taken again for the analysis.
        LOCK(pfrom->cs_vRecvMsg);
        pfrom->SetReceiveVersion(std::min(pfrom->nVersion, NODE_PROTOCOL_VERSION));
    } else if (strCommand == "addr") {
        if (!ProcessAddr(pfrom, vRecv, &fShutdown)) return false;
    } else if (strCommand == "inv") {
        if (!ProcessInvMessage(pfrom, vRecv, &fShutdown)) return false;
    } else if (strCommand == "getdata") {
        if (!ProcessGetDataMessage(pfrom, vRecv, &fShutdown)) return false;
    } else if (strCommand == "getblocks") {
        ProcessGetBlocksMessage(pfrom, vRecv, &fShutdown);
    } else if (strCommand == "checkpoint") {
        ProcessCheckpoint(pfrom, vRecv);
    } else if (strCommand == "getheaders") {
        ProcessGetHeadersMessage(pfrom, vRecv, &fShutdown);
    } else if (strCommand == "tx") {
        ProcessTxMessage(pfrom, vRecv, &fShutdown);
    } else if (strCommand == "block") {
        ProcessBlockMessage(pfrom, vRecv);
    } else if (strCommand == "getaddr") {
        ProcessGetAddr(pfrom);
    } else if (strCommand == "mempool") {
        ProcessMempoolMessage(pfrom);
    } else if (strCommand == "ping") {
        if (pfrom->nVersion > NONCE_PING_VERSION) {
            uint64_t nNonce = 0;
            vRecv >> nNonce;
            pfrom->QueueMessage("pong", nNonce);
        }
    } else if (strCommand == "pong") {
        ProcessPong(pfrom, vRecv, nTimeReceived);
    } else if (strCommand == "alert") {
        // A refused alert scores the peer; the message itself counts as handled either way.
        (void)ProcessAlertMessage(pfrom, vRecv);
    } else {
        (void)SecureMsgHookReceiveData(pfrom, strCommand, vRecv);
    }
    if (fShutdown) return true;

    if (pfrom->fNetworkNode && IsAddressConnectedCommand(strCommand)) NoteAddressConnected(pfrom->addr);
    return true;
}

std::vector<BlockHeaderBytes> WaitingBlockHeaders(CNetNode* pfrom) {
    AssertLockHeld(pfrom->cs_vRecvMsg);
    std::vector<BlockHeaderBytes> vHeaders;
    for (const CReceivedNetMessage& msg : pfrom->vRecvMsg) {
        if (!msg.IsComplete()) break;
        if (msg.nArrivalWork == 0 && HasBlockHeader(msg)) vHeaders.push_back(BlockHeaderOf(msg));
    }
    return vHeaders;
}

void CChainMessageHandler::MessagesArrived(CNetNode* pnode) {
    AssertLockHeld(pnode->cs_vRecvMsg);
    // The messages completed since the last look, newest first, back to the first one seen.
    std::vector<CReceivedNetMessage*> vNew;
    for (auto it = pnode->vRecvMsg.rbegin(); it != pnode->vRecvMsg.rend(); ++it) {
        if (!it->IsComplete()) continue;
        if (it->fArrivalSeen) break;
        vNew.push_back(&*it);
    }
    std::vector<BlockHeaderBytes> vHeaders;
    for (auto it = vNew.rbegin(); it != vNew.rend(); ++it) {
        CReceivedNetMessage& msg = **it;
        msg.fArrivalSeen = true;
        if (!HasBlockHeader(msg)) continue;
        vHeaders.push_back(BlockHeaderOf(msg));
        msg.nArrivalWork = pnode->nLastArrivalWork + vHeaders.size();
    }
    if (vHeaders.empty()) return;
    const uint64_t nFirst = pnode->nLastArrivalWork + 1;
    pnode->nLastArrivalWork += vHeaders.size();
    pnode->vArrivalWork.push_back(std::make_unique<CArrivedHeaderHashes>(nFirst, std::move(vHeaders)));
}

bool ProcessMessages(CNetNode* pfrom) {
    AssertLockHeld(pfrom->cs_vRecvMsg);
    bool fOk = true;
    // A "getdata" that filled the send queue is finished before anything newer is read.
    // Only this thread fills the list, so it may look at it before taking cs_main.
    if (!pfrom->vGetDataPending.empty()) {
        LOCK(cs_main);
        if (!ServePendingGetData(pfrom)) return true;
    }
    CHeaderHashWindows hashes(WaitingBlockHeaders(pfrom));
    size_t nBlocksSeen = 0; // of the waiting block messages whose headers those are
    CBlockRunAppendScope appendScope;

    auto it = pfrom->vRecvMsg.begin();
    while (!pfrom->fDisconnect && it != pfrom->vRecvMsg.end()) {
        if (pfrom->nSendSize >= SendBufferSize()) break;
        CReceivedNetMessage& msg = *it;
        if (!msg.IsComplete()) break;
        ++it;
        if (msg.nArrivalWork != 0)
            FinishArrivedHeaderHashes(pfrom, msg.nArrivalWork);
        else if (HasBlockHeader(msg))
            hashes.BeforeUse(nBlocksSeen++);

        if (std::memcmp(msg.hdr.pchMagic, pchNetMagic, MESSAGE_START_SIZE) != 0) {
            DebugLogPrintf("\n\nPROCESSMESSAGE: INVALID MESSAGESTART\n\n");
            fOk = false;
            break;
        }
        const CMessageHeader& hdr = msg.hdr;
        if (!hdr.IsValid()) {
            DebugLogPrintf("\n\nPROCESSMESSAGE: ERRORS IN HEADER %s\n\n\n", LoggedCommand(hdr).c_str());
            continue;
        }
        const std::string strCommand = hdr.CommandName();
        const unsigned int nMessageSize = hdr.nMessageSize;
        CDataStream& vRecv = msg.vRecv;
        static const char chEmpty = 0;
        const uint32_t nChecksum = MessageChecksum(vRecv.empty() ? &chEmpty : &*vRecv.begin(), vRecv.size());
        if (nChecksum != hdr.nChecksum) {
            DebugLogPrintf("ProcessMessages(%s, %u bytes) : CHECKSUM ERROR nChecksum=%08x hdr.nChecksum=%08x\n",
                           strCommand.c_str(), nMessageSize, nChecksum, hdr.nChecksum);
            continue;
        }

        bool fRet = false;
        bool fException = false;
        try {
            LOCK(cs_main);
            if (strCommand == "block") appendScope.Begin();
            fRet = ProcessMessage(pfrom, strCommand, vRecv, msg.nTime);
        } catch (const std::ios_base::failure& e) {
            fException = true;
            if (std::strstr(e.what(), "end of data") != nullptr) {
                DebugLogPrintf("ProcessMessages(%s, %u bytes) : Exception '%s' caught, normally caused by a message "
                               "being shorter than its stated length\n",
                               strCommand.c_str(), nMessageSize, e.what());
            } else if (std::strstr(e.what(), "size too large") != nullptr) {
                DebugLogPrintf("ProcessMessages(%s, %u bytes) : Exception '%s' caught\n", strCommand.c_str(),
                               nMessageSize, e.what());
            } else {
                LogExceptionAndContinue(&e, "ProcessMessages()");
            }
        } catch (const std::exception& e) {
            fException = true;
            LogExceptionAndContinue(&e, "ProcessMessages()");
        } catch (...) {
            fException = true;
            LogExceptionAndContinue(nullptr, "ProcessMessages()");
        }
        if (!fException && fNodeShutdown) break;
        if (!fRet) DebugLogPrintf("ProcessMessage(%s, %u bytes) FAILED\n", strCommand.c_str(), nMessageSize);
    }
    if (!pfrom->fDisconnect) pfrom->vRecvMsg.erase(pfrom->vRecvMsg.begin(), it);
    return fOk;
}

bool CChainMessageHandler::ProcessMessages(CNetNode* pnode) { return ::ProcessMessages(pnode); }

void CChainMessageHandler::SendPeerMessages(CNetNode* pnode, bool fTrickle) { ::SendPeerMessages(pnode, fTrickle); }

void InstallChainMessageHandler() { SetNetMessageHandler(&chainMessageHandler); }

void ResetChainMessageState() {
    LOCK(cs_vNodes);
    nGetBlocksAtHandshake = 0;
    hashAddrRelaySalt = 0;
}

int32_t GetBlocksAtHandshakeCount() { return nGetBlocksAtHandshake; }
