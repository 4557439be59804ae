/*
 * Checks the sealing and opening of secure messages against a second reading of the format built
 * from libsecp256k1, LZ4 and the hash helpers. SecureMsgEncrypt turns a text into a header and a
 * padded cipher text, and SecureMsgDecrypt checks the MAC, decrypts, and parses the plaintext
 * layout. The malformed cases skip the first step and seal hand-built plaintexts with
 * SecMsgSealPlaintext, so the MAC is good and the parser alone has to refuse them. Keys come from
 * a seeded random source and the clock is pinned, which is what lets one test compare a whole
 * message byte for byte.
 */
#include "smsgfixture.h"

#include "crypto/hash.h"
#include "crypto/secmsgcipher.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgpow.h"
#include "util/strencodings.h"

#include "testutil/loggedtext.h"

#include <lz4.h>
#include <secp256k1.h>
#include <secp256k1_ecdh.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The frozen message: an anonymous "A frozen secure message." sealed at 1700000000 for the first key of the seeded
// source. Its MAC, cipher text and proof of work were checked once against a separate implementation (Python's
// cryptography package: ECDH, SHA-512, HMAC-SHA256, AES-256-CBC).
const char FROZEN_MESSAGE_HEX[] =
    "276cfc17"                                                                                          // hash
    "0101"                                                                                              // version
    "00"                                                                                                // reserved
    "00f1536500000000"                                                                                  // timestamp
    "dff1787c02218041f0bc549389ed40e5"                                                                  // iv
    "034de3c73807f5b18d14859931d520f387d3fd07d2667a039b759bacd2bbf75940"                                // keyR
    "df0417bc3d8585bcf58fcadd52498347f67ef204e1656f792a684c4b6ac6713d"                                  // mac
    "ae930600"                                                                                          // nonce
    "30000000"                                                                                          // nPayload
    "f159baa42608357e25ba7e3bff5f36ab64d8a3a7035fe4ee8dd78980f1b89afd2177b8ed606eaa705c3bad5db98cfb92"; // payload

// Hash callback for secp256k1_ecdh that hands back the bare x coordinate. The library's default
// would return a SHA-256 of the point, which is not what this format feeds into SHA-512. The
// return value 1 reports success.
int CopyX(unsigned char* output, const unsigned char* x32, const unsigned char*, void*) {
    std::memcpy(output, x32, 32);
    return 1;
}

// The top byte is widened to unsigned before the shift; as an int, a value of 128 or more would be
// shifted into the sign bit.
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Adds to the base fixture an opener that does not go through SecureMsgDecrypt, so that an error
// made alike in sealing and opening still shows.
class SecMsgCryptTest : public SecMsgTest {
protected:
    // Opens a message as the recipient would, but with libsecp256k1's key agreement and the hash helpers, so that
    // the sealing is checked against a second reading of the format. Returns the plaintext, or nothing when the
    // MAC does not match.
    static bool OpenIndependently(const SecMsgHeader& msg, const CKey& keyTo, Bytes& vchPlain) {
        secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        secp256k1_pubkey R;
        bool fCompressed = false;
        const CLockedBytes vchSecret = keyTo.GetSecret(fCompressed);
        unsigned char P[32];
        // The key agreement runs only if keyR parsed, because R holds no usable point otherwise.
        // The context is destroyed before the result is looked at, so neither path leaks it.
        const bool fOk = secp256k1_ec_pubkey_parse(ctx, &R, msg.keyR, sizeof(msg.keyR)) == 1 &&
                         secp256k1_ecdh(ctx, P, &R, vchSecret.data(), CopyX, nullptr) == 1;
        secp256k1_context_destroy(ctx);
        if (!fOk) return false;
        unsigned char H[64];
        // SHA-512 of the shared x coordinate gives both keys: the first 32 bytes for the cipher,
        // the last 32 for the MAC.
        Sha512(P, H);
        HmacSha256Context hmac;
        HmacSha256Init(hmac, std::span<const unsigned char>(H + 32, 32));
        unsigned char timestamp[8];
        for (int i = 0; i < 8; i++)
            timestamp[i] = static_cast<unsigned char>(static_cast<uint64_t>(msg.timestamp) >> (8 * i));
        // The MAC covers the timestamp, as 8 little-endian bytes, and then the cipher text, in
        // that order. The version, the iv and keyR are not part of it.
        HmacSha256Update(hmac, timestamp);
        HmacSha256Update(hmac, msg.vchPayload);
        unsigned char mac[32];
        HmacSha256Final(hmac, mac);
        // The MAC is compared before anything is decrypted, so a wrong key or a changed payload
        // ends here.
        if (std::memcmp(mac, msg.mac, 32) != 0) return false;
        SecMsgCipher cipher;
        return cipher.SetKeyIv(Bytes(H, H + 32), msg.iv) &&
               cipher.DecryptIfKeyed(msg.vchPayload.data(), msg.vchPayload.size(), vchPlain);
    }

