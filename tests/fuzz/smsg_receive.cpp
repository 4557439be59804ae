// Hostile secure-messaging peer messages. The receiver never crashes or throws, never allocates from a stated
// count or length the bytes do not back, and leaves every bucket's hash and entries consistent.
//
// Input: byte 0 picks the command (one of the ten, or an unknown one); the rest is the payload stream as it
// came off the wire.
#include "fuzzdatadir.h"

#include "net/node.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgprotocol.h"
#include "smsg/smsgstate.h"
#include "util/streams.h"
#include "util/time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr int64_t FUZZ_TIME = 1700000000;
const char* const commands[] = {"smsgPing", "smsgPong", "smsgDisabled", "smsgInv",    "smsgShow", "smsgHave",
                                "smsgWant", "smsgMsg",  "smsgMatch",    "smsgIgnore", "smsgOther"};

void Check(bool f) {
    if (!f) std::abort();
}

// A few messages to show and deliver, in the current bucket and the one before.
void SeedBuckets() {
    LOCK(cs_smsg);
    secMsgBuckets.clear();
    for (int i = 0; i < 4; i++) {
        SecMsgHeader msg;
        msg.version[0] = SMSG_VERSION_MAJOR;
        msg.timestamp = FUZZ_TIME - 500 * i;
        msg.vchPayload.assign(16 + i, static_cast<unsigned char>(i + 1));
        msg.nPayload = static_cast<uint32_t>(msg.vchPayload.size());
        SecureMsgStore(msg, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    SetMockTime(FUZZ_TIME);
    secMsgEnabled = true;
    SeedBuckets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 200000) return 0;
    const char* pszCommand = commands[data[0] % (sizeof(commands) / sizeof(commands[0]))];
    CDataStream vRecv(data + 1, data + size, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    auto peer =
        std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 9134)));
    peer->smsgData.nPeerId = 3;
    const int nResult = SecureMsgReceiveData(peer.get(), pszCommand, vRecv);
    Check(nResult == 0 || nResult == 1);
    SecureMsgSendData(peer.get());

    LOCK(cs_smsg);
    size_t nEmpty = 0;
    for (auto& [nTime, bucket] : secMsgBuckets) {
        if (bucket.entries.empty()) nEmpty++;
        for (const SecMsgBucketEntry& entry : bucket.entries)
            Check(SecMsgBucketTime(entry.timestamp) == nTime);
        const uint32_t nHash = bucket.hash;
        if (bucket.changeTime != 0) {
            bucket.hashBucket();
            Check(bucket.hash == nHash);
        }
    }
    // Peers may create empty buckets; start again before they pile up.
    if (nEmpty > 1000) SeedBuckets();
    return 0;
}
