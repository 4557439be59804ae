/*
 * Runs one peer's send turn: SendPeerMessages takes cs_main if it is free, then works through
 * pings, wallet resends, addresses, inventory and due requests in a fixed order. The address and
 * inventory steps empty a queue kept in the peer under that queue's own lock and call QueueMessage
 * only after releasing it. What they announce enters the peer's known sets, which hold back
 * repeats. The refresh time and the trickle salt are shared by all peers under cs_main.
 */
#include "net/chainsend.h"

#include "chain/catchingup.h"
#include "chain/fixedcheckpoints.h"
#include "chain/notifications.h"
#include "chain/txdb.h"
#include "chain/walletinterface.h"
#include "crypto/hash.h"
#include "net/chaindata.h"
#include "net/chainmessages.h"
#include "net/inventory.h"
#include "net/localaddr.h"
#include "net/netwake.h"
#include "net/peerlist.h"
#include "net/smsghooks.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;
// A transaction is announced outside the trickle turn for one hash in four.
constexpr uint64_t TRICKLE_HOLD_MASK = 3;

// Unix seconds of the last refresh. It is 0 until the first one, which is therefore due as soon as
// catching up is over.
int64_t nLastAddressRefresh GUARDED_BY(cs_main) = 0;
uint256 hashTrickleSalt GUARDED_BY(cs_main);

// Zero is drawn again because nPingNonceSent uses 0 for "no ping outstanding".
uint64_t DrawPingNonce() {
    uint64_t nNonce = 0;
    while (nNonce == 0) {
        unsigned char bytes[sizeof(nNonce)];
        GetRandomBytes(bytes, sizeof(bytes));
        std::memcpy(&nNonce, bytes, sizeof(nNonce));
    }
    return nNonce;
}

void SendPing(CNetNode* pto) {
    // A timed ping needs both no nonce outstanding and more than two minutes since the last ping.
    // An unanswered one thus holds back further timed pings, while fPingQueued sends one
    // regardless.
    const bool fDue = pto->nPingNonceSent == 0 && pto->nPingUsecStart + PING_INTERVAL_MICROS < GetTimeMicrosecs();
    if (!pto->fPingQueued && !fDue) return;
    const uint64_t nNonce = DrawPingNonce();
    pto->fPingQueued = false;
    pto->nPingUsecStart = GetTimeMicrosecs();
    if (pto->nVersion > NONCE_PING_VERSION) {
        pto->nPingNonceSent = nNonce;
        pto->QueueMessage("ping", nNonce);
    } else {
        // Older peers answer no pong: the next ping is simply due two minutes later.
        pto->nPingNonceSent = 0;
        pto->QueueMessage("ping");
    }
}

void RefreshAddresses() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (IsCatchingUp() || GetUnixTime() - nLastAddressRefresh <= ADDRESS_REFRESH_SECONDS) return;
    {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodes) {
            // From the second refresh on, the known set is emptied first, or SendAddresses would
            // drop this node's address as already sent. The lock ends with this block, before
            // QueueAddress is called.
            if (nLastAddressRefresh != 0) {
                LOCK(pnode->cs_vAddrToSend);
                pnode->setAddrKnown.clear();
            }
            if (!fNoListen) {
                const CPeerAddress addrLocal = BestLocalAddressFor(&pnode->addr);
                if (addrLocal.IsGloballyRoutable()) pnode->QueueAddress(addrLocal);
            }
        }
    }
    nLastAddressRefresh = GetUnixTime();
}

void SendAddresses(CNetNode* pto) {
    std::vector<std::vector<CPeerAddress>> vBatches;
    {
        LOCK(pto->cs_vAddrToSend);
        std::vector<CPeerAddress> vAddr;
        for (const CPeerAddress& addr : pto->vAddrToSend) {
            if (!pto->setAddrKnown.insert(addr).second) continue;
            vAddr.push_back(addr);
            // Full batches are split off: 2500 new addresses leave as 1000, 1000 and 500.
            if (vAddr.size() >= MAX_SEND_LIST_SIZE) {
                vBatches.push_back(std::move(vAddr));
                vAddr.clear();
            }
        }
        pto->vAddrToSend.clear();
        if (!vAddr.empty()) vBatches.push_back(std::move(vAddr));
    }
    // Queued after the leaf lock is released.
    for (const std::vector<CPeerAddress>& vAddr : vBatches)
        pto->QueueMessage("addr", vAddr);
}

// Whether a registered wallet flags the transaction as its own: the first wallet holding it decides.
bool IsOwnTransaction(const uint256& hashTx) {
    for (CWalletInterface* pwallet : RegisteredWallets()) {
        bool fFromMe = false;
        if (pwallet->FindWalletTx(hashTx, fFromMe)) return fFromMe;
    }
    return false;
}

// Whether a transaction item waits for the peer's trickle turn.
bool HoldsForTrickle(const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    // Drawn on first use and then kept, so a transaction gets the same hash test for every peer
    // and on every turn.
    if (hashTrickleSalt == 0) hashTrickleSalt = GetRandomHash256();
    const uint256 mixed = inv.hash ^ hashTrickleSalt;
    const uint256 hash = DoubleSha256(std::span<const unsigned char>(mixed.begin(), mixed.size()));
    // The low two bits decide: 1, 2 and 3 hold the item, while 0 lets it go at once unless a
    // wallet calls the transaction its own.
    if ((hash.GetLow64() & TRICKLE_HOLD_MASK) != 0) return true;
    return IsOwnTransaction(inv.hash);
}