    // The opened message carries a terminating zero byte, so even an empty text is one byte long;
    // the zero is checked and then taken off.
    static std::string Text(const SecMsgPlaintext& plain) {
        EXPECT_FALSE(plain.vchMessage.empty());
        EXPECT_EQ(plain.vchMessage.back(), 0);
        return std::string(plain.vchMessage.begin(), plain.vchMessage.end() - 1);
    }
};

// A compressible text of n bytes.
std::string TextOf(size_t n) {
    // Letters come in runs of seven and cycle through a to e, so the text repeats every 35 bytes:
    // positions 0 to 6 are 'a', 7 to 13 are 'b', and 35 is 'a' again. That makes it certain to
    // shrink once it is longer than the limit for compression.
    std::string str;
    for (size_t i = 0; i < n; i++)
        str.push_back(static_cast<char>('a' + (i / 7) % 5));
    return str;
}

} // namespace

// Signed (by a compressed and by an uncompressed key) and anonymous texts of the interesting lengths, sealed for
// an own address, read back by the decryptor and by an independent reading of the plaintext layout.
TEST_F(SecMsgCryptTest, RoundTripsAndLayouts) {
    CKey keyTo;
    const std::string strTo = NewWalletAddress(&keyTo);
    CKey keyFromUncompressed;
    const std::string strFromCompressed = NewWalletAddress();
    const std::string strFromUncompressed = NewWalletAddress(&keyFromUncompressed, false);

    for (const std::string& strFrom : {std::string(SMSG_ANON_ADDRESS), strFromCompressed, strFromUncompressed}) {
        const bool fAnon = strFrom == SMSG_ANON_ADDRESS;
        // The two layouts differ in their fixed part: 9 bytes for an anonymous message, 90 for a
        // signed one. The text or its compressed form follows directly.
        const size_t nFixed = fAnon ? SMSG_PL_HDR_LEN_ANON : SMSG_PL_HDR_LEN_SIGNED;
        for (size_t nText : {0, 1, 127, 128, 129, 1000, 4096}) {
            SCOPED_TRACE(testing::Message() << strFrom << " " << nText);
            const std::string strText = TextOf(nText);
            SecMsgHeader msg;
            ASSERT_EQ(SecureMsgEncrypt(msg, strFrom, strTo, strText), SMSG_CRYPT_OK);
            EXPECT_EQ(msg.version[0], 1);
            EXPECT_EQ(msg.version[1], 1);
            EXPECT_EQ(msg.timestamp, SMSG_TEST_TIME);
            // The ephemeral public key is sent in compressed form, whose first byte is 2 or 3.
            EXPECT_TRUE(msg.keyR[0] == 2 || msg.keyR[0] == 3);
            EXPECT_EQ(msg.nPayload, msg.vchPayload.size());
            // The cipher works in blocks of 16 bytes and always pads, so the payload is a whole
            // number of blocks.
            EXPECT_EQ(msg.nPayload % 16, 0u);

            Bytes vchPlain;
            ASSERT_TRUE(OpenIndependently(msg, keyTo, vchPlain));
            ASSERT_GE(vchPlain.size(), nFixed);
            // The stored length is that of the original text, also when the data is compressed;
            // the opener needs it to size its output.
            EXPECT_EQ(Le32(&vchPlain[fAnon ? SMSG_PL_ANON_OFFSET_LEN : SMSG_PL_SIGNED_OFFSET_LEN]), nText);
            const Bytes vchData(vchPlain.begin() + nFixed, vchPlain.end());
            // Texts up to and including the limit travel as they are. Longer ones are LZ4 blocks,
            // which must come out smaller than the text and decompress to exactly nText bytes.
            if (nText <= SMSG_COMPRESS_MIN_BYTES) {
                EXPECT_EQ(std::string(vchData.begin(), vchData.end()), strText);
            } else {
                EXPECT_LT(vchData.size(), nText);
                std::string strBack(nText, '\0');
                EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(vchData.data()), strBack.data(),
                                              static_cast<int>(vchData.size()), static_cast<int>(nText)),
                          static_cast<int>(nText));
                EXPECT_EQ(strBack, strText);
            }
            if (fAnon) {
                // Anonymous layout: marker, four zero bytes, then the length at offset 5.
                EXPECT_EQ(vchPlain[0], SMSG_ANON_MARKER);
                EXPECT_EQ(Bytes(vchPlain.begin() + 1, vchPlain.begin() + 5), Bytes(4, 0));
            } else {
                // Signed layout: address version, 20 bytes of key id, a 65-byte signature, then
                // the length at offset 86. The version byte is the one an address of that key
                // carries.
                EXPECT_EQ(vchPlain[0], ADDRESS_VERSION_KEY_ID);
                EXPECT_EQ(CBase58Address(CDestination(CKeyID(uint160(0)))).GetVersion(), ADDRESS_VERSION_KEY_ID);
                CKeyID keyId;
                ASSERT_TRUE(CBase58Address(strFrom).GetKeyID(keyId));
                EXPECT_EQ(0, std::memcmp(&vchPlain[SMSG_PL_SIGNED_OFFSET_KEYID], keyId.begin(), 20));
            }
            // An empty text: 9 or 90 plaintext bytes, padded to 16 or 96.
            if (nText == 0) {
                EXPECT_EQ(msg.nPayload, fAnon ? 16u : 96u);
            }

            SecMsgPlaintext plain;
            ASSERT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), 0);
            EXPECT_EQ(Text(plain), strText);
            EXPECT_EQ(plain.timestamp, SMSG_TEST_TIME);
            EXPECT_EQ(plain.strFromAddress, strFrom);
        }
    }
    // A verified sender's key went into the key directory, in the form it signed with.
    CPublicKey pubKey;
    // The round trips above stored this key as a side effect of opening the signed messages;
    // nothing here inserts it directly. The uncompressed key must not come back in its compressed
    // form, since the key id is a hash of the serialised key and would no longer match.
    ASSERT_EQ(SecureMsgGetStoredKey(keyFromUncompressed.GetPubKey().ComputeKeyID(), pubKey), 0);
    EXPECT_EQ(pubKey, keyFromUncompressed.GetPubKey());
}

