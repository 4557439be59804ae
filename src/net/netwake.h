// How the two network loops wake each other instead of sleeping a fixed time.
//
// The message handler sleeps until a peer has a complete message for it (the framing of received bytes wakes it),
// something is queued for a peer's send pass (inventory, requests, addresses), or a peer whose send queue was
// full can take replies again; never longer than its pass pause. The socket loop's poll also watches a waker
// descriptor, signalled when a message is left queued for writing and when the message handler lets go of a
// peer whose receive lock the socket loop found busy: such a peer is left out of the poll set (its socket stays
// readable, and polling it would return at once, pass after pass) until the handler lets go.
#pragma once

#include <cstdint>

// Ends the message handler's current or next sleep.
void WakeMessageHandler();
// The message handler's sleep: until woken or nMilliseconds passed; true when woken.
bool WaitForMessageHandlerWake(int64_t nMilliseconds);
// A wake waits for the message handler's next sleep. Tests only.
bool IsMessageHandlerWakePending();
// A send pass that found a lock it needs taken left its work for the next pass, and nothing will wake the handler
// when the lock is let go: its next sleep is the short retry pause instead of the whole pass pause. The handler
// takes the request as it goes to sleep (true when one was made since the last take).
void RequestMessageHandlerRetry();
bool TakeMessageHandlerRetry();

// Ends the socket loop's current or next poll.
void WakeSocketLoop();
// The descriptor the socket loop polls for its wake-ups (-1 when the system gave none: the poll then ends by its
// time limit, as without wake-ups), and the reset after a poll saw it; true when it had been signalled.
int SocketLoopWakeHandle();
bool DrainSocketLoopWake();
