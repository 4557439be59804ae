// Hostile "alert" payloads, and alert bodies that pass the signature check. The master key is a fresh key pair
// made at start, whose private half the input cannot know. The first byte chooses the mode (modulo 2):
//   0: the rest is a payload from a peer, handled as the message handler does. It must read or fail with the
//      stream's own exception, must never verify, and nothing is stored;
//   1: the rest is a sequence of bodies, each a 2-byte little-endian length and that many bytes, which the
//      master key signs, so that decoding, cancelling, expiry and the reserved id are reached. A body must decode
//      or end in the stream's end-of-data failure; an accepted alert is stored, in effect, and, with the
//      reserved id, in its one allowed form; no stored alert is cancelled by another.
// The clock is pinned; -alertnotify is not set, so no command runs.
#include "net/alert.h"
#include "net/node.h"
#include "net/wirerecords.h"

#include "crypto/hash.h"
#include "crypto/key.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr int64_t FUZZ_TIME = 1700000000;
constexpr size_t MAX_STORED = 64;

CKey* pMasterKey = nullptr;

void CheckStore() {
    LOCK(cs_mapAlerts);
    for (const auto& [hash, alert] : mapAlerts) {
        Check(hash == alert.GetMessageHash());
        Check(alert.IsActive());
        for (const auto& [hashOther, other] : mapAlerts)
            Check(hashOther == hash || !alert.CancelsAlert(other));
        if (alert.nID == ALERT_ID_KEY_COMPROMISED)
            Check(alert.nExpiration == ALERT_KEY_COMPROMISED_EXPIRATION &&
                  alert.strStatusBar == ALERT_KEY_COMPROMISED_TEXT && alert.setSubVer.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMockTime(FUZZ_TIME);
    pMasterKey = new CKey;
    pMasterKey->MakeNewKey(false);
    InstallAlertMasterPubKeyForTest(ToHexString(pMasterKey->GetPubKey().Raw()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    ClearAlertsForTest();
    CNetNode peer(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 9134)));
    peer.nVersion = NODE_PROTOCOL_VERSION;
    CNetNode* pPeer = &peer;

    if (data[0] % 2 == 0) {
        CDataStream ss(bytes, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            CDataStream ssCopy = ss;
            CAlert alert;
            ssCopy >> alert;
            Check(!alert.CheckSignature());
            Check(!ProcessAlertMessage(pPeer, ss));
        } catch (const std::ios_base::failure&) {
        }
        LOCK(cs_mapAlerts);
        Check(mapAlerts.empty());
        return 0;
    }

    size_t nPos = 0;
    while (nPos + 2 <= bytes.size()) {
        const size_t nLen = std::min<size_t>(bytes[nPos] | (bytes[nPos + 1] << 8), bytes.size() - nPos - 2);
        nPos += 2;
        CAlert alert;
        alert.vchMsg.assign(bytes.begin() + static_cast<std::ptrdiff_t>(nPos),
                            bytes.begin() + static_cast<std::ptrdiff_t>(nPos + nLen));
        nPos += nLen;
        Check(pMasterKey->SignHash(alert.GetMessageHash(), alert.vchSig));
        bool fAccepted = false;
        try {
            fAccepted = alert.AcceptAlert(false);
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (fAccepted) {
            Check(alert.IsActive());
            Check(!CAlert::FindByHash(alert.GetMessageHash()).IsEmpty());
            (void)alert.RelayToPeer(pPeer);
        }
        CheckStore();
        {
            LOCK(cs_mapAlerts);
            if (mapAlerts.size() > MAX_STORED) mapAlerts.clear();
        }
    }
    return 0;
}
