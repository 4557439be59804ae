#include "smsg/smsgthreads.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgpow.h"
#include "smsg/smsgscan.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/threads.h"
#include "util/time.h"

#include <boost/filesystem.hpp>

#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <mutex>

namespace fs = boost::filesystem;

namespace {

std::mutex csProgress;
std::condition_variable cvProgress;
uint64_t nHousekeepingPasses = 0;
uint64_t nPowPasses = 0;
int nRunningThreads = 0;

void NoteProgress(uint64_t& nCounter, int nRunningChange) {
    {
        std::lock_guard<std::mutex> lock(csProgress);
        nCounter += nRunningChange == 0 ? 1 : 0;
        nRunningThreads += nRunningChange;
    }
    cvProgress.notify_all();
}

bool KeepRunning() { return secMsgEnabled && !fNodeShutdown; }

// Woken by WakeSecureMsgThreads, so that a stop need not wait out a sleeping step.
std::mutex csThreadSleep;
std::condition_variable cvThreadSleep;

// Sleeps nSteps whole steps; false as soon as the threads are to end.
bool SleepSteps(int nSteps) {
    for (int i = 0; i < nSteps; i++) {
        {
            std::unique_lock<std::mutex> lock(csThreadSleep);
            cvThreadSleep.wait_for(lock, std::chrono::milliseconds(SMSG_THREAD_STEP_MS), [] { return !KeepRunning(); });
        }
        if (!KeepRunning()) return false;
    }
    return true;
}

void RemoveFile(const fs::path& path, const char* pszError, bool fReportMissing) {
    boost::system::error_code ec;
    if (!fs::exists(path, ec)) {
        if (fReportMissing) DebugLogPrintf("Path %s does not exist \n", path.string().c_str());
        return;
    }
    if (!fs::remove(path, ec) || ec) DebugLogPrintf(pszError, ec.message().c_str());
}

// Tells the peer holding the timed-out lock that it is ignored.
void IgnorePeer(uint32_t nPeerId, int64_t nNow) {
    LOCK(cs_vNodes);
    for (CNetNode* pnode : vNodes) {
        if (pnode->smsgData.nPeerId != nPeerId) continue;
        const int64_t nUntil = nNow + SMSG_IGNORE_SECONDS;
        pnode->smsgData.nIgnoreUntil = nUntil;
        std::vector<unsigned char> vchData(sizeof(int64_t));
        for (size_t i = 0; i < sizeof(int64_t); i++)
            vchData[i] = static_cast<unsigned char>(static_cast<uint64_t>(nUntil) >> (8 * i));
        pnode->QueueMessage("smsgIgnore", vchData);
        if (secMsgVerbose) DebugLogPrintf("This node will ignore peer %u until %" PRId64 ".\n", nPeerId, nUntil);
        break;
    }
}

} // namespace

void SecureMsgHousekeepingPass() {
    const int64_t nNow = GetUnixTime();
    if (secMsgVerbose) DebugLogPrintf("SecureMsgThread %" PRId64 " \n", nNow);
    const int64_t nCutoff = nNow - SMSG_RETENTION;
    LOCK(cs_smsg);
    for (auto it = secMsgBuckets.begin(); it != secMsgBuckets.end();) {
        SecMsgBucket& bucket = it->second;
        if (it->first < nCutoff) {
            if (secMsgVerbose) DebugLogPrintf("Removing bucket %" PRId64 " \n", it->first);
            RemoveFile(SecMsgBucketFilePath(it->first), "Error removing bucket file %s.\n", true);
            RemoveFile(SecMsgLockedFilePath(it->first), "Error removing wallet locked file %s.\n", false);
            it = secMsgBuckets.erase(it);
            continue;
        }
        if (bucket.lockCount > 0 && --bucket.lockCount == 0) {
            if (secMsgVerbose)
                DebugLogPrintf("Lock on bucket %" PRId64 " for peer %u timed out.\n", it->first, bucket.lockPeerId);
            IgnorePeer(bucket.lockPeerId, GetUnixTime());
            bucket.lockPeerId = 0;
        }
        ++it;
    }
}

