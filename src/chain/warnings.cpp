/*
 * Merges the status warning, the invalid-checkpoint state and the network alerts into one text per
 * selector, and stops the node when a planned write would eat into the disk reserve. GetWarnings
 * visits the sources in turn with a running priority, so an alert must outrank what came before it
 * to be shown. The alert source and the free-space query are atomic pointers that can be swapped
 * while other threads read them.
 */
#include "chain/warnings.h"

#include "chain/checkpoints.h"
#include "platform/disk.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <cassert>

namespace {

std::atomic<CAlertWarningSource*> pAlertWarningSource{nullptr};
std::atomic<FreeDiskSpaceQuery> pfnFreeDiskSpace{&platform::GetFreeDiskSpace};

} // namespace

CAlertWarningSource* SetAlertWarningSource(CAlertWarningSource* pSource) {
    return pAlertWarningSource.exchange(pSource);
}

std::string GetWarnings(const std::string& strFor) {
    int32_t nPriority = 0;
    std::string strStatusBar;
    std::string strRpc;
    if (GetOptionBool("-testsafemode", false)) strRpc = "test";

    const std::string strMisc = GetStatusWarning();
    if (!strMisc.empty()) {
        nPriority = WARNING_PRIORITY_MISC;
        strStatusBar = strMisc;
    }

    // Copied under its lock: the checkpoint code writes it from the message thread while the interface and
    // the RPC threads read it here.
    uint256 hashInvalid;
    {
        LOCK(Checkpoints::cs_hashSyncCheckpoint);
        hashInvalid = Checkpoints::hashSyncCheckpointInvalid;
    }
    // No comparison is needed: 3000 already exceeds the 1000 a status warning sets. The RPC text
    // "test" is replaced too.
    if (hashInvalid != 0) {
        nPriority = WARNING_PRIORITY_INVALID_CHECKPOINT;
        strStatusBar = strRpc = TranslateText(INVALID_CHECKPOINT_WARNING);
    }

    // Loaded once, so the null test and the call see the same source even if another thread swaps
    // it meanwhile.
    if (CAlertWarningSource* pSource = pAlertWarningSource.load()) {
        pSource->ForEachApplicableAlert([&](int32_t nAlertPriority, const std::string& strAlertText) {
            // With a status warning present, an alert of 1000 is dropped and one of 1001 sets both
            // texts; without one, an alert of 500 reaches the status bar only.
            if (nAlertPriority <= nPriority) return;
            nPriority = nAlertPriority;
            strStatusBar = strAlertText;
            if (nAlertPriority > WARNING_PRIORITY_SAFE_MODE_ABOVE) strRpc = strAlertText;
        });
    }

    if (strFor == "statusbar") return strStatusBar;
    if (strFor == "rpc") return strRpc;
    assert(!"GetWarnings() : invalid parameter");
    return "error";
}

bool EnsureDiskSpace(uint64_t nAdditionalBytes) {
    const std::string strPath = GetDataDirectory().string();
    uint64_t nAvailable = 0;
    if (!pfnFreeDiskSpace.load()(strPath, nAvailable)) {
        ReportError("EnsureDiskSpace() : cannot read the free space of %s", strPath.c_str());
        // Zero fails the test below even for a request of 0 bytes, because the reserve itself is
        // not covered.
        nAvailable = 0;
    }
    // Written without the sum, which a huge request would wrap.
    if (nAvailable >= nAdditionalBytes && nAvailable - nAdditionalBytes >= DISK_SPACE_RESERVE) return true;

    StopNodeForFault(TranslateText("Warning: Disk space is low!"));
    return false;
}

FreeDiskSpaceQuery SetFreeDiskSpaceQueryForTest(FreeDiskSpaceQuery pfnQuery) {
    return pfnFreeDiskSpace.exchange(pfnQuery != nullptr ? pfnQuery : &platform::GetFreeDiskSpace);
}
