/*
 * Checks the login of the RPC server: parsing the Basic header, comparing credentials, and
 * refusing weak settings. The header tests depend on the global strRpcAuthPair, which the fixture
 * sets and restores; the plain tests need no shared state and so use no fixture.
 */
#include "rpc/rpcauth.h"

#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RpcAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        strSaved = strRpcAuthPair;
        strRpcAuthPair = "user:secret";
    }
    // Puts the global pair back for tests that run later in the process.
    void TearDown() override { strRpcAuthPair = strSaved; }

    // Builds a header map with one entry; the name is in lower case, the form in which
    // CheckBasicAuth looks it up.
    static bool Check(const std::string& strValue) { return CheckBasicAuth({{"authorization", strValue}}); }

    std::string strSaved;
};

} // namespace

TEST_F(RpcAuthTest, BasicHeader) {
    // Encoded from the same pair that SetUp stores, so the accepted rows match it.
    const std::string strGood = EncodeBase64String("user:secret");
    const struct {
        std::string strValue;
        bool fAccepted;
    } cases[] = {
        {"Basic " + strGood, true},
        {"Basic \t " + strGood + " \t", true}, // white space around the Base64 text
        {"basic " + strGood, false},           // the scheme word is case-sensitive
        {"Basic" + strGood, false},
        {"Basic " + EncodeBase64String("user:secreT"), false},
        {"Basic " + EncodeBase64String("user:secret2"), false},
        {"Basic " + EncodeBase64String("user:secre"), false},
        {"Basic " + EncodeBase64String("user:secretuser:secret"), false}, // a repetition of the pair
        {"Basic " + EncodeBase64String(""), false},
        {"Basic ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.strValue), c.fAccepted) << c.strValue;
    // A request without the header is refused like one with a wrong value.
    EXPECT_FALSE(CheckBasicAuth({}));
}

TEST_F(RpcAuthTest, EmptyUserName) {
    // Only -rpcpassword set: the client sends an empty user name.
    strRpcAuthPair = ":pw";
    EXPECT_TRUE(Check("Basic " + EncodeBase64String(":pw")));
    // The colon is part of the compared pair, so the password alone does not match.
    EXPECT_FALSE(Check("Basic " + EncodeBase64String("pw")));
}

TEST(RpcAuthPlainTest, TimingSafeEqual) {
    EXPECT_TRUE(TimingSafeEqual("", ""));
    EXPECT_FALSE(TimingSafeEqual("a", ""));
    EXPECT_FALSE(TimingSafeEqual("", "a"));
    // Explicit lengths keep the bytes after the NUL. The next line differs only there, so a
    // comparison that stopped at the NUL would fail it.
    EXPECT_TRUE(TimingSafeEqual(std::string("a\0b", 3), std::string("a\0b", 3)));
    EXPECT_FALSE(TimingSafeEqual(std::string("a\0b", 3), std::string("a\0c", 3)));
    EXPECT_FALSE(TimingSafeEqual("abab", "ab")); // equal modulo the shorter length, but not equal
}

// Refused are an empty password and one equal to the user name. That comparison heeds case, so "u"
// with "U" passes, and an empty user name alone is no reason to refuse.
TEST(RpcAuthPlainTest, RefusedCredentials) {
    const struct {
        const char* pszUser;
        const char* pszPassword;
        bool fRefused;
    } cases[] = {
        {"", "", true}, {"u", "", true}, {"same", "same", true}, {"", "pw", false}, {"u", "U", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRpcPasswordRefused(c.pszUser, c.pszPassword), c.fRefused) << c.pszUser << "/" << c.pszPassword;
}
