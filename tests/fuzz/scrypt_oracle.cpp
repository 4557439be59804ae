// Our scrypt against OpenSSL's EVP_PBE_scrypt with the same parameters (N = 1024, r = 1, p = 1, 32 bytes).
//
// Input: one byte giving the password length (taken modulo the bytes left), the password, then the salt. The
// first 80 bytes, zero-padded, are also hashed as a block header. Any difference aborts.
#include "crypto/scrypt.h"

#include "crypto/scrypt_internal.h"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

uint256 OpenSslScrypt(std::span<const unsigned char> password, std::span<const unsigned char> salt) {
    static const unsigned char none = 0;
    uint256 out;
    Check(EVP_PBE_scrypt(reinterpret_cast<const char*>(password.empty() ? &none : password.data()), password.size(),
                         salt.empty() ? &none : salt.data(), salt.size(), SCRYPT_TABLE_ENTRIES, 1, 1, 0, out.begin(),
                         out.size()) == 1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t nRest = size - 1;
    const size_t nPassword = nRest == 0 ? 0 : data[0] % (nRest + 1);
    const std::span<const unsigned char> password(data + 1, nPassword);
    const std::span<const unsigned char> salt(data + 1 + nPassword, nRest - nPassword);
    Check(ScryptN1024Salted(password, salt) == OpenSslScrypt(password, salt));

    std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header{};
    std::memcpy(header.data(), data, std::min(size, header.size()));
    Check(ScryptBlockHash(header) == OpenSslScrypt(header, header));

#if defined(TOVALINT_SCRYPT_SSE2)
    // The core the build does not use must agree too.
    static std::array<unsigned char, SCRYPT_SCRATCHPAD_SIZE> table;
    auto* V = reinterpret_cast<uint32_t*>(
        table.data() + (SCRYPT_TABLE_ALIGNMENT - reinterpret_cast<uintptr_t>(table.data()) % SCRYPT_TABLE_ALIGNMENT) %
                           SCRYPT_TABLE_ALIGNMENT);
    uint32_t a[32] = {}, b[32];
    std::memcpy(a, data, std::min(size, sizeof(a)));
    std::memcpy(b, a, sizeof(a));
    ScryptCorePortable(a, V);
    ScryptCoreSse2(b, V);
    Check(std::memcmp(a, b, sizeof(a)) == 0);
#endif
    return 0;
}
