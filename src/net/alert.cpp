/*
 * Verifies, stores, cancels and relays signed alerts. ProcessAlertMessage reads one from a peer
 * and hands it to AcceptAlert, which checks the signature, decodes the body, prunes mapAlerts and
 * stores the newcomer; RelayToPeer then queues it to the other peers. The body fields hold nothing
 * from the wire until CheckSignature has run, so decisions based on them must come after it.
 * Stored alerts also feed the warning texts through a source object registered during static
 * initialization.
 */
#include "net/alert.h"

#include "chain/warnings.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/version.h"

#include <string>

const char ALERT_MASTER_PUBKEY_HEX_MAIN[] = "04f2ad6bfbcc9928e7ad5be3125059ff6e307b5b749a99fdc5bf68926e038b2165"
                                            "4bada0c5d60cd3ce54700da4824c57b32fd75e23aee4726145240a4528fe0756";
const char ALERT_MASTER_PUBKEY_HEX_TEST[] = "02d3fddc9b5fd99fbae11ccea92beec584034759bab99d3ab2bb3d792be6127d89";
const char ALERT_MASTER_PUBKEY_HEX_DEV[] = "022fad3e6aebf6b031904fdca18434fc5f22bff6a361eadc9ebf2405e663ed6a4d";

// Guards each peer's setAlertsKnown as well as the map, so both are read and changed under this
// one lock.
CRecursiveMutex cs_mapAlerts;
std::map<uint256, CAlert> mapAlerts;

namespace {

CRecursiveMutex cs_installedKey;
std::string strInstalledPubKeyHex; // a test's own key; empty for the built-in ones

// The warning texts read the alerts through this.
class CStoredAlertWarnings : public CAlertWarningSource {
public:
    void
    ForEachApplicableAlert(const std::function<void(int32_t nPriority, const std::string& strStatusBar)>& fn) override {
        // The callback runs with this lock held, so it must not take cs_vNodes, which comes
        // earlier in the lock order.
        LOCK(cs_mapAlerts);
        for (const auto& [hash, alert] : mapAlerts)
            if (alert.AppliesToMe()) fn(alert.nPriority, alert.strStatusBar);
    }
};

CStoredAlertWarnings storedAlertWarnings;
// Registers the source before main starts. It must stay below storedAlertWarnings, because objects
// in one source file are constructed in the order of their definition.
struct CInstallAlertWarnings {
    CInstallAlertWarnings() { SetAlertWarningSource(&storedAlertWarnings); }
} installAlertWarnings;

void RunNotifyCommandThread(void* parg) {
    // The thread owns the string from here on and frees it when the command has ended; the caller
    // frees it only if the thread did not start.
    std::unique_ptr<std::string> pstrCommand(static_cast<std::string*>(parg));
    NameCurrentThread("tovalint-alertnotify");
    runCommand(*pstrCommand);
}

// The status text reduced to the safe characters and put in single quotes, so that whatever a key holder
// writes stays one word of the shell's command line.
std::string QuotedSafeText(const std::string& strText) {
    std::string strSafe = "'";
    // The single quote is not among the characters kept, so the text cannot end the quoting early:
    // it's $5 becomes 'its 5'. A text with no permitted character gives an empty quoted word.
    for (const char c : strText)
        if (c != '\0' && std::string_view(ALERT_NOTIFY_SAFE_CHARS).find(c) != std::string_view::npos) strSafe += c;
    return strSafe + "'";
}

std::string ReplaceAll(std::string str, const std::string& strFrom, const std::string& strTo) {
    // The search resumes behind the inserted text, so a replacement that itself contains strFrom
    // is not expanded again. strFrom must not be empty.
    for (size_t nPos = str.find(strFrom); nPos != std::string::npos; nPos = str.find(strFrom, nPos + strTo.size()))
        str.replace(nPos, strFrom.size(), strTo);
    return str;
}

// The fixed form applies to every version from 0 up and cancels every id up to 2147483646, which
// is each possible id except its own, 2147483647. While it is stored and active, AcceptAlert
// therefore turns away every alert with a lower id.
bool IsValidKeyCompromisedAlert(const CAlert& alert) {
    return alert.nExpiration == ALERT_KEY_COMPROMISED_EXPIRATION && alert.nCancel == ALERT_KEY_COMPROMISED_CANCEL &&
           alert.nMinVer == 0 && alert.nMaxVer == ALERT_ID_KEY_COMPROMISED && alert.setSubVer.empty() &&
           alert.nPriority == ALERT_KEY_COMPROMISED_PRIORITY && alert.strStatusBar == ALERT_KEY_COMPROMISED_TEXT;
}

} // namespace

