#include "rpc/httpmessage.h"

#include "util/version.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(HttpMessageTest, RequestLines) {
    const struct {
        const char* pszLine;
        bool fValid;
        int nMinor;
        const char* pszMethod;
    } cases[] = {
        {"POST / HTTP/1.1\r\n", true, 1, "POST"},
        {"GET /anything/at/all HTTP/1.0\n", true, 0, "GET"},
        {"POST /\n", true, 0, "POST"}, // no protocol word
        {"POST / HTTP/1.12x\n", true, 12, "POST"},
        {"POST / FTP/2\n", true, 0, "POST"},
        {"post / HTTP/1.1\n", false, 0, ""}, // method is case-sensitive
        {"PUT / HTTP/1.1\n", false, 0, ""},
        {"POST http://host/ HTTP/1.1\n", false, 0, ""}, // absolute URL
        {"POST  / HTTP/1.1\n", false, 0, ""},           // two spaces: empty path word
        {"POST\n", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.pszLine);
        int nMinor = -1;
        std::string strMethod, strPath;
        HttpReadError error;
        EXPECT_EQ(ParseHttpRequestLine(stream, nMinor, strMethod, strPath, error), c.fValid) << c.pszLine;
        EXPECT_EQ(error, HttpReadError::None);
        if (c.fValid) {
            EXPECT_EQ(nMinor, c.nMinor) << c.pszLine;
            EXPECT_EQ(strMethod, c.pszMethod);
        }
    }
}

TEST(HttpMessageTest, HeadersAndConnectionNormalisation) {
    const struct {
        const char* pszHeaders;
        int nMinor;
        int64_t nLength;
        const char* pszConnection;
    } cases[] = {
        {"Content-Length: 12abc\r\n\r\n", 1, 12, "keep-alive"},
        {"content-length: 5\r\nCONTENT-LENGTH:  7 \r\n\r\n", 0, 7, "close"}, // the last one counts
        {"Content-Length: -1\r\n\r\n", 1, -1, "keep-alive"},
        {"Content-Length: x\r\n\r\n", 1, 0, "keep-alive"},
        {"Content-Length: 99999999999999999999999\r\n\r\n", 1, INT64_MAX, "keep-alive"},
        {"Connection: Close\r\n\r\n", 1, 0, "keep-alive"}, // case-sensitive
        {"Connection: close\r\n\r\n", 1, 0, "close"},
        {"Connection: keep-alive\r\n\r\n", 0, 0, "keep-alive"},
        {"no colon here\r\n\n", 0, 0, "close"},
        {"", 1, 0, "keep-alive"}, // end of stream ends the headers
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.pszHeaders);
        HttpHeaderMap mapHeaders{{"stale", "x"}};
        int64_t nLength = -5;
        EXPECT_EQ(ReadHttpHeaders(stream, mapHeaders, c.nMinor, nLength), HttpReadError::None);
        EXPECT_EQ(nLength, c.nLength) << c.pszHeaders;
        EXPECT_EQ(mapHeaders["connection"], c.pszConnection) << c.pszHeaders;
        EXPECT_EQ(mapHeaders.count("stale"), 0u);
    }
    std::istringstream stream("  X-Name \t:  some value \r\n\r\nbody");
    HttpHeaderMap mapHeaders;
    int64_t nLength;
    ASSERT_EQ(ReadHttpHeaders(stream, mapHeaders, 1, nLength), HttpReadError::None);
    EXPECT_EQ(mapHeaders["x-name"], "some value");
    std::string strRest;
    std::getline(stream, strRest);
    EXPECT_EQ(strRest, "body"); // nothing past the end line was taken
}

