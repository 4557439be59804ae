// Two services that the rest of the node leans on: the one warning text that status displays show, and the
// free-space guard that stops the node before the disk fills. The warning text reads the synchronised
// checkpoint's state (chain/checkpoints.h); whether the node is still downloading is chain/catchingup.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// ---- Warning texts ----

// The miscellaneous warning (the status warning text of util/logging.h).
inline constexpr int32_t WARNING_PRIORITY_MISC = 1000;
// An invalid synchronised checkpoint was met.
inline constexpr int32_t WARNING_PRIORITY_INVALID_CHECKPOINT = 3000;
// Alerts above this priority also become the RPC server's safe-mode text.
inline constexpr int32_t WARNING_PRIORITY_SAFE_MODE_ABOVE = 1000;

inline constexpr const char INVALID_CHECKPOINT_WARNING[] =
    "WARNING: Invalid checkpoint found! Displayed transactions may not be correct! You may need to upgrade, or "
    "notify developers.";

// The network alerts as the warning texts read them. The alert store of the network layer installs itself.
class CAlertWarningSource {
public:
    virtual ~CAlertWarningSource() = default;
    // Calls fn with the priority and status-bar text of every stored alert that applies to this node, in the
    // order of the alert hashes, holding the alert store's lock "cs_mapAlerts".
    virtual void
    ForEachApplicableAlert(const std::function<void(int32_t nPriority, const std::string& strStatusBar)>& fn) = 0;
};
// Installs the alert source (null: no alerts); returns the previous one.
CAlertWarningSource* SetAlertWarningSource(CAlertWarningSource* pSource);

// "statusbar": the highest-priority warning for the status bar and the RPC status commands. "rpc": the text of
// the RPC server's safe-mode test (the invalid-checkpoint warning and alerts above priority 1,000, or "test"
// with -testsafemode). Any other selector is a programming error; its result is "error". Ties go to the earlier
// source.
std::string GetWarnings(const std::string& strFor);

// ---- Disk space ----

// Bytes that must stay free beyond what is about to be written: 50 MiB.
inline constexpr uint64_t DISK_SPACE_RESERVE = 52428800;

// True when the volume of the network-specific data directory has room for nAdditionalBytes and the reserve.
// Otherwise starts the node's shutdown, keeps "Warning: Disk space is low!" (translated) as the status warning,
// logs it, shows it in a modal message box and returns false. A volume whose free space cannot be read counts as
// full.
[[nodiscard]] bool EnsureDiskSpace(uint64_t nAdditionalBytes);

// Test seam: the free-space query EnsureDiskSpace uses (platform::GetFreeDiskSpace by default; null restores
// it). Returns the previous one.
typedef bool (*FreeDiskSpaceQuery)(const std::string& path, uint64_t& nBytes);
FreeDiskSpaceQuery SetFreeDiskSpaceQueryForTest(FreeDiskSpaceQuery pfnQuery);
