// Key dump and import; the file layout is at the top of rpckeys.h.
//
// Lock order: cs_main, then cs_wallet. The command table holds both around every handler here; the handlers take
// them again (they are recursive) where they read the chain and the wallet together.
#include "rpc/rpckeys.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "crypto/key.h"
#include "platform/privatefile.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/allocators.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <openssl/crypto.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr unsigned char ESCAPE_CHAR = '%';
constexpr unsigned char FIRST_PLAIN_BYTE = 0x21;
constexpr unsigned char LAST_PLAIN_BYTE = 0x7f;
constexpr int ESCAPE_TEXT_SIZE = 3; // '%' and two digits
constexpr const char LABEL_FIELD[] = "label=";
// sizeof counts the terminating zero, so the length is 7 - 1 = 6.
constexpr size_t LABEL_FIELD_SIZE = sizeof(LABEL_FIELD) - 1;
constexpr const char CHANGE_FIELD[] = "change=1";
constexpr const char RESERVE_FIELD[] = "reserve=1";
constexpr int64_t MICROS_PER_SECOND = 1000000;

// Wipes a text that held a secret before its memory goes back.
void WipeText(std::string& str) {
    // Must come before clear(), after which size() is 0 and nothing would be overwritten.
    // OPENSSL_cleanse is used because a plain memset on memory about to be released may be
    // optimised away.
    if (!str.empty()) OPENSSL_cleanse(str.data(), str.size());
    str.clear();
}

// The key of a private-key text of this network, else RpcInvalidAddressOrKey "Invalid private key".
CKey KeyFromSecretText(const std::string& strSecret) {
    CBase58Secret secret;
    CLockedBytes vchSecret;
    bool fCompressed = false;
    CKey key;
    // Evaluated left to right, each step feeding the next: decode the text, take out the secret
    // and its compressed flag, set the key from both. One error covers all three steps.
    if (!secret.ParseString(strSecret) || !secret.GetSecret(vchSecret, fCompressed) ||
        !key.SetSecret(vchSecret, fCompressed))
        throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid private key");
    return key;
}

// The reverse of KeyFromSecretText. The compressed flag goes into the text because it decides the
// form of the public key, and with it the address that a later import arrives at. The result is an
// ordinary string, so wiping it is up to the caller.
std::string SecretText(const CKey& key) {
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

} // namespace

const std::vector<std::string>& DumpTimeFormats() {
    // Built on first use and shared by later calls. The date-only format stands last because a
    // read need not use up the whole text, and it would drop the time of day from a longer one.
    static const std::vector<std::string> vFormats = {DUMP_TIME_FORMAT, "%Y-%m-%d %H:%M:%S", "%Y/%m/%d %H:%M:%S",
                                                      "%d.%m.%Y %H:%M:%S", "%Y-%m-%d"};
    return vFormats;
}

std::string FormatDumpTime(int64_t nTime) {
    std::string str = FormatUtcDateTime(DUMP_TIME_FORMAT, nTime);
    // An empty field would shift the role into the time's place when the file is read back.
    return str.empty() ? DUMP_TIME_UNSHOWABLE : str;
}

int64_t PtimeToEpochSeconds(const boost::posix_time::ptime& pt) {
    // The special values are answered first, as they have no finite distance from the epoch.
    if (pt.is_not_a_date_time() || pt.is_pos_infinity()) return DUMP_TIME_UNKNOWN;
    if (pt.is_neg_infinity()) return DUMP_TIME_MINUS_INFINITY;
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Integer division drops the fraction toward zero: 1500000 microseconds give 1 and -1500000
    // give -1.
    return (pt - epoch).total_microseconds() / MICROS_PER_SECOND;
}

int64_t ParseDumpTime(const std::string& strTime) {
    for (const std::string& strFormat : DumpTimeFormats()) {
        // A new stream for each format, since a failed read leaves its fail state and a moved
        // position behind.
        std::istringstream iss(strTime);
        // The locale owns the facet.
        iss.imbue(std::locale(std::locale::classic(), new boost::posix_time::time_input_facet(strFormat)));
        boost::posix_time::ptime pt(boost::date_time::not_a_date_time);
        // The stream turns every failure of the facet into its fail state; the time stays not-a-date-time.
        iss >> pt;
        if (!pt.is_not_a_date_time()) return PtimeToEpochSeconds(pt);
    }
    return DUMP_TIME_UNKNOWN;
}

