#include "rpc/rpcsmsg.h"

#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/standard.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgkeyscan.h"
#include "smsg/smsglifecycle.h"
#include "smsg/smsgscan.h"
#include "smsg/smsgsend.h"
#include "util/logging.h"
#include "wallet/wallet.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = boost::filesystem;

constexpr const char USAGE_ENABLE[] = "smsgenable \nEnable secure messaging.";
constexpr const char USAGE_DISABLE[] = "smsgdisable \nDisable secure messaging.";
constexpr const char USAGE_OPTIONS[] = "smsgoptions [list|set <optname> <value>]\nList and manage options.";
constexpr const char USAGE_SCANCHAIN[] = "smsgscanchain \nLook for public keys in the block chain.";
constexpr const char USAGE_SCANBUCKETS[] = "smsgscanbuckets \nForce rescan of all messages in the bucket store.";
constexpr const char USAGE_ADDKEY[] = "smsgaddkey <address> <pubkey>\nAdd address, pubkey pair to database.";
constexpr const char USAGE_GETPUBKEY[] = "smsggetpubkey <address>\nReturn the base58 encoded compressed public key for "
                                         "an address.\nTests localkeys first, then looks in public key db.\n";
constexpr const char USAGE_SEND[] =
    "smsgsend <addrFrom> <addrTo> <message>\nSend an encrypted message from addrFrom to addrTo.";
constexpr const char USAGE_SENDANON[] =
    "smsgsendanon <addrTo> <message>\nSend an anonymous encrypted message to addrTo.";
constexpr const char USAGE_INBOX[] = "smsginbox [all|unread|clear]\nDecrypt and display all received messages.\n"
                                     "Warning: clear will delete all messages.";
constexpr const char USAGE_OUTBOX[] = "smsgoutbox [all|clear]\nDecrypt and display all sent messages.\nWarning: clear "
                                      "will delete all sent messages.";
constexpr const char USAGE_BUCKETS[] = "smsgbuckets [stats|dump]\nDisplay some statistics.";
constexpr const char USAGE_LOCALKEYS[] =
    "smsglocalkeys [whitelist|all|wallet|recv <+/-> <address>|anon <+/-> <address>]\nList and manage keys.";

constexpr size_t COMPRESSED_PUBKEY_LEN = 33;

void CheckUsage(bool fHelp, const JsonArray& params, size_t nMin, size_t nMax, const char* pszUsage) {
    if (fHelp || params.size() < nMin || params.size() > nMax) throw std::runtime_error(pszUsage);
}

void RequireEnabled() {
    if (!secMsgEnabled) throw std::runtime_error("Secure messaging is disabled.");
}

bool MainWalletLocked() { return pwalletMain != nullptr && IsWalletLocked(*pwalletMain); }

void RequireWalletUnlocked() {
    if (MainWalletLocked()) throw std::runtime_error("Wallet is locked.");
}

// The parameter at i as a text (another kind is the type error), or the default when it is not given.
std::string TextParam(const JsonArray& params, size_t i, const char* pszDefault = "") {
    return i < params.size() ? params[i].getStr() : std::string(pszDefault);
}

std::string CountText(const char* pszFormat, unsigned int n) {
    char buffer[FORMAT_BUFFER_SIZE];
    FormatToBuffer(buffer, pszFormat, n);
    return buffer;
}

JsonObject ResultOnly(const std::string& strResult) {
    JsonObject result;
    result.push_back("result", strResult);
    return result;
}

JsonObject ResultExpected(const char* pszResult, const char* pszExpected) {
    JsonObject result;
    result.push_back("result", pszResult);
    result.push_back("expected", pszExpected);
    return result;
}

std::string TimeText(int64_t nTime) {
    char buffer[64];
    return FormatTimeLocal(nTime, buffer, sizeof(buffer));
}

// The opened text up to its first zero byte.
std::string PlainText(const SecMsgPlaintext& plain) {
    const auto* p = reinterpret_cast<const char*>(plain.vchMessage.data());
    return std::string(p, strnlen(p, plain.vchMessage.size()));
}

// An iterator over the open message store; throws when the store gives none.
std::unique_ptr<leveldb::Iterator> NewBoxIterator(SecMsgDB& db) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB) {
    std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
    if (!it) throw std::runtime_error("Could not open DB.");
    return it;
}

