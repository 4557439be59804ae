/*
 * Checks key derivation, encryption and the stored master key record against bytes worked out
 * separately. The helpers hash with OpenSSL's SHA-512, cut a key and IV from the digest and
 * encrypt with OpenSSL's AES, and the tests compare the result with what CKeyCrypter gives. The
 * derived key is not read directly, so a derivation is judged by the ciphertext it leads to. A
 * crypter needs a successful DeriveKeyFromPassphrase or SetKeyAndIv before it will encrypt or
 * decrypt, and several tests check the refusals around that order.
 */
#include "crypto/keycrypter.h"
#include "crypto/scrypt.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Eight bytes, the one salt length the derivation accepts here. The zero at index 4 would cut the
// salt short if it were handled as a C string.
const Bytes SALT = {0x5a, 0x17, 0x01, 0xfe, 0x00, 0x33, 0x9c, 0x42};

Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Repeatable test bytes: byte i is seed + 7 * i modulo 256, so Pattern(32, 1) runs 1, 8, 15 and on
// to 218. As 7 is odd, no value repeats within 256 bytes, and two different seeds differ at every
// position, so swapped or shifted blocks show up in a comparison.
CLockedBytes Pattern(size_t n, unsigned char seed) {
    CLockedBytes v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(seed + 7 * i);
    return v;
}

Bytes Sha512(const Bytes& data) {
    Bytes out(64);
    unsigned int len = 0;
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so does
    // not compile in a function that returns one.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha512(), nullptr), 1);
    return out;
}

// AES-256-CBC with PKCS#7 padding, straight from OpenSSL, as the reference the crypter must match.
Bytes ReferenceEncrypt(const Bytes& key, const Bytes& iv16, const CLockedBytes& plaintext) {
    // Padding adds 1 to 16 bytes, so 16 spare bytes hold the largest result.
    Bytes out(plaintext.size() + 16);
    int len1 = 0, len2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv16.data()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len1, plaintext.data(), static_cast<int>(plaintext.size())), 1);
    // Final writes the padded last block after the len1 bytes already there. For 32 bytes of
    // plaintext, Update writes 32 and Final a further 16, which makes 48.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + len1, &len2), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(len1 + len2));
    return out;
}

// The key and IV of EVP_BytesToKey over SHA-512: D = SHA-512(data || salt), then D = SHA-512(D) for each further
// round; the key is D[0..32) and the IV D[32..48).
void BytesToKeySha512(const Bytes& data, unsigned int rounds, Bytes& key, Bytes& iv16) {
    Bytes d = Sha512(Cat(data, SALT));
    // The hash above counts as round one, so the loop starts at 1: one round adds no further hash
    // and three rounds add two. One 64-byte digest covers the 48 bytes needed, so no second digest
    // is chained on.
    for (unsigned int i = 1; i < rounds; i++)
        d = Sha512(d);
    key.assign(d.begin(), d.begin() + 32);
    iv16.assign(d.begin() + 32, d.begin() + 48);
}

TEST(KeyCrypter, DerivationRefusesBadParameters) {
    const struct {
        const char* name;
        Bytes salt;
        unsigned int rounds;
        unsigned int method;
    } cases[] = {
        {"no rounds", SALT, 0, 0},
        {"7-byte salt", Bytes(SALT.begin(), SALT.end() - 1), 1, 0},
        {"9-byte salt", Cat(SALT, {0x00}), 1, 0},
        {"empty salt", {}, 1, 0},
        {"method 2", SALT, 1, 2},
        {"method 0xffffffff", SALT, 1, 0xffffffffu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyCrypter crypter;
        // Each case spoils one parameter and keeps the others valid, so a refusal can be put down
        // to that parameter.
        EXPECT_FALSE(crypter.DeriveKeyFromPassphrase(CLockedString("passphrase"), c.salt, c.rounds, c.method));
        Bytes ciphertext;
        // The refused derivation must also leave the crypter without a usable key, not just return
        // false.
        EXPECT_FALSE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
    }
    // A failed derivation after a good one leaves no key behind.
    CKeyCrypter crypter;
    // The good derivation has to succeed first, or the refusal to encrypt below would prove
    // nothing about clearing an earlier key.
    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString("passphrase"), SALT, 1, 0));
    EXPECT_FALSE(crypter.DeriveKeyFromPassphrase(CLockedString("passphrase"), SALT, 1, 2));
    Bytes ciphertext;
    EXPECT_FALSE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
}