std::string EscapeDumpString(const std::string& str) {
    std::string strOut;
    for (const char c : str) {
        // A plain char may be signed; bytes from 0x80 up would then be negative and index
        // HEX_DIGITS out of range.
        const auto ch = static_cast<unsigned char>(c);
        // A space (0x20) lies just below the range and becomes %20, which keeps a label in one
        // field when SplitDumpLine cuts the line. The escape character becomes %25, so unescaping
        // is unambiguous.
        if (ch >= FIRST_PLAIN_BYTE && ch <= LAST_PLAIN_BYTE && ch != ESCAPE_CHAR) {
            strOut += c;
        } else {
            strOut += static_cast<char>(ESCAPE_CHAR);
            strOut += HEX_DIGITS[ch >> 4];
            strOut += HEX_DIGITS[ch & 15];
        }
    }
    return strOut;
}

std::string UnescapeDumpString(const std::string& str) {
    const auto digit = [](char c) {
        const auto ch = static_cast<unsigned char>(c);
        // '7' (0x37) gives 7 + 9 * 0 = 7; 'a' (0x61) and 'A' (0x41) both give 1 + 9 * 1 = 10.
        return static_cast<unsigned>((ch & 15) + 9 * (ch >> 6));
    };
    std::string strOut;
    for (size_t i = 0; i < str.size(); i++) {
        // A percent sign with fewer than two characters after it is copied as it stands: in 5% it
        // is at i = 1, and 1 + 3 exceeds the size 2.
        if (static_cast<unsigned char>(str[i]) == ESCAPE_CHAR && i + ESCAPE_TEXT_SIZE <= str.size()) {
            strOut += static_cast<char>((16 * digit(str[i + 1]) + digit(str[i + 2])) & 0xff);
            // The loop itself adds the last step. For %41 the byte is 16 * 4 + 1 = 65, the letter
            // A.
            i += ESCAPE_TEXT_SIZE - 1;
        } else {
            strOut += str[i];
        }
    }
    return strOut;
}

std::vector<std::string> SplitDumpLine(const std::string& strLine) {
    // Starting with one empty field means back() is valid from the first character and the result
    // is never empty. A trailing space gives an empty last field.
    std::vector<std::string> vFields(1);
    bool fInSeparator = false;
    for (const char c : strLine) {
        if (c == ' ') {
            if (!fInSeparator) vFields.emplace_back();
            fInSeparator = true;
        } else {
            vFields.back() += c;
            fInSeparator = false;
        }
    }
    return vFields;
}

bool ParseDumpKeyLine(const std::string& strLine, CDumpKeyLine& lineOut) {
    if (strLine.empty() || strLine[0] == '#') return false;
    std::vector<std::string> vFields = SplitDumpLine(strLine);
    if (vFields.size() < 2) {
        // A lone field may still be a private key, so it is wiped before the line is given up.
        WipeText(vFields[0]);
        return false;
    }
    lineOut = CDumpKeyLine();
    lineOut.strSecret = std::move(vFields[0]);
    lineOut.nTime = ParseDumpTime(vFields[1]);
    // The last role field wins: change=1 followed by label=x sets the label x, the reverse order
    // leaves the key unlabelled. With neither, fSetLabel keeps its default of true and the label
    // is empty.
    for (size_t i = 2; i < vFields.size(); i++) {
        const std::string& strField = vFields[i];
        if (!strField.empty() && strField[0] == '#') break;
        if (strField == CHANGE_FIELD || strField == RESERVE_FIELD) lineOut.fSetLabel = false;
        if (strField.compare(0, LABEL_FIELD_SIZE, LABEL_FIELD) == 0) {
            lineOut.strLabel = UnescapeDumpString(strField.substr(LABEL_FIELD_SIZE));
            lineOut.fSetLabel = true;
        }
    }
    return true;
}

