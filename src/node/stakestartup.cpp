/*
 * Prepares the side-stake wallet in two steps: a check of its file, then the load into
 * pStakeWallet. Both steps ask the same helper for the file name, so a -stakedb value moves them
 * together. The check lets start-up go on when the file is absent, sound or salvaged. The load
 * adds its error lines to the caller's stream and goes on with the wallet it has, except when the
 * file must be rewritten.
 */
#include "node/stakestartup.h"

#include "chain/notifications.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "wallet/dbenv.h"
#include "wallet/sidestakefile.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <string>

namespace {

constexpr const char STAKE_SALVAGED[] = "Warning: stake.dat corrupt, data salvaged! Original stake.dat saved as "
                                        "stake.{timestamp}.bak in %s;";
constexpr const char STAKE_SALVAGE_FAILED[] = "stake.dat corrupt, salvage failed";

std::string StakeWalletFileName() { return GetOptionString("-stakedb", DEFAULT_STAKE_FILE); }

} // namespace

bool VerifyStakeWalletFile() {
    const std::string strFile = StakeWalletFileName();
    const boost::filesystem::path pathDataDir = GetDataDirectory(true);
    // A missing file is no error: there is nothing to verify or salvage.
    if (!boost::filesystem::exists(pathDataDir / strFile)) return true;
    switch (dbEnvironment.VerifyFile(strFile, RecoverStakeFile)) {
    case FILE_OK:
        return true;
    case FILE_RECOVERED:
        coreUiSignals.ShowMessageBox(
            FormatStringFromString(TranslateText(STAKE_SALVAGED), pathDataDir.string().c_str()),
            TranslateText("Tovalint"), MSGBOX_STARTUP_WARNING);
        return true;
    case FILE_RECOVERY_FAILED:
        break;
    }
    return ReportInitError(TranslateText(STAKE_SALVAGE_FAILED));
}

bool LoadStakeWallet(std::ostringstream& strErrors) {
    bool fFirstRun = true;
    pStakeWallet = new CWallet(StakeWalletFileName());
    switch (pStakeWallet->LoadStakeFile(fFirstRun)) {
    case WALLET_LOAD_OK:
        break;
    // Like the too-new and default cases, this only adds a line and leaves the switch, so the
    // wallet is still registered below and the function returns true.
    case WALLET_LOAD_CORRUPT:
        strErrors << TranslateText("Error loading stake.dat: StakeDB corrupted") << "\n";
        break;
    case WALLET_LOAD_NONCRITICAL:
        coreUiSignals.ShowMessageBox(
            TranslateText("Warning: error reading stake.dat! Side-stake entries might be missing or incorrect."),
            TranslateText("Tovalint"), MSGBOX_STARTUP_WARNING);
        break;
    case WALLET_LOAD_TOO_NEW:
        strErrors << TranslateText("Error loading stake.dat: StakeDB requires newer version of Tovalint") << "\n";
        break;
    case WALLET_LOAD_NEEDS_REWRITE:
        strErrors << TranslateText("StakeDB needed to be rewritten: restart Tovalint to complete") << "\n";
        // The stream is the caller's, so the log and the report also carry lines that an earlier
        // step put into it.
        DebugLogPrintf("%s", strErrors.str().c_str());
        return ReportInitError(strErrors.str());
    default:
        strErrors << TranslateText("Error loading stake.dat") << "\n";
        break;
    }
    {
        // Held for the count only; the block ends the lock before the wallet is registered.
        LOCK(pStakeWallet->cs_wallet);
        DebugLogPrintf("Side-stake entries loaded: %u\n",
                       static_cast<unsigned>(pStakeWallet->mapSideStakePercent.size()));
    }
    AddWalletListener(pStakeWallet);
    return true;
}
