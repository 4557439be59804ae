#include "smsg/smsgsend.h"

#include "script/base58.h"
#include "script/standard.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgmessage.h"
#include "smsg/smsgsignals.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <exception>
#include <new>

namespace {

constexpr const char WALLET_LOCKED_TEXT[] = "Wallet is locked, wallet must be unlocked to send and recieve messages.";
constexpr const char ALLOC_FAILED_TEXT[] = "Could not allocate memory.";
constexpr const char DB_NOT_OPEN_TEXT[] = "Could not open DB, message not queued.";
constexpr const char DB_WRITE_FAILED_TEXT[] = "Could not write to DB, message not queued.";

// The record of a sealed message; false when its buffer could not be had (logged with the record's name).
bool BuildRecord(const SecMsgHeader& msg, const std::string& strTo, const std::string& strOutbox, const char* pszName,
                 SecMsgStored& stored) {
    try {
        stored.vchMessage = msg.ToBytes();
    } catch (const std::exception& e) {
        DebugLogPrintf("%s.vchMessage.resize %u threw: %s.\n", pszName,
                       static_cast<unsigned int>(SMSG_HDR_LEN + msg.vchPayload.size()), e.what());
        return false;
    }
    stored.nTimeReceived = GetUnixTime();
    stored.nStatus = 0;
    stored.nFolder = 0;
    stored.strToAddress = strTo;
    stored.strOutboxAddress = strOutbox;
    return true;
}

// The first own address of the main wallet's address book that forms a valid address; empty when there is none.
std::string FirstOwnAddress() {
    if (pwalletMain == nullptr) return std::string();
    LOCK(pwalletMain->cs_wallet);
    for (const auto& [dest, strLabel] : pwalletMain->mapAddressBook) {
        if (!StoreOwnsDestination(*pwalletMain, dest)) continue;
        const CBase58Address address(dest);
        if (address.GetVersion() == 0) continue;
        const std::string strAddress = address.Encode();
        CBase58Address parsed;
        if (parsed.ParseString(strAddress) && parsed.IsValidForNetwork()) return strAddress;
    }
    return std::string();
}

} // namespace

int SecureMsgSend(const std::string& strAddressFrom, const std::string& strAddressTo, const std::string& strMessage,
                  std::string& strError) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgSend(%s, %s, ...)\n", strAddressFrom.c_str(), strAddressTo.c_str());
    if (pwalletMain != nullptr && IsWalletLocked(*pwalletMain)) {
        strError = WALLET_LOCKED_TEXT;
        DebugLogPrintf("%s\n", strError.c_str());
        return 1;
    }
    if (strMessage.size() > SMSG_MAX_MSG_BYTES) {
        strError =
            "Message is too long, " + std::to_string(strMessage.size()) + " > " + std::to_string(SMSG_MAX_MSG_BYTES);
        DebugLogPrintf("Message is too long, %u.\n", static_cast<unsigned int>(strMessage.size()));
        return 1;
    }

    SecMsgHeader msg;
    const int rv = SecureMsgEncrypt(msg, strAddressFrom, strAddressTo, strMessage);
    if (rv != SMSG_CRYPT_OK) {
        DebugLogPrintf("SecureMsgSend(), encrypt for recipient failed.\n");
        strError = SecMsgCryptStatusText(rv);
        return rv;
    }

    SecMsgStored queued;
    if (!BuildRecord(msg, strAddressTo, std::string(), "smsgSQ", queued)) {
        strError = ALLOC_FAILED_TEXT;
        return SMSG_CRYPT_ALLOC;
    }
    // A message that is not in the queue is never sent: a database that does not open, or a write that fails,
    // fails the send, and no outbox copy claims otherwise.
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (!db.open("cw")) {
            strError = DB_NOT_OPEN_TEXT;
            DebugLogPrintf("SecureMsgSend(), %s\n", strError.c_str());
            return SMSG_SEND_NOT_QUEUED;
        }
        if (!db.PutSmesg(SecMsgMessageKey(SMSG_DB_PREFIX_QUEUE, msg), queued)) {
            strError = DB_WRITE_FAILED_TEXT;
            DebugLogPrintf("SecureMsgSend(), %s\n", strError.c_str());
            return SMSG_SEND_NOT_QUEUED;
        }
    }

    if (secMsgVerbose) DebugLogPrintf("Encrypting message for outbox.\n");
    const std::string strOutboxAddress = FirstOwnAddress();
    if (strOutboxAddress.empty()) {
        DebugLogPrintf("Warning: SecureMsgSend() could not find an address to encrypt outbox message with.\n");
    } else {
        if (secMsgVerbose) DebugLogPrintf("Encrypting a copy for outbox, using address %s\n", strOutboxAddress.c_str());
        SecMsgHeader copy;
        const int rvCopy = SecureMsgEncrypt(copy, strAddressFrom, strOutboxAddress, strMessage);
        if (rvCopy != SMSG_CRYPT_OK) {
            DebugLogPrintf("SecureMsgSend(), encrypt for outbox failed, %d.\n", rvCopy);
        } else {
            SecMsgStored outbox;
            if (!BuildRecord(copy, strAddressTo, strOutboxAddress, "smsgOutbox", outbox)) {
                strError = ALLOC_FAILED_TEXT;
                return SMSG_CRYPT_ALLOC;
            }
            bool fStored = false;
            {
                LOCK(cs_smsgDB);
                SecMsgDB db;
                fStored = db.open("cw") && db.PutSmesg(SecMsgMessageKey(SMSG_DB_PREFIX_OUTBOX, copy), outbox);
            }
            if (fStored) SecMsgOutboxAdded(outbox);
        }
    }
    if (secMsgVerbose) DebugLogPrintf("Secure message queued for sending to %s.\n", strAddressTo.c_str());
    return 0;
}