bool SecureMsgPowPass() {
    std::unique_ptr<leveldb::Iterator> it;
    SecMsgDB db;
    {
        LOCK(cs_smsgDB);
        if (!db.open("cr+")) return false;
        it = db.NewIterator();
    }
    if (!it) return false;
    const std::string strPrefix(SMSG_DB_PREFIX_QUEUE);
    while (KeepRunning()) {
        std::string strKey;
        SecMsgStored stored;
        {
            LOCK(cs_smsgDB);
            if (!db.NextSmesg(it.get(), strPrefix, strKey, stored)) break;
        }
        SecMsgHeader msg;
        int nResult = 1;
        // A record too short for the payload it states cannot be stamped; it is dropped like a failed search.
        if (msg.FromBytes(stored.vchMessage)) {
            nResult = SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size());
            if (nResult == 2) break; // disabled during the search: the record stays for the next run
        }
        {
            LOCK(cs_smsgDB);
            if (!db.DropSmesg(strKey)) DebugLogPrintf("SecMsgPow: Could not remove queued message.\n");
        }
        if (nResult != 0) {
            DebugLogPrintf("SecMsgPow: Could not get proof of work hash, message removed.\n");
            continue;
        }
        {
            LOCK(cs_smsg);
            if (SecureMsgStore(msg, true) != 0) {
                DebugLogPrintf("SecMsgPow: Could not place message in buckets, message removed.\n");
                continue;
            }
        }
        SecureMsgScanMessage(msg, msg.vchPayload.data(), msg.nPayload, true);
    }
    {
        // The iterator reads the shared database, which is closed under these locks.
        LOCK(cs_smsg);
        LOCK(cs_smsgDB);
        it.reset();
    }
    return true;
}

namespace {

// The bodies; a thread counted by its starter does not count itself again.
void RunHousekeeping(bool fCounted) {
    NameCurrentThread("tovalint-smsg");
    if (!fCounted) NoteProgress(nHousekeepingPasses, 1);
    while (KeepRunning()) {
        if (!SleepSteps(SMSG_HOUSEKEEPING_STEPS)) break;
        SecureMsgHousekeepingPass();
        NoteProgress(nHousekeepingPasses, 0);
    }
    DebugLogPrintf("ThreadSecureMsg exited.\n");
    NoteProgress(nHousekeepingPasses, -1);
}

void RunPow(bool fCounted) {
    NameCurrentThread("tovalint-smsg-pow");
    if (!fCounted) NoteProgress(nPowPasses, 1);
    while (KeepRunning()) {
        // A database that cannot be opened is tried again after the same pause, never in a busy loop.
        SecureMsgPowPass();
        NoteProgress(nPowPasses, 0);
        if (!SleepSteps(1)) break;
    }
    DebugLogPrintf("ThreadSecureMsgPow exited.\n");
    NoteProgress(nPowPasses, -1);
}

void CountedHousekeeping(void*) { RunHousekeeping(true); }
void CountedPow(void*) { RunPow(true); }

// Counts a thread as running before it exists, so that a wait for the end cannot pass before it began.
bool StartCounted(void (*pfn)(void*)) {
    NoteProgress(nHousekeepingPasses, 1);
    if (StartDetachedThread(pfn, nullptr)) return true;
    NoteProgress(nHousekeepingPasses, -1);
    return false;
}

} // namespace

void ThreadSecureMsg(void*) { RunHousekeeping(false); }
void ThreadSecureMsgPow(void*) { RunPow(false); }

bool StartSecureMsgThreads() { return StartCounted(CountedHousekeeping) && StartCounted(CountedPow); }

void WakeSecureMsgThreads() {
    // Taking the mutex orders the cleared flag before the wake-up, so that no sleeper misses it.
    { std::lock_guard<std::mutex> lock(csThreadSleep); }
    cvThreadSleep.notify_all();
}

uint64_t SecMsgHousekeepingPasses() {
    std::lock_guard<std::mutex> lock(csProgress);
    return nHousekeepingPasses;
}

uint64_t SecMsgPowPasses() {
    std::lock_guard<std::mutex> lock(csProgress);
    return nPowPasses;
}

int SecMsgRunningThreads() {
    std::lock_guard<std::mutex> lock(csProgress);
    return nRunningThreads;
}

bool WaitForSecMsgPowPass(uint64_t nPasses, int64_t nTimeoutMs) {
    std::unique_lock<std::mutex> lock(csProgress);
    return cvProgress.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [nPasses] { return nPowPasses > nPasses; });
}

bool WaitForSecMsgThreadsEnded(int64_t nTimeoutMs) {
    std::unique_lock<std::mutex> lock(csProgress);
    return cvProgress.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [] { return nRunningThreads == 0; });
}