TEST(KeyCrypter, Sha512MethodIsIteratedSha512OfPassphraseAndSalt) {
    const std::string passphrase = "correct horse battery staple";
    const CLockedBytes plaintext = Pattern(32, 9);
    // One round takes no extra hash, two take one and three take two, so a count that is off by
    // one cannot match.
    for (unsigned int rounds : {1u, 2u, 3u}) {
        SCOPED_TRACE(rounds);
        Bytes key, iv16;
        BytesToKeySha512(Bytes(passphrase.begin(), passphrase.end()), rounds, key, iv16);
        CKeyCrypter crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString(passphrase.c_str()), SALT, rounds, 0));
        Bytes ciphertext;
        ASSERT_TRUE(crypter.EncryptBytes(plaintext, ciphertext));
        EXPECT_EQ(ciphertext, ReferenceEncrypt(key, iv16, plaintext));
    }
}

TEST(KeyCrypter, ScryptMethodRunsBytesToKeyOverIteratedScrypt) {
    const std::string passphrase = "tovalint";
    const CLockedBytes plaintext = Pattern(32, 3);
    for (unsigned int rounds : {1u, 2u}) {
        SCOPED_TRACE(rounds);
        const Bytes password(passphrase.begin(), passphrase.end());
        // The round count is used twice, first for scrypt here and then for the SHA-512 rounds
        // below. The 32-byte scrypt result takes the place of the passphrase, and the same salt
        // goes into both steps.
        const uint256 t = ScryptIterated(password, SALT, rounds);
        const Bytes scrypt(t.begin(), t.end());
        Bytes key, iv16;
        BytesToKeySha512(scrypt, rounds, key, iv16);
        CKeyCrypter crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString(passphrase.c_str()), SALT, rounds, 1));
        Bytes ciphertext;
        ASSERT_TRUE(crypter.EncryptBytes(plaintext, ciphertext));
        EXPECT_EQ(ciphertext, ReferenceEncrypt(key, iv16, plaintext));
    }
}

TEST(KeyCrypter, EncryptionPadsToWholeBlocksAndRoundTrips) {
    CKeyCrypter crypter;
    ASSERT_TRUE(crypter.SetKeyAndIv(Pattern(32, 100), Bytes(32, 0x42)));
    // The ciphertext size is (plain / 16 + 1) * 16, so a plaintext that already fills its blocks
    // gains a whole block: 16 gives 32, and 100 gives 6 * 16 + 16 = 112. The empty plaintext still
    // gives one block.
    const struct {
        size_t plain, cipher;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}, {33, 48}, {100, 112}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const CLockedBytes plaintext = Pattern(c.plain, static_cast<unsigned char>(c.plain));
        Bytes ciphertext;
        ASSERT_TRUE(crypter.EncryptBytes(plaintext, ciphertext));
        EXPECT_EQ(ciphertext.size(), c.cipher);
        // Starts with five stray bytes, so decryption must replace the old contents and size, even
        // when the plaintext is empty.
        CLockedBytes decrypted(5, 0xEE);
        ASSERT_TRUE(crypter.DecryptBytes(ciphertext, decrypted));
        EXPECT_EQ(decrypted, plaintext);
    }
    // Only the first 16 bytes of the IV take part.
    CKeyCrypter other;
    Bytes iv(32, 0x42);
    // Changes the last byte of the 32, well outside the first 16, so equal ciphertexts show that
    // the second half is ignored.
    iv[31] ^= 0xFF;
    ASSERT_TRUE(other.SetKeyAndIv(Pattern(32, 100), iv));
    Bytes a, b;
    ASSERT_TRUE(crypter.EncryptBytes(Pattern(32, 1), a));
    ASSERT_TRUE(other.EncryptBytes(Pattern(32, 1), b));
    EXPECT_EQ(a, b);
}

