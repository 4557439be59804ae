#include "crypto/secmsgcipher.h"

#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The CBC-AES256 example of NIST SP 800-38A (F.2.5): its first cipher block does not depend on the padding.
const char KEY_HEX[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char IV_HEX[] = "000102030405060708090a0b0c0d0e0f";
const char PLAIN_BLOCK_HEX[] = "6bc1bee22e409f96e93d7e117393172a";
const char CIPHER_BLOCK_HEX[] = "f58c4c04d6e5f1ba779eabfb5f7bfbd6";

void SetNistKey(SecMsgCipher& cipher) {
    ASSERT_TRUE(cipher.SetKeyIv(ParseHexBytes(KEY_HEX), ParseHexBytes(IV_HEX).data()));
}

TEST(SecMsgCipher, KnownAnswerAndPaddedLengths) {
    SecMsgCipher cipher;
    SetNistKey(cipher);
    const Bytes vchPlain = ParseHexBytes(PLAIN_BLOCK_HEX);
    Bytes vchCipher;
    ASSERT_TRUE(cipher.EncryptIfKeyed(vchPlain.data(), vchPlain.size(), vchCipher));
    ASSERT_EQ(vchCipher.size(), 32u); // a whole block of padding after a whole block
    EXPECT_EQ(ToHexString(Bytes(vchCipher.begin(), vchCipher.begin() + 16)), CIPHER_BLOCK_HEX);

    for (size_t nLen : {0, 1, 15, 16, 17, 31, 32, 1000}) {
        SCOPED_TRACE(nLen);
        const Bytes vch(nLen, 0x61);
        ASSERT_TRUE(cipher.EncryptIfKeyed(vch.data(), vch.size(), vchCipher));
        EXPECT_EQ(vchCipher.size(), (nLen / 16 + 1) * 16);
        Bytes vchBack;
        ASSERT_TRUE(cipher.DecryptIfKeyed(vchCipher.data(), vchCipher.size(), vchBack));
        EXPECT_EQ(vchBack, vch);
    }
}

TEST(SecMsgCipher, RefusesWithoutAKeyAndOnBadPadding) {
    SecMsgCipher cipher;
    const Bytes vch(20, 1);
    Bytes vchOut{9};
    EXPECT_FALSE(cipher.EncryptIfKeyed(vch.data(), vch.size(), vchOut));
    EXPECT_FALSE(cipher.DecryptIfKeyed(vch.data(), vch.size(), vchOut));
    EXPECT_FALSE(cipher.SetKeyIv(Bytes(31, 1), ParseHexBytes(IV_HEX).data()));
    EXPECT_FALSE(cipher.EncryptIfKeyed(vch.data(), vch.size(), vchOut));

    SetNistKey(cipher);
    Bytes vchCipher;
    ASSERT_TRUE(cipher.EncryptIfKeyed(vch.data(), vch.size(), vchCipher));
    // A text that is not whole blocks, and one whose last block decrypts to bad padding.
    EXPECT_FALSE(cipher.DecryptIfKeyed(vchCipher.data(), vchCipher.size() - 1, vchOut));
    Bytes vchDamaged = vchCipher;
    vchDamaged[vchDamaged.size() - 17] ^= 0x01; // flips the last plain byte: the padding length
    EXPECT_FALSE(cipher.DecryptIfKeyed(vchDamaged.data(), vchDamaged.size(), vchOut));
    EXPECT_EQ(vchOut, Bytes{9}); // left as it was

    SecMsgCipher other;
    ASSERT_TRUE(other.SetKeyIv(Bytes(32, 2), ParseHexBytes(IV_HEX).data()));
    Bytes vchWrong;
    const bool fOk = other.DecryptIfKeyed(vchCipher.data(), vchCipher.size(), vchWrong);
    EXPECT_TRUE(!fOk || vchWrong != vch);
}

} // namespace
