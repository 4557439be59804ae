/*
 * Runs the peer exchange that copies missing messages between nodes. A peer's first send turn
 * gives it a number and pings it; its pong enables it, and later turns send it an inventory. From
 * there each reply leads to the next: smsgInv to smsgShow, smsgHave, smsgWant and at last smsgMsg,
 * whose messages are checked, stored and scanned. The buckets are shared by all peers and guarded
 * by cs_smsg, which SecureMsgReceiveData takes before Dispatch. A bucket's lock keeps it from
 * being requested again while one peer's messages are awaited, and nLastMatched limits later
 * inventories to changed buckets.
 */
#include "smsg/smsgprotocol.h"

#include "net/node.h"
#include "net/smsghooks.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgkeyscan.h"
#include "smsg/smsgpow.h"
#include "smsg/smsgscan.h"
#include "smsg/smsgthreads.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/serialize.h"
#include "util/time.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <set>

namespace {

// The number the next new peer gets; 0 stands for no peer and is never given.
std::atomic<uint32_t> nextSecMsgPeerId{1};

// Sizes inside the byte vectors.
constexpr size_t SMSG_INV_RECORD_LEN = 16; // bucketTime:int64 count:uint32 hash:uint32
// The readers step by this length while ReceiveShow appends SMSG_SAMPLE_LEN bytes after each
// timestamp, so the two constants must stay in step.
constexpr size_t SMSG_PAIR_LEN = 16;       // timestamp:int64 sample:8
constexpr size_t SMSG_COUNT_LEN = 4;       // uint32
constexpr size_t SMSG_TIME_LEN = 8;        // int64
// The count lies at offset 0, the bucket time at 4, and the first message header at 12.
constexpr size_t SMSG_BUNCH_HEAD_LEN = 12; // count:uint32 bucketTime:int64

// The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more would not
// fit a signed int. Example: 2C 01 00 00 gives 0x12C = 300. The caller must have checked that four
// bytes are there.
uint32_t GetLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Builds the value from the highest byte down, so p[7] ends up on top; eight bytes of FF give -1.
// The caller vouches for eight readable bytes.
int64_t GetLE64(const unsigned char* p) {
    uint64_t n = 0;
    for (int i = 7; i >= 0; i--)
        n = n << 8 | p[i];
    return static_cast<int64_t>(n);
}

void PutLE32(std::vector<unsigned char>& v, uint32_t n) {
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

// Shifts the unsigned form, so a negative time is written as its two's complement bytes and
// GetLE64 gets the same value back.
void PutLE64(std::vector<unsigned char>& v, int64_t n) {
    for (int i = 0; i < 8; i++)
        v.push_back(static_cast<unsigned char>(static_cast<uint64_t>(n) >> (8 * i)));
}

void Penalise(CNetNode* pfrom, int nScore) { pfrom->Misbehaving(static_cast<unsigned int>(nScore)); }

// The command's byte vector; empty when the payload holds none or states more bytes than it has.
std::vector<unsigned char> ReadByteVector(CDataStream& vRecv) {
    std::vector<unsigned char> vch;
    if (vRecv.empty()) return vch;
    const uint64_t nLen = ReadCompactSize(vRecv);
    // Comes before the resize, so a peer cannot make this node allocate more than it really sent.
    // The empty result then fails the handlers' own minimum length tests. ReadCompactSize may
    // throw; SecureMsgReceiveData catches that.
    if (nLen > vRecv.size()) return vch;
    vch.resize(static_cast<size_t>(nLen));
    if (nLen > 0) vRecv.read(reinterpret_cast<char*>(vch.data()), static_cast<size_t>(nLen));
    return vch;
}

// Compares a peer's inventory with the local buckets and answers with at most one message:
// smsgShow listing the buckets worth fetching, or smsgMatch when there is nothing to fetch and no
// compared bucket is locked. Single bad records cost a penalty or are skipped, and the rest are
// still handled.
int ReceiveInv(CNetNode* pfrom, const std::vector<unsigned char>& vch) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    SecMsgPeerState& peer = pfrom->smsgData;
    if (vch.size() < SMSG_COUNT_LEN) {
        Penalise(pfrom, SMSG_PENALTY);
        return 1;
    }
    const int64_t nNow = GetUnixTime();
    // While the peer is being ignored its inventory is dropped unanswered, without a penalty.
    if (nNow < peer.nIgnoreUntil) {
        if (secMsgVerbose)
            DebugLogPrintf("Node is ignoring peer %u until %" PRId64 ".\n", peer.nPeerId, peer.nIgnoreUntil);
        return 0;
    }
    const uint32_t nRecords = GetLE32(vch.data());
    if (nRecords > SMSG_MAX_INV_RECORDS) {
        DebugLogPrintf("Peer sent more bucket headers than possible %u, %u.\n", nRecords, 288u);
        Penalise(pfrom, SMSG_PENALTY);
        return 1;
    }
    // The count was bounded just above, so the product stays small: 289 records need 4 + 16 * 289
    // = 4628 bytes. Extra bytes after the last record are not read.
    if (vch.size() < SMSG_COUNT_LEN + SMSG_INV_RECORD_LEN * nRecords) {
        DebugLogPrintf("Remote node did not send enough data.\n");
        Penalise(pfrom, SMSG_PENALTY);
        return 1;
    }
    if (secMsgVerbose)
        DebugLogPrintf("Remote node sent %d bucket headers, this has %d.\n", static_cast<int>(nRecords),
                       static_cast<int>(secMsgBuckets.size()));

    std::vector<unsigned char> vchShow;
    uint32_t nShow = 0;
    uint32_t nLocked = 0;
    // Holds the place of the count, which is known only after the loop and is then written over
    // these four bytes.
    PutLE32(vchShow, 0);
    for (uint32_t i = 0; i < nRecords; i++) {
        const unsigned char* p = vch.data() + SMSG_COUNT_LEN + SMSG_INV_RECORD_LEN * i;
        const int64_t nTime = GetLE64(p);
        const uint32_t nCount = GetLE32(p + 8);
        const uint32_t nHash = GetLE32(p + 12);
        if (nTime < nNow - SMSG_RETENTION) {
            if (secMsgVerbose) DebugLogPrintf("Not interested in peer bucket %" PRId64 ", has expired.\n", nTime);
            // The grace allows for clocks that differ a little and for a bucket expiring on the
            // way: a record 30 seconds past retention is merely skipped, one 61 seconds past it
            // also costs the penalty.
            if (nTime < nNow - SMSG_RETENTION - SMSG_EXPIRY_GRACE) Penalise(pfrom, SMSG_PENALTY);
            continue;
        }
        if (nTime > nNow + SMSG_TIME_LEEWAY) {
            if (secMsgVerbose) DebugLogPrintf("Not interested in peer bucket %" PRId64 ", in the future.\n", nTime);
            Penalise(pfrom, SMSG_PENALTY);
            continue;
        }
        if (nCount == 0) {
            if (secMsgVerbose)
                DebugLogPrintf("Peer sent empty bucket, ignore %" PRId64 " %u %u.\n", nTime, nCount, nHash);
            continue;
        }
        // Creates an empty bucket when there is none for this time. Its size of 0 is below the
        // nonzero count that got this far, so an unlocked new bucket is requested.
        SecMsgBucket& bucket = secMsgBuckets[nTime];
        if (secMsgVerbose) {
            DebugLogPrintf("peer bucket %" PRId64 " %u %u.\n", nTime, nCount, nHash);
            DebugLogPrintf("this bucket %" PRId64 " %u %u.\n", nTime, static_cast<unsigned>(bucket.entries.size()),
                           bucket.hash);
        }
        if (bucket.lockCount != 0) {
            if (secMsgVerbose)
                DebugLogPrintf("Bucket is locked %u, waiting for peer %u to send data.\n", bucket.lockCount,
                               bucket.lockPeerId);
            // Counted so that no smsgMatch goes out below: the locked bucket's contents are still
            // on their way, and a match would make the peer leave out buckets that had not been
            // compared.
            nLocked++;
            continue;
        }
        const size_t nOwn = bucket.entries.size();
        // With 5 entries here, a peer's 7 are requested, and 5 with another hash too, since the
        // sets differ. Five with the same hash count as equal. A peer's 3 are not requested, even
        // if one of them is unknown here.
        if (nCount > nOwn || (nCount == nOwn && nHash != bucket.hash)) {
            if (secMsgVerbose) DebugLogPrintf("Requesting contents of bucket %" PRId64 ".\n", nTime);
            PutLE64(vchShow, nTime);
            nShow++;
        }
    }
    if (nShow > 0) {
        for (int i = 0; i < 4; i++)
            vchShow[i] = static_cast<unsigned char>(nShow >> (8 * i));
        pfrom->QueueMessage("smsgShow", vchShow);
    } else if (nLocked == 0) {
        if (secMsgVerbose) DebugLogPrintf("Sending smsgMatch, %" PRId64 ".\n", nNow);
        std::vector<unsigned char> vchMatch;
        PutLE64(vchMatch, nNow);
        pfrom->QueueMessage("smsgMatch", vchMatch);
    }
    return 0;
}

// Answers with one smsgHave per requested bucket that exists here, listing its entries without
// their contents. The lookup uses find, so asking for an unknown time does not create a bucket.
int ReceiveShow(CNetNode* pfrom, const std::vector<unsigned char>& vch) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    if (vch.size() < SMSG_COUNT_LEN) return 1;
    const uint32_t nBuckets = GetLE32(vch.data());
    // In size_t, so that a count near 2^32 cannot wrap the test.
    if ((vch.size() - SMSG_COUNT_LEN) / SMSG_TIME_LEN < nBuckets) return 1;
    if (secMsgVerbose) DebugLogPrintf("smsgShow: peer wants to see content of %u buckets.\n", nBuckets);
    for (uint32_t i = 0; i < nBuckets; i++) {
        const int64_t nTime = GetLE64(vch.data() + SMSG_COUNT_LEN + SMSG_TIME_LEN * i);
        const auto it = secMsgBuckets.find(nTime);
        if (it == secMsgBuckets.end()) {
            if (secMsgVerbose) DebugLogPrintf("Don't have bucket %" PRId64 ".\n", nTime);
            continue;
        }
        std::vector<unsigned char> vchHave;
        vchHave.reserve(SMSG_TIME_LEN + SMSG_PAIR_LEN * it->second.entries.size());
        PutLE64(vchHave, nTime);
        for (const SecMsgBucketEntry& entry : it->second.entries) {
            PutLE64(vchHave, entry.timestamp);
            vchHave.insert(vchHave.end(), entry.sample, entry.sample + SMSG_SAMPLE_LEN);
        }
        pfrom->QueueMessage("smsgHave", vchHave);
    }
    return 0;
}