// Three failures are told apart: the text is no address, the address stands for something other
// than a key, or the wallet does not hold the key.
JsonValue RpcDumpPrivKey(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpprivkey <tovalintaddress>\nReveals the private key corresponding to <tovalintaddress>.");
    CWallet& wallet = RequireUnlockedWallet();
    const std::string& strAddress = params[0].getStr();
    CBase58Address address;
    if (!address.ParseString(strAddress)) throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid Tovalint address");
    CKeyID keyID;
    if (!address.GetKeyID(keyID)) throw MakeRpcError(RpcTypeError, "Address does not refer to a key");
    CLockedBytes vchSecret;
    bool fCompressed = false;
    if (!wallet.FetchSecret(keyID, vchSecret, fCompressed))
        throw MakeRpcError(RpcWalletError, "Private key for address " + strAddress + " is not known");
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

JsonValue RpcImportPrivKey(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "importprivkey <tovalintprivkey> [label]\nAdds a private key (as returned by dumpprivkey) to your wallet.");
    CWallet& wallet = RequireMainWallet();
    const std::string strLabel = params.size() > 1 ? params[1].getStr() : std::string();
    const CKey key = KeyFromSecretText(params[0].getStr());
    // Checked before any change, so a wallet unlocked only for staking gets neither the key nor
    // the label.
    if (fUnlockedForStakingOnly) throw MakeRpcError(RpcUnlockNeeded, "Wallet is unlocked for staking only.");
    const CKeyID keyID = key.GetPubKey().ComputeKeyID();

    LOCK2(cs_main, wallet.cs_wallet);
    wallet.ClearCachedAmounts();
    // Also for a key the wallet holds already: importing it again only changes its label.
    (void)wallet.SetAddressLabel(CDestination(keyID), strLabel);
    if (wallet.HasKey(keyID)) return JsonValue();
    // Nothing tells when the key was made: every block may pay it.
    wallet.mapKeyMeta[keyID].nCreatedTime = 1;
    if (!wallet.AddKey(key)) throw MakeRpcError(RpcWalletError, "Error adding key to wallet");
    wallet.nEarliestKeyTime = 1;
    // Comes after AddKey, so the wallet already knows the key when it meets outputs paying it.
    // Starting at the genesis block matches the creation time of 1 set above.
    wallet.RescanBlocks(pindexGenesisBlock, true);
    wallet.ReacceptWalletTransactions();
    return JsonValue();
}

// Carries on past lines and keys that fail, then rescans once for all of them. Keys added before a
// failure stay in the wallet even when the call ends with an error.
JsonValue RpcImportWallet(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("importwallet <filename>\nImports keys from a wallet dump file (see dumpwallet).");
    CWallet& wallet = RequireUnlockedWallet();
    std::ifstream file(params[0].getStr(), std::ios::in | std::ios::binary);
    if (!file.is_open()) throw MakeRpcError(RpcInvalidParameter, "Cannot open wallet dump file");

    LOCK2(cs_main, wallet.cs_wallet);
    // Starts at the tip's time and is lowered by each older key that is added.
    int64_t nEarliest = pindexChainTip != nullptr ? pindexChainTip->BlockTime() : DUMP_TIME_UNKNOWN;
    bool fGood = true;
    std::string strLine;
    while (file.good()) {
        std::getline(file, strLine);
        CDumpKeyLine line;
        const bool fKeyLine = ParseDumpKeyLine(strLine, line);
        // Wiped before the line is judged, because a skipped line may hold a secret too.
        WipeText(strLine);
        if (!fKeyLine) continue;
        CKey key;
        try {
            key = KeyFromSecretText(line.strSecret);
        } catch (const JsonValue&) {
            WipeText(line.strSecret);
            continue;
        }
        WipeText(line.strSecret);
        const CKeyID keyID = key.GetPubKey().ComputeKeyID();
        const std::string strAddress = CBase58Address(CDestination(keyID)).Encode();
        // A key already held keeps its present label and creation time, unlike in importprivkey,
        // which relabels it.
        if (wallet.HasKey(keyID)) {
            DebugLogPrintf("Skipping import of %s (key already present)\n", strAddress.c_str());
            continue;
        }
        DebugLogPrintf("Importing %s...\n", strAddress.c_str());
        if (!wallet.AddKey(key)) {
            fGood = false;
            continue;
        }
        wallet.mapKeyMeta[keyID].nCreatedTime = line.nTime;
        if (line.fSetLabel) (void)wallet.SetAddressLabel(CDestination(keyID), line.strLabel);
        nEarliest = std::min(nEarliest, line.nTime);
    }
    file.close();

    // Walks back to the first block older than the oldest key by at least the margin, or to the
    // genesis block. With that key at 1000000, it stops at the first block whose time is 992800 or
    // less.
    CBlockIndexEntry* pindexStart = pindexChainTip;
    while (pindexStart != nullptr && pindexStart->pprev != nullptr &&
           pindexStart->BlockTime() > nEarliest - IMPORT_RESCAN_MARGIN_SECONDS)
        pindexStart = pindexStart->pprev;
    // A time of 0 counts as not set; any other is only ever moved back.
    if (wallet.nEarliestKeyTime == 0 || wallet.nEarliestKeyTime > nEarliest) wallet.nEarliestKeyTime = nEarliest;
    if (pindexStart != nullptr) {
        // The start block is rescanned too, hence + 1: from height 400 to a best height of 500
        // makes 101 blocks.
        DebugLogPrintf("Rescanning last %i blocks\n", nBestHeight - pindexStart->nBlockHeight + 1);
        wallet.RescanBlocks(pindexStart, false);
    }
    wallet.ReacceptWalletTransactions();
    wallet.ClearCachedAmounts();
    // Thrown only now, so the keys that were added have had their rescan.
    if (!fGood) throw MakeRpcError(RpcWalletError, "Error adding some keys to wallet");
    return JsonValue();
}

