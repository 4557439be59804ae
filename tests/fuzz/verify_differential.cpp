// VerifyHash (libsecp256k1 for strict DER, OpenSSL for the rest) against OpenSSL alone, over random and
// mutated signatures, keys and hashes: any disagreement would split consensus on block signatures. Public keys
// go both ways too: SetPubKey (libsecp256k1 for the strict forms) against SetPubKeyWithOpenSsl, which must
// accept the same bytes and leave keys that show and verify the same.
//
// Input: a mode byte, then the material the mode reads (FuzzedDataProvider order).
//   key:       a fixed key, a secret from the input, public-key bytes from the input, or a real public key in
//              one of its three forms (or with an x of p + k) passed through input-driven edits
//   hash:      32 bytes from the input, or the hash the fixed signatures sign
//   signature: raw input bytes, or a real signature (strict, high S, or fresh) passed through input-driven edits
#include "crypto/key.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Fixed {
    CKey key;
    uint256 hash;
    std::vector<Bytes> sigs;

    Fixed() {
        if (!key.SetSecret(CLockedBytes(KEY_SECRET_SIZE, 0x17), false)) __builtin_trap();
        hash.SetWord(0, 0xC0DEu);
        hash.SetWord(7, 0xFEEDu);
        for (int i = 0; i < 4; i++) {
            Bytes sig;
            if (!key.SignHash(hash, sig)) __builtin_trap();
            sigs.push_back(sig);
        }
        // The high-S twin of the first: n - s, written with the padding byte it then needs.
        sigs.push_back(HighS(sigs[0]));
    }

    static Bytes HighS(const Bytes& sig) {
        static const unsigned char n[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                            0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};
        const size_t lenR = sig[3];
        const size_t lenS = sig[5 + lenR];
        unsigned char s[32] = {0};
        for (size_t i = 0; i < lenS && i < 32; i++)
            s[31 - i] = sig[5 + lenR + lenS - i];
        Bytes high(33, 0);
        int borrow = 0;
        for (int i = 31; i >= 0; i--) {
            int d = n[i] - s[i] - borrow;
            borrow = d < 0;
            high[i + 1] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
        }
        Bytes out(sig.begin(), sig.begin() + 4 + lenR);
        out.push_back(0x02);
        out.push_back(33);
        out.insert(out.end(), high.begin(), high.end());
        out[1] = static_cast<unsigned char>(out.size() - 2);
        return out;
    }
};

const Fixed& TheFixed() {
    static const Fixed fixed;
    return fixed;
}

// secp256k1's field prime p, big-endian.
const unsigned char FIELD_PRIME[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2F};

void Check(bool f) {
    if (!f) __builtin_trap();
}

std::string PubKeyOf(const CKey& key) {
    try {
        const Bytes raw = key.GetPubKey().Raw();
        return std::string(raw.begin(), raw.end());
    } catch (const key_error&) {
        return "none";
    }
}

