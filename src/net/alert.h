// Network alerts: short texts signed with the network's alert master key and passed from peer to peer, so that
// the key's holders can warn every node (an upgrade is required, a fork is under way). A node checks the
// signature, keeps the alerts in effect in mapAlerts, lets newer alerts cancel older ones, shows the ones that
// apply to its own version (through the hub's NotifyAlertStatus and the warning texts) and may run -alertnotify.
//
// The "alert" message payload (network stream, version 60013; integers little-endian):
//   alert      := byte_vector vchMsg  byte_vector vchSig
//   vchMsg     := body                                (bytes after strReserved are ignored)
//   body       := int32 nVersion  int64 nRelayUntil  int64 nExpiration  int32 nID  int32 nCancel
//                 int_set setCancel  int32 nMinVer  int32 nMaxVer  string_set setSubVer  int32 nPriority
//                 string strComment  string strStatusBar  string strReserved
//   int_set    := compact_size n  int32{n}            (ascending)
//   string_set := compact_size n  string{n}           (ascending byte order)
//   string     := compact_size n  byte{n}
//   vchSig     := DER ECDSA signature (secp256k1) of DoubleSha256(vchMsg), made with the alert master key
//
// Lock order: cs_vNodes, then cs_mapAlerts, then a peer's cs_vSend. cs_mapAlerts takes no other node lock except
// the peer's send lock while an alert is queued on it and the hub's handlers while the signal is emitted.
#pragma once

#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CNetNode;

// The reserved id of the alert that tells of a compromised alert key, and the only form in which it is taken.
inline constexpr int32_t ALERT_ID_KEY_COMPROMISED = 2147483647;
inline constexpr int64_t ALERT_KEY_COMPROMISED_EXPIRATION = 2147483647;
inline constexpr int32_t ALERT_KEY_COMPROMISED_CANCEL = 2147483646;
inline constexpr int32_t ALERT_KEY_COMPROMISED_PRIORITY = 2147483647;
inline constexpr const char ALERT_KEY_COMPROMISED_TEXT[] = "URGENT: Alert key compromised, upgrade required";
// The characters of an alert's status text that may reach the -alertnotify command line.
inline constexpr const char ALERT_NOTIFY_SAFE_CHARS[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890 .,;_/:?@";
// Misbehaviour score of a peer that sent an alert this node refuses.
inline constexpr int ALERT_REFUSED_DOS_SCORE = 10;

// The alert master public keys as hexadecimal text: a 65-byte uncompressed key on the main network, a 33-byte
// compressed one on the test network. Their private halves are held by the network's alert authority and
// appear nowhere in this program or its sources.
extern const char ALERT_MASTER_PUBKEY_HEX_MAIN[];
extern const char ALERT_MASTER_PUBKEY_HEX_TEST[];
// The development network's key (33 bytes, compressed). That network exists for tests alone, and its private
// half is kept with the functional tests, so that they can sign alerts; it signs nothing any other network takes.
extern const char ALERT_MASTER_PUBKEY_HEX_DEV[];
// The key in force: the development network's while fDevNet is set, else the test network's while fTestNet is,
// else the main network's, unless a test installed its own.
std::string AlertMasterPubKeyHex();
// Test seam: installs the public key of a key pair that a test made for itself (empty: back to the built-in
// keys) and returns the previous installed text. The node never calls it.
std::string InstallAlertMasterPubKeyForTest(const std::string& strPubKeyHex);

// The signed content of an alert.
class CAlertBody {
public:
    int32_t nVersion;
    int64_t nRelayUntil; // seconds: relayed to peers it does not apply to until then
    int64_t nExpiration; // seconds: in effect until then; 0 for an empty alert
    int32_t nID;
    int32_t nCancel; // cancels every alert whose id is at most this
    std::set<int32_t> setCancel;
    int32_t nMinVer; // protocol versions it applies to
    int32_t nMaxVer;
    std::set<std::string> setSubVer; // sub-version texts it applies to; empty for all
    int32_t nPriority;
    std::string strComment; // not displayed
    std::string strStatusBar;
    std::string strReserved;

    CAlertBody() { Clear(); }
    virtual ~CAlertBody() = default;
    CAlertBody(const CAlertBody&) = default;
    CAlertBody& operator=(const CAlertBody&) = default;

    // nVersion 1, every other number 0, the sets and texts empty.
    void Clear();
    void WriteTo(CDataStream& s) const { s << *this; }
    // The multi-line text CAlert::Print logs.
    std::string Format() const;

    IMPLEMENT_SERIALIZE(obj) {
        READWRITE(obj.nVersion, obj.nRelayUntil, obj.nExpiration, obj.nID, obj.nCancel, obj.setCancel, obj.nMinVer,
                  obj.nMaxVer, obj.setSubVer, obj.nPriority, obj.strComment, obj.strStatusBar, obj.strReserved);
    }
};

// An alert as it travels: the serialized body and its signature. The body fields of a received alert are
// filled from vchMsg only by CheckSignature.
class CAlert : public CAlertBody {
public:
    std::vector<unsigned char> vchMsg;
    std::vector<unsigned char> vchSig;

    CAlert() { Clear(); }
    ~CAlert() override = default;
    CAlert(const CAlert&) = default;
    CAlert& operator=(const CAlert&) = default;

    void Clear();
    bool IsEmpty() const { return nExpiration == 0; }
    // DoubleSha256(vchMsg): the key in mapAlerts and in each peer's setAlertsKnown.
    uint256 GetMessageHash() const;
    // The network-adjusted time is before nExpiration.
    bool IsActive() const;
    // This alert is active and the other's id is at most nCancel or in setCancel.
    bool CancelsAlert(const CAlert& alert) const;
    // Active, nMinVer <= nVersionIn <= nMaxVer, and setSubVer empty or holding the text exactly.
    bool AppliesToVersion(int nVersionIn, const std::string& strSubVerIn) const;
    // AppliesToVersion for protocol version 60013 and "/Tovalint:2.1.0.2/".
    bool AppliesToMe() const;
    void Print() const;

    // Verifies vchSig over DoubleSha256(vchMsg) with the master public key, then decodes vchMsg into the body
    // fields. A body that ends early throws the stream's end-of-data failure after the signature checked out.
    [[nodiscard]] bool CheckSignature();
    // Checks, cancels and expires, stores and announces the alert (see alert.cpp); true when it was taken. The
    // -alertnotify command runs on a new thread when fThread is set, else on the calling thread.
    bool AcceptAlert(bool fThread = true);
    // Queues the alert to a peer that has sent its version and does not know it yet, when it applies to the
    // peer or to this node or is still to be relayed; true when it was queued.
    bool RelayToPeer(CNetNode* pnode) const;
    // A copy of the stored alert with that hash; an empty alert when there is none.
    static CAlert FindByHash(const uint256& hash);

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.vchMsg, obj.vchSig); }
};

// The stored alerts by hash, for the whole process; never saved.
extern CRecursiveMutex cs_mapAlerts;
extern std::map<uint256, CAlert> mapAlerts GUARDED_BY(cs_mapAlerts);

// The "alert" message from a peer: read from vRecv (the stream's failure passes on for a short payload); an
// alert the peer already exchanged is ignored; a refused one scores the peer ALERT_REFUSED_DOS_SCORE; an
// accepted one joins the peer's known set and is relayed to every peer. True when it was accepted.
bool ProcessAlertMessage(CNetNode* pfrom, CDataStream& vRecv);
// Offers every stored alert to a newly connected peer (after its version message).
void RelayStoredAlerts(CNetNode* pnode);
// Empties mapAlerts. Tests only.
void ClearAlertsForTest();