// Erases every record of the prefix in one batch; the number erased.
unsigned int ClearPrefix(SecMsgDB& db, const char* pszPrefix) EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB) {
    const std::unique_ptr<leveldb::Iterator> it = NewBoxIterator(db);
    db.BeginBatch();
    unsigned int nDeleted = 0;
    std::string strKey;
    while (db.NextSmesgKey(it.get(), pszPrefix, strKey)) {
        if (db.DropSmesg(strKey)) nDeleted++;
    }
    if (!db.CommitBatch()) DebugLogPrintf("Could not clear %s records.\n", pszPrefix);
    return nDeleted;
}

// The message of a stored record opened for strAddress; false when it does not parse or does not open.
bool OpenStored(const SecMsgStored& stored, const std::string& strAddress, SecMsgPlaintext& plain) {
    SecMsgHeader msg;
    if (!msg.FromBytes(stored.vchMessage)) return false;
    return SecureMsgDecrypt(false, strAddress, msg, plain) == 0;
}

// Adds a stored message of a box to a listing as "message": its fields when it opens for strAddress, with the
// time it came in when fReceived, else a note that it could not be decrypted.
void AddListedMessage(JsonObject& result, const SecMsgStored& stored, const std::string& strAddress, bool fReceived) {
    SecMsgPlaintext plain;
    if (!OpenStored(stored, strAddress, plain)) {
        result.push_back("message", "Could not decrypt.");
        return;
    }
    JsonObject message;
    if (fReceived) message.push_back("received", TimeText(stored.nTimeReceived));
    message.push_back("sent", TimeText(plain.timestamp));
    message.push_back("from", plain.strFromAddress);
    message.push_back("to", stored.strToAddress);
    message.push_back("text", PlainText(plain));
    result.push_back("message", std::move(message));
}

// What tells smsginbox and smsgoutbox apart; they take their one mode parameter, open the store and clear it alike.
struct CMessageBox {
    const char* pszUsage;
    const char* pszPrefix;
    const char* pszDefaultMode;
    const char* pszModes;       // the "expected" text of an unknown mode
    const char* pszShownFormat; // the closing "result" line
    // The inbox: it has the "unread" mode, which marks what it shows as read, and lists each message for its
    // recipient with the time it came in; the outbox lists each for the address it was sent from.
    bool fInbox;
};

constexpr CMessageBox INBOX = {
    .pszUsage = USAGE_INBOX,
    .pszPrefix = SMSG_DB_PREFIX_INBOX,
    .pszDefaultMode = "unread",
    .pszModes = "[all|unread|clear].",
    .pszShownFormat = "%u messages shown.",
    .fInbox = true,
};
constexpr CMessageBox OUTBOX = {
    .pszUsage = USAGE_OUTBOX,
    .pszPrefix = SMSG_DB_PREFIX_OUTBOX,
    .pszDefaultMode = "all",
    .pszModes = "[all|clear].",
    .pszShownFormat = "%u sent messages shown.",
    .fInbox = false,
};

JsonValue ListMessageBox(const JsonArray& params, bool fHelp, const CMessageBox& box) {
    CheckUsage(fHelp, params, 0, 1, box.pszUsage);
    RequireEnabled();
    RequireWalletUnlocked();
    const std::string strMode = TextParam(params, 0, box.pszDefaultMode);
    JsonObject result;
    LOCK(cs_smsgDB);
    SecMsgDB db;
    if (!db.open("cr+")) throw std::runtime_error("Could not open DB.");
    if (strMode == "clear") return ResultOnly(CountText("Deleted %u messages.", ClearPrefix(db, box.pszPrefix)));
    const bool fUnreadOnly = box.fInbox && strMode == "unread";
    if (strMode != "all" && !fUnreadOnly) return ResultExpected("Unknown Mode.", box.pszModes);
    const std::unique_ptr<leveldb::Iterator> it = NewBoxIterator(db);
    if (box.fInbox) db.BeginBatch();
    unsigned int nShown = 0;
    std::string strKey;
    SecMsgStored stored;
    while (db.NextSmesg(it.get(), box.pszPrefix, strKey, stored)) {
        if (fUnreadOnly && (stored.nStatus & SMSG_MASK_UNREAD) == 0) continue;
        AddListedMessage(result, stored, box.fInbox ? stored.strToAddress : stored.strOutboxAddress, box.fInbox);
        if (fUnreadOnly) {
            stored.nStatus &= static_cast<uint8_t>(~SMSG_MASK_UNREAD);
            if (!db.PutSmesg(strKey, stored)) DebugLogPrintf("smsginbox: could not mark a message read.\n");
        }
        nShown++;
    }
    if (box.fInbox && !db.CommitBatch()) DebugLogPrintf("smsginbox: could not mark the messages read.\n");
    result.push_back("result", CountText(box.pszShownFormat, nShown));
    return result;
}