TEST_F(SecMsgCryptTest, SealingFailures) {
    const std::string strTo = NewWalletAddress();
    // A well-formed address whose private key is not in the wallet and whose public key is not in
    // the directory.
    const std::string strForeign = AddressOf(MakeSeededKey(*random));
    // A script address is a valid address but has no key id, so it gets past the first check and
    // fails at the second.
    const std::string strScript = CBase58Address(CDestination(CScriptID(uint160(5)))).Encode();
    struct Case {
        std::string strFrom;
        std::string strTo;
        size_t nText;
        int nStatus;
        const char* pszLog;
    };
    // The first two rows mark the length limit: 4096 bytes are accepted, 4097 are not. The foreign
    // address fails differently on each side: as recipient its public key is missing, as sender
    // its private key.
    const std::vector<Case> cases = {
        {SMSG_ANON_ADDRESS, strTo, 4096, SMSG_CRYPT_OK, ""},
        {SMSG_ANON_ADDRESS, strTo, 4097, SMSG_CRYPT_TOO_LONG, "Message is too long, 4097.\n"},
        {"Anon", strTo, 1, SMSG_CRYPT_BAD_FROM, "addressFrom is not valid.\n"},
        {strScript, strTo, 1, SMSG_CRYPT_BAD_FROM, "coinAddrFrom.GetKeyID failed: "},
        {SMSG_ANON_ADDRESS, "nothing", 1, SMSG_CRYPT_BAD_TO, "addressTo is not valid.\n"},
        {SMSG_ANON_ADDRESS, strScript, 1, SMSG_CRYPT_BAD_TO, "coinAddrDest.GetKeyID failed: "},
        {SMSG_ANON_ADDRESS, strForeign, 1, SMSG_CRYPT_NO_PUBKEY, "Could not get public key for destination address.\n"},
        {strForeign, strTo, 1, SMSG_CRYPT_NO_PRIVKEY, "Could not get private key for addressFrom.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.strFrom + " " + test.strTo);
        SecMsgHeader msg;
        const std::string strLog = LoggedText([&] {
            EXPECT_EQ(SecureMsgEncrypt(msg, test.strFrom, test.strTo, std::string(test.nText, 'x')), test.nStatus);
        });
        // A search, not a comparison, because some log lines go on with details. The empty text of
        // the successful row is found in any log.
        EXPECT_NE(strLog.find(test.pszLog), std::string::npos) << strLog;
    }
    EXPECT_STREQ(SecMsgCryptStatusText(SMSG_CRYPT_TOO_LONG), "Message is too long.");
    // A status without a text of its own falls back to the general one.
    EXPECT_STREQ(SecMsgCryptStatusText(SMSG_CRYPT_KEY_R), "Unspecified Error.");

    // A key from the directory comes first; one that does not load refuses the recipient.
    CKeyID keyId;
    ASSERT_TRUE(CBase58Address(strForeign).GetKeyID(keyId));
    // Thirty-three bytes of value 5 have the length of a compressed key but not its first byte,
    // which must be 2 or 3. The same recipient gave SMSG_CRYPT_NO_PUBKEY in the table above; with
    // this entry stored, the result changes to SMSG_CRYPT_BAD_TO.
    ASSERT_EQ(SecureMsgInsertAddress(keyId, CPublicKey(Bytes(33, 5))), 0);
    SecMsgHeader msg;
    const std::string strLog =
        LoggedText([&] { EXPECT_EQ(SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, strForeign, "hi"), SMSG_CRYPT_BAD_TO); });
    EXPECT_EQ(strLog, "Could not set pubkey for K: " + ToHexString(Bytes(33, 5)) + ".\n");
}