std::string AlertMasterPubKeyHex() {
    {
        LOCK(cs_installedKey);
        if (!strInstalledPubKeyHex.empty()) return strInstalledPubKeyHex;
    }
    return fDevNet    ? ALERT_MASTER_PUBKEY_HEX_DEV
           : fTestNet ? ALERT_MASTER_PUBKEY_HEX_TEST
                      : ALERT_MASTER_PUBKEY_HEX_MAIN;
}

std::string InstallAlertMasterPubKeyForTest(const std::string& strPubKeyHex) {
    LOCK(cs_installedKey);
    std::string strPrevious = strInstalledPubKeyHex;
    strInstalledPubKeyHex = strPubKeyHex;
    return strPrevious;
}

// ---- The body ----

void CAlertBody::Clear() {
    nVersion = 1;
    nRelayUntil = 0;
    // Zero is what IsEmpty tests for, and it also makes IsActive false, so a cleared alert neither
    // applies nor cancels anything.
    nExpiration = 0;
    nID = 0;
    nCancel = 0;
    setCancel.clear();
    nMinVer = 0;
    nMaxVer = 0;
    setSubVer.clear();
    nPriority = 0;
    strComment.clear();
    strStatusBar.clear();
    strReserved.clear();
}

std::string CAlertBody::Format() const {
    std::string strSetCancel;
    for (const int32_t n : setCancel)
        strSetCancel += FormatString("%d ", n);
    std::string strSetSubVer;
    for (const std::string& str : setSubVer)
        strSetSubVer += "\"" + str + "\" ";
    // The two 64-bit times are narrowed to fit %d, so a time beyond 2147483647 is not logged
    // correctly. strReserved is left out of the text.
    return FormatString(
        "CAlert(\n    nVersion     = %d\n    nRelayUntil  = %d\n    nExpiration  = %d\n    nID          "
        "= %d\n    nCancel      = %d\n    setCancel    = %s\n    nMinVer      = %d\n    nMaxVer      = "
        "%d\n    setSubVer    = %s\n    nPriority    = %d\n    strComment   = \"%s\"\n    strStatusBar "
        "= \"%s\"\n)\n",
        nVersion, static_cast<int32_t>(nRelayUntil), static_cast<int32_t>(nExpiration), nID, nCancel,
        strSetCancel.c_str(), nMinVer, nMaxVer, strSetSubVer.c_str(), nPriority, strComment.c_str(),
        strStatusBar.c_str());
}

// ---- The alert ----

void CAlert::Clear() {
    CAlertBody::Clear();
    vchMsg.clear();
    vchSig.clear();
}

uint256 CAlert::GetMessageHash() const { return DoubleSha256(vchMsg.begin(), vchMsg.end()); }

// The comparison is strict: at the second nExpiration itself the alert is already over.
bool CAlert::IsActive() const { return GetNetworkAdjustedTime() < nExpiration; }

bool CAlert::CancelsAlert(const CAlert& alert) const {
    if (!IsActive()) return false;
    // With nCancel 5 and setCancel {9}, ids 3, 5 and 9 are cancelled, while 7 stays.
    return alert.nID <= nCancel || setCancel.count(alert.nID) != 0;
}

bool CAlert::AppliesToVersion(int nVersionIn, const std::string& strSubVerIn) const {
    return IsActive() && nMinVer <= nVersionIn && nVersionIn <= nMaxVer &&
           (setSubVer.empty() || setSubVer.count(strSubVerIn) != 0);
}

bool CAlert::AppliesToMe() const {
    return AppliesToVersion(NODE_PROTOCOL_VERSION,
                            FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, std::vector<std::string>()));
}

void CAlert::Print() const { DebugLogPrintf("%s", Format().c_str()); }

