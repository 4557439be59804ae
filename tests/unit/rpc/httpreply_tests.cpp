/*
 * Checks the exact bytes of HTTP replies and of the date inside them. The fixture pins the clock,
 * so the Date header is a known text and whole replies can be compared at once. Ordinary statuses
 * run through a table with a JSON body; status 401 comes from the same call but has a shape of its
 * own and is checked in pieces.
 */
#include "rpc/httpreply.h"

#include "util/time.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// 2026-11-14 08:05:09 UTC, a Saturday.
constexpr int64_t MOCK_TIME = 1794643509;

class HttpReplyTest : public ::testing::Test {
protected:
    void SetUp() override { SetMockTime(MOCK_TIME); }
    // Takes the pinned time away again, so that it does not reach tests run later in the same
    // process.
    void TearDown() override { SetMockTime(0); }
};

} // namespace

TEST_F(HttpReplyTest, DateIsUtcWithEnglishNames) {
    EXPECT_EQ(HttpDateNow(), "Sat, 14 Nov 2026 08:05:09 +0000");
    SetMockTime(86400 * 31 + 3600); // 1970-02-01 01:00:00, a Sunday
    EXPECT_EQ(HttpDateNow(), "Sun, 01 Feb 1970 01:00:00 +0000");
    // Not the names of the process locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        SetMockTime(MOCK_TIME);
        const std::string strDate = HttpDateNow();
        // The locale belongs to the whole process, so the date is kept in strDate and the locale
        // put back before the check.
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(strDate, "Sat, 14 Nov 2026 08:05:09 +0000");
    }
}

TEST_F(HttpReplyTest, ReplyLayout) {
    const std::string strServer = "Server: tovalint-json-rpc/" + FullVersionString() + "\r\n";
    const struct {
        int nStatus;
        bool fKeepAlive;
        const char* pszStatusLine;
    } cases[] = {
        {200, true, "HTTP/1.1 200 OK\r\n"},
        {400, false, "HTTP/1.1 400 Bad Request\r\n"},
        {403, false, "HTTP/1.1 403 Forbidden\r\n"},
        {404, false, "HTTP/1.1 404 Not Found\r\n"},
        {500, false, "HTTP/1.1 500 Internal Server Error\r\n"},
        // A status outside the table has an empty text after its space.
        {418, false, "HTTP/1.1 418 \r\n"},
    };
    // The explicit length carries the body past the NUL inside it, where a plain C string would
    // end; Content-Length must give the same 18.
    const std::string strBody = std::string("{\"result\":\"a\0b\"}\n", 18);
    for (const auto& c : cases) {
        EXPECT_EQ(BuildHttpReply(c.nStatus, strBody, c.fKeepAlive),
                  std::string(c.pszStatusLine) + "Date: Sat, 14 Nov 2026 08:05:09 +0000\r\n" +
                      "Connection: " + (c.fKeepAlive ? "keep-alive" : "close") + "\r\nContent-Length: 18\r\n" +
                      "Content-Type: application/json\r\n" + strServer + "\r\n" + strBody);
    }
}

TEST_F(HttpReplyTest, UnauthorizedIsAFixedPage) {
    // The body and the keep-alive flag are passed so that the checks below can show that neither
    // reaches the reply.
    const std::string strReply = BuildHttpReply(401, "ignored", true);
    const std::string strHeader = "HTTP/1.0 401 Authorization Required\r\n"
                                  "Date: Sat, 14 Nov 2026 08:05:09 +0000\r\n"
                                  "Server: tovalint-json-rpc/" +
                                  FullVersionString() +
                                  "\r\n"
                                  "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                                  "Content-Type: text/html\r\n"
                                  "Content-Length: 296\r\n"
                                  "\r\n";
    // Must end the test on failure: the substr after it throws if the reply is shorter than the
    // header.
    ASSERT_EQ(strReply.substr(0, strHeader.size()), strHeader);
    const std::string strPage = strReply.substr(strHeader.size());
    // Ties the page to the Content-Length of 296 in the header.
    EXPECT_EQ(strPage.size(), 296u);
    EXPECT_EQ(strPage.find("ignored"), std::string::npos);
    EXPECT_EQ(strPage.substr(0, 22), "<!DOCTYPE HTML PUBLIC ");
    EXPECT_NE(strPage.find("<BODY><H1>401 Unauthorized.</H1></BODY>\r\n"), std::string::npos);
    EXPECT_EQ(strPage.substr(strPage.size() - 9), "</HTML>\r\n");
    EXPECT_EQ(strReply.find("Connection:"), std::string::npos);
}