TEST_F(SecMsgCryptTest, OpeningFailures) {
    const std::string strTo = NewWalletAddress();
    const std::string strOther = NewWalletAddress();
    SecMsgHeader msg;
    ASSERT_EQ(SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, strTo, "hello"), SMSG_CRYPT_OK);
    SecMsgPlaintext plain;

    // A missing header or payload is a general error, 1. An address that does not parse, or one
    // whose private key is not held, gives 3.
    EXPECT_EQ(SecureMsgDecrypt(false, strTo, nullptr, msg.vchPayload.data(), msg.nPayload, plain), 1);
    EXPECT_EQ(SecureMsgDecrypt(false, strTo, &msg, nullptr, 0, plain), 1);
    EXPECT_EQ(SecureMsgDecrypt(false, "bad", msg, plain), 3);
    EXPECT_EQ(SecureMsgDecrypt(false, AddressOf(MakeSeededKey(*random)), msg, plain), 3);
    EXPECT_EQ(SecureMsgDecrypt(false, strOther, msg, plain), 1); // another own key: the MAC differs

    // Test-only mode answers on the MAC alone and leaves the output alone.
    plain.strFromAddress = "untouched";
    EXPECT_EQ(SecureMsgDecrypt(true, strTo, msg, plain), 0);
    EXPECT_EQ(plain.strFromAddress, "untouched");

    // The second version byte and the reserved byte are read by nobody.
    SecMsgHeader changed = msg;
    changed.version[1] = 9;
    changed.reserved = 0xff;
    ASSERT_EQ(SecureMsgDecrypt(false, strTo, changed, plain), 0);
    EXPECT_EQ(Text(plain), "hello");

    struct Tamper {
        const char* pszName;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*apply)(SecMsgHeader&);
        int nResult;
    };
    // Only a wrong major version has its own result, 2. In CBC mode a flipped iv bit flips the
    // same bit of the first plaintext block, here in the marker byte. An x coordinate of all 0xff
    // is above the field prime and so names no point, and prefix 4 belongs to the 65-byte
    // uncompressed form.
    const std::vector<Tamper> tampers = {
        {"version", [](SecMsgHeader& m) { m.version[0] = 2; }, 2},
        {"mac", [](SecMsgHeader& m) { m.mac[5] ^= 1; }, 1},
        {"timestamp", [](SecMsgHeader& m) { m.timestamp++; }, 1},
        {"payload", [](SecMsgHeader& m) { m.vchPayload[3] ^= 0x80; }, 1},
        // The iv is outside the MAC, but it changes the first plaintext block, whose layout is then wrong.
        {"iv", [](SecMsgHeader& m) { m.iv[0] ^= 1; }, 1},
        {"keyR off the curve", [](SecMsgHeader& m) { std::memset(m.keyR + 1, 0xff, 32); }, 1},
        {"keyR prefix", [](SecMsgHeader& m) { m.keyR[0] = 4; }, 1},
    };
    for (const Tamper& tamper : tampers) {
        SCOPED_TRACE(tamper.pszName);
        // Each change is made to a fresh copy, so the rows do not add up.
        SecMsgHeader bad = msg;
        tamper.apply(bad);
        EXPECT_EQ(SecureMsgDecrypt(false, strTo, bad, plain), tamper.nResult);
    }
}