void Mutate(FuzzedDataProvider& fdp, Bytes& sig) {
    const int edits = fdp.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < edits && fdp.remaining_bytes() > 0; i++) {
        const size_t pos = sig.empty() ? 0 : fdp.ConsumeIntegralInRange<size_t>(0, sig.size() - 1);
        const unsigned char value = fdp.ConsumeIntegral<unsigned char>();
        switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: // replace a byte (a length, a tag, a digit)
            if (!sig.empty()) sig[pos] = value;
            break;
        case 1: // flip one bit
            if (!sig.empty()) sig[pos] ^= static_cast<unsigned char>(1u << (value & 7));
            break;
        case 2: // insert a byte
            sig.insert(sig.begin() + static_cast<std::ptrdiff_t>(pos), value);
            break;
        case 3: // delete a byte
            if (!sig.empty()) sig.erase(sig.begin() + static_cast<std::ptrdiff_t>(pos));
            break;
        case 4: // append bytes after the sequence
            sig.insert(sig.end(), static_cast<size_t>(value % 8) + 1, value);
            break;
        case 5: // cut the end
            sig.resize(pos);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const Fixed& fixed = TheFixed();
    const uint8_t mode = fdp.ConsumeIntegral<uint8_t>();

    CKey key = fixed.key;
    // Signs the fresh signatures: the key itself, or the key whose public key was taken and edited.
    CKey signer = fixed.key;
    // The key SetPubKey gave, beside the one SetPubKeyWithOpenSsl gave, when the key comes from public-key bytes.
    std::optional<CKey> fast;
    bool fCanSign = true;
    switch (mode % 4) {
    case 0:
        break;
    case 1: {
        const Bytes secret = fdp.ConsumeBytes<unsigned char>(KEY_SECRET_SIZE);
        if (secret.size() != KEY_SECRET_SIZE || !key.SetSecret(CLockedBytes(secret.begin(), secret.end()), mode & 8))
            key = fixed.key;
        signer = key;
        break;
    }
    case 2:
    case 3: {
        Bytes pub;
        if (mode % 4 == 2) {
            pub = fdp.ConsumeBytes<unsigned char>((mode & 4) ? 65 : 33);
        } else {
            CKey source = fixed.key;
            const Bytes secret = fdp.ConsumeBytes<unsigned char>(KEY_SECRET_SIZE);
            // A secret that is no key leaves the fixed key or none, which the next line replaces.
            if (secret.size() == KEY_SECRET_SIZE) (void)source.SetSecret(CLockedBytes(secret.begin(), secret.end()));
            if (source.IsEmpty()) source = fixed.key;
            signer = source;
            if (mode & 8) source.UseCompressedForm();
            pub = source.GetPubKey().Raw();
            if (pub.size() == 65 && (mode & 4)) pub[0] = static_cast<unsigned char>(0x06 | (pub[64] & 1)); // hybrid
            if (fdp.ConsumeBool()) {
                // x = p + k for a small k: the same field element as k, in an encoding no parser may take.
                // p + k stays below 2^256 for every k below 2^32 + 977.
                const uint64_t k = fdp.ConsumeIntegralInRange<uint64_t>(0, 0x1000003D0);
                unsigned carry = 0;
                for (int i = 31; i >= 0; i--) {
                    const unsigned add = i >= 24 ? static_cast<unsigned>(k >> (8 * (31 - i))) & 0xFF : 0;
                    const unsigned sum = FIELD_PRIME[i] + add + carry;
                    pub[1 + i] = static_cast<unsigned char>(sum);
                    carry = sum >> 8;
                }
            }
            Mutate(fdp, pub);
        }
        // From a key with a secret, or without one: the state in which SetPubKey reads through libsecp256k1.
        CKey reference = fdp.ConsumeBool() ? fixed.key : CKey();
        fast = reference;
        const bool fAccepted = fast->SetPubKey(CPublicKey(pub));
        Check(reference.SetPubKeyWithOpenSsl(CPublicKey(pub)) == fAccepted);
        Check(fast->IsEmpty() == reference.IsEmpty() && fast->IsCompressed() == reference.IsCompressed());
        if (!fAccepted) return 0;
        Check(PubKeyOf(*fast) == PubKeyOf(reference));
        key = reference;
        fCanSign = mode % 4 == 3;
        break;
    }
    }

    uint256 hash = fixed.hash;
    if (mode & 16) {
        const Bytes h = fdp.ConsumeBytes<unsigned char>(32);
        std::copy(h.begin(), h.end(), hash.begin());
    }

    Bytes sig;
    switch ((mode >> 5) % 4) {
    case 0:
        sig = fdp.ConsumeRemainingBytes<unsigned char>();
        break;
    case 1:
    case 2:
        sig = fixed.sigs[fdp.ConsumeIntegralInRange<size_t>(0, fixed.sigs.size() - 1)];
        Mutate(fdp, sig);
        break;
    case 3:
        if (fCanSign && signer.SignHash(hash, sig)) {
            if (fdp.ConsumeBool()) sig = Fixed::HighS(sig);
        } else {
            sig = fixed.sigs[0];
        }
        Mutate(fdp, sig);
        break;
    }

    // The key as it is, and its public key alone as block and script checks read it.
    CKey pubOnly;
    Check(pubOnly.SetPubKey(key.GetPubKey()));
    const bool fExpected = key.VerifyHashWithOpenSsl(hash, sig);
    Check(pubOnly.VerifyHash(hash, sig) == fExpected);
    if (fast) Check(fast->VerifyHash(hash, sig) == fExpected);
    Check(key.VerifyHash(hash, sig) == fExpected);
    Check(pubOnly.VerifyHashWithOpenSsl(hash, sig) == fExpected);
    Check(PubKeyOf(pubOnly) == PubKeyOf(key));
    return 0;
}
