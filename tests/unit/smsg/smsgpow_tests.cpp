#include "smsgfixture.h"

#include "smsg/smsgcrypt.h"
#include "smsg/smsgpow.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SecMsgPowTest : public SecMsgTest {
protected:
    SecMsgHeader SealedAndWorked(const std::string& strFrom, const std::string& strTo, const std::string& strText) {
        SecMsgHeader msg;
        EXPECT_EQ(SecureMsgEncrypt(msg, strFrom, strTo, strText), SMSG_CRYPT_OK);
        EXPECT_EQ(SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()), 0);
        return msg;
    }
    static int Validate(const SecMsgHeader& msg) {
        return SecureMsgValidate(msg, msg.vchPayload.data(), msg.vchPayload.size());
    }
};

} // namespace

TEST_F(SecMsgPowTest, FoundWorkValidatesAndTamperingIsNamed) {
    const std::string strTo = NewWalletAddress();
    const SecMsgHeader msg = SealedAndWorked(SMSG_ANON_ADDRESS, strTo, std::string(1000, 'w'));
    unsigned char digest[32];
    SecMsgPowDigest(msg, msg.vchPayload.data(), msg.vchPayload.size(), digest);
    EXPECT_TRUE(SecMsgPowIsGood(digest));
    EXPECT_EQ(0, std::memcmp(msg.hash, digest, 4));
    EXPECT_EQ(Validate(msg), 0);

    // The lowest good nonce was taken: every smaller one fails.
    SecMsgHeader probe = msg;
    for (uint32_t n = 0; n < msg.nonce && n < 2000; n++) {
        probe.nonce = n;
        SecMsgPowDigest(probe, probe.vchPayload.data(), probe.vchPayload.size(), digest);
        ASSERT_FALSE(SecMsgPowIsGood(digest)) << n;
    }

    // Not enough work, with a hash that matches the digest: 2.
    SecMsgHeader weak = msg;
    weak.nonce = msg.nonce == 0 ? 1 : 0;
    SecMsgPowDigest(weak, weak.vchPayload.data(), weak.vchPayload.size(), digest);
    ASSERT_FALSE(SecMsgPowIsGood(digest));
    std::memcpy(weak.hash, digest, 4);
    EXPECT_EQ(Validate(weak), 2);

    struct Tamper {
        const char* pszName;
        void (*apply)(SecMsgHeader&);
        int nResult;
    };
    const std::vector<Tamper> tampers = {
        {"hash", [](SecMsgHeader& m) { m.hash[0] ^= 1; }, 3},
        {"reserved byte", [](SecMsgHeader& m) { m.reserved = 1; }, 3}, // covered by the work
        {"payload", [](SecMsgHeader& m) { m.vchPayload[10] ^= 1; }, 3},
        {"version", [](SecMsgHeader& m) { m.version[0] = 0; }, 4},
    };
    for (const Tamper& tamper : tampers) {
        SCOPED_TRACE(tamper.pszName);
        SecMsgHeader bad = msg;
        tamper.apply(bad);
        EXPECT_EQ(Validate(bad), tamper.nResult);
    }
    std::vector<unsigned char> vchLong(SMSG_MAX_MSG_WORST + 1);
    EXPECT_EQ(SecureMsgValidate(msg, vchLong.data(), vchLong.size()), 5);
    EXPECT_NE(SecureMsgValidate(msg, vchLong.data(), SMSG_MAX_MSG_WORST), 5);

    // The second version byte and the reserved byte may hold anything once the work covers them.
    SecMsgHeader changed = msg;
    changed.version[1] = 7;
    changed.reserved = 0xee;
    ASSERT_EQ(SecureMsgSetHash(changed, changed.vchPayload.data(), changed.vchPayload.size()), 0);
    EXPECT_EQ(Validate(changed), 0);
    SecMsgPlaintext plain;
    EXPECT_EQ(SecureMsgDecrypt(false, strTo, changed, plain), 0);
}

TEST_F(SecMsgPowTest, SearchStopsWhenDisabled) {
    const std::string strTo = NewWalletAddress();
    SecMsgHeader msg;
    ASSERT_EQ(SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, strTo, "x"), SMSG_CRYPT_OK);
    secMsgEnabled = false;
    EXPECT_EQ(SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()), 2);
    EXPECT_EQ(msg.nonce, 0u);
}

// The longest text that does not compress, signed: the payload stays within what validation accepts.
TEST_F(SecMsgPowTest, LongestIncompressibleSignedTextFits) {
    const std::string strTo = NewWalletAddress();
    const std::string strFrom = NewWalletAddress();
    std::string strText(SMSG_MAX_MSG_BYTES, '\0');
    random->GetBytes(reinterpret_cast<unsigned char*>(strText.data()), strText.size());
    const SecMsgHeader msg = SealedAndWorked(strFrom, strTo, strText);
    EXPECT_GT(msg.nPayload, SMSG_MAX_MSG_BYTES + SMSG_PL_HDR_LEN_SIGNED);
    EXPECT_LE(msg.nPayload, SMSG_MAX_MSG_WORST);
    EXPECT_EQ(Validate(msg), 0);
    SecMsgPlaintext plain;
    ASSERT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), 0);
    EXPECT_EQ(std::string(plain.vchMessage.begin(), plain.vchMessage.end() - 1), strText);
    EXPECT_EQ(plain.strFromAddress, strFrom);
}
