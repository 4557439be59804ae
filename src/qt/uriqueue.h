#ifndef TOVALINT_QT_URIQUEUE_H
#define TOVALINT_QT_URIQUEUE_H

// One desktop program per user takes the payment URIs: a program started with "tovalint:" URIs among its
// arguments while another one runs hands them to that one and ends, without starting a second node. The running
// program owns a named message queue and reads it on a listener thread; every URI it reads goes to the hub's
// HandlePaymentUri signal, on to the main window. A program that starts normally sends its own URIs through its
// own queue, so that every URI reaches the window by the same road.
//
// The queue (Boost Interprocess, in POSIX shared memory):
//   name     "TovalintURI-<uid>": one per user, mode 0600, so no other user can read or write it
//   room     URI_QUEUE_MAX_MESSAGES messages of at most URI_QUEUE_MAX_MESSAGE_SIZE bytes
//   message  the URI's text without a terminating zero (its length is the message's size), priority 0
// The listener holds the lock of the queue's file (platform/sharedobject.h) for as long as it reads it. A queue
// whose lock nobody holds was left by a program that died: a URI is handed over only to a live listener, and a
// stale queue is removed, never read, and the program starts normally.

#include <boost/interprocess/ipc/message_queue.hpp>

#include <cstddef>
#include <string>

inline constexpr char URI_QUEUE_BASE_NAME[] = "TovalintURI";
// Replaces the base name for the tests, which must never reach a program the user runs: letters, digits, "-" and
// "_" only; the user's id is still appended.
inline constexpr char URI_QUEUE_NAME_ENVIRONMENT[] = "TOVALINT_URI_QUEUE";
inline constexpr unsigned URI_QUEUE_MAX_MESSAGES = 2;
inline constexpr std::size_t URI_QUEUE_MAX_MESSAGE_SIZE = 255;
// One byte more than a message, so that a message of the largest size is read whole.
inline constexpr std::size_t URI_QUEUE_RECEIVE_BUFFER_SIZE = 256;
inline constexpr int URI_QUEUE_DRAIN_WAIT_MS = 1;
inline constexpr int URI_QUEUE_RECEIVE_WAIT_MS = 100;
inline constexpr int URI_QUEUE_PAUSE_AFTER_URI_MS = 1000;
// Longer than a receive wait and the pause after a URI together.
inline constexpr int URI_QUEUE_STOP_WAIT_MS = 2000;
// Length of the scheme "tovalint:".
inline constexpr std::size_t URI_SCHEME_LENGTH = 9;

// This user's queue name.
std::string UriQueueName();

// Whether a command-line argument is a payment URI: its first nine characters are "tovalint:" in any case.
bool IsUriArgument(const char* pszArgument);

// Sends every URI argument after the program name into the existing queue; true when at least one was sent.
// fRelay (the hand-off of a starting program): only into a queue that a live listener holds; a queue nobody
// listens to is removed and the scan goes on; a full queue stops the scan; errors are written to standard error,
// since the log's place is not known before the command line is read. Without fRelay (a program sending its own
// URIs to its own listener): a full queue skips the URI, and errors go to the log. Any other error stops the scan.
bool relayUriArguments(int argc, char* argv[], bool fRelay);

// Called first by the program's entry: ends the process with status 0 when a running program took a URI.
void handOffCommandLineUris(int argc, char* argv[]);

// Called once the main window shows: takes the queue over (reading what waits in a queue another live program
// listens to, removing a stale one unread), starts the listener thread "tovalint-gui-ipc", then sends this
// program's own URIs to it. Failures are logged, and the program then runs without hand-off.
void ipcInit(int argc, char* argv[]);

// Called by the program after the node's shutdown: waits, at most URI_QUEUE_STOP_WAIT_MS, until the listener has
// seen the shutdown and removed its queue's name, so that an orderly end leaves no queue behind. The listener is
// never joined: a listener that does not end in time is left to the end of the process.
void ipcShutdown();

// The listener's loop: waits up to 100 ms at a time for a URI, emits each on HandlePaymentUri and pauses a second
// after it, until the node shuts down. The listener thread then removes the queue's name, unless another program
// has taken it over meanwhile. Exceptions of the queue reach the caller.
void uriQueueReceiveLoop(boost::interprocess::message_queue& queue);

#endif