TEST(KeyCrypter, MalformedCiphertextsAreRefused) {
    CKeyCrypter crypter;
    ASSERT_TRUE(crypter.SetKeyAndIv(Pattern(32, 100), Bytes(32, 0x42)));
    // 32 bytes of plaintext make 48 here, so the cases below are 0, 15, 47 and 49 bytes long, none
    // a positive multiple of 16.
    Bytes good;
    ASSERT_TRUE(crypter.EncryptBytes(Pattern(32, 5), good));
    const struct {
        const char* name;
        Bytes ciphertext;
    } cases[] = {
        {"empty", {}},
        {"one block short of a byte", Bytes(good.begin(), good.begin() + 15)},
        {"not whole blocks", Bytes(good.begin(), good.end() - 1)},
        {"extra byte", Cat(good, {0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLockedBytes plaintext;
        EXPECT_FALSE(crypter.DecryptBytes(c.ciphertext, plaintext));
    }
}

TEST(KeyCrypter, CrypterWithoutKeyRefuses) {
    CKeyCrypter crypter;
    Bytes ciphertext;
    CLockedBytes plaintext;
    EXPECT_FALSE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
    // 48 bytes are three whole blocks, so the length gives no reason to refuse and the missing key
    // must be the cause.
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(48, 0), plaintext));
    EXPECT_FALSE(crypter.SetKeyAndIv(Pattern(31, 1), Bytes(32, 0)));
    EXPECT_FALSE(crypter.SetKeyAndIv(Pattern(33, 1), Bytes(32, 0)));
    // The IV must be 32 bytes long although AES takes 16 of them; a bare 16-byte IV is refused.
    EXPECT_FALSE(crypter.SetKeyAndIv(Pattern(32, 1), Bytes(16, 0)));
    // None of the three refused calls may have left a key set.
    EXPECT_FALSE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
    ASSERT_TRUE(crypter.SetKeyAndIv(Pattern(32, 1), Bytes(32, 0)));
    EXPECT_TRUE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
    crypter.WipeKey();
    EXPECT_FALSE(crypter.EncryptBytes(Pattern(32, 1), ciphertext));
    EXPECT_FALSE(crypter.DecryptBytes(ciphertext, plaintext));
}

// A master key locked under one passphrase: no other passphrase gives back 32 bytes. (The padding check
// refuses nearly every wrong key; the rare one whose last block happens to pad correctly gives a shorter
// plaintext, which the key store refuses by its length.)
TEST(KeyCrypter, WrongPassphraseNeverUnlocks) {
    const CLockedBytes masterKey = Pattern(32, 77);
    Bytes crypted;
    {
        CKeyCrypter crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString("the right one"), SALT, 10, 0));
        ASSERT_TRUE(crypter.EncryptBytes(masterKey, crypted));
        ASSERT_EQ(crypted.size(), 48u);
        CLockedBytes back;
        ASSERT_TRUE(crypter.DecryptBytes(crypted, back));
        ASSERT_EQ(back, masterKey);
    }
    int refusedByPadding = 0;
    // Some guesses may pass the padding check by chance, so the loop does not demand a refusal
    // each time. It counts refusals and checks the length of whatever gets through.
    for (int i = 0; i < 500; i++) {
        // The first two guesses are near misses, a trailing space and a capital letter, which
        // would unlock if the passphrase were trimmed or its case ignored.
        const std::string wrong = i == 0 ? "the right one " : i == 1 ? "The right one" : "guess " + std::to_string(i);
        CKeyCrypter crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString(wrong.c_str()), SALT, 10, 0));
        CLockedBytes candidate;
        if (!crypter.DecryptBytes(crypted, candidate)) {
            refusedByPadding++;
            continue;
        }
        // Taking a pad of 1 to 15 bytes off 48 leaves 33 to 47 bytes. Exactly 32 would need a last
        // block of sixteen 0x10 bytes, which a wrong key gives with a chance of about 1 in 2^128.
        EXPECT_NE(candidate.size(), 32u) << wrong;
        EXPECT_NE(candidate, masterKey) << wrong;
    }
    // A wrong key passes the padding check about once in 255 tries, mostly with a single 0x01 at
    // the end, so around two of the 500 should get through. The bound of 450 leaves wide room, and
    // the fixed guesses give the same count on each run.
    EXPECT_GT(refusedByPadding, 450);
    // The right passphrase with another salt or round count is no better.
    for (unsigned int rounds : {9u, 11u}) {
        CKeyCrypter crypter;
        // 9 and 11 sit one either side of the 10 rounds used for locking, so being one round out
        // must already give another key.
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(CLockedString("the right one"), SALT, rounds, 0));
        CLockedBytes candidate;
        if (crypter.DecryptBytes(crypted, candidate)) {
            EXPECT_NE(candidate.size(), 32u);
        }
    }
}

