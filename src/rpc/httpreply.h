// The HTTP replies of the RPC server.
//
// Every status but 401:
//   "HTTP/1.1 " status " " status-text CRLF
//   "Date: " http-date CRLF
//   "Connection: " ("keep-alive" | "close") CRLF
//   "Content-Length: " body-bytes CRLF
//   "Content-Type: application/json" CRLF
//   "Server: tovalint-json-rpc/" version CRLF
//   CRLF body
// Status 401 is a fixed HTTP/1.0 page with a Basic authentication challenge and no Connection header.
// status-text: 200 "OK", 400 "Bad Request", 403 "Forbidden", 404 "Not Found", 500 "Internal Server Error",
// empty for any other status.
#pragma once

#include <string>

inline constexpr int HTTP_OK = 200;
inline constexpr int HTTP_BAD_REQUEST = 400;
inline constexpr int HTTP_UNAUTHORIZED = 401;
inline constexpr int HTTP_FORBIDDEN = 403;
inline constexpr int HTTP_NOT_FOUND = 404;
inline constexpr int HTTP_INTERNAL_SERVER_ERROR = 500;

// The whole reply text.
std::string BuildHttpReply(int nStatus, const std::string& strBody, bool fKeepAlive);

// The runtime clock's current second as "%a, %d %b %Y %H:%M:%S +0000" in UTC, with English names whatever the
// process locale is: "Sat, 14 Nov 2026 08:05:09 +0000".
std::string HttpDateNow();
