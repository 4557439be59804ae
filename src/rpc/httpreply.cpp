/*
 * Turns a status, a JSON body and a keep-alive choice into the full text of an HTTP reply.
 * BuildHttpReply takes one of two routes: a 401 gets a constant HTML page, any other status gets a
 * formatted header with the body joined on. Both routes take the Date value from HttpDateNow,
 * which reads the clock anew on each call.
 */
#include "rpc/httpreply.h"

#include "util/logging.h"
#include "util/time.h"
#include "util/version.h"

#include <ctime>

namespace {

// The page of a 401 reply; its Content-Length is fixed at 296, the byte count of this text.
const char UNAUTHORIZED_PAGE[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
                                 "\"http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd\">\r\n"
                                 "<HTML>\r\n"
                                 "<HEAD>\r\n"
                                 "<TITLE>Error</TITLE>\r\n"
                                 "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=ISO-8859-1'>\r\n"
                                 "</HEAD>\r\n"
                                 "<BODY><H1>401 Unauthorized.</H1></BODY>\r\n"
                                 "</HTML>\r\n";
// sizeof counts the closing NUL, hence the minus one. The assertion covers the page only: the 296
// in BuildHttpReply's header text is a separate literal that has to change with it.
static_assert(sizeof(UNAUTHORIZED_PAGE) - 1 == 296);

// 401 has no case because BuildHttpReply returns before asking for its text. An unlisted status
// such as 503 leaves nothing after the space that follows the number.
const char* StatusText(int nStatus) {
    switch (nStatus) {
    case HTTP_OK:
        return "OK";
    case HTTP_BAD_REQUEST:
        return "Bad Request";
    case HTTP_FORBIDDEN:
        return "Forbidden";
    case HTTP_NOT_FOUND:
        return "Not Found";
    case HTTP_INTERNAL_SERVER_ERROR:
        return "Internal Server Error";
    default:
        return "";
    }
}

// The "C" locale's names, spelled out so that the process locale cannot change them.
const char* const DAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string HttpDateNow() {
    const time_t nNow = static_cast<time_t>(GetUnixTime());
    struct tm tmNow {};
    // gmtime_r fills the local struct rather than a shared buffer. It gives null when the year
    // does not fit, and the Date header then has an empty value.
    if (gmtime_r(&nNow, &tmNow) == nullptr) return std::string();
    // tm_wday counts from Sunday as 0, tm_mon from January as 0 and tm_year from 1900, so 6, 10
    // and 126 give Sat, Nov and 2026.
    return FormatString("%s, %02d %s %04d %02d:%02d:%02d +0000", DAY_NAMES[tmNow.tm_wday], tmNow.tm_mday,
                        MONTH_NAMES[tmNow.tm_mon], tmNow.tm_year + 1900, tmNow.tm_hour, tmNow.tm_min, tmNow.tm_sec);
}

std::string BuildHttpReply(int nStatus, const std::string& strBody, bool fKeepAlive) {
    // This route ignores strBody and fKeepAlive.
    if (nStatus == HTTP_UNAUTHORIZED) {
        return FormatString("HTTP/1.0 401 Authorization Required\r\n"
                            "Date: %s\r\n"
                            "Server: tovalint-json-rpc/%s\r\n"
                            "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                            "Content-Type: text/html\r\n"
                            "Content-Length: 296\r\n"
                            "\r\n",
                            HttpDateNow().c_str(), FullVersionString().c_str()) +
               UNAUTHORIZED_PAGE;
    }
    // The body is appended, not formatted: it may hold NUL bytes, and %s would stop at the first.
    return FormatString("HTTP/1.1 %d %s\r\n"
                        "Date: %s\r\n"
                        "Connection: %s\r\n"
                        "Content-Length: %zu\r\n"
                        "Content-Type: application/json\r\n"
                        "Server: tovalint-json-rpc/%s\r\n"
                        "\r\n",
                        nStatus, StatusText(nStatus), HttpDateNow().c_str(), fKeepAlive ? "keep-alive" : "close",
                        strBody.size(), FullVersionString().c_str()) +
           strBody;
}