bool CAlert::CheckSignature() {
    CKey key;
    if (!key.SetPubKey(CPublicKey(ParseHexBytes(AlertMasterPubKeyHex()))))
        return ReportError("CAlert::CheckSignature() : SetPubKey failed");
    if (!key.VerifyHash(GetMessageHash(), vchSig))
        return ReportError("CAlert::CheckSignature() : verify signature failed");
    // The body is decoded from the very bytes the signature covers, and only once it has been
    // verified, so unsigned data never reaches the fields.
    CDataStream ss(vchMsg, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss >> static_cast<CAlertBody&>(*this);
    return true;
}

bool CAlert::AcceptAlert(bool fThread) {
    // Must come first: the expiry, id and version checks below read fields that this call fills.
    if (!CheckSignature()) return false;
    if (!IsActive()) return false;
    if (nID == ALERT_ID_KEY_COMPROMISED && !IsValidKeyCompromisedAlert(*this)) return false;

    const uint256 hash = GetMessageHash();
    const bool fAppliesToMe = AppliesToMe();
    {
        LOCK(cs_mapAlerts);
        // Stored alerts that the new one cancels, or whose time is over, go before the new one is
        // compared with the rest.
        for (auto it = mapAlerts.begin(); it != mapAlerts.end();) {
            const CAlert& alert = it->second;
            if (CancelsAlert(alert)) {
                DebugLogPrintf("cancelling alert %d\n", alert.nID);
            } else if (!alert.IsActive()) {
                DebugLogPrintf("expiring alert %d\n", alert.nID);
            } else {
                ++it;
                continue;
            }
            // Signalled before the erase, which destroys the key and the alert that the references
            // point to.
            coreUiSignals.NotifyAlertStatus(it->first, CT_DELETED);
            it = mapAlerts.erase(it);
        }
        for (const auto& [hashStored, alert] : mapAlerts) {
            if (alert.CancelsAlert(*this)) {
                DebugLogPrintf("alert already cancelled by %d\n", alert.nID);
                return false;
            }
        }
        // An alert already stored under the same hash is kept as it is, since emplace does not
        // overwrite.
        mapAlerts.emplace(hash, *this);

        // An alert for other versions is still stored and accepted, and so can be relayed, but it
        // raises no signal and runs no command.
        if (fAppliesToMe) {
            coreUiSignals.NotifyAlertStatus(hash, CT_NEW);
            const std::string strCommandTemplate = GetOptionString("-alertnotify", "");
            if (!strCommandTemplate.empty()) {
                std::string strCommand = ReplaceAll(strCommandTemplate, "%s", QuotedSafeText(strStatusBar));
                if (fThread) {
                    auto* pstrCommand = new std::string(std::move(strCommand));
                    // Ownership passes to the thread only if it starts.
                    if (!StartDetachedThread(RunNotifyCommandThread, pstrCommand)) delete pstrCommand;
                } else {
                    runCommand(strCommand);
                }
            }
        }
    }
    DebugLogPrintf("accepted alert %d, AppliesToMe()=%d\n", nID, fAppliesToMe ? 1 : 0);
    return true;
}

bool CAlert::RelayToPeer(CNetNode* pnode) const {
    // A version of 0 means the peer has not sent its version message, so there is nothing yet to
    // match the alert against.
    if (!IsActive() || pnode->nVersion == 0) return false;
    LOCK(cs_mapAlerts);
    // The insert both tests and marks: it fails for a hash the peer already has, which keeps an
    // alert from circling between nodes.
    if (!pnode->setAlertsKnown.insert(GetMessageHash()).second) return false;
    // nRelayUntil matters only when the alert concerns neither side. One for versions 1 to 50000,
    // between two nodes of version 60013, is passed on only before that time.
    if (!AppliesToVersion(pnode->nVersion, pnode->strSubVer) && !AppliesToMe() &&
        GetNetworkAdjustedTime() >= nRelayUntil)
        return false;
    CDataStream ssPayload(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    // Writes vchMsg and vchSig as they were received, not the decoded fields, so the signature
    // still matches at the next node.
    ssPayload << *this;
    pnode->QueueMessage("alert", ssPayload);
    return true;
}

CAlert CAlert::FindByHash(const uint256& hash) {
    CAlert alert;
    LOCK(cs_mapAlerts);
    const auto it = mapAlerts.find(hash);
    if (it != mapAlerts.end()) alert = it->second;
    return alert;
}

// ---- The message ----

bool ProcessAlertMessage(CNetNode* pfrom, CDataStream& vRecv) {
    CAlert alert;
    vRecv >> alert;
    const uint256 hash = alert.GetMessageHash();
    {
        LOCK(cs_mapAlerts);
        if (pfrom->setAlertsKnown.count(hash) != 0) return false;
    }
    // A refused alert is not added to the known set, so sending it again scores again. At 10
    // points each, ten refusals reach the default -banscore of 100.
    if (!alert.AcceptAlert(true)) {
        pfrom->Misbehaving(ALERT_REFUSED_DOS_SCORE);
        return false;
    }
    {
        LOCK(cs_mapAlerts);
        // Marked before the relay loop, so that the alert is not sent back to the peer it came
        // from. The lock is released before cs_vNodes is taken, as the lock order demands.
        pfrom->setAlertsKnown.insert(hash);
    }
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes)
        alert.RelayToPeer(pnode);
    return true;
}

void RelayStoredAlerts(CNetNode* pnode) {
    // RelayToPeer takes this lock again for each alert, which works because the mutex is
    // recursive.
    LOCK(cs_mapAlerts);
    for (const auto& [hash, alert] : mapAlerts)
        alert.RelayToPeer(pnode);
}

void ClearAlertsForTest() {
    LOCK(cs_mapAlerts);
    mapAlerts.clear();
}
