// Incremental SHA-256 over OpenSSL's low-level interface, which is several times faster than the EVP one
// on the small inputs (headers, transactions, kernels) the node hashes all day.
#pragma once

#include <cstddef>
#include <cstdint>

class CSha256 {
public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CSha256();
    CSha256& Write(const void* data, size_t len);
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    CSha256& Reset();

private:
    // Storage for OpenSSL's SHA256_CTX (112 bytes), kept opaque so that no other file needs the deprecated header.
    alignas(8) unsigned char ctx[128];
};

// SHA-256 of one buffer.
void Sha256(const void* data, size_t len, unsigned char out[CSha256::OUTPUT_SIZE]);
