// Lock order: cs_main, then cs_wallet. The command table holds both around every handler here; the scan takes
// them again (they are recursive).
#include "rpc/rpcstealth.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/transaction.h"
#include "crypto/stealth.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/stealth.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/wallettx.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Serves wallet commands that create, list, import, pay and search for stealth addresses. The
// handlers share the main wallet: its address set is filled by creation and import, read by
// listing, and searched for duplicates by import. Parameters are checked first, then the wallet
// does the work and the handler turns the outcome into JSON. Failures are mostly thrown, but a
// duplicate import and an unreadable destination address come back as ordinary result objects, so
// a caller has to read the result text. The scan also relies on two counters kept in the wallet.
const char UNLOCK_FIRST[] = "Failed: Wallet must be unlocked.";
const char LOCKED_TEXT[] = "Error: Please enter the wallet passphrase with walletpassphrase first.";
const char NOTE_TOO_LONG[] = "Note must be 24 characters or less.";
const char SAVE_FAILED[] = "Could not save to wallet.";

// An unencrypted wallet never counts as locked here, because the first test already settles it.
bool IsLockedEncrypted(const CWallet& wallet) { return wallet.IsEncrypted() && IsWalletLocked(wallet); }

// A secret given as hex or, failing that, as plain Base58; false when neither reads.
bool DecodeSecretText(const std::string& strText, std::vector<unsigned char>& vchOut) {
    // Hex wins when a text would read both ways: an even number of characters, all hex digits, is
    // never tried as Base58. The decoded length is left to the caller; 64 hex digits give the 32
    // bytes that import requires.
    if (IsHexString(strText)) {
        vchOut = ParseHexBytes(strText);
        return true;
    }
    return DecodeBase58(strText, vchOut);
}

// Any text but "0", "n", "no", "-" and "false" asks for the secrets.
bool ShowSecretsParam(const JsonArray& params) {
    if (params.empty()) return false;
    const std::string& str = params[0].getStr();
    // The comparison is exact and case-sensitive, so "False" counts as a request for the secrets.
    return !(str == "0" || str == "n" || str == "no" || str == "-" || str == "false");
}

// The first block of a scan: the genesis block, or for a positive height the best-chain block at that height
// (the best block when the height is above it). Null without a chain.
CBlockIndexEntry* ScanStart(const JsonArray& params) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const int64_t nHeight = params.empty() ? 0 : params[0].getInt64();
    if (nHeight <= 0) return pindexGenesisBlock;
    CBlockIndexEntry* pindex = pindexChainTip;
    // Walks back from the tip. With the tip at height 100, a request for 40 steps down to block
    // 40, while 150 stops at once on the tip. The pprev test keeps the walk from running past the
    // first block, and a null tip skips the loop and is returned as null.
    while (pindex != nullptr && pindex->pprev != nullptr && nHeight < pindex->nBlockHeight)
        pindex = pindex->pprev;
    return pindex;
}

} // namespace

JsonValue RpcGetNewStealthAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("getnewstealthaddress [label]\nReturns a new Tovalint stealth address for receiving "
                                 "payments anonymously.  ");
    CWallet& wallet = RequireMainWallet();
    if (IsLockedEncrypted(wallet)) throw std::runtime_error(UNLOCK_FIRST);
    const std::string strLabel = params.empty() ? "" : params[0].getStr();

    std::string strError;
    CStealthAddress sxAddr;
    if (!wallet.NewStealthAddress(strError, strLabel, sxAddr))
        throw std::runtime_error("Could get new stealth address: " + strError);
    // Creation only fills sxAddr; this call stores it. The address is handed out only after the
    // store succeeds, so nobody is given one that the wallet failed to keep.
    if (!wallet.AddStealthAddress(sxAddr)) throw std::runtime_error(SAVE_FAILED);
    return sxAddr.ToBase58();
}

