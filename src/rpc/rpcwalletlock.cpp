#include "rpc/rpcwalletlock.h"

#include "rpc/rpcprotocol.h"
#include "rpc/rpcwallethelpers.h"
#include "util/allocators.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/threads.h"
#include "util/time.h"
#include "wallet/keypool.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

CRecursiveMutex cs_walletRelock;
int64_t nWalletRelockTime = 0;

namespace {

// Room reserved in a passphrase string before the passphrase is copied in, so that typical passphrases never
// move (and leave a copy behind) while they are built.
constexpr size_t PASSPHRASE_RESERVE = 100;
constexpr int64_t MILLIS_PER_SECOND = 1000;
// The relocker's longest single wait. The longest unlock is close to the most nanoseconds a steady-clock time
// holds, so a wait for all of it would overflow its deadline (and, wrapped, end at once and spin); the loop
// reads the remaining time again after each wait.
constexpr int64_t RELOCK_WAIT_STEP_MILLIS = 24 * 3600 * MILLIS_PER_SECOND;

const char* const WALLETPASSPHRASE_USAGE =
    "walletpassphrase <passphrase> <timeout> [stakingonly]\nStores the wallet decryption key in memory for "
    "<timeout> seconds.\nif [stakingonly] is true sending functions are disabled.";
const char* const WALLETPASSPHRASE_SHORT_USAGE =
    "walletpassphrase <passphrase> <timeout>\nStores the wallet decryption key in memory for <timeout> seconds.";
const char* const WALLETPASSPHRASECHANGE_USAGE =
    "walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet passphrase from <oldpassphrase> to "
    "<newpassphrase>.";
const char* const WALLETLOCK_USAGE =
    "walletlock\nRemoves the wallet encryption key from memory, locking the wallet.\nAfter calling this method, you "
    "will need to call walletpassphrase again\nbefore being able to call any methods which require the wallet to be "
    "unlocked.";
const char* const ENCRYPTWALLET_USAGE = "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.";
const char* const ENCRYPTWALLET_REPLY = "wallet encrypted; Tovalint server stopping, restart to run with encrypted "
                                        "wallet.  The keypool has been flushed, you need to make a new backup.";

// The threads' bookkeeping: how many run, whether a stop was asked for, and a counter that moves at every wake.
// A leaf lock.
std::mutex& ThreadsMutex() {
    static std::mutex* pMutex = new std::mutex();
    return *pMutex;
}
std::condition_variable& ThreadsChanged() {
    static std::condition_variable* pCv = new std::condition_variable();
    return *pCv;
}
size_t nThreadsRunning = 0;
bool fThreadsStopping = false;
uint64_t nWakeGeneration = 0;

void ThreadEnded() {
    {
        std::lock_guard<std::mutex> lock(ThreadsMutex());
        nThreadsRunning--;
    }
    ThreadsChanged().notify_all();
}

// Counts a thread about to start; false once a stop was asked for.
bool ThreadStarting() {
    std::lock_guard<std::mutex> lock(ThreadsMutex());
    if (fThreadsStopping) return false;
    nThreadsRunning++;
    return true;
}

bool StopAsked() {
    std::lock_guard<std::mutex> lock(ThreadsMutex());
    return fThreadsStopping;
}

// The main wallet. Without one, help shows the command's usage (there is no encryption state to hide it for).
CWallet& MainWallet(bool fHelp, const char* pszUsage) {
    if (pwalletMain == nullptr) {
        if (fHelp) throw std::runtime_error(pszUsage);
        throw NoWalletError();
    }
    return *pwalletMain;
}

// A passphrase parameter up to its first zero character, in locked memory.
CLockedString PassphraseParam(const JsonValue& value) {
    CLockedString str;
    str.reserve(PASSPHRASE_RESERVE);
    str.assign(value.getStr().c_str());
    return str;
}

// Arms the relock for nSeconds from now: true when no relock was pending, so that the caller starts the relocker
// for the returned time; otherwise a pending time earlier than the new one moves to it, and the sleeping relocker
// reads it when it wakes.
bool ArmRelock(int64_t nSeconds, int64_t& nWakeRet) {
    nWakeRet = GetTimeMillisecs() + nSeconds * MILLIS_PER_SECOND;
    LOCK(cs_walletRelock);
    if (nWalletRelockTime != 0) {
        if (nWalletRelockTime < nWakeRet) nWalletRelockTime = nWakeRet;
        return false;
    }
    nWalletRelockTime = nWakeRet;
    return true;
}

// The relocker's wait: until the pending time has passed, then the lock, taken in the command side's order.
void RunRelock(CWallet& wallet) {
    for (;;) {
        uint64_t nGeneration = 0;
        {
            std::lock_guard<std::mutex> lock(ThreadsMutex());
            if (fThreadsStopping) return;
            nGeneration = nWakeGeneration;
        }
        int64_t nRemaining = 0;
        {
            LOCK(cs_walletRelock);
            if (nWalletRelockTime == 0) return; // locked meanwhile
            nRemaining = nWalletRelockTime - GetTimeMillisecs();
        }
        if (nRemaining <= 0) {
            LOCK2(wallet.cs_wallet, cs_walletRelock);
            if (nWalletRelockTime == 0) return;
            // Moved later while this thread waited for the wallet.
            if (nWalletRelockTime - GetTimeMillisecs() > 0) continue;
            nWalletRelockTime = 0;
            (void)wallet.LockWallet();
            return;
        }
        std::unique_lock<std::mutex> lock(ThreadsMutex());
        ThreadsChanged().wait_for(lock, std::chrono::milliseconds(std::min(nRemaining, RELOCK_WAIT_STEP_MILLIS)),
                                  [&] { return fThreadsStopping || nWakeGeneration != nGeneration; });
    }
}

} // namespace

