#include "qt/uriqueue.h"

#include "platform/sharedobject.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/threads.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/creation_tags.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace bip = boost::interprocess;

namespace {

// Readable and writable by this user alone.
constexpr unsigned URI_QUEUE_MODE = 0600;

bool IsQueueNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; }

boost::posix_time::ptime DeadlineIn(int nMilliseconds) {
    return boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(nMilliseconds);
}

// Emits every message that arrives within URI_QUEUE_DRAIN_WAIT_MS, at most as many as the queue holds.
void DrainQueue(bip::message_queue& queue) {
    char buffer[URI_QUEUE_RECEIVE_BUFFER_SIZE];
    for (unsigned i = 0; i < URI_QUEUE_MAX_MESSAGES; i++) {
        std::size_t nReceived = 0;
        unsigned int nPriority = 0;
        if (!queue.timed_receive(buffer, sizeof(buffer), nReceived, nPriority, DeadlineIn(URI_QUEUE_DRAIN_WAIT_MS)))
            break;
        coreUiSignals.HandlePaymentUri(std::string(buffer, nReceived));
    }
}

// Whether a listener runs, for the wait of ipcShutdown.
std::mutex csListener;
std::condition_variable cvListenerEnded;
bool fListenerRunning = false;

void SetListenerRunning(bool fRunning) {
    {
        std::lock_guard<std::mutex> lock(csListener);
        fListenerRunning = fRunning;
    }
    cvListenerEnded.notify_all();
}

// What the listener thread owns: its queue and the lock that tells starting programs that it listens.
struct UriListener {
    std::string strName;
    std::unique_ptr<bip::message_queue> queue;
    platform::SharedObjectLock lock;
};

void ipcThread(void* pArg) {
    std::unique_ptr<UriListener> listener(static_cast<UriListener*>(pArg));
    NameCurrentThread("tovalint-gui-ipc");
    try {
        uriQueueReceiveLoop(*listener->queue);
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "ipcThread()");
    } catch (...) {
        LogExceptionAndContinue(nullptr, "ipcThread()");
    }
    // Unless a program started since took the name over for a queue of its own.
    if (listener->lock.NamesHeldObject(listener->strName)) bip::message_queue::remove(listener->strName.c_str());
    DebugLogPrintf("ipcThread exited\n");
    listener.reset();
    SetListenerRunning(false);
}

} // namespace

std::string UriQueueName() {
    std::string strBase = URI_QUEUE_BASE_NAME;
    const char* pszOverride = std::getenv(URI_QUEUE_NAME_ENVIRONMENT);
    if (pszOverride != nullptr && *pszOverride != '\0') {
        const std::string strOverride = pszOverride;
        bool fValid = true;
        for (char c : strOverride)
            fValid = fValid && IsQueueNameCharacter(c);
        if (fValid) strBase = strOverride;
    }
    return platform::PerUserSharedObjectName(strBase);
}

bool IsUriArgument(const char* pszArgument) {
    return std::strlen(pszArgument) >= URI_SCHEME_LENGTH &&
           strncasecmp(pszArgument, "tovalint:", URI_SCHEME_LENGTH) == 0;
}

bool relayUriArguments(int argc, char* argv[], bool fRelay) {
    if (argc < 2) return false;
    const std::string strName = UriQueueName();
    bool fSent = false;
    for (int i = 1; i < argc; i++) {
        if (!IsUriArgument(argv[i])) continue;
        if (fRelay) {
            const platform::SharedObjectState state = platform::ProbeSharedObject(strName);
            if (state == platform::SharedObjectState::Missing) continue;
            if (state == platform::SharedObjectState::Unlocked) {
                // Left by a program that died: nobody would ever read it.
                bip::message_queue::remove(strName.c_str());
                continue;
            }
            if (state == platform::SharedObjectState::Foreign) {
                std::fprintf(stderr, "The payment-URI queue %s is not this user's alone: no URI is handed over\n",
                             platform::SharedObjectPath(strName).c_str());
                break;
            }
        }
        try {
            bip::message_queue queue(bip::open_only, strName.c_str());
            if (queue.try_send(argv[i], std::strlen(argv[i]), 0)) {
                fSent = true;
                continue;
            }
            if (fRelay) break;
        } catch (const bip::interprocess_exception& e) {
            // A listener that ended between the look and the open.
            if (fRelay && e.get_error_code() == bip::not_found_error) continue;
            if (fRelay)
                std::fprintf(stderr, "main() - boost interprocess exception #%d: %s\n", e.get_error_code(), e.what());
            else
                DebugLogPrintf("main() - boost interprocess exception #%d: %s\n", e.get_error_code(), e.what());
            break;
        }
    }
    return fSent;
}

