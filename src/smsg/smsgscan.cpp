/*
 * Finds out which messages are meant for this node and files them in the inbox.
 * SecureMsgScanMessage does this for one message by trying the local receiving keys; while the
 * wallet is locked it puts the message aside instead. The two bulk scans feed it from disk:
 * SecureMsgScanBuckets from the bucket files, SecureMsgScanLockedMessages from the files put
 * aside, which it deletes once scanned. Both go file by file under cs_smsg, so other threads get a
 * turn in between.
 */
#include "smsg/smsgscan.h"

#include "script/base58.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgsignals.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string>

namespace fs = boost::filesystem;

namespace {

// Without a main wallet this is false, so scanning goes ahead.
bool MainWalletLocked() { return pwalletMain != nullptr && pwalletMain->IsLocked(); }

// The address in its encoded form, or the text as given when it does not parse.
std::string NormalisedAddress(const std::string& strAddress) {
    const CBase58Address address(strAddress);
    if (!address.IsValidForNetwork()) return strAddress;
    return CBase58Address(address.ToDestination()).Encode();
}

bool EndsWith(const std::string& str, const std::string& strEnd) {
    // The length is tested first, since the subtraction would wrap for a string shorter than the
    // ending.
    return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Leaves the file at its start, ready for reading. A negative result means that the size could not
// be found.
int64_t OpenedFileSize(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    const long n = ftell(file);
    if (fseek(file, 0, SEEK_SET) != 0) return -1;
    return n;
}

// Scans every record of one file; counts scanned and received messages. False when a buffer could not be had.
bool ScanFile(FILE* file, unsigned int& nScanned, unsigned int& nReceived) EXCLUSIVE_LOCKS_REQUIRED(cs_smsg) {
    const int64_t nFileSize = OpenedFileSize(file);
    if (nFileSize < 0) return true;
    SecMsgHeader header;
    std::vector<unsigned char> vchPayload;
    while (true) {
        try {
            // Results other than 1 end the file without counting as failure; just a failed
            // allocation makes the callers stop their whole run.
            if (SecMsgReadRecord(file, nFileSize, header, &vchPayload) != 1) break;
        } catch (const std::bad_alloc& e) {
            DebugLogPrintf("Could not resize vchData, %u, %s\n", header.nPayload, e.what());
            return false;
        }
        nScanned++;
        if (SecureMsgScanMessage(header, vchPayload.data(), header.nPayload, false) == SMSG_SCAN_DONE) nReceived++;
    }
    return true;
}

} // namespace

// SMSG_SCAN_DONE means the scan is over, not that the message was ours: it is also the result when
// no key fits. Callers such as SecureMsgReceive already hold cs_smsg, so that mutex has to allow
// locking it again on the same thread.
int SecureMsgScanMessage(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload, bool fReport) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgScanMessage()\n");
    LOCK(cs_smsg);
    if (MainWalletLocked()) {
        if (secMsgVerbose) DebugLogPrintf("ScanMessage: Wallet is locked, storing message to scan later.\n");
        return SecureMsgStoreUnscanned(header, pPayload, nPayload) == 0 ? SMSG_SCAN_LOCKED : SMSG_SCAN_FAILED;
    }
    if (pPayload == nullptr) return SMSG_SCAN_DONE;

    std::string strMatched;
    for (const SecMsgLocalKey& key : secMsgLocalKeys) {
        if (!key.receive) continue;
        const std::string strAddress = NormalisedAddress(key.address);
        SecMsgPlaintext plain;
        if (SecureMsgDecrypt(key.receiveAnon, strAddress, &header, pPayload, nPayload, plain) != 0) continue;
        if (secMsgVerbose) DebugLogPrintf("Decrypted message with %s.\n", strAddress.c_str());
        // Without the anonymous switch only signed messages are taken.
        if (key.receiveAnon || plain.strFromAddress != SMSG_ANON_ADDRESS) strMatched = strAddress;
        // The first key that decrypts ends the search, even if its message is then rejected as
        // anonymous. In that case strMatched stays empty and the message is treated like one for
        // somebody else.
        break;
    }
    if (strMatched.empty()) return SMSG_SCAN_DONE;

    SecMsgStored stored;
    try {
        // Header and payload are kept together as received: a 200-byte payload gives 104 + 200 =
        // 304 bytes.
        stored.vchMessage.resize(SMSG_HDR_LEN + static_cast<size_t>(nPayload));
    } catch (const std::bad_alloc& e) {
        DebugLogPrintf("SecureMsgScanMessage(): Could not resize vchData, %u, %s\n",
                       static_cast<unsigned>(SMSG_HDR_LEN + nPayload), e.what());
        return SMSG_SCAN_FAILED;
    }
    header.WriteHeader(stored.vchMessage.data());
    if (nPayload > 0) std::memcpy(stored.vchMessage.data() + SMSG_HDR_LEN, pPayload, nPayload);
    stored.nTimeReceived = GetUnixTime();
    stored.nStatus = SMSG_MASK_UNREAD;
    stored.nFolder = 0;
    stored.strToAddress = strMatched;
    // Built from the message itself, so scanning it again yields the same key. The lookup below
    // then finds it, which keeps repeated scans from filing duplicates or resetting the unread
    // mark.
    const std::string strKey = SecMsgMessageKey(SMSG_DB_PREFIX_INBOX, header.timestamp, pPayload, nPayload);

