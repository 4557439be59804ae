#include "net/netwake.h"

#include "platform/pollwaker.h"
#include "util/wakesignal.h"

#include <atomic>

namespace {

// Never destroyed: network threads that outlive main's objects may still wake each other.
CWakeSignal& MessageHandlerSignal() {
    static CWakeSignal* p = new CWakeSignal;
    return *p;
}

platform::CPollWaker& SocketLoopWaker() {
    static platform::CPollWaker* p = new platform::CPollWaker;
    return *p;
}

std::atomic<bool> fMessageHandlerRetry{false};

} // namespace

void WakeMessageHandler() { MessageHandlerSignal().Wake(); }

bool WaitForMessageHandlerWake(int64_t nMilliseconds) { return MessageHandlerSignal().WaitFor(nMilliseconds); }

bool IsMessageHandlerWakePending() { return MessageHandlerSignal().IsPending(); }

void RequestMessageHandlerRetry() { fMessageHandlerRetry = true; }

bool TakeMessageHandlerRetry() { return fMessageHandlerRetry.exchange(false); }

void WakeSocketLoop() { SocketLoopWaker().Signal(); }

int SocketLoopWakeHandle() { return SocketLoopWaker().Handle(); }

bool DrainSocketLoopWake() { return SocketLoopWaker().Drain(); }