// The address book label of a destination, empty without an entry.
std::string LabelOf(const CDestination& dest) NO_THREAD_SAFETY_ANALYSIS {
    if (pwalletMain == nullptr) return std::string();
    const auto it = pwalletMain->mapAddressBook.find(dest);
    return it == pwalletMain->mapAddressBook.end() ? std::string() : it->second;
}

// The 33-byte public key the main wallet holds for the key id, in plain Base58; empty when it holds none, or
// holds it uncompressed.
std::string CompressedWalletKey(const CKeyID& keyId) {
    CPublicKey pubKey;
    if (pwalletMain == nullptr || !pwalletMain->FetchPubKey(keyId, pubKey)) return std::string();
    if (pubKey.Raw().size() != COMPRESSED_PUBKEY_LEN) return std::string();
    return EncodeBase58(pubKey.Raw());
}

// An address of the running network that pays to a key id; false otherwise.
bool KeyAddress(const std::string& strAddress, CKeyID& keyId) {
    CBase58Address address;
    return address.ParseString(strAddress) && address.IsValidForNetwork() && address.GetKeyID(keyId);
}

// Whether the text is one of the words that switch on, or one of those that switch off; false for any other.
bool ParseSwitch(const std::string& str, bool& fOn, std::initializer_list<const char*> onWords,
                 std::initializer_list<const char*> offWords) {
    const auto isIn = [&str](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&str](const char* psz) { return str == psz; });
    };
    if (isIn(onWords)) {
        fOn = true;
        return true;
    }
    if (isIn(offWords)) {
        fOn = false;
        return true;
    }
    return false;
}

JsonValue SendReply(int rv, const std::string& strError) {
    JsonObject result;
    if (rv != 0) {
        result.push_back("result", "Send failed.");
        result.push_back("error", strError);
    } else {
        result.push_back("result", "Sent.");
    }
    return result;
}

} // namespace

JsonValue RpcSmsgEnable(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 0, USAGE_ENABLE);
    if (secMsgEnabled) throw std::runtime_error("Secure messaging is already enabled.");
    return ResultOnly(SecureMsgEnable() ? "Enabled secure messaging." : "Failed to enable secure messaging.");
}

JsonValue RpcSmsgDisable(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 0, USAGE_DISABLE);
    if (!secMsgEnabled) throw std::runtime_error("Secure messaging is already disabled.");
    return ResultOnly(SecureMsgDisable() ? "Disabled secure messaging." : "Failed to disable secure messaging.");
}

JsonValue RpcSmsgOptions(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 3, USAGE_OPTIONS);
    const std::string strMode = TextParam(params, 0, "list");
    const char* const pszTrue = "true";
    const char* const pszFalse = "false";
    JsonObject result;
    if (strMode == "list") {
        LOCK(cs_smsg);
        result.push_back("option", std::string("newAddressRecv = ") + (newAddressRecv ? pszTrue : pszFalse));
        result.push_back("option", std::string("newAddressAnon = ") + (newAddressAnon ? pszTrue : pszFalse));
        result.push_back("result", "Success.");
        return result;
    }
    if (strMode == "set") {
        if (params.size() < 3) return ResultExpected("Too few parameters.", "set <optname> <value>");
        const std::string strName = TextParam(params, 1);
        const std::string strValue = TextParam(params, 2);
        if (strName != "newAddressRecv" && strName != "newAddressAnon") return ResultOnly("Option not found.");
        bool fValue = false;
        if (!ParseSwitch(strValue, fValue, {"+", "on", "true", "1"}, {"-", "off", "false", "0"}))
            return ResultOnly("Unknown value.");
        LOCK(cs_smsg);
        (strName == "newAddressRecv" ? newAddressRecv : newAddressAnon) = fValue;
        result.push_back("set option", strName + " = " + (fValue ? pszTrue : pszFalse));
        return result;
    }
    return ResultExpected("Unknown Mode.", "smsgoption [list|set <optname> <value>]");
}

JsonValue RpcSmsgScanChain(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 0, USAGE_SCANCHAIN);
    RequireEnabled();
    return ResultOnly(ScanChainForPublicKeys() ? "Scan Chain Completed." : "Scan Chain Failed.");
}

JsonValue RpcSmsgScanBuckets(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 0, USAGE_SCANBUCKETS);
    RequireEnabled();
    RequireWalletUnlocked();
    return ResultOnly(SecureMsgScanBuckets() ? "Scan Buckets Completed." : "Scan Buckets Failed.");
}