JsonValue RpcListStealthAddresses(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("liststealthaddresses [show_secrets=0]\nList owned stealth addresses.");
    const bool fShowSecrets = ShowSecretsParam(params);
    CWallet& wallet = RequireMainWallet();
    // Only a listing with secrets needs the wallet unlocked; labels and addresses can be listed
    // while it is locked.
    if (fShowSecrets && IsLockedEncrypted(wallet)) throw std::runtime_error(UNLOCK_FIRST);

    JsonArray result;
    LOCK(wallet.cs_wallet);
    for (const CStealthAddress& sxAddr : wallet.setStealthAddresses) {
        // The set can also hold addresses without a full-size scan secret. Those are not owned and
        // are left out; RpcImportStealthAddress can later turn such an entry into an owned one.
        if (sxAddr.vchScanSecret.size() != EC_SECRET_SIZE) continue;
        JsonObject entry;
        entry.push_back("label", sxAddr.strLabel);
        entry.push_back("address", sxAddr.ToBase58());
        if (fShowSecrets) {
            entry.push_back("scan-secret", ToHexString(sxAddr.vchScanSecret));
            entry.push_back("spend-secret", ToHexString(sxAddr.vchSpendSecret));
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// Decodes both secrets, derives the public keys from them and stores the result as an owned
// address. The wallet is changed only by the final save, so any earlier failure leaves it
// untouched. Parameters after the label are ignored.
JsonValue RpcImportStealthAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 2)
        throw std::runtime_error(
            "importstealthaddress <scan_secret> <spend_secret> [label]\nImport an owned stealth addresses.");
    const std::string& strScan = params[0].getStr();
    const std::string& strSpend = params[1].getStr();
    const std::string strLabel = params.size() > 2 ? params[2].getStr() : "";
    CWallet& wallet = RequireMainWallet();
    // An owned address cannot be saved while locked; refusing here keeps the wallet as it was.
    if (IsLockedEncrypted(wallet)) throw std::runtime_error(UNLOCK_FIRST);

    std::vector<unsigned char> vchScanSecret;
    std::vector<unsigned char> vchSpendSecret;
    if (!DecodeSecretText(strScan, vchScanSecret))
        throw std::runtime_error("Could not decode scan secret as hex or base58.");
    if (!DecodeSecretText(strSpend, vchSpendSecret))
        throw std::runtime_error("Could not decode spend secret as hex or base58.");
    // Both lengths must be settled before the copies below, which write as many bytes as the
    // vectors hold into fixed-size secrets.
    if (vchScanSecret.size() != EC_SECRET_SIZE) throw std::runtime_error("Scan secret is not 32 bytes.");
    if (vchSpendSecret.size() != EC_SECRET_SIZE) throw std::runtime_error("Spend secret is not 32 bytes.");

    EcSecret scanSecret;
    EcSecret spendSecret;
    std::copy(vchScanSecret.begin(), vchScanSecret.end(), scanSecret.begin());
    std::copy(vchSpendSecret.begin(), vchSpendSecret.end(), spendSecret.begin());
    CStealthAddress sxAddr;
    // Zero means success. Deriving the public keys here, instead of asking for them, guarantees
    // that the address belongs to the given secrets; the pair also identifies the address in the
    // duplicate search.
    if (SecretToPublicKey(scanSecret, sxAddr.vchScanPubKey) != 0)
        throw std::runtime_error("Could not get scan public key.");
    if (SecretToPublicKey(spendSecret, sxAddr.vchSpendPubKey) != 0)
        throw std::runtime_error("Could not get spend public key.");
    sxAddr.strLabel = strLabel;
    sxAddr.vchScanSecret = vchScanSecret;
    sxAddr.vchSpendSecret = vchSpendSecret;

    std::string strResult = "Success, imported ";
    {
        // Held over both the search and the save, so that no other thread can add or change the
        // same address in between.
        LOCK(wallet.cs_wallet);
        for (const CStealthAddress& sxHeld : wallet.setStealthAddresses) {
            if (sxHeld.vchScanPubKey != sxAddr.vchScanPubKey || sxHeld.vchSpendPubKey != sxAddr.vchSpendPubKey)
                continue;
            // An entry that already has its scan secret is owned: nothing is replaced, not even
            // its label. One without it falls through and is updated with the secrets.
            if (sxHeld.vchScanSecret.size() == EC_SECRET_SIZE) {
                JsonObject result;
                result.push_back("result", "Import failed - stealth address exists.");
                return result;
            }
            strResult = "Success, updated ";
            break;
        }
        // The held entry is replaced only once the owned one is saved.
        if (!wallet.AddStealthAddress(sxAddr)) throw std::runtime_error(SAVE_FAILED);
    }
    JsonObject result;
    result.push_back("result", strResult + sxAddr.ToBase58());
    return result;
}

JsonValue RpcSendToStealthAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 2 || params.size() > 5)
        throw std::runtime_error("sendtostealthaddress <stealth_address> <amount> [comment] [comment-to] [note]\n"
                                 "<amount> is a real and is rounded to the nearest 0.000001" +
                                 PassphraseHelpSuffix());
    CWallet& wallet = RequireMainWallet();
    if (IsLockedEncrypted(wallet)) throw MakeRpcError(RpcUnlockNeeded, LOCKED_TEXT);

    const std::string strAddress = params[0].getStr();
    // The amount is parsed before the address, so a bad amount throws even when the address is bad
    // too. A value of 1.5 becomes 150,000,000 base units.
    const int64_t nAmount = AmountFromJson(params[1]);
    CStealthAddress sxAddr;
    if (!sxAddr.SetEncoded(strAddress)) {
        JsonObject result;
        result.push_back("result", "Invalid Tovalint stealth address.");
        return result;
    }

    CWalletTx wtx;
    SetComment(wtx, "comment", OptionalText(params, 2));
    SetComment(wtx, "to", OptionalText(params, 3));
    const std::string strNote = OptionalText(params, 4);
    // The size is in bytes, so a UTF-8 note with accented letters reaches the limit with fewer
    // characters. The check comes before the payment, so a refused note sends nothing.
    if (strNote.size() > MAX_NOTE_SIZE) throw std::runtime_error(NOTE_TOO_LONG);

    std::string strError;
    // On success wtx holds the finished transaction, whose hash is the reply. On failure the
    // wallet's own text becomes the error message.
    if (!wallet.PayStealthAddress(sxAddr, nAmount, strNote, wtx, strError, false))
        throw MakeRpcError(RpcWalletError, strError);
    return wtx.GetHash().ToHex();
}