TEST(HttpMessageTest, LimitsStopReadingAtOnce) {
    const std::string strLongLine(MAX_HTTP_LINE_LENGTH + 1, 'a');
    {
        // A request line one byte too long is refused; one at the limit is read.
        std::istringstream stream("POST /" + strLongLine + " HTTP/1.1\n");
        int nMinor;
        std::string strMethod, strPath;
        HttpReadError error;
        EXPECT_FALSE(ParseHttpRequestLine(stream, nMinor, strMethod, strPath, error));
        EXPECT_EQ(error, HttpReadError::LineTooLong);
        std::istringstream exact("POST /" + std::string(MAX_HTTP_LINE_LENGTH - 6, 'a') + "\n");
        EXPECT_TRUE(ParseHttpRequestLine(exact, nMinor, strMethod, strPath, error));
    }
    const struct {
        std::string strHeaders;
        HttpReadError error;
    } cases[] = {
        {"X: " + strLongLine + "\r\n\r\n", HttpReadError::LineTooLong},
        {[] {
             std::string s;
             for (size_t i = 0; i < MAX_HTTP_HEADER_LINES; ++i)
                 s += "X" + std::to_string(i) + ": v\r\n";
             return s + "\r\n";
         }(),
         HttpReadError::None},
        {[] {
             std::string s;
             for (size_t i = 0; i <= MAX_HTTP_HEADER_LINES; ++i)
                 s += "nocolon\r\n"; // lines without a colon count as well
             return s + "\r\n";
         }(),
         HttpReadError::TooManyHeaders},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.strHeaders + "tail");
        HttpHeaderMap mapHeaders;
        int64_t nLength;
        EXPECT_EQ(ReadHttpHeaders(stream, mapHeaders, 1, nLength), c.error);
        EXPECT_LE(mapHeaders.size(), MAX_HTTP_HEADER_LINES + 1);
        // The reader stopped inside the message instead of swallowing it.
        EXPECT_GT(stream.rdbuf()->in_avail(), 0);
    }
}

TEST(HttpMessageTest, BodyLengths) {
    const struct {
        int64_t nLength;
        size_t nDataBytes;
        int nStatus;
        size_t nBody;
    } cases[] = {
        {0, 10, 200, 0},
        {4, 10, 200, 4},
        {8, 3, 200, 8}, // an early end leaves zero bytes at the end
        {MAX_HTTP_BODY_SIZE, size_t(MAX_HTTP_BODY_SIZE), 200, size_t(MAX_HTTP_BODY_SIZE)},
        {MAX_HTTP_BODY_SIZE + 1, 10, 500, 0},
        {-1, 10, 500, 0},
    };
    for (const auto& c : cases) {
        const std::string strData(c.nDataBytes, 'b');
        std::istringstream stream("Content-Length: " + std::to_string(c.nLength) + "\r\n\r\n" + strData);
        HttpHeaderMap mapHeaders;
        std::string strBody = "stale";
        EXPECT_EQ(ReceiveHttpMessage(stream, mapHeaders, strBody, 1), c.nStatus) << c.nLength;
        ASSERT_EQ(strBody.size(), c.nBody) << c.nLength;
        const size_t nReal = std::min(c.nBody, c.nDataBytes);
        EXPECT_EQ(strBody.substr(0, nReal), strData.substr(0, nReal));
        EXPECT_EQ(strBody.find_first_not_of('\0', nReal), std::string::npos);
    }
}

TEST(HttpMessageTest, StatusLines) {
    const struct {
        const char* pszLine;
        int nStatus;
        int nMinor;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, 1},
        {"HTTP/1.0 401 Authorization Required\r\n", 401, 0},
        {"HTTP/1.1 418 \r\n", 418, 1},
        {"XYZ abc\n", 0, 0},
        {"HTTP/1.1\r\n", 500, 7}, // one word: minor version untouched
        {"", 500, 7},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.pszLine);
        int nMinor = 7;
        EXPECT_EQ(ParseHttpStatusLine(stream, nMinor), c.nStatus) << c.pszLine;
        EXPECT_EQ(nMinor, c.nMinor) << c.pszLine;
    }
}

TEST(HttpMessageTest, PostLayout) {
    const std::string strBody = "{\"method\":\"getinfo\"}\n";
    EXPECT_EQ(BuildHttpPost(strBody, {{"Authorization", "Basic abc"}, {"A-First", "1"}}),
              "POST / HTTP/1.1\r\n"
              "User-Agent: tovalint-json-rpc/" +
                  FullVersionString() +
                  "\r\n"
                  "Host: 127.0.0.1\r\n"
                  "Content-Type: application/json\r\n"
                  "Content-Length: 21\r\n"
                  "Connection: close\r\n"
                  "Accept: application/json\r\n"
                  "A-First: 1\r\n"
                  "Authorization: Basic abc\r\n"
                  "\r\n" +
                  strBody);
}