void handOffCommandLineUris(int argc, char* argv[]) {
    if (relayUriArguments(argc, argv, true)) std::exit(0);
}

void ipcInit(int argc, char* argv[]) {
    auto listener = std::make_unique<UriListener>();
    listener->strName = UriQueueName();
    const char* pszName = listener->strName.c_str();
    try {
        switch (platform::ProbeSharedObject(listener->strName)) {
        case platform::SharedObjectState::Foreign:
            DebugLogPrintf("ipcInit() - the payment-URI queue %s is not this user's alone; running without it\n",
                           platform::SharedObjectPath(listener->strName).c_str());
            return;
        case platform::SharedObjectState::Locked: {
            // Another program listens: what waits for it is taken over with its queue.
            bip::message_queue previous(bip::open_only, pszName);
            DrainQueue(previous);
            bip::message_queue::remove(pszName);
            break;
        }
        case platform::SharedObjectState::Unlocked:
            // Its lock may have died with its owner inside the queue: removed unread.
            bip::message_queue::remove(pszName);
            break;
        case platform::SharedObjectState::Missing:
            break;
        }
        listener->queue =
            std::make_unique<bip::message_queue>(bip::create_only, pszName, URI_QUEUE_MAX_MESSAGES,
                                                 URI_QUEUE_MAX_MESSAGE_SIZE, bip::permissions(URI_QUEUE_MODE));
    } catch (const bip::interprocess_exception& e) {
        DebugLogPrintf("ipcInit() - boost interprocess exception #%d: %s\n", e.get_error_code(), e.what());
        return;
    }
    if (!listener->lock.Acquire(listener->strName)) {
        DebugLogPrintf("ipcInit() - cannot lock the payment-URI queue %s: %s\n",
                       platform::SharedObjectPath(listener->strName).c_str(), std::strerror(errno));
        bip::message_queue::remove(pszName);
        return;
    }
    UriListener* pListener = listener.release();
    SetListenerRunning(true);
    if (!StartDetachedThread(ipcThread, pListener)) {
        bip::message_queue::remove(pListener->strName.c_str());
        delete pListener;
        SetListenerRunning(false);
        return;
    }
    relayUriArguments(argc, argv, false);
}

void ipcShutdown() {
    std::unique_lock<std::mutex> lock(csListener);
    cvListenerEnded.wait_for(lock, std::chrono::milliseconds(URI_QUEUE_STOP_WAIT_MS), [] { return !fListenerRunning; });
}

void uriQueueReceiveLoop(bip::message_queue& queue) {
    DebugLogPrintf("ipcThread started\n");
    char buffer[URI_QUEUE_RECEIVE_BUFFER_SIZE];
    while (true) {
        std::size_t nReceived = 0;
        unsigned int nPriority = 0;
        if (queue.timed_receive(buffer, sizeof(buffer), nReceived, nPriority, DeadlineIn(URI_QUEUE_RECEIVE_WAIT_MS))) {
            coreUiSignals.HandlePaymentUri(std::string(buffer, nReceived));
            SleepUnlessShutdown(URI_QUEUE_PAUSE_AFTER_URI_MS);
        }
        if (fNodeShutdown) break;
    }
}