// Picks from a peer's listing the entries this node lacks, asks for them with smsgWant and locks
// the bucket for that peer. An expired bucket is passed over without penalty; one too far in the
// future is penalised.
int ReceiveHave(CNetNode* pfrom, const std::vector<unsigned char>& vch) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    if (vch.size() < SMSG_TIME_LEN) return 1;
    const int64_t nNow = GetUnixTime();
    const int64_t nTime = GetLE64(vch.data());
    if (nTime < nNow - SMSG_RETENTION) return 0;
    if (nTime > nNow + SMSG_TIME_LEEWAY) {
        Penalise(pfrom, SMSG_PENALTY);
        return 1;
    }
    SecMsgBucket& bucket = secMsgBuckets[nTime];
    // Messages for this bucket are already awaited. Asking a second peer now would fetch the same
    // messages twice.
    if (bucket.lockCount != 0) {
        if (secMsgVerbose)
            DebugLogPrintf("Bucket %" PRId64 " lock count %u, waiting for message data from peer %u.\n", nTime,
                           bucket.lockCount, bucket.lockPeerId);
        return 0;
    }
    if (secMsgVerbose) DebugLogPrintf("Sifting through bucket %" PRId64 ".\n", nTime);
    // Integer division drops an incomplete last pair: 48 bytes leave 40 after the time, so 2 pairs
    // are read and 8 bytes ignored.
    const size_t nPairs = (vch.size() - SMSG_TIME_LEN) / SMSG_PAIR_LEN;
    std::vector<unsigned char> vchWant;
    PutLE64(vchWant, nTime);
    for (size_t i = 0; i < nPairs; i++) {
        const unsigned char* p = vch.data() + SMSG_TIME_LEN + SMSG_PAIR_LEN * i;
        const SecMsgBucketEntry entry(GetLE64(p), p + SMSG_TIME_LEN);
        if (bucket.entries.count(entry) != 0) continue;
        vchWant.insert(vchWant.end(), p, p + SMSG_PAIR_LEN);
    }
    // Only the bucket time is in the request, so nothing is missing. Returning before the lock is
    // set matters, because no smsgMsg would follow to release it.
    if (vchWant.size() == SMSG_TIME_LEN) return 0;
    if (secMsgVerbose) {
        DebugLogPrintf("Asking peer for  %u messages.\n",
                       static_cast<unsigned>((vchWant.size() - SMSG_TIME_LEN) / SMSG_PAIR_LEN));
        DebugLogPrintf("Locking bucket %u for peer %u.\n", static_cast<unsigned>(nTime), pfrom->smsgData.nPeerId);
    }
    // The lock names the peer as well as a count, because SecureMsgReceive lets just that peer's
    // bunch release it.
    bucket.lockCount = SMSG_BUCKET_LOCK_PASSES;
    bucket.lockPeerId = pfrom->smsgData.nPeerId;
    pfrom->QueueMessage("smsgWant", vchWant);
    return 0;
}

