#include "rpc/rpcwallethelpers.h"

#include "rpc/rpcprotocol.h"
#include "wallet/wallet.h"

#include <cstdarg>
#include <cstdio>

CWallet& RequireUnlockedWallet() {
    if (pwalletMain == nullptr) throw MakeRpcError(RpcWalletError, "Error: No wallet is loaded.");
    if (pwalletMain->IsEncrypted() && IsWalletLocked(*pwalletMain))
        throw MakeRpcError(RpcUnlockNeeded, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    if (fUnlockedForStakingOnly) throw MakeRpcError(RpcUnlockNeeded, "Error: Wallet is unlocked for staking only.");
    return *pwalletMain;
}

std::string PassphraseHelpSuffix() {
    if (pwalletMain != nullptr && pwalletMain->IsEncrypted())
        return "\nrequires wallet passphrase to be set with walletpassphrase first";
    return "";
}

CScript ScriptFromBytes(std::span<const unsigned char> bytes) {
    CScript script;
    script.insert(script.end(), bytes.begin(), bytes.end());
    return script;
}

void FormatToBuffer(char (&buffer)[FORMAT_BUFFER_SIZE], const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const int nWritten = std::vsnprintf(buffer, FORMAT_BUFFER_SIZE, pszFormat, args);
    va_end(args);
    // An encoding error leaves the buffer's contents unspecified: give the empty text instead.
    if (nWritten < 0) buffer[0] = '\0';
}
