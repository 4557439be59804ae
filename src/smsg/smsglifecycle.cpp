#include "smsg/smsglifecycle.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "script/base58.h"
#include "script/standard.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgini.h"
#include "smsg/smsgkeyscan.h"
#include "smsg/smsgthreads.h"
#include "util/logging.h"
#include "wallet/wallet.h"

#include <algorithm>

namespace {

// The threads are woken and waited for before the database goes: the proof-of-work thread holds an iterator on it
// while it searches, and LevelDB's iterators must not outlive their database. A thread that does not end in time
// leaves the database open rather than pulled from under it.
void EndThreadsAndCloseDb() {
    WakeSecureMsgThreads();
    if (!WaitForSecMsgThreadsEnded(SMSG_THREAD_END_WAIT_MS)) {
        DebugLogPrintf("SecureMsg threads did not end, database left open.\n");
        return;
    }
    LOCK(cs_smsgDB);
    SecMsgDB::CloseShared();
}

bool StartThreads(const char* pszFailure) {
    if (StartSecureMsgThreads()) return true;
    DebugLogPrintf("%s", pszFailure);
    secMsgEnabled = false;
    WakeSecureMsgThreads();
    return false;
}

} // namespace

bool StartSecureMessaging(bool fDontStart, bool fScanChain) {
    if (fDontStart) {
        DebugLogPrintf("Secure messaging not started.\n");
        return false;
    }
    DebugLogPrintf("Secure messaging starting.\n");
    secMsgEnabled = true;
    if (SecureMsgReadIni() != 0) DebugLogPrintf("Failed to read smsg.ini\n");
    {
        LOCK(cs_smsg);
        if (secMsgLocalKeys.empty()) {
            DebugLogPrintf("No address keys loaded.\n");
            SecureMsgAddWalletAddresses();
        }
    }
    if (fScanChain) (void)ScanChainForPublicKeys();
    if (SecureMsgBuildBucketSet() != 0) {
        DebugLogPrintf("SecureMsg could not load bucket sets, secure messaging disabled.\n");
        secMsgEnabled = false;
        return false;
    }
    return StartThreads("SecureMsg could not start threads, secure messaging disabled.\n");
}

bool StopSecureMessaging() {
    if (!secMsgEnabled) return false;
    DebugLogPrintf("Stopping secure messaging.\n");
    if (SecureMsgWriteIni() != 0) DebugLogPrintf("Failed to save smsg.ini\n");
    secMsgEnabled = false;
    EndThreadsAndCloseDb();
    return true;
}

bool SecureMsgEnable() {
    if (secMsgEnabled) {
        DebugLogPrintf("SecureMsgenable: secure messaging is already enabled.\n");
        return false;
    }
    {
        LOCK(cs_smsg);
        secMsgEnabled = true;
        secMsgLocalKeys.clear();
        if (SecureMsgReadIni() != 0) DebugLogPrintf("Failed to read smsg.ini\n");
        if (secMsgLocalKeys.empty()) {
            DebugLogPrintf("No address keys loaded.\n");
            SecureMsgAddWalletAddresses();
        }
        secMsgBuckets.clear();
        if (SecureMsgBuildBucketSet() != 0) {
            DebugLogPrintf("SecureMsgenable: could not load bucket sets, secure messaging disabled.\n");
            secMsgEnabled = false;
            return false;
        }
    }
    if (!StartThreads("SecureMsgenable could not start threads, secure messaging disabled.\n")) return false;
    {
        LOCK(cs_vNodes);
        for (CNetNode* pnode : vNodes) {
            pnode->QueueMessage("smsgPing");
            pnode->QueueMessage("smsgPong");
        }
    }
    DebugLogPrintf("Secure messaging enabled.\n");
    return true;
}

bool SecureMsgDisable() {
    if (!secMsgEnabled) {
        DebugLogPrintf("SecureMsgDisable: secure messaging is already disabled.\n");
        return false;
    }
    {
        LOCK(cs_smsg);
        // The options file is written only while secure messaging is enabled, so it is saved before the flag is
        // cleared; nothing changes the receiving addresses meanwhile, cs_smsg being held.
        if (SecureMsgWriteIni() != 0) DebugLogPrintf("Failed to save smsg.ini\n");
        secMsgEnabled = false;
        secMsgBuckets.clear();
        {
            LOCK(cs_vNodes);
            for (CNetNode* pnode : vNodes) {
                if (!pnode->smsgData.fEnabled) continue;
                pnode->QueueMessage("smsgDisabled");
                pnode->smsgData.fEnabled = false;
            }
        }
        secMsgLocalKeys.clear();
    }
    EndThreadsAndCloseDb();
    DebugLogPrintf("Secure messaging disabled.\n");
    return true;
}

int SecureMsgAddWalletAddresses() NO_THREAD_SAFETY_ANALYSIS {
    AssertLockHeld(cs_smsg);
    if (secMsgVerbose) DebugLogPrintf("SecureMsgAddWalletAddresses()\n");
    unsigned int nAdded = 0;
    if (pwalletMain != nullptr) {
        for (const auto& [dest, strLabel] : pwalletMain->mapAddressBook) {
            if (!StoreOwnsDestination(*pwalletMain, dest)) continue;
            // A key or script id of the running network; other destinations have no address here.
            const CBase58Address address(dest);
            if (!address.IsValidForNetwork()) continue;
            const std::string strAddress = address.Encode();
            const bool fKnown =
                std::any_of(secMsgLocalKeys.begin(), secMsgLocalKeys.end(),
                            [&strAddress](const SecMsgLocalKey& key) { return key.address == strAddress; });
            if (fKnown) continue;
            secMsgLocalKeys.push_back(SecMsgLocalKey{strAddress, true, true});
            nAdded++;
        }
    }
    if (secMsgVerbose) DebugLogPrintf("Added %u addresses to whitelist.\n", nAdded);
    return 0;
}

int SecureMsgApplyWalletKeyChange(const std::string& strAddress, const std::string&, ChangeType mode) {
    if (!secMsgEnabled) return 0;
    DebugLogPrintf("SecureMsgWalletKeyChanged()\n");
    LOCK(cs_smsg);
    switch (mode) {
    case CT_NEW:
        secMsgLocalKeys.push_back(SecMsgLocalKey{strAddress, newAddressRecv, newAddressAnon});
        break;
    case CT_DELETED: {
        const auto it = std::find_if(secMsgLocalKeys.begin(), secMsgLocalKeys.end(),
                                     [&strAddress](const SecMsgLocalKey& key) { return key.address == strAddress; });
        if (it != secMsgLocalKeys.end()) secMsgLocalKeys.erase(it);
        break;
    }
    case CT_UPDATED:
        break;
    }
    return 0;
}
