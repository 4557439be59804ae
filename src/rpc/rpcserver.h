// The RPC server's transport: the listener thread with its acceptors and TLS context, the peer filter, and one
// thread per connection that reads requests, checks their credentials and answers them through the command table.
//
// Limits that outside peers meet (each refusal is a clear HTTP reply, then the connection closes):
// - request and header lines of at most MAX_HTTP_LINE_LENGTH bytes, at most MAX_HTTP_HEADER_LINES header lines;
// - the credentials are checked before a byte of the body is read;
// - at most MAX_RPC_CONNECTIONS connections are served at once;
// - a request must arrive, and a reply be taken, within RPC_IO_TIMEOUT_MILLIS of the runtime clock; a connection
//   that stays idle that long is closed.
// Shutdown (StopRpcServer) closes the acceptors and the sockets of every connection that waits for a request, so
// that it never waits on a client; a connection that runs a command ends after its reply.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>

// Live connections served at once; one more is refused with 503 (without TLS) or closed at once (with TLS).
inline constexpr size_t MAX_RPC_CONNECTIONS = 64;
// How long a client may take to send a whole request, or to take a reply, and how long a kept-alive connection
// may stay idle, on the runtime clock (mock time in tests).
inline constexpr int64_t RPC_IO_TIMEOUT_MILLIS = 60000;
// How often (on the steady clock) the listener looks for connections past their time.
inline constexpr int64_t RPC_DEADLINE_CHECK_MILLIS = 250;

// Loopback (127.0.0.0/8, ::1 with scope 0, and IPv4 carried in IPv6) is always allowed; any other address only
// when its text matches one of the -rpcallowip wildcard patterns.
bool IsRpcClientAllowed(const boost::asio::ip::address& address);

// Thread entry of the listener (its argument is ignored) and its body.
void ThreadRPCServer(void* parg);
void RunRpcServer();

// Thread entry of one connection: parg is the connection record that OnRpcAccept hands over, which the thread
// owns and deletes.
void ServeRpcConnection(void* parg);

// Starts ThreadRPCServer on a detached thread; false when a server runs already or the thread cannot start.
bool StartRpcServer();
// Waits until the listener listens (true) or gave up: refused credentials, no port, a broken TLS file (false).
bool WaitForRpcServerStart();
// The port the listener listens on (the one the system chose for -rpcport=0); 0 when it does not listen.
uint16_t RpcListenPort();
// Stops the listener and ends every connection: those waiting for a request at once, those running a command
// after their reply. Returns when the listener thread and every connection thread have finished (but the calling
// one, when a command handler calls it). Nothing happens when no server runs.
void StopRpcServer();
// Connection threads that have not finished yet.
size_t RpcConnectionThreadsRunning();
