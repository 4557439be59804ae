// A descriptor that a thread waiting in poll watches beside its sockets, so that another thread can end the wait
// at once: Linux's eventfd, a counter that reads as readable while it is not zero.
#pragma once

namespace platform {

class CPollWaker {
public:
    // Opens the descriptor; Handle() is -1 when that failed, and Signal and Drain then do nothing.
    CPollWaker();
    ~CPollWaker();
    CPollWaker(const CPollWaker&) = delete;
    CPollWaker& operator=(const CPollWaker&) = delete;

    int Handle() const { return hEvent; }
    // Makes the descriptor readable; any thread, any number of times.
    void Signal();
    // Makes it unreadable again, after the waiter saw it; true when it had been signalled.
    bool Drain();

private:
    int hEvent;
};

} // namespace platform
