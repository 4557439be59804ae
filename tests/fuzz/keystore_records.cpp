// Hostile encrypted-key records, as a damaged or forged wallet file hands them to the key store: unlocking,
// fetching and listing must give false or the key of the entry's own public key, never a crash or an exception.
//
// Input grammar:
//   input   := record*
//   record  := flags(1) publen(1) pubkey(publen) secretlen(1) secret(secretlen)
//   flags   bit 0: secret is a plain secret, encrypted here under the fixed master key with the entry's IV
//                  (so that decryption succeeds and the key checks behind it are reached); else a cipher text
//           bit 1: the public key is that of the previous record's plain secret, when that names a key
// A record cut short ends the input.
#include "crypto/hash.h"
#include "crypto/keycrypter.h"
#include "script/keystore.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Bit 0 of a record's flags.
constexpr uint8_t FLAG_PLAIN_SECRET = 0x01;
// Bit 1 of a record's flags.
constexpr uint8_t FLAG_PREVIOUS_KEY = 0x02;

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : pos(p), end(p + n) {}
    bool Byte(uint8_t& b) {
        if (pos == end) return false;
        b = *pos++;
        return true;
    }
    bool Bytes(size_t n, std::vector<unsigned char>& out) {
        if (static_cast<size_t>(end - pos) < n) return false;
        out.assign(pos, pos + n);
        pos += n;
        return true;
    }

private:
    const uint8_t* pos;
    const uint8_t* end;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CLockedBytes vMasterKey(32, 0x42);
    CCryptoKeyStore store;
    Reader reader(data, size);
    CPublicKey previousPubKey;
    std::set<CKeyID> added;

    uint8_t flags = 0, nPubLen = 0, nSecretLen = 0;
    std::vector<unsigned char> vchPub, vchSecret;
    while (reader.Byte(flags) && reader.Byte(nPubLen) && reader.Bytes(nPubLen, vchPub) && reader.Byte(nSecretLen) &&
           reader.Bytes(nSecretLen, vchSecret)) {
        CPublicKey pubKey(vchPub);
        if ((flags & FLAG_PREVIOUS_KEY) && !previousPubKey.IsEmpty()) pubKey = previousPubKey;
        std::vector<unsigned char> vchCrypted = vchSecret;
        if (flags & FLAG_PLAIN_SECRET) {
            const CLockedBytes plain(vchSecret.begin(), vchSecret.end());
            Check(EncryptKeySecret(vMasterKey, plain, DoubleSha256(pubKey.Raw()), vchCrypted));
            CKey key;
            if (plain.size() == KEY_SECRET_SIZE && key.SetSecret(plain, vchSecret[0] & 1))
                previousPubKey = key.GetPubKey();
        }
        Check(store.AddEncryptedKey(pubKey, vchCrypted));
        added.insert(pubKey.ComputeKeyID());
    }

    std::set<CKeyID> ids;
    store.ListKeyIds(ids);
    Check(ids == added);
    // No record: still in plain mode.
    Check(store.IsLocked() == !added.empty());

    // Locked: nothing decrypts.
    for (const CKeyID& id : ids) {
        CKey key;
        Check(!store.FetchKey(id, key));
        CPublicKey pubKey;
        Check(store.FetchPubKey(id, pubKey));
    }

    // A wrong master key leaves the store locked; the fetches below must agree either way.
    (void)store.UnlockWithMasterKey(vMasterKey);
    for (const CKeyID& id : ids) {
        CKey key;
        CLockedBytes vchOut;
        bool fCompressed = false;
        const bool fFetched = store.FetchKey(id, key);
        Check(fFetched == store.FetchSecret(id, vchOut, fCompressed));
        if (fFetched) Check(vchOut.size() == KEY_SECRET_SIZE && key.GetPubKey().ComputeKeyID() == id);
    }
    Check(store.LockKeys());
    Check(store.IsLocked());
    return 0;
}
