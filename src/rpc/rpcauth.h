// HTTP Basic authentication of RPC requests against the configured credentials.
//
//   authorization := "Basic " base64(user ":" password)     (scheme word case-sensitive; white space around the
//                                                            Base64 text ignored)
// The password never reaches the log; a failed attempt is logged with the peer's address only.
#pragma once

#include "rpc/httpmessage.h"

#include <chrono>
#include <string>

// -rpcuser, ":" and -rpcpassword; set by the listener before it listens, read-only while it runs.
extern std::string strRpcAuthPair;

// A configured -rpcpassword shorter than this makes every failed attempt wait RPC_AUTH_FAILURE_WAIT before the
// 401 reply, so that guessing a short password over the network stays slow.
inline constexpr size_t RPC_SLOW_AUTH_PASSWORD_LENGTH = 20;
inline constexpr std::chrono::milliseconds RPC_AUTH_FAILURE_WAIT{250};

// The credentials the server refuses to start with: an empty password, or a password equal to the user name.
bool IsRpcPasswordRefused(const std::string& strUser, const std::string& strPassword);

// True when the "authorization" header carries strRpcAuthPair. The comparison takes a time that depends on the
// length of the client's text alone, never on where the texts differ.
bool CheckBasicAuth(const HttpHeaderMap& mapHeaders);

// The same comparison of any two texts (client's text first).
bool TimingSafeEqual(const std::string& strGiven, const std::string& strExpected);

// How a failed attempt waits: by default until the steady clock has advanced that far. Tests install one that
// records the wait instead; nullptr restores the default. Returns the one installed before (nullptr: default).
typedef void (*RpcAuthFailureWaitFn)(std::chrono::nanoseconds wait);
RpcAuthFailureWaitFn SetRpcAuthFailureWait(RpcAuthFailureWaitFn fn);
void WaitAfterFailedRpcAuth();
