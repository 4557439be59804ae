// checkwallet, repairwallet and resendtx run without the command table's locks: the wallet operations they call
// take cs_main and then cs_wallet themselves, so the chain may advance meanwhile. backupwallet runs under both.
#include "rpc/rpcwalletmaint.h"

#include "chain/notifications.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "wallet/wallet.h"
#include "wallet/walletbackup.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The reply of the check and of the repair, which differ only in the name of the amount.
JsonValue SpentCoinsReport(bool fCheckOnly, const char* pszAmountName) {
    int nMismatches = 0;
    int64_t nBalanceInQuestion = 0;
    int nOrphans = 0;
    RequireMainWallet().FixSpentCoins(nMismatches, nBalanceInQuestion, nOrphans, fCheckOnly);
    JsonObject result;
    if (nMismatches == 0) {
        result.push_back("wallet check passed", true);
    } else {
        result.push_back("mismatched spent coins", nMismatches);
        result.push_back(pszAmountName, AmountToJson(nBalanceInQuestion));
    }
    return result;
}

} // namespace

JsonValue RpcBackupWallet(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("backupwallet <destination>\nSafely copies wallet.dat to destination, which can be a "
                                 "directory or a path with filename.");
    // The copy is made with mode 0600: it holds every key of the wallet.
    if (!CopyWalletFile(RequireMainWallet(), params[0].getStr()))
        throw MakeRpcError(RpcWalletError, "Error: Wallet backup failed!");
    return JsonValue();
}

JsonValue RpcCheckWallet(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error("checkwallet\nCheck wallet for integrity.\n");
    return SpentCoinsReport(true, "amount in question");
}

JsonValue RpcRepairWallet(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("repairwallet\nRepair wallet if checkwallet reports any problem.\n");
    return SpentCoinsReport(false, "amount affected by repair");
}

JsonValue RpcResendTx(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1) throw std::runtime_error("resendtx\nRe-send unconfirmed transactions.\n");
    ResendAllWalletTransactions(true);
    return JsonValue();
}
