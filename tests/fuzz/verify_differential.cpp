// VerifyHash (libsecp256k1 for strict DER, OpenSSL for the rest) against OpenSSL alone, over random and
// mutated signatures, keys and hashes: any disagreement would split consensus on block signatures.
//
// Input: a mode byte, then the material the mode reads (FuzzedDataProvider order).
//   key:       a fixed key, a secret from the input, or public-key bytes from the input
//   hash:      32 bytes from the input, or the hash the fixed signatures sign
//   signature: raw input bytes, or a real signature (strict, high S, or fresh) passed through input-driven edits
#include "crypto/key.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Fixed {
    CKey key;
    uint256 hash;
    std::vector<Bytes> sigs;

    Fixed() {
        key.SetSecret(CLockedBytes(KEY_SECRET_SIZE, 0x17), false);
        hash.SetWord(0, 0xC0DEu);
        hash.SetWord(7, 0xFEEDu);
        for (int i = 0; i < 4; i++) {
            Bytes sig;
            key.SignHash(hash, sig);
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
    bool fCanSign = true;
    switch (mode % 3) {
    case 0:
        break;
    case 1: {
        const Bytes secret = fdp.ConsumeBytes<unsigned char>(KEY_SECRET_SIZE);
        if (secret.size() != KEY_SECRET_SIZE || !key.SetSecret(CLockedBytes(secret.begin(), secret.end()), mode & 8))
            key = fixed.key;
        break;
    }
    case 2: {
        const size_t len = (mode & 4) ? 65 : 33;
        if (!key.SetPubKey(CPublicKey(fdp.ConsumeBytes<unsigned char>(len)))) return 0;
        fCanSign = false;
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
        if (fCanSign && key.SignHash(hash, sig)) {
            if (fdp.ConsumeBool()) sig = Fixed::HighS(sig);
        } else {
            sig = fixed.sigs[0];
        }
        Mutate(fdp, sig);
        break;
    }

    if (key.VerifyHash(hash, sig) != key.VerifyHashWithOpenSsl(hash, sig)) __builtin_trap();
    return 0;
}