// Collects the wanted messages into a single smsgMsg bunch. Entries that are unknown or cannot be
// retrieved are left out, and the count covers the messages really appended, not those asked for.
int ReceiveWant(CNetNode* pfrom, const std::vector<unsigned char>& vch) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    if (vch.size() < SMSG_TIME_LEN) return 1;
    const int64_t nTime = GetLE64(vch.data());
    const auto it = secMsgBuckets.find(nTime);
    if (it == secMsgBuckets.end()) return 0;
    const std::set<SecMsgBucketEntry>& entries = it->second.entries;
    const size_t nPairs = (vch.size() - SMSG_TIME_LEN) / SMSG_PAIR_LEN;
    std::vector<unsigned char> vchBunch;
    PutLE32(vchBunch, 0);
    PutLE64(vchBunch, nTime);
    uint32_t nBunch = 0;
    std::vector<unsigned char> vchMessage;
    for (size_t i = 0; i < nPairs; i++) {
        const unsigned char* p = vch.data() + SMSG_TIME_LEN + SMSG_PAIR_LEN * i;
        const auto itEntry = entries.find(SecMsgBucketEntry(GetLE64(p), p + SMSG_TIME_LEN));
        if (itEntry == entries.end()) {
            if (secMsgVerbose) DebugLogPrintf("Don't have wanted message %" PRId64 ".\n", GetLE64(p));
        } else if (SecureMsgRetrieve(*itEntry, vchMessage) != 0) {
            DebugLogPrintf("SecureMsgRetrieve failed %" PRId64 ".\n", itEntry->timestamp);
        } else {
            vchBunch.insert(vchBunch.end(), vchMessage.begin(), vchMessage.end());
            nBunch++;
        }
        // Tested after appending, so the last message may carry the bunch past the byte limit: at
        // 95,999 bytes one more is still added. Wanted messages beyond the break are not sent in
        // this reply. The receiver refuses more than SMSG_MAX_BUNCH_MESSAGES, so the two sides
        // depend on the same count limit.
        if (nBunch >= SMSG_MAX_BUNCH_MESSAGES || vchBunch.size() >= SMSG_MAX_BUNCH_BYTES) {
            if (secMsgVerbose) DebugLogPrintf("Break bunch %u, %u.\n", nBunch, static_cast<unsigned>(vchBunch.size()));
            break;
        }
    }
    // An empty bunch must not be sent: SecureMsgReceive treats a count of 0 as an error and
    // penalises the sender.
    if (nBunch == 0) return 0;
    for (int i = 0; i < 4; i++)
        vchBunch[i] = static_cast<unsigned char>(nBunch >> (8 * i));
    if (secMsgVerbose) DebugLogPrintf("Sending block of %u messages for bucket %" PRId64 ".\n", nBunch, nTime);
    pfrom->QueueMessage("smsgMsg", vchBunch);
    return 0;
}