TEST(KeyCrypter, KeySecretsUnderTheMasterKey) {
    const CLockedBytes masterKey = Pattern(32, 11);
    const CLockedBytes secret = Pattern(32, 200);
    uint256 iv;
    for (unsigned char& b : iv)
        b = static_cast<unsigned char>(b + 0x31);
    iv.SetWord(0, 0xDEADBEEF);

    Bytes crypted;
    ASSERT_TRUE(EncryptKeySecret(masterKey, secret, iv, crypted));
    EXPECT_EQ(crypted.size(), 48u);
    // The IV is the uint256's 32 bytes in storage order, of which AES uses the first 16.
    Bytes ivBytes(iv.begin(), iv.begin() + 16);
    EXPECT_EQ(crypted, ReferenceEncrypt(Bytes(masterKey.begin(), masterKey.end()), ivBytes, secret));

    CLockedBytes decrypted;
    ASSERT_TRUE(DecryptKeySecret(masterKey, crypted, iv, decrypted));
    EXPECT_EQ(decrypted, secret);

    uint256 otherIv = iv;
    // The flipped word has to fall within the IV bytes that AES uses, or both ciphertexts would be
    // equal and the check below would fail.
    otherIv.SetWord(1, ~iv.GetWord(1));
    Bytes crypted2;
    ASSERT_TRUE(EncryptKeySecret(masterKey, secret, otherIv, crypted2));
    EXPECT_NE(crypted2, crypted);

    // A locked store has an empty master key; a damaged one may have any length.
    EXPECT_FALSE(EncryptKeySecret(CLockedBytes(), secret, iv, crypted2));
    EXPECT_FALSE(DecryptKeySecret(CLockedBytes(), crypted, iv, decrypted));
    EXPECT_FALSE(DecryptKeySecret(Pattern(31, 11), crypted, iv, decrypted));
    EXPECT_FALSE(DecryptKeySecret(Pattern(33, 11), crypted, iv, decrypted));
    CLockedBytes wrong;
    // This key has the right length but the wrong bytes, so a refusal is likely but not certain;
    // if the padding happens to pass, the length must give it away.
    if (DecryptKeySecret(Pattern(32, 12), crypted, iv, wrong)) {
        EXPECT_NE(wrong.size(), 32u);
    }
}

TEST(KeyCrypter, MasterKeyRecord) {
    // Method 1 gets 10000 rounds; method 0 gets 25000, and an unknown method such as 7 falls back
    // to method 0 with its round count.
    const CMasterKey sha(0), scrypt(1), other(7);
    EXPECT_EQ(sha.nDerivationMethod, 0u);
    EXPECT_EQ(sha.nDeriveIterations, 25000u);
    EXPECT_EQ(scrypt.nDerivationMethod, 1u);
    EXPECT_EQ(scrypt.nDeriveIterations, 10000u);
    EXPECT_EQ(other.nDerivationMethod, 0u);
    EXPECT_EQ(other.nDeriveIterations, 25000u);
    EXPECT_TRUE(sha.vchOtherDerivationParameters.empty());

    CMasterKey key(1);
    key.vchCryptedKey = Bytes(48, 0xC3);
    key.vchSalt = SALT;
    // Four different bytes make the byte order visible: written little-endian they come out as 04
    // 03 02 01.
    key.nDeriveIterations = 0x01020304;
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << key;
    // The computed size must agree with the bytes written: 1 + 48 for the key, 1 + 8 for the salt,
    // 4 + 4 for the two integers and 1 for the empty last field, 67 in all.
    EXPECT_EQ(ss.size(), GetSerializeSize(key, STREAM_DISK, CLIENT_VERSION_NUMBER));
    std::string cryptedHex;
    for (int i = 0; i < 48; i++)
        cryptedHex += "c3";
    // 48 bytes, 8 bytes of salt, method 1, rounds, no other parameters.
    const std::string expected = "30" + cryptedHex + "08" + ToHexString(SALT) + "01000000" + "04030201" + "00";
    const Bytes written(ss.begin(), ss.end());
    EXPECT_EQ(ToHexString(written), expected);

    CDataStream in(written, STREAM_DISK, CLIENT_VERSION_NUMBER);
    // Built with method 0 and its defaults, so the method 1 and round count found below must have
    // come from the stream.
    CMasterKey back(0);
    in >> back;
    EXPECT_EQ(back.vchCryptedKey, key.vchCryptedKey);
    EXPECT_EQ(back.vchSalt, key.vchSalt);
    EXPECT_EQ(back.nDerivationMethod, 1u);
    EXPECT_EQ(back.nDeriveIterations, 0x01020304u);
    EXPECT_TRUE(back.vchOtherDerivationParameters.empty());

    // A record cut short does not read.
    CDataStream cut(written.begin(), written.end() - 1, STREAM_DISK, CLIENT_VERSION_NUMBER);
    // The byte cut off is the zero length of the last field, so all the fields before it are still
    // whole and the read must fail at the very end.
    CMasterKey partial(0);
    EXPECT_THROW(cut >> partial, std::ios_base::failure);
}

} // namespace