JsonValue RpcDumpWallet(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("dumpwallet <filename>\nDumps all wallet keys in a human-readable format.");
    CWallet& wallet = RequireUnlockedWallet();
    // Every private key goes into this file in clear: a new file is its owner's alone.
    FILE* file = platform::OpenPrivateFileForWrite(params[0].getStr());
    if (file == nullptr) throw MakeRpcError(RpcInvalidParameter, "Cannot open wallet dump file");

    LOCK2(cs_main, wallet.cs_wallet);
    std::vector<std::pair<int64_t, CKeyID>> vKeyBirth;
    std::set<CKeyID> setPoolKeys;
    // These calls may throw while the file is open, and a FILE pointer does not close itself.
    try {
        std::map<CKeyID, int64_t> mapKeyBirth;
        wallet.KeyCreationTimes(mapKeyBirth);
        wallet.GetAllReserveKeyHashes(setPoolKeys);
        for (const auto& [keyID, nTime] : mapKeyBirth)
            vKeyBirth.emplace_back(nTime, keyID);
    } catch (...) {
        fclose(file);
        throw;
    }
    // Pairs compare by time, then by key id, so keys of equal age still come out in a fixed order.
    std::sort(vKeyBirth.begin(), vKeyBirth.end());

    const int64_t nBestTime = pindexChainTip != nullptr ? pindexChainTip->BlockTime() : 0;
    fprintf(file, "# Wallet dump created by Tovalint %s (%s)\n", FullVersionString().c_str(), strClientDate.c_str());
    fprintf(file, "# * Created on %s\n", FormatDumpTime(GetUnixTime()).c_str());
    fprintf(file, "# * Best block at time of backup was %i (%s),\n", nBestHeight, hashBestChain.ToString().c_str());
    fprintf(file, "#   mined on %s\n", FormatDumpTime(nBestTime).c_str());
    fprintf(file, "\n");
    for (const auto& [nTime, keyID] : vKeyBirth) {
        const CDestination dest(keyID);
        const std::string strAddress = CBase58Address(dest).Encode();
        CKey key;
        // A key whose secret cannot be fetched gets no line; the others are still written.
        if (!wallet.FetchKey(keyID, key)) continue;
        std::string strSecret = SecretText(key);
        const std::string strTime = FormatDumpTime(nTime);
        // The label is looked up first, so a pool key with a label is written with that label and
        // not as reserve=1.
        const auto itLabel = wallet.mapAddressBook.find(dest);
        if (itLabel != wallet.mapAddressBook.end())
            fprintf(file, "%s %s label=%s # addr=%s\n", strSecret.c_str(), strTime.c_str(),
                    EscapeDumpString(itLabel->second).c_str(), strAddress.c_str());
        else if (setPoolKeys.count(keyID) != 0)
            fprintf(file, "%s %s reserve=1 # addr=%s\n", strSecret.c_str(), strTime.c_str(), strAddress.c_str());
        else
            fprintf(file, "%s %s change=1 # addr=%s\n", strSecret.c_str(), strTime.c_str(), strAddress.c_str());
        WipeText(strSecret);
    }
    fprintf(file, "\n");
    fprintf(file, "# End of dump\n");
    fclose(file);
    return JsonValue();
}