// "smsgMatch" and "smsgIgnore": one time.
bool ReadTime(CNetNode* pfrom, const std::vector<unsigned char>& vch, const char* pszShortLog, int64_t& nTime) {
    // The text in pszShortLog is used as the format string, so it must hold exactly one %u, for
    // the size. nTime is left unchanged on failure.
    if (vch.size() < SMSG_TIME_LEN) {
        DebugLogPrintf(pszShortLog, static_cast<unsigned>(vch.size()));
        Penalise(pfrom, SMSG_PENALTY);
        return false;
    }
    nTime = GetLE64(vch.data());
    return true;
}

// Handles the three commands without payload first, then drops unknown names before anything is
// parsed, so a foreign command with an odd payload is ignored and not refused. A new command with
// a byte vector needs an entry in vchCommands as well as its own branch; without the entry it
// never reaches the branch.
int Dispatch(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    SecMsgPeerState& peer = pfrom->smsgData;
    if (strCommand == "smsgPing") {
        pfrom->QueueMessage("smsgPong");
        return 0;
    }
    if (strCommand == "smsgPong") {
        if (secMsgVerbose) DebugLogPrintf("Peer replied, secure messaging enabled.\n");
        peer.fEnabled = true;
        return 0;
    }
    if (strCommand == "smsgDisabled") {
        if (secMsgVerbose) DebugLogPrintf("Peer %u has disabled secure messaging.\n", peer.nPeerId);
        peer.fEnabled = false;
        return 0;
    }
    static const char* const vchCommands[] = {"smsgInv", "smsgShow",  "smsgHave",  "smsgWant",
                                              "smsgMsg", "smsgMatch", "smsgIgnore"};
    bool fKnown = false;
    for (const char* psz : vchCommands)
        fKnown = fKnown || strCommand == psz;
    if (!fKnown) return 0;

    const std::vector<unsigned char> vchData = ReadByteVector(vRecv);
    if (strCommand == "smsgInv") return ReceiveInv(pfrom, vchData);
    if (strCommand == "smsgShow") return ReceiveShow(pfrom, vchData);
    if (strCommand == "smsgHave") return ReceiveHave(pfrom, vchData);
    if (strCommand == "smsgWant") return ReceiveWant(pfrom, vchData);
    if (strCommand == "smsgMsg") {
        if (secMsgVerbose) DebugLogPrintf("smsgMsg vchData.size() %u.\n", static_cast<unsigned>(vchData.size()));
        return SecureMsgReceive(pfrom, vchData);
    }
    int64_t nTime = 0;
    if (strCommand == "smsgMatch") {
        if (!ReadTime(pfrom, vchData, "smsgMatch, not enough data %u.\n", nTime)) return 1;
        const int64_t nNow = GetUnixTime();
        // A match time in the future is replaced by the local time. Kept as sent, it would make
        // SecureMsgSendData leave out every bucket changed before that time, hiding new messages
        // from the peer until the next full inventory.
        if (nTime > nNow + SMSG_TIME_LEEWAY) {
            DebugLogPrintf("Warning: Peer buckets matched in the future: %" PRId64
                           ".\nEither this node or the peer node has the incorrect time set.\n",
                           nTime);
            if (secMsgVerbose) DebugLogPrintf("Peer match time set to now.\n");
            peer.nLastMatched = nNow;
        } else {
            if (secMsgVerbose) DebugLogPrintf("Peer buckets matched at %" PRId64 ".\n", nTime);
            peer.nLastMatched = nTime;
        }
        return 0;
    }
    // "smsgIgnore"
    if (!ReadTime(pfrom, vchData, "smsgIgnore, not enough data %u.\n", nTime)) return 1;
    if (secMsgVerbose)
        DebugLogPrintf("Peer %u is ignoring this node until %" PRId64 ", ignore peer too.\n", peer.nPeerId, nTime);
    // Works in both directions: until then SecureMsgSendData offers this peer nothing and
    // ReceiveInv drops its inventories. A time already past has no effect.
    peer.nIgnoreUntil = nTime;
    return 0;
}