JsonValue RpcSmsgAddKey(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 2, 2, USAGE_ADDKEY);
    RequireEnabled();
    const int rv = SecureMsgAddPeerKey(TextParam(params, 0), TextParam(params, 1));
    if (rv == 0) return ResultOnly("Added public key to db.");
    JsonObject result;
    result.push_back("result", "Public key not added to db.");
    switch (rv) {
    case 2:
        result.push_back("reason", "publicKey is invalid.");
        break;
    case 3:
        result.push_back("reason", "publicKey does not match address.");
        break;
    case 4:
        result.push_back("reason", "address is already in db.");
        break;
    case 5:
        result.push_back("reason", "address is invalid.");
        break;
    default:
        result.push_back("reason", "error.");
        break;
    }
    return result;
}

JsonValue RpcSmsgGetPubKey(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 1, 1, USAGE_GETPUBKEY);
    RequireEnabled();
    const std::string strAddress = TextParam(params, 0);
    const auto failed = [](const char* pszMessage) {
        JsonObject result;
        result.push_back("result", "Failed.");
        result.push_back("message", pszMessage);
        return result;
    };
    std::string strPubKey;
    const int rv = SecureMsgLocalKeyBase58(strAddress, strPubKey);
    if (rv == 0) {
        JsonObject result;
        result.push_back("result", "Success.");
        result.push_back("address in wallet", strAddress);
        result.push_back("compressed public key", strPubKey);
        return result;
    }
    if (rv == 2 || rv == 3) return failed("Invalid address.");
    if (rv != 4) return failed("Error.");
    CKeyID keyId;
    if (!CBase58Address(strAddress).GetKeyID(keyId)) return failed("Invalid address.");
    CPublicKey pubKey;
    const int rvStored = SecureMsgGetStoredKey(keyId, pubKey);
    if (rvStored == 0) {
        if (pubKey.Raw().size() != COMPRESSED_PUBKEY_LEN) return failed("Invalid address.");
        JsonObject result;
        result.push_back("result", "Success.");
        result.push_back("peer address in DB", strAddress);
        result.push_back("compressed public key", EncodeBase58(pubKey.Raw()));
        return result;
    }
    if (rvStored == 2) return failed("Address not found in wallet or db.");
    return failed("Error, GetStoredKey().");
}

JsonValue RpcSmsgSend(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 3, 3, USAGE_SEND);
    RequireEnabled();
    std::string strError;
    const int rv = SecureMsgSend(TextParam(params, 0), TextParam(params, 1), TextParam(params, 2), strError);
    return SendReply(rv, strError);
}

JsonValue RpcSmsgSendAnon(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 2, 2, USAGE_SENDANON);
    RequireEnabled();
    std::string strError;
    const int rv = SecureMsgSend(SMSG_ANON_ADDRESS, TextParam(params, 0), TextParam(params, 1), strError);
    return SendReply(rv, strError);
}

JsonValue RpcSmsgInbox(const JsonArray& params, bool fHelp) { return ListMessageBox(params, fHelp, INBOX); }

JsonValue RpcSmsgOutbox(const JsonArray& params, bool fHelp) { return ListMessageBox(params, fHelp, OUTBOX); }

JsonValue RpcSmsgBuckets(const JsonArray& params, bool fHelp) {
    CheckUsage(fHelp, params, 0, 1, USAGE_BUCKETS);
    RequireEnabled();
    const std::string strMode = TextParam(params, 0, "stats");
    JsonObject result;
    LOCK(cs_smsg);
    if (strMode == "stats") {
        uint64_t nMessages = 0;
        uint64_t nBytes = 0;
        for (const auto& [nTime, bucket] : secMsgBuckets) {
            JsonObject entry;
            entry.push_back("bucket", std::to_string(nTime));
            entry.push_back("time", TimeText(nTime));
            entry.push_back("no. messages", std::to_string(bucket.entries.size()));
            entry.push_back("hash", std::to_string(bucket.hash));
            entry.push_back("last changed", TimeText(bucket.changeTime));
            const fs::path path = SecMsgBucketFilePath(nTime);
            boost::system::error_code ec;
            if (!fs::exists(path, ec)) {
                if (bucket.entries.empty())
                    entry.push_back("file size", "Empty bucket.");
                else
                    entry.push_back("file size, error", "File not found.");
            } else {
                const uintmax_t nSize = fs::file_size(path, ec);
                if (ec) {
                    entry.push_back("file size, error", ec.message());
                } else {
                    entry.push_back("file size", FormatByteSize(nSize));
                    nBytes += nSize;
                }
            }
            nMessages += bucket.entries.size();
            result.push_back("bucket", std::move(entry));
        }
        JsonObject total;
        total.push_back("buckets", std::to_string(secMsgBuckets.size()));
        total.push_back("messages", std::to_string(nMessages));
        total.push_back("size", FormatByteSize(nBytes));
        result.push_back("total", std::move(total));
        return result;
    }
    if (strMode == "dump") {
        for (const auto& [nTime, bucket] : secMsgBuckets) {
            const fs::path path = SecMsgBucketFilePath(nTime);
            boost::system::error_code ec;
            if (fs::exists(path, ec) && (!fs::remove(path, ec) || ec))
                DebugLogPrintf("Error removing bucket file %s.\n", ec.message().c_str());
        }
        secMsgBuckets.clear();
        return ResultOnly("Removed all buckets.");
    }
    return ResultExpected("Unknown Mode.", "[stats|dump].");
}