void KeyPoolTopUpThread(void*) {
    NameCurrentThread("tovalint-key-top");
    if (!StopAsked() && pwalletMain != nullptr) {
        try {
            (void)pwalletMain->TopUpKeyPool(0);
        } catch (const std::exception& e) {
            LogExceptionAndContinue(&e, "KeyPoolTopUpThread()");
        }
    }
    ThreadEnded();
}

void WalletRelockThread(void* parg) {
    NameCurrentThread("tovalint-lock-wa");
    const std::unique_ptr<int64_t> pnWake(static_cast<int64_t*>(parg));
    if (pwalletMain != nullptr) RunRelock(*pwalletMain);
    ThreadEnded();
}

bool StartWalletUnlockThreads(int64_t nSeconds) {
    if (ThreadStarting()) {
        if (!StartDetachedThread(KeyPoolTopUpThread, nullptr)) ThreadEnded();
    }
    if (!ThreadStarting()) return false;
    int64_t nWake = 0;
    if (!ArmRelock(nSeconds, nWake)) {
        // The relocker that sleeps already will take the new time.
        ThreadEnded();
        return true;
    }
    auto pnWake = std::make_unique<int64_t>(nWake);
    if (!StartDetachedThread(WalletRelockThread, pnWake.get())) {
        ThreadEnded();
        LOCK(cs_walletRelock);
        nWalletRelockTime = 0;
        return false;
    }
    (void)pnWake.release();
    return true;
}

void WakeWalletRelockers() {
    {
        std::lock_guard<std::mutex> lock(ThreadsMutex());
        nWakeGeneration++;
    }
    ThreadsChanged().notify_all();
}

void StopWalletLockThreads() {
    std::unique_lock<std::mutex> lock(ThreadsMutex());
    fThreadsStopping = true;
    nWakeGeneration++;
    ThreadsChanged().notify_all();
    ThreadsChanged().wait(lock, [] { return nThreadsRunning == 0; });
}

void ResetWalletLockThreads() {
    std::lock_guard<std::mutex> lock(ThreadsMutex());
    fThreadsStopping = false;
}

size_t WalletLockThreadsRunning() {
    std::lock_guard<std::mutex> lock(ThreadsMutex());
    return nThreadsRunning;
}

bool WaitForWalletLockThreads(int64_t nMillis) {
    std::unique_lock<std::mutex> lock(ThreadsMutex());
    return ThreadsChanged().wait_for(lock, std::chrono::milliseconds(nMillis), [] { return nThreadsRunning == 0; });
}

