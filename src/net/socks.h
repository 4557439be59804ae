// The SOCKS exchanges that turn a connection to a proxy into a connection to the destination.
//
// SOCKS4, connect to an IPv4 address (every integer big-endian):
//   request := 04 01 port:uint16 ipv4[4] "user" 00                               13 bytes
//   reply   := vn:uint8 status:uint8 port:uint16 ipv4[4]                         8 bytes; status 5A is granted
// SOCKS5, no authentication, connect to a host given by name:
//   greeting := 05 01 00                         version 5, one method, the method "no authentication"
//   choice   := 05 00                            version 5, that method accepted
//   request  := 05 01 00 03 len:uint8 host[len] port:uint16
//   reply    := 05 code:uint8 00 type:uint8 bound port:uint16                    code 0 is success
//   bound    := ipv4[4] (type 01) | len:uint8 name[len] (type 03) | ipv6[16] (type 04)
//
// Every send and receive of an exchange is bounded by the caller's time limit, so a proxy that accepts the
// connection and then falls silent costs a thread that limit and no more. On any failure the socket is closed
// and the handle set to INVALID_SOCKET_HANDLE; on success it stays open, connected to the destination.
#pragma once

#include "net/netaddr.h"
#include "platform/sockets.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint8_t SOCKS4_VERSION_BYTE = 0x04;
inline constexpr uint8_t SOCKS4_COMMAND_CONNECT = 0x01;
inline constexpr char SOCKS4_USER_ID[] = "user";                                      // sent with its terminating NUL
inline constexpr size_t SOCKS4_REQUEST_SIZE = 1 + 1 + 2 + 4 + sizeof(SOCKS4_USER_ID); // 13
inline constexpr size_t SOCKS4_REPLY_SIZE = 8;
inline constexpr uint8_t SOCKS4_STATUS_GRANTED = 0x5a;
inline constexpr uint8_t SOCKS4_STATUS_REJECTED = 0x5b; // refused without a log line of its own

inline constexpr uint8_t SOCKS5_VERSION_BYTE = 0x05;
inline constexpr uint8_t SOCKS5_METHOD_NO_AUTH = 0x00;
inline constexpr uint8_t SOCKS5_COMMAND_CONNECT = 0x01;
inline constexpr uint8_t SOCKS5_RESERVED = 0x00;
inline constexpr uint8_t SOCKS5_ADDRESS_IPV4 = 0x01;
inline constexpr uint8_t SOCKS5_ADDRESS_DOMAIN = 0x03;
inline constexpr uint8_t SOCKS5_ADDRESS_IPV6 = 0x04;
inline constexpr uint8_t SOCKS5_REPLY_SUCCEEDED = 0x00;
inline constexpr size_t SOCKS5_MAX_HOST_LENGTH = 255; // the length travels in one byte
inline constexpr size_t SOCKS5_REPLY_HEAD_SIZE = 4;   // version, code, reserved, address type

// The report for a SOCKS5 reply code other than success: "Proxy error: general failure" (1) .. "Proxy error:
// address type not supported" (8), "Proxy error: unknown" for any other code.
const char* Socks5ErrorText(uint8_t nCode);

// Runs the SOCKS4 exchange for addrDest (which must be IPv4) on a socket connected to the proxy.
bool Socks4Connect(const CService& addrDest, platform::SocketHandle& hSocket, int nTimeoutMs);
// Runs the SOCKS5 exchange for strDest and port on a socket connected to the proxy.
bool Socks5Connect(const std::string& strDest, int port, platform::SocketHandle& hSocket, int nTimeoutMs);
