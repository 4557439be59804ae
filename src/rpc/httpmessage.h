// Reading the HTTP messages of the RPC server and its command-line client, and writing the client's request.
//
//   request     := request-line header-line* end-line [body]
//   request-line:= method " " path [" " protocol] LF        method "GET" | "POST"; path begins with "/"
//   status-line := protocol " " status [" " text] LF
//   header-line := name ":" value LF                        no ":" in it: skipped
//   end-line    := "" LF | CR LF | end of stream
//   body        := content-length bytes                     (at most MAX_HTTP_BODY_SIZE)
// A line ends at its line feed, which is removed; a carriage return before it stays part of the line. Words of
// the first line are split at every single space, so two spaces give an empty word. protocol carries the minor
// version as the digits right after "HTTP/1." (0 when there are none).
//
// Everything here may come from a hostile peer: a line longer than MAX_HTTP_LINE_LENGTH bytes or more than
// MAX_HTTP_HEADER_LINES header lines stop the reading at once with an error, without buffering the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// Names trimmed and lower-cased, values trimmed; a repeated name keeps its last value.
typedef std::map<std::string, std::string> HttpHeaderMap;

// Longest request, status or header line, without its line feed.
inline constexpr size_t MAX_HTTP_LINE_LENGTH = 8192;
// Most header lines of one message (lines without a colon count too).
inline constexpr size_t MAX_HTTP_HEADER_LINES = 100;
// Largest body read; a body of exactly this size is read.
inline constexpr int64_t MAX_HTTP_BODY_SIZE = 33554432;

enum class HttpReadError {
    None,
    LineTooLong,
    TooManyHeaders,
};

// The text a refusal of the error gives the client ("" for None).
const char* HttpReadErrorText(HttpReadError error);

// Reads and checks the request line. False for a line that is missing or malformed, or too long (error is then
// LineTooLong; None otherwise).
bool ParseHttpRequestLine(std::istream& stream, int& nProtoMinor, std::string& strMethod, std::string& strPath,
                          HttpReadError& error);

// Reads header lines into the map up to the end line and returns the announced content length: the leading
// decimal number of the last "content-length" value (0 when there is none or it has no digits; negative after a
// minus; saturated beyond the 64-bit range). Stops early on a line that is too long or one header line too many.
int64_t ParseHttpHeaderLines(std::istream& stream, HttpHeaderMap& mapHeaders, HttpReadError& error);

// Clears the map and reads the headers, then normalises "connection": a value other than exactly "close" or
// "keep-alive" (absent: empty) becomes "keep-alive" for a minor version of 1 or more, "close" otherwise.
HttpReadError ReadHttpHeaders(std::istream& stream, HttpHeaderMap& mapHeaders, int nProtoMinor,
                              int64_t& nContentLengthRet);

// True when the length is one that ReadHttpBody reads: 0 to MAX_HTTP_BODY_SIZE.
bool IsHttpBodyLengthAccepted(int64_t nContentLength);

// Reads exactly nContentLength bytes into strBody (an accepted length only); a stream that ends early leaves zero
// bytes at the end. Memory grows with what arrives, not with what the header announced.
void ReadHttpBody(std::istream& stream, int64_t nContentLength, std::string& strBody);

// Headers and body of one message: 200, or 500 with the body empty and unread when the length is refused (also
// when the headers broke a limit).
int ReceiveHttpMessage(std::istream& stream, HttpHeaderMap& mapHeaders, std::string& strBody, int nProtoMinor);

// Reads the status line of a reply: 500 for fewer than two words (nProtoMinor untouched); otherwise the minor
// version and the leading decimal number of the second word (0 when none).
int ParseHttpStatusLine(std::istream& stream, int& nProtoMinor);

// The client's request: "POST / HTTP/1.1", its fixed headers, then the map's headers in name order, the empty
// line and the body.
std::string BuildHttpPost(const std::string& strBody, const std::map<std::string, std::string>& mapHeaders);