    bool fStored = false;
    {
        // Taken after cs_smsg; code needing both must keep this order to avoid a deadlock. The
        // block ends before the signal, so listeners run without the database lock, though still
        // under cs_smsg.
        LOCK(cs_smsgDB);
        SecMsgDB db;
        if (db.open("cw")) {
            if (db.HasSmesg(strKey)) {
                if (secMsgVerbose) DebugLogPrintf("Message already exists in inbox db.\n");
            } else {
                fStored = db.PutSmesg(strKey, stored);
            }
        }
    }
    if (fStored) {
        if (fReport) SecMsgInboxAdded(stored);
        DebugLogPrintf("SecureMsg saved to inbox, received with %s.\n", strMatched.c_str());
    }
    return SMSG_SCAN_DONE;
}

bool SecureMsgScanBuckets() {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgScanBuckets()\n");
    if (!secMsgEnabled || MainWalletLocked()) return false;
    const int64_t nStartMs = GetTimeMillisecs();
    const int64_t nNow = GetUnixTime();
    unsigned int nFiles = 0;
    unsigned int nScanned = 0;
    unsigned int nReceived = 0;
    if (!ForEachLiveBucketFile(nNow, nFiles, [&nScanned, &nReceived](const fs::path& path, int64_t) {
            LOCK(cs_smsg);
            FILE* file = fopen(path.string().c_str(), "rb");
            if (file == nullptr) {
                DebugLogPrintf("Error opening file: %s\n", strerror(errno));
                // A file that cannot be opened is skipped, and the walk goes on with the next one.
                return true;
            }
            const bool fGoOn = ScanFile(file, nScanned, nReceived);
            fclose(file);
            return fGoOn;
        }))
        return false;
    DebugLogPrintf("Processed %u files, scanned %u messages, received %u messages.\n", nFiles, nScanned, nReceived);
    DebugLogPrintf("Took %" PRId64 " ms\n", GetTimeMillisecs() - nStartMs);
    return true;
}

// Returns 0 when there is nothing to do or all is done, and 1 when it had to stop early. Files not
// yet reached then stay on disk for another run.
int SecureMsgScanLockedMessages() {
    if (!secMsgEnabled) return 0;
    DebugLogPrintf("SecureMsgWalletUnlocked()\n");
    if (MainWalletLocked()) {
        DebugLogPrintf("Error: Wallet is locked.\n");
        return 1;
    }
    const int64_t nNow = GetUnixTime();
    const fs::path pathStore = SecMsgStoreDirectory();
    boost::system::error_code ec;
    if (!fs::is_directory(pathStore, ec)) {
        DebugLogPrintf("Message store directory does not exist.\n");
        return 0;
    }
    // Deleting while iterating a directory is unspecified: collect the names first.
    std::vector<fs::path> vFiles;
    for (fs::directory_iterator it(pathStore, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->status()) && EndsWith(it->path().filename().string(), "_wl.dat"))
            vFiles.push_back(it->path());

    unsigned int nFiles = 0;
    unsigned int nScanned = 0;
    unsigned int nReceived = 0;
    for (const fs::path& path : vFiles) {
        const std::string strName = path.filename().string();
        if (secMsgVerbose) DebugLogPrintf("Processing file: %s.\n", strName.c_str());
        nFiles++;
        int64_t nFileTime = 0;
        // A matching ending is not enough: files whose names yield no time are left alone.
        if (!SecMsgFileTime(strName, nFileTime)) continue;
        boost::system::error_code ecRemove;
        // Expired files are deleted unread.
        if (nFileTime < nNow - SMSG_RETENTION) {
            DebugLogPrintf("Dropping wallet locked file %s, expired.\n", strName.c_str());
            if (!fs::remove(path, ecRemove) || ecRemove) {
                DebugLogPrintf("Error removing wl file %s - %s\n", strName.c_str(), ecRemove.message().c_str());
                return 1;
            }
            continue;
        }
        // Held from opening to deletion. SecureMsgScanMessage puts messages aside under this same
        // lock, so no other thread can add one to the file after it was read and lose it with the
        // deletion.
        LOCK(cs_smsg);
        FILE* file = fopen(path.string().c_str(), "rb");
        if (file == nullptr) {
            DebugLogPrintf("Error opening file: %s\n", strerror(errno));
            continue;
        }
        const bool fGoOn = ScanFile(file, nScanned, nReceived);
        // Closed before the removal below, because Windows refuses to delete a file opened this
        // way.
        fclose(file);
        if (!fGoOn) return 1;
        if (!fs::remove(path, ecRemove) || ecRemove) {
            DebugLogPrintf("Error removing wl file %s - %s\n", strName.c_str(), ecRemove.message().c_str());
            return 1;
        }
    }
    DebugLogPrintf("Processed %u files, scanned %u messages, received %u messages.\n", nFiles, nScanned, nReceived);
    // One signal for the whole run; ScanFile passes fReport as false, so single messages are not
    // announced.
    SecMsgLockedScanDone();
    return 0;
}