// Sealed plaintexts that no sender of this program makes: each is refused (never read past, never allocated
// for beyond the longest text), and the few well-formed ones open.
TEST_F(SecMsgCryptTest, MalformedPlaintextsAreRefused) {
    CKey keyTo;
    const std::string strTo = NewWalletAddress(&keyTo);
    CKey keySigner;
    const std::string strSigner = NewWalletAddress(&keySigner);
    CKeyID signerId = keySigner.GetPubKey().ComputeKeyID();

    // Builds an anonymous plaintext whose stated length n is independent of the data, so that the
    // two can disagree. Bytes 1 to 4 stay zero, the length goes to 5 to 8, and the data starts at
    // 9.
    auto anon = [](uint32_t n, const Bytes& data) {
        Bytes v(SMSG_PL_HDR_LEN_ANON + data.size(), 0);
        v[0] = SMSG_ANON_MARKER;
        for (int i = 0; i < 4; i++)
            v[5 + i] = static_cast<unsigned char>(n >> (8 * i));
        for (size_t i = 0; i < data.size(); i++)
            v[SMSG_PL_HDR_LEN_ANON + i] = data[i];
        return v;
    };
    // Builds a signed plaintext. The signing key and the key id are separate arguments, so a
    // message can claim one sender and be signed by another.
    auto signedBy = [&](const CKey& key, const CKeyID& keyId, const std::string& strText, uint32_t n) {
        Bytes v(SMSG_PL_HDR_LEN_SIGNED);
        v[0] = ADDRESS_VERSION_KEY_ID;
        std::memcpy(&v[1], keyId.begin(), 20);
        Bytes vchSig;
        // The signature covers the double SHA-256 of the uncompressed text alone. It is a compact
        // one of 65 bytes, from which the public key can be recovered.
        EXPECT_TRUE(key.SignCompact(DoubleSha256(strText.begin(), strText.end()), vchSig));
        std::memcpy(&v[21], vchSig.data(), 65);
        for (int i = 0; i < 4; i++)
            v[86 + i] = static_cast<unsigned char>(n >> (8 * i));
        v.insert(v.end(), strText.begin(), strText.end());
        return v;
    };
    // Makes a raw LZ4 block, which does not record its own decompressed size; the length field is
    // the only source for that.
    auto lz4 = [](const std::string& str) {
        Bytes out(SecMsgCompressBound(str.size()));
        const int n = LZ4_compress_default(str.data(), reinterpret_cast<char*>(out.data()),
                                           static_cast<int>(str.size()), static_cast<int>(out.size()));
        out.resize(static_cast<size_t>(n));
        return out;
    };
    const std::string str200 = TextOf(200);
    const Bytes vch200 = lz4(str200);
    const CKey stranger = MakeSeededKey(*random);
    // Exactly the 9 fixed bytes, so dropping one leaves a plaintext too short to hold its length
    // field.
    const Bytes vchAnonEmpty = anon(0, {});

    struct Case {
        const char* pszName;
        Bytes vchPlain;
        int nResult;
        std::string strText;
    };
    // The real block of 200 bytes is also offered with lengths 201 and 199: decompression must
    // give exactly the stated size, neither less nor more. Raw data may be longer than stated, and
    // only the first n bytes count, so "xyzw" with length 3 opens as "xyz". Among the signed rows,
    // a text changed after signing fails, and so does a signature from which a key with another id
    // is recovered. The first byte of a compact signature runs from 27 to 34, so 35 is the first
    // value past it.
    const std::vector<Case> cases = {
        {"empty", {}, 1, ""},
        {"anonymous fixed part cut", Bytes(vchAnonEmpty.begin(), vchAnonEmpty.end() - 1), 1, ""},
        {"signed fixed part cut", Bytes(89, 7), 1, ""},
        {"length 0xFFFFFFFF", anon(0xFFFFFFFF, Bytes(64, 'a')), 1, ""},
        {"length 4097", anon(4097, lz4(TextOf(4097))), 1, ""},
        {"raw length beyond the data", anon(10, Bytes(5, 'a')), 1, ""},
        {"compressed garbage", anon(200, Bytes(40, 0xff)), 1, ""},
        {"compressed short of its length", anon(201, vch200), 1, ""},
        {"compressed beyond its length", anon(199, vch200), 1, ""},
        {"signature of another text", signedBy(keySigner, signerId, "abc", 3), 0, "abc"},
        {"signature not of the text",
         [&] {
             Bytes v = signedBy(keySigner, signerId, "abc", 3);
             v.back() = 'd';
             return v;
         }(),
         1, ""},
        {"signature of another key", signedBy(stranger, signerId, "abc", 3), 1, ""},
        {"signature header byte out of range",
         [&] {
             Bytes v = signedBy(keySigner, signerId, "abc", 3);
             v[21] = 35;
             return v;
         }(),
         1, ""},
        {"empty signed text", signedBy(keySigner, signerId, "", 0), 0, ""},
        {"raw text with bytes after it", anon(3, Bytes{'x', 'y', 'z', 'w'}), 0, "xyz"},
        {"compressed exactly", anon(200, vch200), 0, str200},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pszName);
        SecMsgHeader msg;
        ASSERT_EQ(SecMsgSealPlaintext(msg, keyTo.GetPubKey(), test.vchPlain), SMSG_CRYPT_OK);
        SecMsgPlaintext plain;
        // Test-only mode stops after the MAC, so a good answer here shows that a failure on the
        // next line comes from the plaintext itself.
        EXPECT_EQ(SecureMsgDecrypt(true, strTo, msg, plain), 0); // every one carries a good MAC
        ASSERT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), test.nResult);
        if (test.nResult == 0) {
            EXPECT_EQ(Text(plain), test.strText);
        }
    }
}