JsonValue RpcSmsgLocalKeys(const JsonArray& params, bool fHelp) NO_THREAD_SAFETY_ANALYSIS {
    CheckUsage(fHelp, params, 0, 3, USAGE_LOCALKEYS);
    RequireEnabled();
    const std::string strMode = TextParam(params, 0, "whitelist");
    JsonObject result;
    LOCK(cs_smsg);
    if (strMode == "whitelist" || strMode == "all") {
        const bool fAll = strMode == "all";
        unsigned int nKeys = 0;
        for (const SecMsgLocalKey& key : secMsgLocalKeys) {
            if (!fAll && !key.receive) continue;
            CKeyID keyId;
            if (!KeyAddress(key.address, keyId)) continue;
            const std::string strPubKey = CompressedWalletKey(keyId);
            if (strPubKey.empty()) continue;
            std::string strLine = key.address + " - " + strPubKey + " ";
            if (fAll)
                strLine += std::string("Receive ") + (key.receive ? "on,  " : "off, ") + "Anon " +
                           (key.receiveAnon ? "on" : "off");
            strLine += " - " + LabelOf(CDestination(keyId));
            result.push_back("key", strLine);
            nKeys++;
        }
        result.push_back("result", CountText("%u keys listed.", nKeys));
        return result;
    }
    if (strMode == "wallet") {
        unsigned int nKeys = 0;
        if (pwalletMain != nullptr) {
            for (const auto& [dest, strLabel] : pwalletMain->mapAddressBook) {
                if (!StoreOwnsDestination(*pwalletMain, dest)) continue;
                const CBase58Address address(dest);
                CKeyID keyId;
                if (!address.IsValidForNetwork() || !address.GetKeyID(keyId)) continue;
                const std::string strPubKey = CompressedWalletKey(keyId);
                if (strPubKey.empty()) continue;
                result.push_back("key", address.Encode() + " - " + strPubKey + " - " + strLabel);
                nKeys++;
            }
        }
        result.push_back("result", CountText("%u keys listed from wallet.", nKeys));
        return result;
    }
    if (strMode == "recv" || strMode == "anon") {
        const bool fRecv = strMode == "recv";
        if (params.size() < 3)
            return ResultExpected("Too few parameters.", fRecv ? "recv <+/-> <address>" : "anon <+/-> <address>");
        const std::string strOperation = TextParam(params, 1);
        const std::string strAddress = TextParam(params, 2);
        const auto it = std::find_if(secMsgLocalKeys.begin(), secMsgLocalKeys.end(),
                                     [&strAddress](const SecMsgLocalKey& key) { return key.address == strAddress; });
        if (it == secMsgLocalKeys.end()) return ResultOnly("Address not found.");
        bool fOn = false;
        if (!ParseSwitch(strOperation, fOn, {"+", "on", "add", "a"}, {"-", "off", "rem", "r"}))
            return ResultOnly("Unknown operation.");
        (fRecv ? it->receive : it->receiveAnon) = fOn;
        result.push_back("result", "Success.");
        result.push_back("key", it->address + " " + "Receive " + (it->receive ? "on, " : "off,") + "Anon " +
                                    (it->receiveAnon ? "on" : "off"));
        return result;
    }
    return ResultExpected("Unknown Mode.", "smsglocalkeys [whitelist|all|wallet|recv <+/-> <address>|anon <+/-> "
                                           "<address>]");
}