JsonValue RpcWalletPassphrase(const JsonArray& params, bool fHelp) {
    CWallet& wallet = MainWallet(fHelp, WALLETPASSPHRASE_USAGE);
    if (!wallet.IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRpcError(RpcWrongEncryptionState,
                           "Error: running with an unencrypted wallet, but walletpassphrase was called.");
    }
    if (fHelp || params.size() < 2 || params.size() > 3) throw std::runtime_error(WALLETPASSPHRASE_USAGE);
    if (!IsWalletLocked(wallet))
        throw MakeRpcError(
            RpcAlreadyUnlocked,
            "Error: Wallet is already unlocked, use walletlock first if need to change unlock settings.");

    // Every parameter is read and checked before the unlock, so that a malformed call never leaves the wallet
    // unlocked.
    const int64_t nTimeout = params[1].getInt64();
    if (nTimeout < 1 || nTimeout > MAX_UNLOCK_SECONDS) throw std::runtime_error("timeout is out of bounds");
    const bool fStakingOnly = params.size() > 2 && params[2].getBool();
    const CLockedString strWalletPass = PassphraseParam(params[0]);
    if (strWalletPass.empty()) throw std::runtime_error(WALLETPASSPHRASE_SHORT_USAGE);

    if (!wallet.UnlockWithPassphrase(strWalletPass))
        throw MakeRpcError(RpcPassphraseIncorrect, "Error: The wallet passphrase entered was incorrect.");
    if (!StartWalletUnlockThreads(nTimeout)) {
        // Without its relock the unlock would last until the next walletlock: take it back.
        (void)wallet.LockWallet();
        throw std::runtime_error("Error: the wallet could not be unlocked for a limited time.");
    }
    fUnlockedForStakingOnly = fStakingOnly;
    return JsonValue();
}

JsonValue RpcWalletPassphraseChange(const JsonArray& params, bool fHelp) {
    CWallet& wallet = MainWallet(fHelp, WALLETPASSPHRASECHANGE_USAGE);
    if (!wallet.IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRpcError(RpcWrongEncryptionState,
                           "Error: running with an unencrypted wallet, but walletpassphrasechange was called.");
    }
    if (fHelp || params.size() != 2) throw std::runtime_error(WALLETPASSPHRASECHANGE_USAGE);
    const CLockedString strOldWalletPass = PassphraseParam(params[0]);
    const CLockedString strNewWalletPass = PassphraseParam(params[1]);
    if (strOldWalletPass.empty() || strNewWalletPass.empty()) throw std::runtime_error(WALLETPASSPHRASECHANGE_USAGE);
    if (!wallet.ReencryptMasterKeys(strOldWalletPass, strNewWalletPass))
        throw MakeRpcError(RpcPassphraseIncorrect, "Error: The wallet passphrase entered was incorrect.");
    return JsonValue();
}

JsonValue RpcWalletLock(const JsonArray& params, bool fHelp) {
    CWallet& wallet = MainWallet(fHelp, WALLETLOCK_USAGE);
    if (!wallet.IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRpcError(RpcWrongEncryptionState,
                           "Error: running with an unencrypted wallet, but walletlock was called.");
    }
    if (fHelp || !params.empty()) throw std::runtime_error(WALLETLOCK_USAGE);
    {
        LOCK2(wallet.cs_wallet, cs_walletRelock);
        (void)wallet.LockWallet();
        nWalletRelockTime = 0;
    }
    WakeWalletRelockers();
    return JsonValue();
}

JsonValue RpcEncryptWallet(const JsonArray& params, bool fHelp) {
    CWallet& wallet = MainWallet(fHelp, ENCRYPTWALLET_USAGE);
    if (wallet.IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRpcError(RpcWrongEncryptionState,
                           "Error: running with an encrypted wallet, but encryptwallet was called.");
    }
    if (fHelp || params.size() != 1) throw std::runtime_error(ENCRYPTWALLET_USAGE);
    const CLockedString strWalletPass = PassphraseParam(params[0]);
    if (strWalletPass.empty()) throw std::runtime_error(ENCRYPTWALLET_USAGE);
    if (!wallet.EncryptWithPassphrase(strWalletPass))
        throw MakeRpcError(RpcEncryptionFailed, "Error: Failed to encrypt the wallet.");
    RequestShutdown();
    return ENCRYPTWALLET_REPLY;
}

JsonValue RpcKeyPoolRefill(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(std::string("keypoolrefill [new-size]\nFills the keypool.") + PassphraseHelpSuffix());
    int64_t nSize = std::max<int64_t>(GetOptionInt64("-keypool", DEFAULT_KEYPOOL_SIZE), 0);
    if (!params.empty()) {
        const int64_t nParam = params[0].getInt64();
        if (static_cast<int32_t>(nParam) < 0)
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, expected valid size");
        nSize = static_cast<int32_t>(nParam);
    }
    CWallet& wallet = RequireUnlockedWallet();
    LOCK(wallet.cs_wallet);
    (void)wallet.TopUpKeyPool(static_cast<unsigned int>(nSize));
    if (wallet.setKeyPool.size() < static_cast<size_t>(nSize))
        throw MakeRpcError(RpcWalletError, "Error refreshing keypool.");
    return JsonValue();
}
