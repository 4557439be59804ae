/*
 * Runs SHA-256 on OpenSSL contexts: the class keeps one in its byte array across calls, the free
 * function uses a local one.
 */
#include "util/sha256.h"

#include <openssl/sha.h>

static_assert(sizeof(SHA256_CTX) <= 128, "CSha256 storage too small for SHA256_CTX");

CSha256::CSha256() { Reset(); }

CSha256& CSha256::Reset() {
    SHA256_Init(reinterpret_cast<SHA256_CTX*>(ctx));
    return *this;
}

CSha256& CSha256::Write(const void* data, size_t len) {
    SHA256_Update(reinterpret_cast<SHA256_CTX*>(ctx), data, len);
    return *this;
}

// Finishing uses up the context, so call Reset before writing another message.
void CSha256::Finalize(unsigned char out[OUTPUT_SIZE]) { SHA256_Final(out, reinterpret_cast<SHA256_CTX*>(ctx)); }

void Sha256(const void* data, size_t len, unsigned char out[CSha256::OUTPUT_SIZE]) {
    SHA256_CTX c;
    SHA256_Init(&c);
    SHA256_Update(&c, data, len);
    SHA256_Final(out, &c);
}