// The whole message, bytes fixed by the seeded random source and the pinned clock: the ephemeral key, the iv,
// the timestamp, the cipher text, the MAC and the proof of work.
TEST_F(SecMsgCryptTest, FrozenVector) {
    // The order of calls is part of the vector: the address takes its bytes from the seeded source
    // first, then the sealing takes the ephemeral key and the iv. Another draw in between would
    // change the whole message.
    CKey keyTo;
    const std::string strTo = NewWalletAddress(&keyTo);
    SecMsgHeader msg;
    ASSERT_EQ(SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, strTo, "A frozen secure message."), SMSG_CRYPT_OK);
    // The proof of work is done over the finished message, so it comes after the sealing; it fills
    // in the nonce and the hash.
    ASSERT_EQ(SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()), 0);
    const Bytes vchMessage = msg.ToBytes();
    // The text has 24 bytes, and 9 fixed bytes make 33, which pads to 48.
    ASSERT_EQ(vchMessage.size(), SMSG_HDR_LEN + 48);
    EXPECT_EQ(ToHexString(vchMessage), FROZEN_MESSAGE_HEX);

    SecMsgHeader back;
    ASSERT_TRUE(back.FromBytes(vchMessage));
    EXPECT_EQ(back.ToBytes(), vchMessage);
    EXPECT_EQ(SecureMsgValidate(back, back.vchPayload.data(), back.vchPayload.size()), 0);
    SecMsgPlaintext plain;
    ASSERT_EQ(SecureMsgDecrypt(false, strTo, back, plain), 0);
    EXPECT_EQ(Text(plain), "A frozen secure message.");
}

