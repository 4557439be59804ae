// Hostile bytes for every key and signature parser of the key module: DER private keys, public keys, DER and
// compact signatures, secrets, master-key records and encrypted secrets. Each must give false (or the
// stream's own exception for a record cut short), never a crash, and a key that loads must round trip.
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "util/streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

uint256 HashOf(const std::vector<unsigned char>& data) {
    uint256 hash;
    for (size_t i = 0; i < data.size(); i++)
        hash.begin()[i % 32] ^= data[i];
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    const CLockedBytes locked(data, data + size);
    const uint256 hash = HashOf(bytes);

    {
        CKey key;
        if (key.LoadDerPrivateKey(locked)) {
            const CLockedBytes der = key.GetPrivKey();
            CKey again;
            Check(again.LoadDerPrivateKey(der));
            Check(again.GetPubKey() == key.GetPubKey());
            Check(key.SecretMatchesPublicKey());
            std::vector<unsigned char> sig;
            Check(key.SignHash(hash, sig));
            Check(key.VerifyHash(hash, sig));
        } else {
            Check(key.IsEmpty());
        }
    }

    {
        CKey key;
        if (key.SetPubKey(CPublicKey(bytes))) {
            Check(key.GetPubKey().Raw() == bytes);
            (void)key.VerifyHash(hash, bytes); // any answer will do; it must not crash
        } else {
            Check(key.IsEmpty());
        }
    }

    if (size == KEY_SECRET_SIZE) {
        CKey key;
        if (key.SetSecret(locked, data[0] & 1)) {
            bool fCompressed = false;
            Check(key.GetSecret(fCompressed) == locked);
            Check(key.SecretMatchesPublicKey());
        }
    }

    {
        CKey signer;
        Check(signer.SetSecret(CLockedBytes(KEY_SECRET_SIZE, 0x5A), true));
        // As a DER signature, and as a compact one both whole and cut to 65 bytes; any answer will do.
        (void)signer.VerifyHash(hash, bytes);
        std::vector<const std::vector<unsigned char>*> compacts = {&bytes};
        const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + std::min(size, COMPACT_SIGNATURE_SIZE));
        compacts.push_back(&head);
        for (const std::vector<unsigned char>* sig : compacts) {
            CKey recovered;
            if (recovered.RecoverFromCompactSignature(hash, *sig)) {
                const CPublicKey pub = recovered.GetPubKey();
                Check(pub.Raw().size() == ((*sig)[0] >= 31 ? 33u : 65u));
                CKey reloaded;
                Check(reloaded.SetPubKey(pub));
                Check(reloaded.VerifyCompactSignature(hash, *sig));
            } else {
                Check(recovered.IsEmpty());
            }
            (void)signer.VerifyCompactSignature(hash, *sig);
        }
    }

    {
        CDataStream ss(data, data + size, STREAM_DISK, CLIENT_VERSION_NUMBER);
        CMasterKey masterKey;
        try {
            ss >> masterKey;
        } catch (const std::ios_base::failure&) {
        }
        CLockedBytes plaintext;
        // Random ciphertexts under a fixed key: any answer will do.
        (void)DecryptKeySecret(CLockedBytes(WALLET_CRYPTO_KEY_SIZE, 0x33), bytes, hash, plaintext);
        CKeyCrypter crypter;
        if (crypter.DeriveKeyFromPassphrase(CLockedString("fuzz"), masterKey.vchSalt, 1, DERIVATION_METHOD_SHA512)) {
            (void)crypter.DecryptBytes(masterKey.vchCryptedKey, plaintext);
        }
    }
    return 0;
}