JsonValue RpcScanForStealthTxns(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("scanforstealthtxns [fromHeight]\nScan blockchain for owned stealth transactions.");
    CWallet& wallet = RequireMainWallet();
    // cs_main is taken first, as everywhere in this file, and both locks stay held for the whole
    // walk, so the best chain cannot change under the loop. A long scan therefore keeps other
    // users of these locks waiting.
    LOCK2(cs_main, wallet.cs_wallet);
    CBlockIndexEntry* pindexStart = ScanStart(params);
    if (pindexStart == nullptr) throw std::runtime_error("Genesis Block is not set.");

    // These counters belong to the wallet and outlive the call. Without the reset, the figures
    // reported below would start from what an earlier scan left.
    wallet.nStealthTxFound = 0;
    wallet.nStealthTxNewOwned = 0;
    unsigned int nBlocks = 0;
    unsigned int nTransactions = 0;
    for (CBlockIndexEntry* pindex = pindexStart; pindex != nullptr; pindex = pindex->pnextBest) {
        // Counted before the read, so the logged total includes blocks that could not be loaded.
        // Such a block is skipped and the scan goes on with the next one.
        nBlocks++;
        CBlock block;
        if (!block.ReadFromDisk(pindex, true)) continue;
        for (const CTransaction& tx : block.vtx) {
            // A transaction that fails the standard policy is neither offered to the wallet nor
            // counted.
            if (!PassesStandardPolicy(tx)) continue;
            wallet.AddTxIfRelevant(tx, &block, true);
            // Counts the transactions offered to the wallet, whether or not it found them
            // relevant.
            nTransactions++;
        }
    }
    DebugLogPrintf("Scanned %u blocks, %u transactions\n", nBlocks, nTransactions);
    DebugLogPrintf("Found %u stealth transactions in blockchain.\n", wallet.nStealthTxFound);
    DebugLogPrintf("Found %u new owned stealth transactions.\n", wallet.nStealthTxNewOwned);

    char buffer[FORMAT_BUFFER_SIZE];
    // The reply gives only the newly owned transactions; the number of stealth transactions found
    // goes to the log alone.
    FormatToBuffer(buffer, "%u new stealth transactions.", wallet.nStealthTxNewOwned);
    JsonObject result;
    result.push_back("result", "Scan complete.");
    result.push_back("found", std::string(buffer));
    return result;
}