class CSecureMsgPeerHandler : public CSecureMsgPeerHooks {
public:
    int ReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv) override {
        return SecureMsgReceiveData(pfrom, strCommand, vRecv);
    }
    void SendData(CNetNode* pto) override { SecureMsgSendData(pto); }
    void ScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts) override {
        // Blocks are scanned just while messaging is enabled. The scan's result is dropped, so a
        // failure does not reach the caller.
        if (secMsgEnabled) (void)SecureMsgScanBlock(block, pvSpentScripts);
    }
};

} // namespace

// Gives one peer its turn. The first turn, known by nLastSeen being 0, assigns the number and
// sends smsgPing; no inventory follows until smsgPong has set fEnabled. Later turns send at most
// one smsgInv, and none when no bucket has changed since the last match.
void SecureMsgSendData(CNetNode* pto) {
    if (!secMsgEnabled || pto == nullptr) return;
    SecMsgPeerState& peer = pto->smsgData;
    const int64_t nNow = GetUnixTime();
    if (peer.nLastSeen == 0) {
        uint32_t nId = nextSecMsgPeerId++;
        // The counter wraps to 0 after 2^32 - 1; as 0 is reserved, the next number is taken
        // instead.
        if (nId == 0) nId = nextSecMsgPeerId++;
        peer.nPeerId = nId;
        if (secMsgVerbose) DebugLogPrintf("SecureMsgSendData() new node %s, peer id %u.\n", pto->addrName.c_str(), nId);
        pto->QueueMessage("smsgPing");
        peer.nLastSeen = nNow;
        return;
    }
    if (!peer.fEnabled || nNow - peer.nLastSeen < SMSG_SEND_PACING || nNow < peer.nIgnoreUntil) return;
    // Clearing nLastMatched makes this round offer the non-empty buckets regardless of earlier
    // matches, which repairs anything missed. The counter restarts at 10 to 309, so with turns at
    // least 2 seconds apart the next full round is no sooner than about 20 seconds away. Being
    // reset here, it cannot fall below 0 in the decrement that follows.
    if (peer.nWakeCounter == 0) {
        peer.nLastMatched = 0;
        peer.nWakeCounter = SMSG_WAKE_MIN + static_cast<uint32_t>(GetRandomIntBelow(SMSG_WAKE_RANGE));
        if (secMsgVerbose)
            DebugLogPrintf("SecureMsgSendData(): nWakeCounter expired, sending bucket inventory to %s.\nNow %" PRId64
                           " next wake counter %u\n",
                           pto->addrName.c_str(), nNow, peer.nWakeCounter);
    }
    peer.nWakeCounter--;
    {
        LOCK(cs_smsg);
        if (!secMsgBuckets.empty()) {
            std::vector<unsigned char> vchInv;
            vchInv.reserve(SMSG_COUNT_LEN + SMSG_INV_RECORD_LEN * secMsgBuckets.size());
            PutLE32(vchInv, 0);
            uint32_t nRecords = 0;
            for (const auto& [nTime, bucket] : secMsgBuckets) {
                // A bucket changed in the same second as the match is still offered, because the
                // comparison is strict. Empty buckets are left out, since the receiver would
                // ignore a count of 0.
                if (bucket.entries.empty() || bucket.changeTime < peer.nLastMatched) continue;
                PutLE64(vchInv, nTime);
                PutLE32(vchInv, static_cast<uint32_t>(bucket.entries.size()));
                PutLE32(vchInv, bucket.hash);
                nRecords++;
            }
            if (nRecords > 0) {
                for (int i = 0; i < 4; i++)
                    vchInv[i] = static_cast<unsigned char>(nRecords >> (8 * i));
                if (secMsgVerbose) DebugLogPrintf("Sending %d bucket headers.\n", static_cast<int>(nRecords));
                pto->QueueMessage("smsgInv", vchInv);
            }
        }
    }
    // Set even when nothing was sent, so the pacing counts turns and not messages.
    peer.nLastSeen = nNow;
}

int SecureMsgReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv) {
    if (!secMsgEnabled || pfrom == nullptr) return 0;
    if (secMsgVerbose) DebugLogPrintf("SecureMsgReceiveData() %s %s.\n", pfrom->addrName.c_str(), strCommand.c_str());
    try {
        // The lock lives inside the try block, so it is released before the handler below logs a
        // refusal.
        LOCK(cs_smsg);
        return Dispatch(pfrom, strCommand, vRecv);
    } catch (const std::exception& e) {
        // A payload that does not parse (a non-canonical length, say) is refused like any other bad one.
        DebugLogPrintf("SecureMsgReceiveData() %s refused: %s.\n", strCommand.c_str(), e.what());
        return 1;
    }
}

int SecureMsgReceive(CNetNode* pfrom, const std::vector<unsigned char>& vchData) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgReceive().\n");
    if (vchData.size() < SMSG_BUNCH_HEAD_LEN) {
        DebugLogPrintf("Error: not enough data.\n");
        return 1;
    }
    const uint32_t nMessages = GetLE32(vchData.data());
    const int64_t nBucketTime = GetLE64(vchData.data() + SMSG_COUNT_LEN);
    const int64_t nNow = GetUnixTime();
    if (nBucketTime > nNow + SMSG_TIME_LEEWAY) {
        if (secMsgVerbose) DebugLogPrintf("bktTime > now.\n");
        return 0;
    }
    // A bunch outside the accepted time window is dropped whole, without a penalty and before any
    // message in it is looked at.
    if (nBucketTime < nNow - SMSG_RETENTION) {
        if (secMsgVerbose) DebugLogPrintf("bktTime < now - SMSG_RETENTION.\n");
        return 0;
    }
    // Only the peer the lock is for can release it; any other peer's bunch is filed but leaves the lock alone.
    const uint32_t nFromId = pfrom->smsgData.nPeerId;
    const auto releaseLock = [nFromId](SecMsgBucket& bucket) {
        if (bucket.lockPeerId != nFromId) return;
        bucket.lockCount = 0;
        bucket.lockPeerId = 0;
    };
    if (nMessages == 0 || nMessages > SMSG_MAX_BUNCH_MESSAGES) {
        DebugLogPrintf("Error: Invalid no. messages received in bunch %u, for bucket %" PRId64 ".\n", nMessages,
                       nBucketTime);
        Penalise(pfrom, SMSG_PENALTY);
        const auto it = secMsgBuckets.find(nBucketTime);
        if (it != secMsgBuckets.end() && it->second.lockPeerId == nFromId) it->second.lockCount = 0;
        return 1;
    }
    // Messages are filed by their own timestamps; every bucket that got one is re-hashed once at the end.
    std::set<int64_t> setTouched;
    size_t nOffset = SMSG_BUNCH_HEAD_LEN;
    for (uint32_t i = 0; i < nMessages; i++) {
        // The first half must come first: a record skipped below may have moved nOffset past the
        // end, where the unsigned subtraction would wrap to a huge number.
        if (nOffset > vchData.size() || vchData.size() - nOffset < SMSG_HDR_LEN) {
            DebugLogPrintf("Error: not enough data sent, n = %u.\n", static_cast<unsigned>(nOffset));
            break;
        }
        SecMsgHeader header;
        header.ReadHeader(vchData.data() + nOffset);
        if (header.version[0] != SMSG_VERSION_MAJOR || header.nPayload > SMSG_MAX_MSG_WORST) {
            Penalise(pfrom, SMSG_PENALTY);
            // Steps over the whole record, so that the next header is looked for at the right
            // place.
            nOffset += SMSG_HDR_LEN + header.nPayload;
            continue;
        }
        if (vchData.size() - nOffset - SMSG_HDR_LEN < header.nPayload) {
            DebugLogPrintf("Error: not enough data sent, n = %u.\n", static_cast<unsigned>(nOffset));
            break;
        }
        const unsigned char* pPayload = vchData.data() + nOffset + SMSG_HDR_LEN;
        nOffset += SMSG_HDR_LEN + header.nPayload;
        const int nValid = SecureMsgValidate(header, pPayload, header.nPayload);
        if (nValid != 0) {
            // Too little work costs 10, while a wrong hash costs 1. Either way the rest of the
            // bunch is still processed.
            Penalise(pfrom, nValid == 2 ? SMSG_PENALTY_LOW_WORK : SMSG_PENALTY);
            continue;
        }
        // Leaves the loop and not the function, so the lock release and the re-hashing below still
        // cover what was filed before.
        if (SecureMsgStore(header, pPayload, header.nPayload, false) != 0) break;
        setTouched.insert(SecMsgBucketTime(header.timestamp));
        // Runs after the message is stored, so a message for this node also stays in its bucket
        // for other peers to fetch.
        SecureMsgScanMessage(header, pPayload, header.nPayload, true);
    }
    const auto it = secMsgBuckets.find(nBucketTime);
    if (it != secMsgBuckets.end()) {
        // Done however many messages arrived: once a bunch from the awaited peer got this far, the
        // bucket may be requested again, and anything still missing shows up in a later
        // comparison.
        releaseLock(it->second);
        it->second.hashBucket();
    }
    for (const int64_t nTime : setTouched) {
        const auto itTouched = secMsgBuckets.find(nTime);
        // The bunch's own bucket was re-hashed just above. A stale hash would make equal buckets
        // look different to peers, or differing ones look equal.
        if (nTime != nBucketTime && itTouched != secMsgBuckets.end()) itTouched->second.hashBucket();
    }
    return 0;
}

// The handler is static because its address is handed over and used after this function returns.
void RegisterSecureMsgPeerHooks() {
    static CSecureMsgPeerHandler handler;
    SetSecureMsgPeerHooks(&handler);
}