TEST(SecMsgMessageBytes, FromBytesNeedsExactlyTheStatedPayload) {
    SecMsgHeader msg;
    msg.timestamp = -2;
    msg.nonce = 0x01020304;
    msg.vchPayload = Bytes(32, 0xab);
    msg.nPayload = 32;
    Bytes vch = msg.ToBytes();
    // The nonce sits at offset 96, behind hash 4, version 2, reserved 1, timestamp 8, iv 16, key
    // 33 and MAC 32. The payload length follows at 100, and 32 is 20 in hex.
    EXPECT_EQ(ToHexString(Bytes(vch.begin() + 96, vch.begin() + 104)), "0403020120000000");
    // The timestamp starts at offset 7 and is signed, so -2 is written as fe followed by seven ff.
    EXPECT_EQ(ToHexString(Bytes(vch.begin() + 7, vch.begin() + 15)), "feffffffffffffff");
    SecMsgHeader back;
    EXPECT_TRUE(back.FromBytes(vch));
    EXPECT_EQ(back.timestamp, -2);
    vch.pop_back();
    EXPECT_FALSE(back.FromBytes(vch));
    // One byte was taken off above, so adding two makes the message one byte too long.
    vch.push_back(0);
    vch.push_back(0);
    EXPECT_FALSE(back.FromBytes(vch));
    // A bare header of 104 zero bytes is complete because it states a payload of 0, while 103
    // bytes cannot hold a header. Reading it must also clear the 32 payload bytes left from the
    // earlier read.
    EXPECT_FALSE(back.FromBytes(Bytes(103, 0)));
    EXPECT_TRUE(back.FromBytes(Bytes(104, 0)));
    EXPECT_TRUE(back.vchPayload.empty());
}

// The sender's key is recorded on the way; a database that refuses it does not change the result.
TEST_F(SecMsgCryptTest, SignedMessageOpensWhenTheSenderKeyCannotBeStored) {
    const std::string strTo = NewWalletAddress();
    CKey keyFrom;
    const std::string strFrom = NewWalletAddress(&keyFrom);
    SecMsgHeader msg;
    ASSERT_EQ(SecureMsgEncrypt(msg, strFrom, strTo, "signed"), SMSG_CRYPT_OK);
    // While the hook returns true the key cannot be written, but the message must still open and
    // name its sender.
    SetSecMsgDbWriteFault([] { return true; });
    SecMsgPlaintext plain;
    std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), 0); });
    SetSecMsgDbWriteFault(nullptr);
    EXPECT_NE(strLog.find("Error adding sender public key to db.\n"), std::string::npos) << strLog;
    EXPECT_EQ(plain.strFromAddress, strFrom);
    // With the hook gone, the same message shows the other two outcomes in turn: the key is added
    // now, as the failed attempt stored nothing, and the third opening finds it already there.
    strLog = LoggedText([&] { EXPECT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), 0); });
    EXPECT_NE(strLog.find("Sender public key added to db.\n"), std::string::npos) << strLog;
    strLog = LoggedText([&] { EXPECT_EQ(SecureMsgDecrypt(false, strTo, msg, plain), 0); });
    EXPECT_NE(strLog.find("Sender public key already in db.\n"), std::string::npos) << strLog;
}
