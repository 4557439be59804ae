#include "rpc/rpcwallethelpers.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/transaction.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "util/options.h"
#include "wallet/accounts.h"
#include "wallet/keypool.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <openssl/crypto.h>
#include <stdexcept>
#include <utility>

std::string OptionalText(const JsonArray& params, size_t i) {
    if (params.size() <= i || params[i].isNull()) return "";
    return params[i].getStr();
}

void SetComment(CWalletTx& wtx, const char* pszKey, const std::string& strText) {
    if (!strText.empty()) wtx.mapExtra[pszKey] = strText;
}

JsonValue NoWalletError() { return MakeRpcError(RpcWalletError, "Error: No wallet is loaded."); }

CWallet& RequireMainWallet() {
    if (pwalletMain == nullptr) throw NoWalletError();
    return *pwalletMain;
}

CWallet& RequireUnlockedWallet() {
    if (pwalletMain == nullptr) throw NoWalletError();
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

int MinConfParam(const JsonArray& params, size_t i) {
    if (params.size() <= i) return 1;
    const int64_t n = params[i].getInt64();
    return static_cast<int>(std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

CBase58Address AddressParam(const JsonValue& value) {
    CBase58Address address(value.getStr());
    if (!address.IsValidForNetwork()) throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid Tovalint address");
    return address;
}

std::string AccountNameParam(const JsonValue& value) {
    const std::string& strAccount = value.getStr();
    if (strAccount == ALL_ACCOUNTS) throw MakeRpcError(RpcInvalidAccountName, "Invalid account name");
    return strAccount;
}

void EnsureAccountingEnabled() {
    if (!GetOptionBool("-enableaccounts", false))
        throw std::runtime_error(
            "Accounting API is deprecated and will be removed in future.\nIt can easily result in negative or odd "
            "balances if misused or misunderstood, which has happened in the field.\nIf you still want to enable "
            "it, add to your config file enableaccounts=1\n");
    if (GetOptionBool("-staking", true))
        throw std::runtime_error(
            "If you want to use accounting API, staking must be disabled, add to your config file staking=0\n");
}

int64_t AccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth) {
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    int64_t nBalance = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (!IsLockFinal(wtx)) continue;
        const int nDepth = wtx.ConfirmationDepth();
        if (nDepth < 0) continue;
        int64_t nReceived = 0, nSent = 0, nFee = 0;
        wtx.AccountAmounts(strAccount, nReceived, nSent, nFee);
        if (nReceived != 0 && nDepth >= nMinDepth && wtx.BlocksUntilMature() == 0) nBalance += nReceived;
        nBalance -= nSent + nFee;
    }
    return nBalance + walletdb.AccountLedgerBalance(strAccount);
}

int64_t AccountBalance(const std::string& strAccount, int nMinDepth) {
    CWallet& wallet = RequireMainWallet();
    CWalletDB walletdb(wallet.strFileName, "r+", wallet.envWallet);
    return AccountBalance(walletdb, strAccount, nMinDepth);
}

CBase58Address AccountReceiveAddress(const std::string& strAccount, bool fForceNew) {
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    CWalletDB walletdb(wallet.strFileName, "r+", wallet.envWallet);
    CAccountRecord account;
    (void)walletdb.ReadAccountRecord(strAccount, account); // a missing record leaves the key empty
    bool fNeedNew = !HasValidPubKeySize(account.vchPubKey) || fForceNew;
    if (!fNeedNew) {
        CScript scriptPubKey;
        scriptPubKey.PayToDestination(CDestination(account.vchPubKey.ComputeKeyID()));
        for (const auto& [hash, wtx] : wallet.mapWallet) {
            for (const CTxOut& txout : wtx.vout)
                if (txout.scriptPubKey == scriptPubKey) fNeedNew = true;
            if (fNeedNew) break;
        }
    }
    if (fNeedNew) {
        if (!wallet.TakePoolKey(account.vchPubKey, false))
            throw MakeRpcError(RpcKeyPoolRanOut, "Error: Keypool ran out, please call keypoolrefill first");
        (void)wallet.SetAddressLabel(CDestination(account.vchPubKey.ComputeKeyID()), strAccount);
        (void)walletdb.WriteAccountRecord(strAccount, account);
    }
    return CBase58Address(CDestination(account.vchPubKey.ComputeKeyID()));
}

void AddWalletTxFields(const CWalletTx& wtx, JsonObject& entry) {
    LOCK(cs_main);
    const int nDepth = wtx.ConfirmationDepth();
    entry.push_back("confirmations", nDepth);
    if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx()) entry.push_back("generated", true);
    if (nDepth > 0) {
        entry.push_back("blockhash", wtx.hashBlock.ToHex());
        entry.push_back("blockindex", wtx.nIndex);
        const auto it = mapBlockIndex.find(wtx.hashBlock);
        entry.push_back("blocktime", it != mapBlockIndex.end() ? it->second->BlockTime() : int64_t{0});
    }
    entry.push_back("txid", wtx.GetHash().ToHex());
    entry.push_back("time", static_cast<int64_t>(wtx.DisplayTime()));
    entry.push_back("timereceived", static_cast<int64_t>(wtx.nReceivedTime));
    for (const auto& [strName, strValue] : wtx.mapExtra)
        entry.push_back(strName, strValue);
}

void AccountingEntryJson(const CAccountLedgerEntry& entry, const std::string& strAccount, JsonArray& result) {
    if (strAccount != ALL_ACCOUNTS && strAccount != entry.strAccountName) return;
    JsonObject object;
    object.push_back("account", entry.strAccountName);
    object.push_back("category", "move");
    object.push_back("time", entry.nTime);
    object.push_back("amount", AmountToJson(entry.nAmount));
    object.push_back("otheraccount", entry.strOtherAccountName);
    object.push_back("comment", entry.strNote);
    result.push_back(std::move(object));
}

void AddAddressField(JsonObject& entry, const CDestination& dest) {
    if (std::holds_alternative<CKeyID>(dest) || std::holds_alternative<CScriptID>(dest))
        entry.push_back("address", CBase58Address(dest).Encode());
}

void CleansedDelete(void* p, size_t nLength) {
    if (p == nullptr) return;
    OPENSSL_cleanse(p, nLength);
    ::operator delete(p);
}
