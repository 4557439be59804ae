// What the commands that use the main wallet share: the check every command that signs or reveals keys makes
// first (with the wallet's staking-only flag), the usage-text suffix of commands that need an unlocked wallet,
// the minconf, address and account-name parameters and the accounting switch, an account's receiving address and
// balance, the JSON fields of a wallet transaction, an accounting entry and an address, and small utilities.
#pragma once

#include "rpc/jsonvalue.h"
#include "script/base58.h"
#include "script/destination.h"
#include "script/script.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CAccountLedgerEntry;
class CWallet;
class CWalletDB;
class CWalletTx;

// The main wallet, when it may use its private keys: RpcWalletError "Error: No wallet is loaded." without one;
// RpcUnlockNeeded "Error: Please enter the wallet passphrase with walletpassphrase first." when it is encrypted
// and locked; RpcUnlockNeeded "Error: Wallet is unlocked for staking only." while fUnlockedForStakingOnly is set.
CWallet& RequireUnlockedWallet();

// "\nrequires wallet passphrase to be set with walletpassphrase first" when the main wallet is encrypted, else
// the empty text; commands append it to their usage texts.
std::string PassphraseHelpSuffix();

// A script holding a copy of the bytes, in order.
CScript ScriptFromBytes(std::span<const unsigned char> bytes);

// Size of the buffer FormatToBuffer writes: at most one less character, then a terminating zero.
inline constexpr size_t FORMAT_BUFFER_SIZE = 256;
// printf-style formatting into the buffer; longer output is cut.
void FormatToBuffer(char (&buffer)[FORMAT_BUFFER_SIZE], const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));

// An optional text parameter: absent, null and the empty text all give the empty text.
std::string OptionalText(const JsonArray& params, size_t i);
// Puts a comment text into the transaction's extra values under the key, unless it is empty.
void SetComment(CWalletTx& wtx, const char* pszKey, const std::string& strText);

// The error of a wallet command on a node without a wallet.
JsonValue NoWalletError();
// The main wallet, whether or not it may sign: RpcWalletError "Error: No wallet is loaded." without one.
CWallet& RequireMainWallet();

// The minimum depth parameter at i ("minconf"), 1 when it is not given; a number beyond the int range counts as
// the nearest end of it, another kind is the type error.
int MinConfParam(const JsonArray& params, size_t i);

// An address of the running network from a text parameter (another kind: the type error); any other text:
// RpcInvalidAddressOrKey "Invalid Tovalint address".
CBase58Address AddressParam(const JsonValue& value);

// The account name of a text parameter (another kind: the type error); "*": RpcInvalidAccountName "Invalid
// account name". The empty text is the default account.
std::string AccountNameParam(const JsonValue& value);

// Throws the plain error that says how to switch accounting on, unless -enableaccounts is set and -staking off.
void EnsureAccountingEnabled();

// What the account may spend: the received amounts of final transactions in the chain or the pool that are
// mature and at least nMinDepth deep, less every amount sent and fee paid from it, plus its accounting entries.
// The caller holds cs_main and the main wallet's cs_wallet; the second form opens the main wallet file itself.
int64_t AccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth);
int64_t AccountBalance(const std::string& strAccount, int nMinDepth);

// The account's current receiving address from its "acc" record in the main wallet's file. A new pool key
// (RpcKeyPoolRanOut without one) replaces the record's key when the record has no valid key, when fForceNew is
// set, or when some wallet transaction already pays to the key; it is labelled with the account.
CBase58Address AccountReceiveAddress(const std::string& strAccount, bool fForceNew);

// Appends "confirmations", "generated" (generated transactions only), "blockhash", "blockindex" and "blocktime"
// (confirmed ones only), "txid", "time", "timereceived" and the transaction's extra values in name order.
void AddWalletTxFields(const CWalletTx& wtx, JsonObject& entry);

// Appends the entry as a "move" object when strAccount is "*" or the entry's account.
void AccountingEntryJson(const CAccountLedgerEntry& entry, const std::string& strAccount, JsonArray& result);

// Appends "address" for a key id or a script id; nothing for the other destinations.
void AddAddressField(JsonObject& entry, const CDestination& dest);

// Wipes nLength bytes at p and frees them; p comes from ::operator new (as a wipe-on-free vector's buffer does).
void CleansedDelete(void* p, size_t nLength);