// Takes the queue, decides what waits, then marks and batches the rest. Held items go back without
// entering setInventoryKnown, so a later turn looks at them again; with fTrickle set nothing is
// held.
void SendInventory(CNetNode* pto, bool fTrickle) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    std::vector<CInv> vQueue;
    {
        LOCK(pto->cs_inventory);
        for (const CInv& inv : pto->vInventoryToSend)
            if (pto->setInventoryKnown.count(inv) == 0) vQueue.push_back(inv);
        pto->vInventoryToSend.clear();
    }
    // Which transactions wait is decided without cs_inventory: the wallets take their own locks.
    std::vector<bool> vHold(vQueue.size(), false);
    for (size_t i = 0; i < vQueue.size(); ++i)
        vHold[i] = vQueue[i].type == MSG_TX && !fTrickle && HoldsForTrickle(vQueue[i]);

    std::vector<std::vector<CInv>> vBatches;
    {
        LOCK(pto->cs_inventory);
        std::vector<CInv> vInv;
        std::vector<CInv> vWait;
        for (size_t i = 0; i < vQueue.size(); ++i) {
            if (vHold[i]) {
                vWait.push_back(vQueue[i]);
                continue;
            }
            // Tested again after the first filter, because the lock was released in between and
            // the queue may hold an item twice.
            if (!pto->setInventoryKnown.insert(vQueue[i]).second) continue;
            vInv.push_back(vQueue[i]);
            if (vInv.size() >= MAX_SEND_LIST_SIZE) {
                vBatches.push_back(std::move(vInv));
                vInv.clear();
            }
        }
        // Items queued by other threads meanwhile come after the ones that keep waiting.
        vWait.insert(vWait.end(), pto->vInventoryToSend.begin(), pto->vInventoryToSend.end());
        pto->vInventoryToSend = std::move(vWait);
        if (!vInv.empty()) vBatches.push_back(std::move(vInv));
    }
    for (const std::vector<CInv>& vInv : vBatches)
        pto->QueueMessage("inv", vInv);
}

void SendDueRequests(CNetNode* pto) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const int64_t nNow = GetUnixTime() * MICROSECONDS_PER_SECOND;
    // Entries are appended with the time of asking, so the oldest stand in front and the loop
    // stops at the first that is recent enough.
    while (!pto->vAskedOf.empty() && pto->vAskedOf.front().first + REQUEST_RETRY_INTERVAL_MICROS <= nNow)
        pto->vAskedOf.pop_front();
    // mapAskFor is ordered by due time, so its first entry tells whether anything is due; the
    // database is opened only then.
    if (pto->mapAskFor.empty() || pto->mapAskFor.begin()->first > nNow) return;
    CTxDB txdb("r");
    std::vector<CInv> vGetData;
    while (!pto->mapAskFor.empty() && pto->mapAskFor.begin()->first <= nNow) {
        const CInv inv = pto->mapAskFor.begin()->second;
        if (!IsInventoryKnown(txdb, inv)) {
            if (fVerboseNetLog) DebugLogPrintf("sending getdata: %s\n", inv.Format().c_str());
            vGetData.push_back(inv);
            if (vGetData.size() >= MAX_SEND_LIST_SIZE) {
                pto->QueueMessage("getdata", vGetData);
                vGetData.clear();
            }
            mapRequestTimes[inv] = nNow;
            pto->vAskedOf.emplace_back(nNow, inv);
        }
        // Due entries leave both containers whether they were requested or already known;
        // otherwise the loop would meet the same first entry forever.
        pto->setAskFor.erase(inv);
        pto->mapAskFor.erase(pto->mapAskFor.begin());
    }
    if (!vGetData.empty()) pto->QueueMessage("getdata", vGetData);
}

} // namespace

void SendPeerMessages(CNetNode* pto, bool fTrickle) {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) {
        // What waits for this peer (a request, the answer's inventory) goes at the retry, not a whole pause later.
        RequestMessageHandlerRetry();
        return;
    }
    AssertLockHeld(cs_main);
    if (pto->nVersion == 0) return;
    SendPing(pto);
    ResendAllWalletTransactions(false);
    // Comes before SendAddresses, so on a trickle turn this node's own address can leave at once.
    RefreshAddresses();
    if (fTrickle) SendAddresses(pto);
    SendInventory(pto, fTrickle);
    ApplyReleasedRequests();
    SendDueRequests(pto);
    SecureMsgHookSendData(pto);
}

int32_t PeersChainHeight() {
    AssertLockHeld(cs_main);
    // The checkpoint is a floor: a median of 900 with a checkpoint at 1000 gives 1000.
    return std::max<int32_t>(peerStartHeights.Median(), Checkpoints::LastFixedCheckpointHeight());
}

void ResetChainSendState() {
    LOCK(cs_main);
    nLastAddressRefresh = 0;
    hashTrickleSalt = 0;
}
